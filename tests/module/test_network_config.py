"""Network configuration of a device's units: texts and values passed through in the SDK's order."""

import pytest
import PyZOX
import zoxsim
from PyZOX import Device, NetworkDevice, NetworkType

LEFT = NetworkDevice.NetworkDevice_LeftCamera
STATIC, DHCP = NetworkType.NetworkType_STATIC, NetworkType.NetworkType_DHCP


def test_signatures():
    assert Device.SetNetworkConfig.__doc__ == (
        "SetNetworkConfig(self: PyZOX.Device, arg0: PyZOX.NetworkDevice, arg1: PyZOX.NetworkType, "
        "arg2: str, arg3: str, arg4: str) -> bool\n"
    )
    assert Device.GetNetworkConfig.__doc__ == (
        "GetNetworkConfig(self: PyZOX.Device, arg0: PyZOX.NetworkDevice) "
        "-> tuple[PyZOX.NetworkType, bytes, bytes, bytes, int]\n"
    )


@pytest.mark.parametrize(
    "texts, reach_sdk",
    [
        (("192.168.1.20", "255.255.255.0", "192.168.1.1"), (b"192.168.1.20", b"255.255.255.0", b"192.168.1.1")),
        ((b"10.0.0.2", bytearray(b"255.0.0.0"), "10.0.0.\u00b9"), (b"10.0.0.2", b"255.0.0.0", "10.0.0.\u00b9".encode())),
        ((None, None, None), (None, None, None)),
    ],
)
def test_set_passes_unit_mode_and_texts_in_order(device, texts, reach_sdk):
    zoxsim.script("ZOX::Device::SetNetworkConfig", returns=0)
    assert device.SetNetworkConfig(LEFT, STATIC, *texts) is True
    assert zoxsim.calls() == [("ZOX::Device::SetNetworkConfig", ((3, 9), 1, 1, *reach_sdk))]


@pytest.mark.parametrize("status, result", [(0, True), (1, False), (-1, False), (2**31 - 1, False)])
def test_set_turns_the_sdks_status_into_a_bool(device, status, result):
    zoxsim.script("ZOX::Device::SetNetworkConfig", returns=status)
    assert device.SetNetworkConfig(LEFT, DHCP, "a", "b", "c") is result


@pytest.mark.parametrize(
    "written, read",
    [
        ((b"192.168.100.200", b"255.255.255.255", b"192.168.100.254"), None),  # 15 characters each: whole
        ((b"10.0.0.2", b"255.0.0.0", b""), None),  # shorter: no trailing zero bytes
        ((b"A" * 16, b"B" * 16, b"C" * 16), (b"A" * 16, b"B" * 16, b"C" * 16)),  # no NUL: never past 16 bytes
    ],
)
def test_get_returns_mode_texts_as_bytes_and_the_int(device, written, read):
    zoxsim.script("ZOX::Device::GetNetworkConfig", returns=0, out=[1, *written, -1500])
    result = device.GetNetworkConfig(NetworkDevice.NetworkDevice_RightCamera)
    assert type(result) is tuple and len(result) == 5
    mode, *texts, number = result
    assert type(mode) is NetworkType and mode == STATIC
    assert tuple(texts) == (read or written) and all(type(text) is bytes for text in texts)
    assert number == -1500

    (call,) = zoxsim.calls()
    assert call.args[:2] == ((3, 9), 2)
    assert all(isinstance(address, int) for address in call.args[2:])
    assert len(set(call.args[2:])) == 5  # five distinct out-values


def test_get_gives_empty_values_when_the_sdk_writes_nothing(device):
    zoxsim.script("ZOX::Device::GetNetworkConfig", returns=-1)
    assert device.GetNetworkConfig(LEFT) == (DHCP, b"", b"", b"", 0)


def test_network_settings_round_trip_on_the_virtual_sdk():
    PyZOX.SystemInit()
    _, devices = PyZOX.SystemListDevices(PyZOX.SystemListDeviceTypeEnum.GigE)
    assert devices, "the virtual device set has a GigE unit"
    device = devices[0]
    assert device.SetNetworkConfig(LEFT, STATIC, "192.168.7.10", "255.255.255.0", "192.168.7.1") is True
    mode, address, mask, gateway, _ = device.GetNetworkConfig(LEFT)
    assert (mode, address, mask, gateway) == (STATIC, b"192.168.7.10", b"255.255.255.0", b"192.168.7.1")


@pytest.mark.parametrize(
    "call",
    [
        lambda device: device.SetNetworkConfig(1, STATIC, "a", "b", "c"),
        lambda device: device.SetNetworkConfig(LEFT, 1, "a", "b", "c"),
        lambda device: device.SetNetworkConfig(LEFT, STATIC, "a", "b"),
        lambda device: device.SetNetworkConfig(LEFT, STATIC, "a", "b", 3),
        lambda device: device.SetNetworkConfig(None, STATIC, "a", "b", "c"),
        lambda device: device.GetNetworkConfig(1),
        lambda device: device.GetNetworkConfig(None),
        lambda device: device.GetNetworkConfig(STATIC),
        lambda device: device.GetNetworkConfig(),
    ],
)
def test_unacceptable_arguments_raise_type_error_before_the_sdk(call, device):
    with pytest.raises(TypeError):
        call(device)
    assert zoxsim.calls() == []
