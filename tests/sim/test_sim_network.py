"""Network settings of the virtual SDK's GigE devices: reading, strict validation and refusals."""

import pytest
import PyZOX
import zoxsim
from PyZOX import NetworkDevice, NetworkType

LIGHT = NetworkDevice.NetworkDevice_LightMachine
LEFT = NetworkDevice.NetworkDevice_LeftCamera
RIGHT = NetworkDevice.NetworkDevice_RightCamera
DHCP, STATIC = NetworkType.NetworkType_DHCP, NetworkType.NetworkType_STATIC
INVALID_ARGUMENT, NOT_SUPPORTED = 1, 7
UNITS = {LIGHT: "light_machine", LEFT: "left_camera", RIGHT: "right_camera"}


def gige_device():
    PyZOX.SystemInit()
    _, devices = PyZOX.SystemListDevices(PyZOX.SystemListDeviceTypeEnum.GigE)
    return devices[0]


@pytest.mark.parametrize(
    "unit, settings",
    [
        (LIGHT, (STATIC, b"192.168.10.20", b"255.255.255.0", b"192.168.10.1", 1500)),
        (LEFT, (STATIC, b"192.168.10.21", b"255.255.255.0", b"192.168.10.1", 9000)),
        (RIGHT, (STATIC, b"192.168.10.22", b"255.255.255.0", b"192.168.10.1", 9000)),
    ],
)
def test_default_gige_units_report_their_settings(unit, settings):
    assert gige_device().GetNetworkConfig(unit) == settings
    assert PyZOX.GetLastError() == 0


@pytest.mark.parametrize("unit", [LIGHT, LEFT, RIGHT])
def test_static_settings_round_trip_per_unit(unit):
    device = gige_device()
    others = {u: device.GetNetworkConfig(u) for u in UNITS if u != unit}
    longest = ("172.100.200.201", "255.255.255.128", "172.100.200.129")  # 15 characters each
    assert device.SetNetworkConfig(unit, STATIC, *longest) is True
    mode, ip, mask, gateway, mtu = device.GetNetworkConfig(unit)
    assert (mode, ip, mask, gateway) == (STATIC, *(text.encode() for text in longest))
    assert mtu in (1500, 9000)  # the MTU is the unit's own, not a setting
    assert {u: device.GetNetworkConfig(u) for u in others} == others
    assert zoxsim.devices()[1]["network"][UNITS[unit]]["ip_address"] == longest[0].encode()


def test_dhcp_ignores_the_texts_and_keeps_the_address_held():
    device = gige_device()
    assert device.SetNetworkConfig(LEFT, STATIC, "10.0.0.5", "255.0.0.0", "10.0.0.1")
    assert device.SetNetworkConfig(LEFT, DHCP, None, None, None) is True
    assert device.GetNetworkConfig(LEFT)[:4] == (DHCP, b"10.0.0.5", b"255.0.0.0", b"10.0.0.1")
    assert device.SetNetworkConfig(LEFT, DHCP, "not", "an", "address") is True
    assert device.GetNetworkConfig(LEFT)[:4] == (DHCP, b"10.0.0.5", b"255.0.0.0", b"10.0.0.1")
    assert device.SetNetworkConfig(LEFT, STATIC, "10.0.0.6", "255.0.0.0", "10.0.0.1")
    assert device.GetNetworkConfig(LEFT)[:2] == (STATIC, b"10.0.0.6")


GOOD = ("192.168.20.5", "255.255.255.0", "192.168.20.1")

MALFORMED = [
    # (which text, value, words in the message)
    (0, None, "ip_address is missing"),
    (1, None, "subnet_mask is missing"),
    (2, None, "gateway is missing"),
    (0, "", "not a dotted-quad"),
    (0, "192.168.20", "not a dotted-quad"),
    (0, "192.168.20.5.1", "not a dotted-quad"),
    (0, "192.168.20.256", "not a dotted-quad"),
    (0, "192.168.020.5", "not a dotted-quad"),  # leading zeros read as octal elsewhere
    (0, " 192.168.20.5", "not a dotted-quad"),
    (0, "192.168.20.5 ", "not a dotted-quad"),
    (0, "192.168.20.5\n", "not a dotted-quad"),
    (0, "192.168..5", "not a dotted-quad"),
    (0, "192.168.20.-5", "not a dotted-quad"),
    (0, "0x7f.0.0.1", "not a dotted-quad"),
    (0, "192.168.20.5/24", "not a dotted-quad"),
    (0, "0192.168.20.5", "not a dotted-quad"),
    (0, "192.168.20.5" + "0" * 20, "not a dotted-quad"),  # longer than any buffer
    (1, "255.255.0.255", "not contiguous"),
    (1, "0.255.255.255", "not contiguous"),
    (1, "0.0.0.0", "leaves no room"),
    (1, "255.255.255.254", "leaves no room"),
    (1, "255.255.255.255", "leaves no room"),
    (0, "192.168.20.0", "network address"),
    (0, "192.168.20.255", "broadcast address"),
    (0, "127.0.0.1", "not a unicast host"),
    (0, "0.1.2.3", "not a unicast host"),
    (0, "224.0.0.5", "not a unicast host"),
    (0, "255.255.255.255", "not a unicast host"),
    (2, "192.168.21.1", "outside the subnet"),
    (2, "192.168.20.255", "network or broadcast"),
    (2, "192.168.20.0", "network or broadcast"),
    (2, "192.168.20.5", "own address"),
]


