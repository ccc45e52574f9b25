"""Capture time against the threads one capture may use (zoxsim.set_capture_threads): an X1
capture at 1280 x 1024 and an X2 capture at 2048 x 1536 of the default devices, best of several
captures at each thread count, with the speed-up over one thread measured in the same run.
Goals on 8 cores: the X2 capture at most 120 ms, the X1 at most 50 ms; the results are the same
whatever the number of threads (checked here too).

    python bench/capture_threads.py [threads ...]
"""

import os
import sys

import numpy

import PyZOX
import zoxsim
from timing import best_time

CASES = [("X1", PyZOX.X1, "ZXD2M2304001", 50.0), ("X2", PyZOX.X2, "ZXD2C2401002", 120.0)]


def results(camera) -> list:
    maps = [camera.GetPointMap(), camera.GetDepthMap(), camera.GetConfidenceMap()]
    return [numpy.array(m, copy=True) for m in maps]


def opened(kind, sn: str):
    """A camera of `kind` on device `sn`, open, with the device's protective cover open where it
    has one (captures need it open)."""
    device = PyZOX.SystemFindDevice(sn)
    camera = kind.Create(device)
    assert camera.Open(), PyZOX.GetLastErrorMessage()
    if device.GetDeviceInfo()[1].support_protective_cover:
        assert camera.OpenProtectiveCover(), PyZOX.GetLastErrorMessage()
    return camera


def measure(kind, sn: str, thread_counts: list[int]) -> list[tuple[int, float]]:
    camera = opened(kind, sn)
    camera.Capture()  # the first capture makes the results; later ones write into them
    times = []
    for threads in thread_counts:
        zoxsim.set_capture_threads(threads)
        seconds = best_time(lambda: camera.Capture() or sys.exit(PyZOX.GetLastErrorMessage()), rounds=5)
        times.append((threads, seconds))
    camera.Close()
    kind.Destroy(camera)
    return times


def same_results(kind, sn: str, thread_counts: list[int]) -> bool:
    """Whether a fresh device's first capture is the same on each thread count (the noise
    differs from capture to capture, so each starts from the same history)."""
    outcomes = []
    for threads in thread_counts:
        zoxsim.reset()
        # Without warm-up drift: it follows the time since the device opened, which differs
        # from one fresh device to the next.
        zoxsim.set_devices([dict(d, thermal_drift_mm=0.0) for d in zoxsim.devices()])
        PyZOX.SystemInit()
        zoxsim.set_capture_threads(threads)
        camera = opened(kind, sn)
        assert camera.Capture(), PyZOX.GetLastErrorMessage()
        outcomes.append(results(camera))
        camera.Close()
        kind.Destroy(camera)
    first = outcomes[0]
    return all(all(numpy.array_equal(a, b, equal_nan=True) for a, b in zip(first, o)) for o in outcomes[1:])


def main() -> None:
    cores = len(os.sched_getaffinity(0))
    thread_counts = [int(a) for a in sys.argv[1:]] or sorted({1, 2, 4, min(8, cores), cores})
    for name, kind, sn, goal_ms in CASES:
        zoxsim.reset()
        PyZOX.SystemInit()
        times = measure(kind, sn, thread_counts)
        one = times[0][1]
        size = next(d["image_size"] for d in zoxsim.devices() if d["sn"] == sn.encode())
        print(f"{name} at {size['width']} x {size['height']} ({cores} cores usable):")
        for threads, seconds in times:
            print(f"  {threads:2d} threads: {seconds * 1e3:7.1f} ms   speed-up {one / seconds:4.2f}")
        at_8 = dict(times).get(8)
        if at_8 is not None:
            print(f"  8 threads / goal {goal_ms:.0f} ms: {at_8 * 1e3 / goal_ms:.2f} (goal: at most 1)")
        print(f"  same results on {thread_counts[0]} and {thread_counts[-1]} threads: "
              f"{same_results(kind, sn, [thread_counts[0], thread_counts[-1]])}")
    zoxsim.reset()


if __name__ == "__main__":
    main()
