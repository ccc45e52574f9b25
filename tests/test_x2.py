"""X2: registration, creation, the capture overloads, the camera arguments, fixed line scanning,
and a capture on a virtual device. What X2 shares with X1 is in test_x1_x2_shared.py."""

import re

import numpy as np
import pytest
import PyZOX
import zoxsim
from PyZOX import CameraID, CameraTempSelector, PointMap, X2, X2_CaptureOptions

HANDLE = (4, 2)
LEFT, RIGHT = CameraID.CameraID_Left, CameraID.CameraID_Right
SENSOR = CameraTempSelector.CameraTempSelector_Sensor

ATTRIBUTES = [
    "__init__", "Create", "Destroy", "Open", "IsOpen", "Close", "IsValid", "IsPhysicallyConnected",
    "Capture", "StartFixedLineScan", "GetFixedLineScanPointMap", "StopFixedLineScan", "Capture2D",
    "SetBandwidth", "SetCustomTransformation", "GetCustomTransformation", "GetCameraResolution", "GetImage",
    "GetPointMap", "GetConfidenceMap", "GetCorrespondMap", "SaveEncodedImagesData", "GetDepthMap",
    "AutoWhiteBalance", "GetExtrinsicMatrix", "GetIntrinsicParameters", "GetExposureTimeRange", "GetGainRange",
    "GetGammaRange", "GetCameraTemperature", "SaveCaptureOptionParameters", "LoadCaptureOptionParameters",
    "GetAutoCaptureSetting", "GetAutoHdrCaptureSetting", "GetAutoNoiseRemovalSetting", "LoadSettingFromFile",
    "SaveSettingToFile", "CheckRoi", "AutoAdjustRoi", "GetRoiRange", "OpenProtectiveCover",
    "CloseProtectiveCover", "ResetProtectiveCover", "OpenProtectiveCoverAsync", "CloseProtectiveCoverAsync",
    "GetProtectiveCoverStatus",
]  # fmt: skip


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


def without_addresses(doc):
    return re.sub(r" object at 0x[0-9a-f]+>", " object>", doc)


def test_class_attributes_in_registration_order():
    assert X2.__doc__ is None
    assert [name for name in vars(X2) if name in ATTRIBUTES] == ATTRIBUTES
    assert not any(hasattr(X2, name) for name in ["SetBalanceRatio", "GetBalanceRatio", "GetBalanceRange"])
    assert not hasattr(X2(), "__dict__")


@pytest.mark.parametrize(
    "function, doc",
    [
        (X2.Create, "Create(device: PyZOX.Device) -> PyZOX.X2\n"),
        (X2.Destroy, "Destroy(arg0: PyZOX.X2) -> None\n"),
        (
            X2.Capture2D,
            "Capture2D(*args, **kwargs)\nOverloaded function.\n\n"
            "1. Capture2D(self: PyZOX.X2, cid: PyZOX.CameraID,"
            " opts: PyZOX.X2_CaptureOptions = <PyZOX.X2_CaptureOptions object>) -> bool\n\n"
            "2. Capture2D(self: PyZOX.X2, cid: PyZOX.CameraID) -> bool\n",
        ),
        (
            X2.StartFixedLineScan,
            "StartFixedLineScan(*args, **kwargs)\nOverloaded function.\n\n"
            "1. StartFixedLineScan(self: PyZOX.X2, arg0: PyZOX.X2_CaptureOptions) -> bool\n\n"
            "2. StartFixedLineScan(self: PyZOX.X2) -> bool\n",
        ),
        (
            X2.GetFixedLineScanPointMap,
            "GetFixedLineScanPointMap(*args, **kwargs)\nOverloaded function.\n\n"
            "1. GetFixedLineScanPointMap(self: PyZOX.X2) -> PyZOX.PointMap\n\n"
            "2. GetFixedLineScanPointMap(self: PyZOX.X2, arg0: PyZOX.PointMap) -> bool\n",
        ),
        (X2.GetImage, "GetImage(self: PyZOX.X2, arg0: PyZOX.CameraID) -> PyZOX.Image\n"),
        (X2.GetCorrespondMap, "GetCorrespondMap(self: PyZOX.X2) -> PyZOX.CorrespondMap\n"),
        (
            X2.GetExtrinsicMatrix,
            "GetExtrinsicMatrix(self: PyZOX.X2, arg0: PyZOX.CameraID) -> tuple[bool, list[float]]\n",
        ),
        (
            X2.GetIntrinsicParameters,
            "GetIntrinsicParameters(self: PyZOX.X2, arg0: PyZOX.CameraID) -> tuple[bool, list[float], list[float]]\n",
        ),
        (
            X2.GetCameraTemperature,
            "GetCameraTemperature(self: PyZOX.X2, arg0: PyZOX.CameraID, arg1: PyZOX.CameraTempSelector)"
            " -> tuple[bool, float]\n",
        ),
        (
            X2.GetAutoHdrCaptureSetting,
            "GetAutoHdrCaptureSetting(self: PyZOX.X2, opts: PyZOX.X2_CaptureOptions = <PyZOX.X2_CaptureOptions object>,"
            " roi: PyZOX.ROI = <PyZOX.ROI object>) -> tuple[bool, PyZOX.X2_CaptureOptions]\n",
        ),
        (
            X2.LoadCaptureOptionParameters,
            "LoadCaptureOptionParameters(self: PyZOX.X2) -> tuple[bool, PyZOX.X2_CaptureOptions]\n",
        ),
    ],
)
def test_signatures(function, doc):
    assert without_addresses(function.__doc__) == doc


