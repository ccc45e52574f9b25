"""What a full-resolution X1 capture costs, with fetching all its results as NumPy arrays, beside
the floor: the time merely to fill output buffers of the same sizes. Measured in one run and
printed as a ratio.

    python bench/capture_cost.py [captures]
"""

import sys
import time

import numpy

import PyZOX
import zoxsim


def open_x1() -> PyZOX.X1:
    zoxsim.reset()
    PyZOX.SystemInit()
    # The GigE colour unit: the largest default image size.
    device = PyZOX.SystemFindDevice("ZXD2C2401002")
    camera = PyZOX.X1.Create(device)
    assert camera.Open(), PyZOX.GetLastErrorMessage()
    # The unit starts with its protective cover closed, and captures only once it is open.
    assert camera.OpenProtectiveCover(), PyZOX.GetLastErrorMessage()
    return camera


def capture_and_fetch(camera: PyZOX.X1) -> list:
    assert camera.Capture(), PyZOX.GetLastErrorMessage()
    return [numpy.asarray(camera.GetPointMap()), numpy.asarray(camera.GetDepthMap()),
            numpy.asarray(camera.GetConfidenceMap()), numpy.asarray(camera.GetImage())]


def main() -> None:
    captures = int(sys.argv[1]) if len(sys.argv) > 1 else 10
    camera = open_x1()
    arrays = capture_and_fetch(camera)  # the first capture allocates the results
    best_capture = float("inf")
    for _ in range(captures):
        start = time.perf_counter()
        capture_and_fetch(camera)
        best_capture = min(best_capture, time.perf_counter() - start)
    buffers = [numpy.empty_like(a) for a in arrays]
    best_fill = float("inf")
    for _ in range(captures):
        start = time.perf_counter()
        for buffer in buffers:
            buffer.fill(1)
        best_fill = min(best_fill, time.perf_counter() - start)
    camera.Close()
    PyZOX.X1.Destroy(camera)
    height, width = arrays[1].shape
    print(f"X1 capture at {width} x {height} with all results as arrays: {best_capture * 1e3:.1f} ms")
    print(f"filling the same buffers ({sum(a.nbytes for a in arrays) / 2**20:.0f} MiB): {best_fill * 1e3:.1f} ms")
    print(f"capture / fill: {best_capture / best_fill:.1f}")


if __name__ == "__main__":
    main()
