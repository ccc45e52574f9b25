"""The virtual devices' protective cover: a timed state machine shared by the cameras of a device."""

import threading
import time

import numpy
import pytest
import PyZOX
import zoxsim
from PyZOX import CameraID, ProtectiveCoverStatus, X1, X2

CLOSED = ProtectiveCoverStatus.ProtectiveCoverStatus_Closed
CLOSING = ProtectiveCoverStatus.ProtectiveCoverStatus_Closing
OPEN = ProtectiveCoverStatus.ProtectiveCoverStatus_Open
OPENING = ProtectiveCoverStatus.ProtectiveCoverStatus_Opening
UNKNOWN = ProtectiveCoverStatus.ProtectiveCoverStatus_Unknown

COVER_CALLS = ["OpenProtectiveCover", "CloseProtectiveCover", "ResetProtectiveCover", "OpenProtectiveCoverAsync",
               "CloseProtectiveCoverAsync", "GetProtectiveCoverStatus"]  # fmt: skip


def with_cover(cover=CLOSED, travel_ms=300, has_cover=True):
    """The properties of a small virtual device with this cover."""
    return {"image_size": {"width": 64, "height": 48}, "support_protective_cover": has_cover, "cover": int(cover),
            "cover_travel_ms": travel_ms}  # fmt: skip


def open_x1(device, camid=CameraID.CameraID_Left):
    camera = X1.Create(device, camid)
    assert camera.Open()
    return camera


def status(camera):
    ok, value = camera.GetProtectiveCoverStatus()
    assert ok
    return value


def watch(camera, until, timeout=3.0):
    """The statuses seen while polling, each with the time it was first seen, until `until` shows."""
    start, seen = time.monotonic(), []
    while time.monotonic() - start < timeout:
        value = status(camera)
        if not seen or seen[-1][0] != value:
            seen.append((value, time.monotonic() - start))
        if value == until:
            break
        time.sleep(0.005)
    return seen


@pytest.mark.parametrize(
    "start, command, moving, end",
    [(CLOSED, "OpenProtectiveCoverAsync", OPENING, OPEN), (OPEN, "CloseProtectiveCoverAsync", CLOSING, CLOSED)],
)
def test_async_calls_return_at_once_and_the_status_follows_the_movement(open_camera, start, command, moving, end):
    travel = 0.3
    camera = open_camera("X1", **with_cover(start, travel_ms=round(travel * 1000)))
    began = time.monotonic()
    assert getattr(camera, command)() is True
    # Margins relative to the travel time: a loaded machine delays the polling, not the cover.
    assert time.monotonic() - began < travel / 2
    seen = watch(camera, end)
    assert [value for value, _ in seen] == [moving, end]
    assert 0.9 * travel <= seen[-1][1] <= 2.5 * travel


@pytest.mark.parametrize(
    "start, command, end",
    [
        (CLOSED, "OpenProtectiveCover", OPEN),
        (OPEN, "CloseProtectiveCover", CLOSED),
        (OPEN, "ResetProtectiveCover", CLOSED),
        (UNKNOWN, "OpenProtectiveCover", OPEN),
        (UNKNOWN, "ResetProtectiveCover", CLOSED),
    ],
)
def test_blocking_calls_take_the_travel_time_and_return_with_the_final_status(open_camera, start, command, end):
    camera = open_camera("X1", **with_cover(start, travel_ms=200))
    assert status(camera) == start
    began = time.monotonic()
    assert getattr(camera, command)() is True
    assert time.monotonic() - began >= 0.19
    assert status(camera) == end


def test_a_call_towards_the_end_already_reached_returns_at_once(open_camera):
    travel = 0.5
    camera = open_camera("X1", **with_cover(OPEN, travel_ms=round(travel * 1000)))
    began = time.monotonic()
    assert camera.OpenProtectiveCover() is True
    assert time.monotonic() - began < travel / 2
    assert status(camera) == OPEN


def test_reversing_midway_takes_the_way_travelled(open_camera):
    travel = 0.6
    camera = open_camera("X1", **with_cover(CLOSED, travel_ms=round(travel * 1000)))
    opened = time.monotonic()
    camera.OpenProtectiveCoverAsync()
    time.sleep(0.15)
    began = time.monotonic()
    assert camera.CloseProtectiveCover() is True
    # The way back is the way travelled, however late this thread got to send it; far less than
    # the whole travel unless the machine stalled for half of what was left.
    travelled = min(began - opened, travel)
    assert 0.9 * travelled - 0.02 <= time.monotonic() - began <= travelled + (travel - travelled) / 2
    assert status(camera) == CLOSED