@pytest.mark.parametrize("which, value, problem", MALFORMED)
def test_malformed_or_out_of_range_static_settings_change_nothing(which, value, problem):
    device = gige_device()
    before = device.GetNetworkConfig(LEFT), zoxsim.devices()
    texts = list(GOOD)
    texts[which] = value
    assert device.SetNetworkConfig(LEFT, STATIC, *texts) is False
    assert PyZOX.GetLastError() == INVALID_ARGUMENT
    assert PyZOX.GetLastErrorMessage().startswith("Device::SetNetworkConfig: ")
    assert problem in PyZOX.GetLastErrorMessage()
    assert (device.GetNetworkConfig(LEFT), zoxsim.devices()) == before


def test_the_sdk_reports_a_nonzero_status_for_a_refused_setting():
    device = gige_device()
    device.SetNetworkConfig(LEFT, STATIC, "1.2.3", *GOOD[1:])
    reached = zoxsim.calls("ZOX::Device::SetNetworkConfig")[-1].args[3:]
    assert reached == (b"1.2.3", b"255.255.255.0", b"192.168.20.1")
    zoxsim.script("ZOX::Device::SetNetworkConfig", returns=0)
    assert device.SetNetworkConfig(LEFT, STATIC, "1.2.3", *GOOD[1:]) is True  # only the status decides


@pytest.mark.parametrize(
    "unit, kind, code",
    [
        (NetworkDevice(3), STATIC, INVALID_ARGUMENT),
        (NetworkDevice(0xFFFFFFFF), STATIC, INVALID_ARGUMENT),
        (LEFT, NetworkType(2), INVALID_ARGUMENT),
        (LEFT, NetworkType(0x80000000), INVALID_ARGUMENT),
    ],
)
def test_unknown_unit_or_type_values_fail(unit, kind, code):
    device = gige_device()
    before = zoxsim.devices()
    assert device.SetNetworkConfig(unit, kind, *GOOD) is False
    assert PyZOX.GetLastError() == code
    assert zoxsim.devices() == before
    if int(unit) > 2:
        assert device.GetNetworkConfig(unit) == (DHCP, b"", b"", b"", 0)
        assert PyZOX.GetLastError() == code


@pytest.mark.parametrize("serial", ["ZXD2M2304001", "ZXS1M2211003"])
def test_usb_devices_refuse_network_configuration(serial):
    PyZOX.SystemInit()
    device = PyZOX.SystemFindDevice(serial)
    assert device.SetNetworkConfig(LIGHT, STATIC, *GOOD) is False
    assert PyZOX.GetLastError() == NOT_SUPPORTED
    assert "USB device" in PyZOX.GetLastErrorMessage()
    assert device.GetNetworkConfig(LIGHT) == (DHCP, b"", b"", b"", 0)
    assert PyZOX.GetLastError() == NOT_SUPPORTED


def test_a_gige_device_without_a_right_camera_has_no_such_unit():
    zoxsim.set_devices([{"sn": "G1", "type": 2, "cameraid": 1, "support_x2": False}])
    PyZOX.SystemInit()
    device = PyZOX.SystemFindDevice("G1")
    assert device.GetNetworkConfig(LEFT)[0] == DHCP and device.GetNetworkConfig(LEFT)[1] != b""
    assert device.GetNetworkConfig(RIGHT) == (DHCP, b"", b"", b"", 0)
    assert (PyZOX.GetLastError(), PyZOX.GetLastErrorMessage()) == (
        NOT_SUPPORTED,
        "Device::GetNetworkConfig: the device has no right_camera unit",
    )
    assert device.SetNetworkConfig(RIGHT, STATIC, *GOOD) is False


def test_settings_survive_a_new_session_but_not_a_reset():
    device = gige_device()
    assert device.SetNetworkConfig(LIGHT, STATIC, *GOOD)
    PyZOX.SystemShutdown()
    assert gige_device().GetNetworkConfig(LIGHT)[1] == GOOD[0].encode()
    zoxsim.reset()
    assert gige_device().GetNetworkConfig(LIGHT)[1] == b"192.168.10.20"
