"""Array views while captures render: one thread captures on a 4096 x 3072 device, another takes
NumPy views of the camera's point map over and over (each view asks the SDK for the size and the
data pointer with the interpreter lock held), and the main thread beats every millisecond. The
views must never wait for the render, so the beat goes on: prints the longest gap between beats
with captures and views running beside the longest gap when idle (goal: at most 20 ms).

    python bench/views_during_capture.py [captures]
"""

import sys
import threading
import time

import numpy

import PyZOX
import zoxsim


def open_camera(width: int, height: int) -> PyZOX.X1:
    zoxsim.reset()
    zoxsim.set_devices([{"sn": "BEAT1", "image_size": {"width": width, "height": height}}])
    PyZOX.SystemInit()
    camera = PyZOX.X1.Create(PyZOX.SystemFindDevice("BEAT1"))
    assert camera.Open() and camera.Capture(), PyZOX.GetLastErrorMessage()
    return camera


def longest_beat_gap(busy: threading.Event) -> float:
    """The longest time between 1 ms beats of this thread while `busy` is not set."""
    longest, last = 0.0, time.perf_counter()
    while not busy.is_set():
        time.sleep(0.001)
        now = time.perf_counter()
        longest, last = max(longest, now - last), now
    return longest


def gap_during_captures(camera: PyZOX.X1, captures: int) -> tuple[float, float, int]:
    """The longest beat gap, the seconds per capture and the views taken, with both threads busy."""
    points = camera.GetPointMap()
    done = threading.Event()
    seconds, views = [], [0]

    def capture() -> None:
        for _ in range(captures):
            start = time.perf_counter()
            assert camera.Capture(), PyZOX.GetLastErrorMessage()
            seconds.append(time.perf_counter() - start)
        done.set()

    def view() -> None:
        while not done.is_set():
            assert numpy.asarray(points).shape[2] == 3
            views[0] += 1

    workers = [threading.Thread(target=capture), threading.Thread(target=view)]
    for worker in workers:
        worker.start()
    gap = longest_beat_gap(done)
    for worker in workers:
        worker.join()
    return gap, sum(seconds) / len(seconds), views[0]


def main() -> None:
    captures = int(sys.argv[1]) if len(sys.argv) > 1 else 5
    camera = open_camera(4096, 3072)
    idle = threading.Event()
    threading.Timer(1.0, idle.set).start()
    idle_gap = longest_beat_gap(idle)
    gap, per_capture, views = gap_during_captures(camera, captures)
    camera.Close()
    PyZOX.X1.Destroy(camera)
    print(f"{captures} captures at 4096 x 3072, {per_capture:.2f} s each, {views} views beside them")
    print(f"longest beat gap: idle {idle_gap * 1e3:.1f} ms, with captures and views {gap * 1e3:.1f} ms "
          f"(goal: at most 20 ms)")
    print(f"longest gap / capture time: {gap / per_capture:.3f} (a view waiting for a render gives about 1)")


if __name__ == "__main__":
    main()
