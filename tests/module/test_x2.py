"""X2 alone: creation, the 2-D capture forms, the camera arguments and fixed line scanning. What
X2 shares with X1 (signatures among them) is in test_x1_x2_shared.py."""

import pytest
import PyZOX
import zoxsim
from PyZOX import CameraID, CameraTempSelector, PointMap, X2, X2_CaptureOptions

HANDLE = (4, 2)
LEFT, RIGHT = CameraID.CameraID_Left, CameraID.CameraID_Right
SENSOR = CameraTempSelector.CameraTempSelector_Sensor


@pytest.fixture
def camera(device):
    """An X2 holding HANDLE, as a scripted SDK created it; the journal is empty."""
    zoxsim.script("ZOX::X2::Create", returns=HANDLE)
    created = X2.Create(device)
    zoxsim.clear_calls()
    return created


def default_record():
    """The default options as the SDK receives them."""
    zoxsim.script("ZOX::X2::Capture", returns=True)
    X2().Capture(X2_CaptureOptions())
    return zoxsim.calls("ZOX::X2::Capture")[-1].args[1]


def handle_of(point_map):
    point_map.IsValid()
    return zoxsim.calls("ZOX::PointMap::IsValid")[-1].args[0]


def test_create_takes_only_the_device(device):
    zoxsim.script("ZOX::X2::Create", returns=HANDLE, times=2)
    for create in [lambda: X2.Create(device), lambda: X2.Create(device=device)]:
        camera = create()
        assert type(camera) is X2
        camera.IsValid()
    assert [call.args for call in zoxsim.calls()] == [((3, 9),), (HANDLE,)] * 2


def test_capture_2d_with_a_camera_alone_sends_the_default_record(camera):
    defaults = default_record()
    options = X2_CaptureOptions()
    options.exposure_time_2d = 25
    zoxsim.script("ZOX::X2::Capture2D", returns=True, times=3)
    assert camera.Capture2D(LEFT) is True
    assert camera.Capture2D(RIGHT, options) is True
    assert camera.Capture2D(opts=options, cid=CameraID.CameraID_Both) is True
    assert [call.args for call in zoxsim.calls("ZOX::X2::Capture2D")] == [
        (HANDLE, 1, defaults),
        (HANDLE, 2, {**defaults, "exposure_time_2d": 25}),
        (HANDLE, 3, {**defaults, "exposure_time_2d": 25}),
    ]


def test_get_image_passes_the_camera(camera):
    zoxsim.script("ZOX::X2::GetImage", returns=(8, 1), times=2)
    camera.GetImage(RIGHT)
    camera.GetImage(CameraID.CameraID_Both)  # what the SDK makes of it is its own concern
    assert [call.args for call in zoxsim.calls()] == [(HANDLE, 2), (HANDLE, 3)]


def test_camera_argument_comes_before_the_selector_and_the_buffers(camera):
    zoxsim.script("ZOX::X2::GetCameraTemperature", returns=True, out=[35.5])
    assert camera.GetCameraTemperature(LEFT, SENSOR) == (True, 35.5)
    zoxsim.script("ZOX::X2::GetExtrinsicMatrix", returns=True)
    camera.GetExtrinsicMatrix(RIGHT)
    temperature, extrinsic = zoxsim.calls()
    assert temperature.args[:3] == (HANDLE, 1, 4) and extrinsic.args[:2] == (HANDLE, 2)


def test_fixed_line_scan_forms(camera):
    options = X2_CaptureOptions()
    options.capture_mode = PyZOX.CaptureMode.CaptureMode_FixedLineScan
    options.line_scanner_scan_time_ms = 20
    sent = {**default_record(), "capture_mode": int(options.capture_mode), "line_scanner_scan_time_ms": 20}
    zoxsim.clear_calls()
    zoxsim.script("ZOX::X2::StartFixedLineScan", returns=True, times=2)
    zoxsim.script("ZOX::X2::StopFixedLineScan", returns=True)
    assert camera.StartFixedLineScan(options) is True
    assert camera.StartFixedLineScan() is True
    assert camera.StopFixedLineScan() is True
    assert [call.args for call in zoxsim.calls()] == [(HANDLE, sent), (HANDLE,), (HANDLE,)]
    assert options.line_scanner_scan_time_ms == 20 and options.capture_mode == PyZOX.CaptureMode_FixedLineScan


def test_filling_a_point_map_works_on_the_callers_object(camera):
    target = PointMap()
    zoxsim.script("ZOX::X2::GetFixedLineScanPointMap", returns=True, out=[(6, 3)])
    assert camera.GetFixedLineScanPointMap(target) is True
    fill = zoxsim.calls("ZOX::X2::GetFixedLineScanPointMap")[-1]
    assert fill.args == (HANDLE, (0, 0))  # the handle the object held on entry
    assert handle_of(target) == (6, 3)  # and the one the SDK left there
    zoxsim.script("ZOX::X2::GetFixedLineScanPointMap", returns=False)
    assert camera.GetFixedLineScanPointMap(target) is False
    assert handle_of(target) == (6, 3)