def test_a_blocking_call_overtaken_by_another_fails_with_a_last_error(open_camera):
    camera = open_camera("X1", **with_cover(CLOSED, travel_ms=400))
    outcome = {}

    def open_blocking():
        outcome["ok"] = camera.OpenProtectiveCover()
        outcome["error"] = PyZOX.GetLastError(), PyZOX.GetLastErrorMessage()

    opener = threading.Thread(target=open_blocking)
    opener.start()
    watch(camera, OPENING)  # the blocking call is under way
    assert camera.CloseProtectiveCoverAsync() is True
    opener.join(timeout=2)
    assert outcome["ok"] is False
    assert outcome["error"] == (5, "X1::OpenProtectiveCover: another call sent the cover closed before it had opened")
    assert watch(camera, CLOSED)[-1][0] == CLOSED


def test_the_cameras_of_one_device_share_its_cover(virtual_device):
    device = virtual_device(**with_cover(CLOSED, travel_ms=0))
    left, right = open_x1(device), open_x1(device, CameraID.CameraID_Right)
    assert left.OpenProtectiveCover() is True
    assert status(right) == OPEN
    left.Close()
    right.Close()
    both = X2.Create(device)
    assert both.Open()
    assert status(both) == OPEN
    assert both.CloseProtectiveCover() is True
    both.Close()
    assert left.Open() and status(left) == CLOSED


def test_zero_travel_moves_at_once(open_camera):
    camera = open_camera("X1", **with_cover(CLOSED, travel_ms=0))
    assert camera.OpenProtectiveCoverAsync() is True
    assert status(camera) == OPEN


def test_the_cover_keeps_its_place_across_sessions_until_the_device_set_is_replaced(open_camera, virtual_device):
    device = virtual_device(**with_cover(CLOSED, travel_ms=0))
    camera = open_x1(device)
    camera.OpenProtectiveCover()
    X1.Destroy(camera)
    PyZOX.SystemShutdown()
    PyZOX.SystemInit()
    device = PyZOX.SystemListDevices(PyZOX.SystemListDeviceTypeEnum.All)[1][0]
    assert status(open_x1(device)) == OPEN
    assert status(open_camera("X1", **with_cover(CLOSED, travel_ms=0))) == CLOSED


@pytest.mark.parametrize("call", COVER_CALLS)
def test_devices_without_a_cover_refuse_every_cover_call(open_camera, call):
    camera = open_camera("X1", **with_cover(has_cover=False))
    result = getattr(camera, call)()
    assert result in (False, (False, UNKNOWN))
    assert PyZOX.GetLastError() == 7
    assert PyZOX.GetLastErrorMessage() == f"X1::{call}: device SIM0001 has no protective cover"


@pytest.mark.parametrize("call", COVER_CALLS)
@pytest.mark.parametrize("state, error", [("closed", 5), ("destroyed", 2)])
def test_cameras_not_open_refuse_every_cover_call(virtual_device, call, state, error):
    device = virtual_device(**with_cover(CLOSED, travel_ms=0))
    camera = X2.Create(device)
    if state == "destroyed":
        X2.Destroy(camera)
    result = getattr(camera, call)()
    assert result in (False, (False, UNKNOWN))
    assert PyZOX.GetLastError() == error
    assert PyZOX.GetLastErrorMessage().startswith(f"X2::{call}: ")


def test_the_travel_time_is_a_device_property():
    assert [d["cover_travel_ms"] for d in zoxsim.devices()] == [300, 300, 300]
    zoxsim.set_devices([{"cover_travel_ms": 0}, {"cover_travel_ms": 60000}])
    with pytest.raises(ValueError, match=r"device 0: field 'cover_travel_ms': expected 0 to 60000 ms, got -1"):
        zoxsim.set_devices([{"cover_travel_ms": -1}])


# Every kind of capture a camera makes, by the camera it needs: each looks through the cover.
LINE_SCANNING = int(PyZOX.CaptureMode.CaptureMode_Normal) | int(PyZOX.CaptureMode.CaptureMode_FixedLineScan)
CAPTURES = {
    "X1 Capture": ("X1", lambda camera: camera.Capture()),
    "X1 Capture2D": ("X1", lambda camera: camera.Capture2D()),
    "X2 Capture": ("X2", lambda camera: camera.Capture()),
    "X2 Capture2D": ("X2", lambda camera: camera.Capture2D(CameraID.CameraID_Right)),
    "GetAutoCaptureSetting": ("X1", lambda camera: camera.GetAutoCaptureSetting(PyZOX.X1_CaptureOptions(), PyZOX.ROI())[0]),
    "GetAutoHdrCaptureSetting": ("X2", lambda camera: camera.GetAutoHdrCaptureSetting(PyZOX.X2_CaptureOptions(), PyZOX.ROI())[0]),
    "AutoWhiteBalance": ("X1", lambda camera: camera.AutoWhiteBalance(1, PyZOX.X1_CaptureOptions(), PyZOX.ROI())),
    "StartFixedLineScan": ("X2", lambda camera: camera.StartFixedLineScan()),
}


