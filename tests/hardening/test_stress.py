"""Eight threads racing on one camera through PyZOX for a bounded time: captures, result getters,
clones, array views, destroys of results, Close and Open, then the camera's Destroy. No call
raises, failures are the documented ones (False or an empty handle, last error 2 or 5), every
result read is exactly what a capture makes, and the live objects balance at the end.
ZOX_STRESS_SECONDS sets how long the threads race (default 1)."""

import os
import threading
import time

import numpy
import pytest
import PyZOX
import zoxsim
from PyZOX import CameraID

SECONDS = float(os.environ.get("ZOX_STRESS_SECONDS", "1"))
THREADS = 8
INVALID_HANDLE, INVALID_STATE = 2, 5
# Noise-free maps repeat exactly from capture to capture, so a torn or mixed-up result shows.
EXACT = {"image_size": {"width": 48, "height": 32}, "scene": {"kind": b"plane"}, "disparity_noise_px": 0.0}
LEFT = CameraID.CameraID_Left


def getters(camera):
    """The map getters of the camera's kind."""
    maps = [camera.GetPointMap, camera.GetDepthMap]
    return maps + [camera.GetCorrespondMap] if isinstance(camera, PyZOX.X2) else maps


def image_of(camera):
    return camera.GetImage(LEFT) if isinstance(camera, PyZOX.X2) else camera.GetImage()


def race(workers, seconds):
    """Runs every worker in a loop on its own thread for `seconds`; the exceptions raised."""
    deadline = time.monotonic() + seconds
    raised = []

    def loop(worker):
        try:
            while time.monotonic() < deadline:
                worker()
        except BaseException as error:  # noqa: B036 - anything at all is a failure here
            raised.append(error)

    threads = [threading.Thread(target=loop, args=(worker,)) for worker in workers]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    return raised


@pytest.mark.parametrize("kind", ["x1", "x2"])
def test_eight_threads_on_one_camera(open_camera, kind):
    camera = open_camera(kind.upper(), **EXACT)
    assert camera.Capture(), PyZOX.GetLastErrorMessage()
    reference = [numpy.asarray(getter()).copy() for getter in getters(camera)]
    points = reference[0]
    mismatches, captured, destroyed = [], [], threading.Event()

    def capture():
        captured.append(camera.Capture())

    def capture_2d():
        camera.Capture2D(LEFT) if kind == "x2" else camera.Capture2D()

    def check_clones():
        # Clones are copied under the result's lock: never a mix of two captures. After the
        # camera's Destroy the getters give empty handles, whose clones are empty too.
        copy = camera.GetPointMap().Clone()
        if copy.IsValid():
            if not numpy.array_equal(numpy.asarray(copy), points, equal_nan=True):
                mismatches.append("point map clone")
            PyZOX.PointMap.Destroy(copy)
        image = image_of(camera).Clone()
        if image.IsValid():
            if numpy.asarray(image).shape[:2] != points.shape[:2]:
                mismatches.append("image clone")
            PyZOX.Image.Destroy(image)

    def read_views():
        # On the results' own memory, which the captures render into in place: a view read
        # meanwhile may show a capture in progress (a clone never does), but always in its shape.
        for getter, expected in zip(getters(camera), reference):
            if numpy.asarray(getter()).shape != expected.shape:
                mismatches.append(f"view of {getter.__name__}")

    def destroy_images():
        PyZOX.ImageDestroy(image_of(camera), no_reuse=False)
        time.sleep(0.002)

    def close_and_open():
        camera.Close()
        time.sleep(0.001)
        camera.Open()
        time.sleep(0.005)

    def get_results():
        for getter in getters(camera):
            getter().IsValid()

    def destroy_camera():
        time.sleep(SECONDS * 0.1)
        if not destroyed.is_set():
            (PyZOX.X1 if kind == "x1" else PyZOX.X2).Destroy(camera)
            destroyed.set()

    # Views lie on memory that the camera's Destroy frees, so they race everything but that.
    workers = [capture, capture, capture, capture_2d, check_clones, read_views, destroy_images, close_and_open]
    assert len(workers) == THREADS
    assert race(workers, SECONDS * 0.6) == []
    assert PyZOX.GetLastError() in (0, INVALID_HANDLE, INVALID_STATE), PyZOX.GetLastErrorMessage()
    # Once the captures are done, every view shows the same values as before the race.
    assert camera.Open() or camera.IsOpen()
    assert camera.Capture(), PyZOX.GetLastErrorMessage()
    for getter, expected in zip(getters(camera), reference):
        assert numpy.array_equal(numpy.asarray(getter()), expected, equal_nan=True), getter.__name__

    workers = [capture, capture, capture_2d, check_clones, check_clones, destroy_images, get_results, destroy_camera]
    assert len(workers) == THREADS
    assert race(workers, SECONDS * 0.4) == []
    assert destroyed.is_set() and mismatches == [] and any(captured)
    assert PyZOX.GetLastError() in (INVALID_HANDLE, INVALID_STATE), PyZOX.GetLastErrorMessage()
    assert camera.IsValid() is False and camera.Capture() is False
    assert PyZOX.GetLastError() == INVALID_HANDLE
    live = zoxsim.live_objects()
    assert live.pop("pooled_blocks") <= 4
    assert live == dict.fromkeys(live, 0) | {"devices": 1}
