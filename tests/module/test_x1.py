"""X1 alone: creation, the 2-D capture forms, white balance, and automatic settings on a virtual
device. What X1 shares with X2 (signatures among them) is in test_x1_x2_shared.py."""

import numpy as np
import pytest
import PyZOX
import zoxsim
from PyZOX import ROI, BalanceSelector, CameraID, X1, X1_CaptureOptions

HANDLE = (4, 2)
RED, BLUE = BalanceSelector.BalanceSelector_Red, BalanceSelector.BalanceSelector_Blue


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


def test_automatic_settings_on_the_virtual_sdk_return_new_options(zox_x1):
    camera = zox_x1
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
