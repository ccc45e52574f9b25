"""X1: registration, creation, the capture overloads, white balance, and a capture on a virtual
device. What X1 shares with X2 is in test_x1_x2_shared.py."""

import re

import numpy as np
import pytest
import PyZOX
import zoxsim
from PyZOX import ROI, BalanceSelector, CameraID, X1, X1_CaptureOptions

HANDLE = (4, 2)
RED, BLUE = BalanceSelector.BalanceSelector_Red, BalanceSelector.BalanceSelector_Blue

ATTRIBUTES = [
    "__init__", "Create", "Destroy", "Open", "IsOpen", "Close", "IsValid", "IsPhysicallyConnected",
    "Capture", "Capture2D", "SetBandwidth", "SetCustomTransformation", "GetCustomTransformation",
    "GetCameraResolution", "GetImage", "GetExposureTimeRange", "GetGainRange", "GetGammaRange",
    "GetCameraTemperature", "GetDepthMap", "GetPointMap", "GetConfidenceMap", "SaveEncodedImagesData",
    "SetBalanceRatio", "GetBalanceRatio", "GetBalanceRange", "AutoWhiteBalance", "GetExtrinsicMatrix",
    "GetIntrinsicParameters", "SaveCaptureOptionParameters", "LoadCaptureOptionParameters",
    "GetAutoCaptureSetting", "GetAutoHdrCaptureSetting", "GetAutoNoiseRemovalSetting", "LoadSettingFromFile",
    "SaveSettingToFile", "CheckRoi", "AutoAdjustRoi", "GetRoiRange", "OpenProtectiveCover",
    "CloseProtectiveCover", "ResetProtectiveCover", "OpenProtectiveCoverAsync", "CloseProtectiveCoverAsync",
    "GetProtectiveCoverStatus",
]  # fmt: skip


@pytest.fixture
def camera(device):
    """An X1 holding HANDLE, as a scripted SDK created it; the journal is empty."""
    zoxsim.script("ZOX::X1::Create", returns=HANDLE)
    created = X1.Create(device)
    zoxsim.clear_calls()
    return created


def default_record():
    """The default options as the SDK receives them."""
    zoxsim.script("ZOX::X1::Capture", returns=True)
    X1().Capture(X1_CaptureOptions())
    return zoxsim.calls("ZOX::X1::Capture")[-1].args[1]


def without_addresses(doc):
    return re.sub(r" object at 0x[0-9a-f]+>", " object>", doc)


def test_class_attributes_in_registration_order():
    assert X1.__doc__ is None
    assert [name for name in vars(X1) if name in ATTRIBUTES] == ATTRIBUTES
    line_scan = ["StartFixedLineScan", "GetFixedLineScanPointMap", "StopFixedLineScan"]
    assert not any(hasattr(X1, name) for name in line_scan)
    assert not hasattr(X1(), "__dict__")


