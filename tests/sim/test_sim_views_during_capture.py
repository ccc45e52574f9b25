"""NumPy views of a camera's result while the camera renders a new capture into it: the view's
SDK queries run with the interpreter lock held, so they must not wait for the render, or every
Python thread stalls. The goal in numbers lives in bench/views_during_capture.py."""

import pathlib
import sys

sys.path.insert(0, str(pathlib.Path(__file__).parents[2] / "bench"))

import PyZOX  # noqa: E402
import zoxsim  # noqa: E402
from views_during_capture import gap_during_captures, open_camera  # noqa: E402


def test_views_do_not_stall_other_threads_while_a_capture_renders():
    # One thread per capture: the render takes long beside the scheduler's delays, and leaves the
    # other cores to the beating and viewing threads.
    camera = open_camera(1024, 768)
    zoxsim.set_capture_threads(1)
    try:
        gap, per_capture, views = gap_during_captures(camera, 3)
    finally:
        camera.Close()
        PyZOX.X1.Destroy(camera)
        zoxsim.set_capture_threads(None)
    assert views > 0
    # A view waiting for the render would stop the beat for about a whole capture.
    assert gap < per_capture / 3, (gap, per_capture)