def test_create_takes_only_the_device(device):
    zoxsim.script("ZOX::X2::Create", returns=HANDLE, times=2)
    for create in [lambda: X2.Create(device), lambda: X2.Create(device=device)]:
        camera = create()
        assert type(camera) is X2
        camera.IsValid()
    assert [call.args for call in zoxsim.calls()] == [((3, 9),), (HANDLE,)] * 2


@pytest.mark.parametrize(
    "call",
    [
        lambda device: X2.Create(device, CameraID.CameraID_0),
        lambda device: X2.Create(None),
        lambda device: X2().Capture(None),
        lambda device: X2().Capture(PyZOX.X1_CaptureOptions()),
        lambda device: X2().Capture2D(),
        lambda device: X2().Capture2D(None),
        lambda device: X2().Capture2D(1),
        lambda device: X2().Capture2D(LEFT, None),
        lambda device: X2().Capture2D(opts=X2_CaptureOptions()),
        lambda device: X2().GetImage(),
        lambda device: X2().GetImage(1),
        lambda device: X2().GetImage(cid=LEFT),
        lambda device: X2().GetExtrinsicMatrix(),
        lambda device: X2().GetCameraTemperature(SENSOR, LEFT),
        lambda device: X2().GetCameraTemperature(SENSOR),
        lambda device: X2().StartFixedLineScan(None),
        lambda device: X2().GetFixedLineScanPointMap(None),
        lambda device: X2().GetFixedLineScanPointMap(PyZOX.Image()),
    ],
)
def test_unacceptable_arguments_raise_type_error_before_the_sdk(device, call):
    with pytest.raises(TypeError):
        call(device)
    assert zoxsim.calls() == []


def test_capture_reaches_the_options_form_with_options_and_the_argument_free_form_without(camera):
    options = X2_CaptureOptions()
    options.scan_times = 3
    zoxsim.script("ZOX::X2::Capture", returns=True, times=2)
    assert camera.Capture(options) is True
    assert camera.Capture() is True
    with_options, without = zoxsim.calls("ZOX::X2::Capture")
    assert with_options.args == (HANDLE, {**default_record(), "scan_times": 3})
    assert without.args == (HANDLE,)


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


# On the virtual SDK.

DUO_M = "ZXD2M2304001"  # ZOX Duo M: both cameras, 1280 x 1024


@pytest.fixture
def virtual_camera():
    assert PyZOX.SystemInit()
    camera = X2.Create(PyZOX.SystemFindDevice(DUO_M))
    assert camera.IsValid()
    yield camera
    X2.Destroy(camera)
    PyZOX.SystemShutdown()


def test_capture_on_a_virtual_device(virtual_camera):
    camera = virtual_camera
    assert camera.Open() is True and camera.IsOpen() is True
    status, resolution = camera.GetCameraResolution()
    assert status is True and (resolution.width, resolution.height) == (1280, 1024)

    assert camera.Capture() is True, PyZOX.GetLastErrorMessage()
    points = np.asarray(camera.GetPointMap())
    assert points.shape == (1024, 1280, 3) and points.dtype == np.float64
    valid = np.isfinite(points).all(axis=2)
    assert valid.mean() > 0.5
    near, far = np.percentile(points[valid][:, 2], [1, 99])
    assert 0.3 <= near < far <= 0.9  # metres, inside the working range
    for cid in [LEFT, RIGHT]:
        assert np.asarray(camera.GetImage(cid)).shape[:2] == (1024, 1280)
    assert np.asarray(camera.GetCorrespondMap()).shape == (1024, 1280, 2)

    assert camera.Close() is None and camera.IsOpen() is False
    assert camera.Capture() is False and PyZOX.GetLastError() != 0


def test_destroy_clears_the_objects_own_handle_on_the_virtual_sdk(virtual_camera):
    camera = virtual_camera
    X2.Destroy(camera)
    assert camera.IsValid() is False
    assert zoxsim.calls("ZOX::X2::IsValid")[-1].args == ((0, 0),)