@pytest.mark.parametrize(
    "function, doc",
    [
        (X1.__init__, "__init__(self: PyZOX.X1) -> None\n"),
        (
            X1.Create,
            "Create(device: PyZOX.Device, camid: PyZOX.CameraID = <CameraID.CameraID_0: 1>) -> PyZOX.X1\n",
        ),
        (X1.Destroy, "Destroy(arg0: PyZOX.X1) -> None\n"),
        (X1.Close, "Close(self: PyZOX.X1) -> None\n"),
        (
            X1.Capture,
            "Capture(*args, **kwargs)\nOverloaded function.\n\n"
            "1. Capture(self: PyZOX.X1, arg0: PyZOX.X1_CaptureOptions) -> bool\n\n"
            "2. Capture(self: PyZOX.X1) -> bool\n",
        ),
        (
            X1.Capture2D,
            "Capture2D(*args, **kwargs)\nOverloaded function.\n\n"
            "1. Capture2D(self: PyZOX.X1, opts: PyZOX.X1_CaptureOptions = <PyZOX.X1_CaptureOptions object>) -> bool\n\n"
            "2. Capture2D(self: PyZOX.X1) -> bool\n",
        ),
        (X1.SetBandwidth, "SetBandwidth(self: PyZOX.X1, arg0: float) -> bool\n"),
        (X1.GetImage, "GetImage(self: PyZOX.X1) -> PyZOX.Image\n"),
        (X1.GetExposureTimeRange, "GetExposureTimeRange(self: PyZOX.X1) -> tuple[bool, int, int]\n"),
        (
            X1.GetCameraTemperature,
            "GetCameraTemperature(self: PyZOX.X1, arg0: PyZOX.CameraTempSelector) -> tuple[bool, float]\n",
        ),
        (
            X1.GetBalanceRange,
            "GetBalanceRange(self: PyZOX.X1, arg0: PyZOX.BalanceSelector) -> tuple[bool, float, float]\n",
        ),
        (
            X1.AutoWhiteBalance,
            "AutoWhiteBalance(self: PyZOX.X1, arg0: int, arg1: PyZOX.X1_CaptureOptions, arg2: PyZOX.ROI) -> bool\n",
        ),
        (X1.GetExtrinsicMatrix, "GetExtrinsicMatrix(self: PyZOX.X1) -> tuple[bool, list[float]]\n"),
        (
            X1.GetIntrinsicParameters,
            "GetIntrinsicParameters(self: PyZOX.X1) -> tuple[bool, list[float], list[float]]\n",
        ),
        (
            X1.GetCustomTransformation,
            "GetCustomTransformation(self: PyZOX.X1) -> tuple[bool, PyZOX.X1_CustomTransformOptions]\n",
        ),
        (
            X1.GetAutoCaptureSetting,
            "GetAutoCaptureSetting(self: PyZOX.X1, opts: PyZOX.X1_CaptureOptions = <PyZOX.X1_CaptureOptions object>,"
            " roi: PyZOX.ROI = <PyZOX.ROI object>) -> tuple[bool, PyZOX.X1_CaptureOptions]\n",
        ),
        (
            X1.GetAutoNoiseRemovalSetting,
            "GetAutoNoiseRemovalSetting(self: PyZOX.X1, arg0: PyZOX.X1_CaptureOptions)"
            " -> tuple[bool, PyZOX.X1_CaptureOptions]\n",
        ),
        (X1.SaveSettingToFile, "SaveSettingToFile(self: PyZOX.X1, arg0: str) -> bool\n"),
        (X1.AutoAdjustRoi, "AutoAdjustRoi(self: PyZOX.X1, arg0: PyZOX.ROI) -> PyZOX.ROI\n"),
        (X1.GetRoiRange, "GetRoiRange(self: PyZOX.X1) -> tuple[bool, PyZOX.ROIRange]\n"),
        (
            X1.GetProtectiveCoverStatus,
            "GetProtectiveCoverStatus(self: PyZOX.X1) -> tuple[bool, PyZOX.ProtectiveCoverStatus]\n",
        ),
    ],
)
def test_signatures(function, doc):
    assert without_addresses(function.__doc__) == doc


@pytest.mark.parametrize(
    "create, camid",
    [
        (lambda device: X1.Create(device), 1),
        (lambda device: X1.Create(device, CameraID.CameraID_Right), 2),
        (lambda device: X1.Create(camid=CameraID.CameraID_Left, device=device), 1),
        (lambda device: X1.Create(device, PyZOX.CameraID_Both), 3),
    ],
)
def test_create_passes_the_device_and_camera_and_wraps_the_handle(device, create, camid):
    zoxsim.script("ZOX::X1::Create", returns=HANDLE)
    camera = create(device)
    assert type(camera) is X1
    camera.IsValid()
    assert zoxsim.calls() == [("ZOX::X1::Create", ((3, 9), camid)), ("ZOX::X1::IsValid", (HANDLE,))]


def test_create_default_camera_is_one_object_made_at_registration(device):
    # The signature shows the member of value 1 by its first name, CameraID_0.
    assert "camid: PyZOX.CameraID = <CameraID.CameraID_0: 1>" in X1.Create.__doc__
    X1.Create(device)
    X1.Create(device)
    assert [call.args for call in zoxsim.calls("ZOX::X1::Create")] == [((3, 9), 1)] * 2


@pytest.mark.parametrize(
    "call",
    [
        lambda device: X1.Create(device, 1),
        lambda device: X1.Create(None),
        lambda device: X1.Create(device, None),
        lambda device: X1.Create(PyZOX.Image()),
        lambda device: X1.Create(device, PyZOX.PortType.PortType_USB),
        lambda device: X1.Create(dev=device),
        lambda device: X1().Capture(None),
        lambda device: X1().Capture(PyZOX.X2_CaptureOptions()),
        lambda device: X1().Capture2D(None),
        lambda device: X1().Capture2D(opts=None),
        lambda device: X1().Capture2D(options=X1_CaptureOptions()),
        lambda device: X1().SetBalanceRatio(1, 1.0),
        lambda device: X1().SetBalanceRatio(RED, None),
        lambda device: X1().GetBalanceRatio(0),
        lambda device: X1().GetBalanceRange(),
        lambda device: X1().GetCameraTemperature(CameraID.CameraID_Left),
    ],
)
def test_unacceptable_arguments_raise_type_error_before_the_sdk(device, call):
    with pytest.raises(TypeError):
        call(device)
    assert zoxsim.calls() == []


