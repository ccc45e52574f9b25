"""What zox's owning frames cost: an X1 capture at 2048 x 1536 through zox (every result copied
into arrays the frame owns) beside the raw PyZOX capture with views on the SDK's memory, and
zox's zero-copy frames beside both. Measured in one run; the goal is an owning capture within
1.2 times the raw one.

    python bench/zox_capture.py [rounds]
"""

import sys
import time
from collections.abc import Callable

import numpy

import PyZOX
import zox
import zoxsim

SERIAL = "ZXD2C2401002"  # the GigE colour unit: 2048 x 1536


def raw_capture(camera: PyZOX.X1) -> list[numpy.ndarray]:
    assert camera.Capture(), PyZOX.GetLastErrorMessage()
    return [numpy.asarray(camera.GetImage()), numpy.asarray(camera.GetPointMap()), numpy.asarray(camera.GetDepthMap()),
            numpy.asarray(camera.GetConfidenceMap())]


def best_interleaved(actions: dict[str, Callable[[], object]], rounds: int) -> dict[str, float]:
    """The fastest run of each action, the actions taking turns so that a busy moment of the
    machine does not fall on one of them only."""
    best = dict.fromkeys(actions, float("inf"))
    for _ in range(rounds):
        for name, action in actions.items():
            start = time.perf_counter()
            action()
            best[name] = min(best[name], time.perf_counter() - start)
    return best


def main() -> None:
    rounds = int(sys.argv[1]) if len(sys.argv) > 1 else 7
    zoxsim.reset()
    with zox.open_camera(SERIAL, "x1") as camera:
        # The unit starts with its protective cover closed, and captures only once it is open.
        assert camera.raw.OpenProtectiveCover(), PyZOX.GetLastErrorMessage()
        raw_capture(camera.raw)  # the first capture allocates the results
        best = best_interleaved({"raw": lambda: raw_capture(camera.raw), "owning": camera.capture,
                                 "views": lambda: camera.capture(zero_copy=True)}, rounds)
        raw, owning, views = best["raw"], best["owning"], best["views"]
        frame = camera.capture()
    size = sum(array.nbytes for array in frame.arrays().values()) / 2**20
    width, height = frame.depth.shape[1], frame.depth.shape[0]
    print(f"X1 capture at {width} x {height}, {size:.0f} MiB of results")
    print(f"raw PyZOX capture with views:  {raw * 1e3:7.1f} ms")
    print(f"zox capture, owning frame:     {owning * 1e3:7.1f} ms")
    print(f"zox capture, zero-copy frame:  {views * 1e3:7.1f} ms")
    print(f"owning / raw: {owning / raw:.2f} (goal: at most 1.2)")
    print(f"zero-copy / raw: {views / raw:.2f}")


if __name__ == "__main__":
    main()
