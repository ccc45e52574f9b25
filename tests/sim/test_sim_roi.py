"""Regions of interest on the virtual cameras: CheckRoi, AutoAdjustRoi and GetRoiRange agree with
each other, with the image size and with what a capture cuts."""

import numpy as np
import pytest
import PyZOX
from hypothesis import HealthCheck, given, settings, strategies as st
from PyZOX import ROI, X2

WIDTH, HEIGHT = 320, 250  # 250 is not a multiple of the height step
RANGE_FIELDS = ["x_step", "y_step", "width_step", "height_step", "width_min", "height_min", "width_max", "height_max"]
INT32 = st.integers(-(2**31), 2**31 - 1)


pytestmark = pytest.mark.zox_devices([{"image_size": {"width": WIDTH, "height": HEIGHT}}])


@pytest.fixture
def camera(zox_x1):
    return zox_x1


# The examples of a property test share one camera: they only query it.
shared_camera = settings(deadline=None, suppress_health_check=[HealthCheck.function_scoped_fixture])


def fields(roi):
    return roi.x, roi.y, roi.width, roi.height


def roi_range(camera):
    ok, r = camera.GetRoiRange()
    assert ok
    return dict(zip(RANGE_FIELDS, (getattr(r, name) for name in RANGE_FIELDS)))


@pytest.mark.parametrize("kind", ["X1", "X2"])
@pytest.mark.parametrize(
    "width, height, expected",
    [
        (WIDTH, HEIGHT, [4, 2, 16, 4, 64, 32, 320, 248]),
        (2048, 1536, [4, 2, 16, 4, 64, 32, 2048, 1536]),
        (40, 20, [4, 2, 16, 4, 32, 20, 32, 20]),  # smaller than the least window: one size
        (3, 1, [1, 1, 1, 1, 3, 1, 3, 1]),  # sides shorter than their steps step by 1
    ],
)
def test_the_range_follows_the_image_size(open_camera, kind, width, height, expected):
    camera = open_camera(kind, image_size={"width": width, "height": height})
    assert list(roi_range(camera).values()) == expected


@pytest.mark.parametrize(
    "roi, problem",
    [
        ((0, 0, 0, 0), None),  # no ROI: the whole image
        ((0, 0, 64, 32), None),
        ((256, 216, 64, 32), None),
        ((0, 0, 320, 248), None),
        ((4, 2, 304, 244), None),
        ((2, 0, 64, 32), "roi x 2 is not a multiple of 4"),
        ((0, 1, 64, 32), "roi y 1 is not a multiple of 2"),
        ((0, 0, 72, 32), "roi width 72 is not a multiple of 16"),
        ((0, 0, 64, 34), "roi height 34 is not a multiple of 4"),
        ((0, 0, 48, 32), "roi width 48 lies outside 64 to 320"),
        ((0, 0, 64, 252), "roi height 252 lies outside 32 to 248"),
        ((0, 0, 0, 32), "roi width 0 lies outside 64 to 320"),
        ((260, 0, 64, 32), "roi (260, 0, 64, 32) reaches outside the 320 x 250 image"),
        ((-4, 0, 64, 32), "roi (-4, 0, 64, 32) reaches outside the 320 x 250 image"),
        ((0, 2**31 - 2, 64, 32), "roi (0, 2147483646, 64, 32) reaches outside the 320 x 250 image"),
    ],
)
def test_check_roi_keeps_the_steps_and_limits(camera, roi, problem):
    assert camera.CheckRoi(ROI(*roi)) is (problem is None)
    if problem:
        assert (PyZOX.GetLastError(), PyZOX.GetLastErrorMessage()) == (1, f"X1::CheckRoi: {problem}")


@pytest.mark.parametrize(
    "roi, adjusted",
    [
        ((0, 0, 0, 0), (0, 0, 0, 0)),
        ((3, 1, 100, 99), (4, 2, 96, 100)),  # corner and size to the nearest steps
        ((300, 240, 100, 100), (256, 218, 64, 32)),  # the part inside, grown to the least size
        ((-50, -50, 1000, 1000), (0, 0, 320, 248)),  # clipped to the image
        ((5000, 5000, 10, 10), (256, 218, 64, 32)),  # outside: the nearest corner window
        ((10, 10, -20, -20), (12, 10, 64, 32)),  # no size: the least, at the corner rounded
    ],
)
def test_auto_adjust_snaps_to_the_nearest_valid_roi(camera, roi, adjusted):
    given_roi = ROI(*roi)
    result = camera.AutoAdjustRoi(given_roi)
    assert fields(result) == adjusted
    assert result is not given_roi and fields(given_roi) == roi


@settings(shared_camera, max_examples=300)
@given(x=INT32, y=INT32, width=INT32, height=INT32)
def test_adjusted_rois_pass_the_check_and_stay_put(camera, x, y, width, height):
    adjusted = camera.AutoAdjustRoi(ROI(x, y, width, height))
    assert camera.CheckRoi(adjusted) is True
    assert fields(camera.AutoAdjustRoi(adjusted)) == fields(adjusted)
    r = roi_range(camera)
    assert r["width_min"] <= adjusted.width <= r["width_max"] or fields(adjusted) == (0, 0, 0, 0)


@shared_camera
@given(data=st.data())
def test_valid_rois_come_back_unchanged(camera, data):
    r = roi_range(camera)
    width = data.draw(st.integers(r["width_min"] // 16, r["width_max"] // 16)) * 16
    height = data.draw(st.integers(r["height_min"] // 4, r["height_max"] // 4)) * 4
    x = data.draw(st.integers(0, (WIDTH - width) // 4)) * 4
    y = data.draw(st.integers(0, (HEIGHT - height) // 2)) * 2
    assert camera.CheckRoi(ROI(x, y, width, height)) is True
    assert fields(camera.AutoAdjustRoi(ROI(x, y, width, height))) == (x, y, width, height)


def test_a_capture_keeps_points_only_inside_a_checked_roi(camera):
    roi = camera.AutoAdjustRoi(ROI(101, 67, 90, 70))
    assert camera.CheckRoi(roi)
    options = PyZOX.X1_CaptureOptions()
    options.roi = roi
    assert camera.Capture(options)
    valid = np.isfinite(np.asarray(camera.GetPointMap())[..., 2])
    rows, cols = np.nonzero(valid)
    assert valid.sum() > 0.5 * roi.width * roi.height
    assert rows.min() >= roi.y and rows.max() < roi.y + roi.height
    assert cols.min() >= roi.x and cols.max() < roi.x + roi.width


@pytest.mark.parametrize("state, error", [("closed", 5), ("destroyed", 2)])
def test_cameras_not_open_refuse(zox_x2, state, error):
    camera = zox_x2
    camera.Close() if state == "closed" else X2.Destroy(camera)
    assert camera.CheckRoi(ROI(0, 0, 64, 32)) is False
    assert PyZOX.GetLastError() == error
    assert fields(camera.AutoAdjustRoi(ROI(3, 3, 100, 100))) == (0, 0, 0, 0)
    assert PyZOX.GetLastError() == error
    ok, r = camera.GetRoiRange()
    assert ok is False and PyZOX.GetLastError() == error
    assert [getattr(r, name) for name in RANGE_FIELDS] == [0] * 8
