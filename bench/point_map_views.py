"""What a NumPy view of a point map costs: numpy.asarray on a small and a large point map (the
view is built on the SDK's memory, so its cost must not depend on the size), and beside copying
the data out, measured in one run and printed as ratios.

    python bench/point_map_views.py
"""

import time

import numpy

import PyZOX


def best_time(action, repeats: int) -> float:
    """The fastest of five rounds of `repeats` calls, per call, in seconds."""
    best = float("inf")
    for _ in range(5):
        start = time.perf_counter()
        for _ in range(repeats):
            action()
        best = min(best, (time.perf_counter() - start) / repeats)
    return best


def point_map(width: int, height: int) -> PyZOX.PointMap:
    pm = PyZOX.PointMapCreate(PyZOX.PointMapTypeEnum.PointsOnly, PyZOX.Size(width, height))
    assert pm.IsValid(), PyZOX.GetLastErrorMessage()
    return pm


def main() -> None:
    small, large, full = point_map(64, 64), point_map(4096, 3072), point_map(2048, 1536)
    try:
        view_small = best_time(lambda: numpy.asarray(small), 20_000)
        view_large = best_time(lambda: numpy.asarray(large), 20_000)
        view_full = best_time(lambda: numpy.asarray(full), 20_000)
        points = numpy.asarray(full)
        copy_full = best_time(lambda: points.copy(), 10)
    finally:
        for pm in (small, large, full):
            PyZOX.PointMapDestroy(pm)
    print(f"numpy.asarray(point map):  64 x 64: {view_small * 1e6:.2f} us, "
          f"4096 x 3072: {view_large * 1e6:.2f} us")
    print(f"asarray 4096 x 3072 / 64 x 64: {view_large / view_small:.2f} (goal: within 1.5)")
    print(f"2048 x 1536: asarray {view_full * 1e6:.2f} us, copying the data {copy_full * 1e3:.2f} ms")
    print(f"copy / asarray at 2048 x 1536: {copy_full / view_full:.0f} (goal: at least 1000)")


if __name__ == "__main__":
    main()