@pytest.mark.parametrize("capture", list(CAPTURES))
@pytest.mark.parametrize("cover", [CLOSED, UNKNOWN, OPENING])
def test_no_capture_looks_through_a_cover_that_is_not_open(open_camera, capture, cover):
    kind, call = CAPTURES[capture]
    camera = open_camera(kind, **with_cover(cover, travel_ms=60000), color_camera=True,
                         support_capture_mode=LINE_SCANNING)
    assert call(camera) is False
    assert PyZOX.GetLastError() == 5
    assert "the protective cover is " in PyZOX.GetLastErrorMessage()
    assert not camera.GetImage(*([CameraID.CameraID_Left] if kind == "X2" else [])).IsValid()  # nothing written
    camera = open_camera(kind, **with_cover(OPEN), color_camera=True, support_capture_mode=LINE_SCANNING)
    assert call(camera) is True, PyZOX.GetLastErrorMessage()


def test_the_closed_message_tells_what_to_do(open_camera):
    camera = open_camera("X1", **with_cover(CLOSED))
    assert camera.Capture() is False
    assert PyZOX.GetLastErrorMessage() == "X1::Capture: the protective cover is closed; call OpenProtectiveCover first"
    assert camera.OpenProtectiveCover() and camera.Capture()


def test_a_cover_that_closes_during_a_capture_leaves_no_points_and_a_dark_image(virtual_device):
    # The right camera closes the device's cover while the left one captures: emulated Ultra
    # exposures of 100 ms take seconds, and the cover starts closing well inside them.
    device = virtual_device(**with_cover(OPEN, travel_ms=100), emulate_acquisition_time=True)
    left, right = open_x1(device), open_x1(device, CameraID.CameraID_Right)
    assert left.Capture()
    lit = numpy.asarray(left.GetImage()).mean()
    options = PyZOX.X1_CaptureOptions()
    options.exposure_time_3d = 100
    options.capture_mode = PyZOX.CaptureMode.CaptureMode_Ultra
    outcome = {}
    capturing = threading.Thread(target=lambda: outcome.update(ok=left.Capture(options), error=PyZOX.GetLastError(),
                                                               message=PyZOX.GetLastErrorMessage()))
    capturing.start()
    time.sleep(0.5)  # the capture has begun, and has seconds to go
    assert right.CloseProtectiveCoverAsync()
    capturing.join(timeout=60)
    assert (outcome["ok"], outcome["error"]) == (False, 5)
    assert outcome["message"] == ("X1::Capture: the protective cover moved during the capture (it is closed now); "
                                  "capture again")
    assert numpy.isnan(numpy.asarray(left.GetPointMap())).all()
    assert numpy.asarray(left.GetImage()).mean() < 0.02 * lit


def test_a_line_scan_sees_nothing_once_the_cover_closes(open_camera):
    camera = open_camera("X2", **with_cover(OPEN, travel_ms=0), support_capture_mode=LINE_SCANNING)
    options = PyZOX.X2_CaptureOptions()
    options.line_scanner_scan_time_ms = 10  # 48 rows: about half a second

    def rows_with_points():
        return numpy.isfinite(numpy.asarray(camera.GetFixedLineScanPointMap())[..., 2]).any(axis=1)

    began = time.monotonic()
    assert camera.StartFixedLineScan(options)
    while not rows_with_points()[-1] and time.monotonic() - began < 30:
        time.sleep(0.01)
    whole_scan = time.monotonic() - began
    seen_out = rows_with_points()
    assert camera.StopFixedLineScan() and seen_out.mean() > 0.9

    assert camera.StartFixedLineScan(options)
    time.sleep(0.05)
    assert camera.CloseProtectiveCover()
    closed = rows_with_points().sum() + 1  # the row under way may still have seen out
    time.sleep(2 * whole_scan)  # this scan has ended too
    assert camera.StopFixedLineScan()
    rows = rows_with_points()
    assert (rows[: closed - 1] == seen_out[: closed - 1]).all() and not rows[closed:].any()