def test_capture_reaches_the_options_form_with_options_and_the_argument_free_form_without(camera):
    options = X1_CaptureOptions()
    options.exposure_time_3d = 42
    zoxsim.script("ZOX::X1::Capture", returns=True, times=2)
    assert camera.Capture(options) is True
    assert camera.Capture() is True
    with_options, without = zoxsim.calls("ZOX::X1::Capture")
    assert with_options.args == (HANDLE, {**default_record(), "exposure_time_3d": 42})
    assert without.args == (HANDLE,)


def test_capture_2d_without_arguments_sends_the_default_record(camera):
    defaults = default_record()
    options = X1_CaptureOptions()
    options.gain_2d = 1.5
    zoxsim.script("ZOX::X1::Capture2D", returns=True, times=3)
    assert camera.Capture2D() is True
    assert camera.Capture2D(options) is True
    assert camera.Capture2D(opts=options) is True
    assert [call.args for call in zoxsim.calls("ZOX::X1::Capture2D")] == [
        (HANDLE, defaults),
        (HANDLE, {**defaults, "gain_2d": 1.5}),
        (HANDLE, {**defaults, "gain_2d": 1.5}),
    ]


@pytest.mark.parametrize(
    "function, args, out, expected",
    [
        ("GetBalanceRatio", (RED,), [1.75], (True, 1.75)),
        ("GetBalanceRange", (BLUE,), [0.5, 4.0], (True, 0.5, 4.0)),
    ],
)
def test_balance_queries_pass_the_selector_and_zero_fill_what_the_sdk_leaves(camera, function, args, out, expected):
    zoxsim.script(f"ZOX::X1::{function}", returns=True, out=out)
    assert getattr(camera, function)(*args) == expected
    (call,) = zoxsim.calls()
    assert call.args[:2] == (HANDLE, int(args[0])) and len(call.args) == 2 + len(out)
    zoxsim.script(f"ZOX::X1::{function}", returns=False)  # writes nothing
    result = getattr(camera, function)(*args)
    assert result == (False, *[0.0] * len(out)) and all(type(value) is float for value in result[1:])


def test_set_balance_ratio_takes_an_int_as_float(camera):
    zoxsim.script("ZOX::X1::SetBalanceRatio", returns=True, times=2)
    assert camera.SetBalanceRatio(RED, 1) is True
    camera.SetBalanceRatio(BLUE, 1.1)
    assert [call.args for call in zoxsim.calls()] == [(HANDLE, 1, 1.0), (HANDLE, 3, float(np.float32(1.1)))]


def test_auto_white_balance_accepts_the_32_bit_range(camera):
    zoxsim.script("ZOX::X1::AutoWhiteBalance", returns=False, times=2)
    camera.AutoWhiteBalance(-(2**31), X1_CaptureOptions(), ROI())
    camera.AutoWhiteBalance(2**31 - 1, X1_CaptureOptions(), ROI())
    assert [call.args[1] for call in zoxsim.calls()] == [-(2**31), 2**31 - 1]


# On the virtual SDK.

DUO_M = "ZXD2M2304001"  # ZOX Duo M: both cameras, 1280 x 1024


@pytest.fixture
def virtual_camera():
    assert PyZOX.SystemInit()
    camera = X1.Create(PyZOX.SystemFindDevice(DUO_M))
    assert camera.IsValid()
    yield camera
    X1.Destroy(camera)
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
    assert np.asarray(camera.GetImage()).shape[:2] == (1024, 1280)
    assert np.asarray(camera.GetDepthMap()).shape == (1024, 1280)

    assert camera.Close() is None and camera.IsOpen() is False
    assert camera.Capture() is False and PyZOX.GetLastError() != 0


def test_destroy_clears_the_objects_own_handle_on_the_virtual_sdk(virtual_camera):
    camera = virtual_camera
    camera.IsValid()
    created = zoxsim.calls("ZOX::X1::IsValid")[-1].args[0]
    assert created != (0, 0)
    X1.Destroy(camera)
    assert zoxsim.calls("ZOX::X1::Destroy")[-1].args == (created,)
    assert camera.IsValid() is False
    assert zoxsim.calls("ZOX::X1::IsValid")[-1].args == ((0, 0),)
    assert camera.Open() is False


def test_automatic_settings_on_the_virtual_sdk_return_new_options(virtual_camera):
    camera = virtual_camera
    assert camera.Open()
    options = X1_CaptureOptions()
    options.exposure_time_3d = 3
    before = default_record() | {"exposure_time_3d": 3}
    status, adjusted = camera.GetAutoCaptureSetting(options)
    assert status is True, PyZOX.GetLastErrorMessage()
    assert adjusted is not options and options.exposure_time_3d == 3
    assert adjusted.exposure_time_3d != 3  # the SDK's adjustment, made to the binding's copy
    zoxsim.script("ZOX::X1::Capture", returns=True)
    camera.Capture(options)
    assert zoxsim.calls("ZOX::X1::Capture")[-1].args[1] == before
