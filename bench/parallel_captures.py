"""Captures in several Python threads: with the acquisition-time emulation of the virtual
devices on (a capture takes its exposure times the number of patterns, as on a real device), 4
threads capturing on 4 devices beside 1 thread capturing on them in turn. The module releases the
interpreter lock during every SDK call, so the threads overlap. Measured in one run; prints the
throughput ratio (goal: at least 3.5).

    python bench/parallel_captures.py [captures per camera]
"""

import sys
import threading
import time

import PyZOX
import zoxsim

CAMERAS = 4


def open_cameras() -> list:
    zoxsim.reset()
    zoxsim.set_devices([{"sn": f"BENCH{k}", "emulate_acquisition_time": True,
                         "image_size": {"width": 640, "height": 512}} for k in range(CAMERAS)])
    PyZOX.SystemInit()
    cameras = []
    for k in range(CAMERAS):
        camera = PyZOX.X1.Create(PyZOX.SystemFindDevice(f"BENCH{k}"))
        assert camera.Open(), PyZOX.GetLastErrorMessage()
        capture(camera, 1)  # the first capture makes the results; later ones reuse them
        cameras.append(camera)
    return cameras


def capture(camera: PyZOX.X1, count: int) -> None:
    for _ in range(count):
        assert camera.Capture(), PyZOX.GetLastErrorMessage()


def main() -> None:
    count = int(sys.argv[1]) if len(sys.argv) > 1 else 5
    cameras = open_cameras()
    start = time.perf_counter()
    for camera in cameras:
        capture(camera, count)
    one_thread = time.perf_counter() - start
    threads = [threading.Thread(target=capture, args=(camera, count)) for camera in cameras]
    start = time.perf_counter()
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    four_threads = time.perf_counter() - start
    for camera in cameras:
        camera.Close()
        PyZOX.X1.Destroy(camera)
    total = CAMERAS * count
    print(f"{total} captures: 1 thread {one_thread:.2f} s ({total / one_thread:.1f}/s), "
          f"{CAMERAS} threads {four_threads:.2f} s ({total / four_threads:.1f}/s)")
    print(f"throughput {CAMERAS} threads / 1 thread: {one_thread / four_threads:.2f} (goal: at least 3.5)")


if __name__ == "__main__":
    main()
