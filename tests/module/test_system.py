"""The device system: start, state, stop, listing and finding devices."""

import pytest
import PyZOX
import zoxsim
from PyZOX import Device, SystemListDeviceTypeEnum

ALL = SystemListDeviceTypeEnum.All


def handle_of(device):
    """The handle a Device object holds, as the SDK sees it."""
    device.IsValid()
    return zoxsim.calls("ZOX::Device::IsValid")[-1].args[0]


def handles(count, first=1):
    return [(first + k, 7) for k in range(count)]


@pytest.mark.parametrize(
    "function, doc",
    [
        (PyZOX.SystemInit, "SystemInit() -> bool\n\nInitialize system.\n"),
        (PyZOX.SystemIsInited, "SystemIsInited() -> bool\n\nSystem Is Inited?\n"),
        (PyZOX.SystemShutdown, "SystemShutdown() -> None\n\nShut down the system.\n"),
        (
            PyZOX.SystemFindDevice,
            "SystemFindDevice(serialNumber: str) -> PyZOX.Device\n\nFind the device with serial number.\n",
        ),
        (
            PyZOX.SystemListDeviceTypeToString,
            "SystemListDeviceTypeToString(arg0: PyZOX.SystemListDeviceTypeEnum) -> str\n",
        ),
        (
            PyZOX.SystemListDevices,
            "SystemListDevices(arg0: PyZOX.SystemListDeviceTypeEnum) -> tuple[int, list[PyZOX.Device]]\n",
        ),
    ],
)
def test_signatures(function, doc):
    assert function.__doc__ == doc


@pytest.mark.parametrize("answer", [True, False])
def test_init_and_state_return_the_sdks_answer(answer):
    zoxsim.script("ZOX::SystemInit", returns=answer)
    zoxsim.script("ZOX::SystemIsInited", returns=answer)
    assert PyZOX.SystemInit() is answer
    assert PyZOX.SystemIsInited() is answer
    assert PyZOX.SystemShutdown() is None
    assert [call.name for call in zoxsim.calls()] == ["ZOX::SystemInit", "ZOX::SystemIsInited", "ZOX::SystemShutdown"]


def test_lifecycle_on_the_virtual_sdk():
    assert PyZOX.SystemIsInited() is False
    assert PyZOX.SystemInit() is True
    assert PyZOX.SystemIsInited() is True
    PyZOX.SystemShutdown()
    assert PyZOX.SystemIsInited() is False


def test_list_devices_passes_a_zeroed_buffer_of_16_and_the_type():
    # The SDK writes only a count: the slots it leaves alone were empty handles beforehand.
    zoxsim.script("ZOX::SystemListDevices", returns=0, out=[None, 2])
    status, devices = PyZOX.SystemListDevices(SystemListDeviceTypeEnum.GigE)
    (args,) = [call.args for call in zoxsim.calls("ZOX::SystemListDevices")]
    buffer, capacity, count, device_type = args
    assert isinstance(buffer, int) and isinstance(count, int)
    assert (capacity, device_type) == (16, 2)
    assert status == 0
    assert [handle_of(device) for device in devices] == [(0, 0), (0, 0)]


@pytest.mark.parametrize(
    "status, written, count, expected",
    [
        (0, [], 0, []),
        (0, handles(3), 3, handles(3)),
        (-3, handles(16), 20, handles(16) + [(0, 0)] * 4),  # more devices than the 16 slots
        (1, handles(5), 2, handles(2)),  # the count decides
    ],
)
def test_list_devices_returns_status_and_as_many_devices_as_counted(status, written, count, expected):
    zoxsim.script("ZOX::SystemListDevices", returns=status, out=[written, count])
    result = PyZOX.SystemListDevices(ALL)
    assert type(result) is tuple and len(result) == 2
    assert result[0] == status
    devices = result[1]
    assert type(devices) is list and all(type(device) is Device for device in devices)
    assert len({id(device) for device in devices}) == len(devices)
    assert [handle_of(device) for device in devices] == expected


@pytest.mark.parametrize("device_count", [None, 0, 16, 20])
def test_list_devices_on_the_virtual_sdk_finds_every_device(device_count):
    if device_count is not None:
        zoxsim.set_devices([{}] * device_count)
    expected = len(zoxsim.devices())
    PyZOX.SystemInit()
    _, devices = PyZOX.SystemListDevices(ALL)
    assert len(devices) == expected
    # Only 16 fit the buffer; the rest are empty handles.
    assert [device.IsValid() for device in devices] == [True] * min(expected, 16) + [False] * (expected - 16)


@pytest.mark.parametrize(
    "serial, reaches_sdk",
    [("ZX-0001", b"ZX-0001"), ("s\u00e9rie", "s\u00e9rie".encode()), (b"\xffraw", b"\xffraw"), (None, None)],
)
def test_find_device_passes_the_serial_number_and_wraps_the_handle(serial, reaches_sdk):
    zoxsim.script("ZOX::SystemFindDevice", returns=(3, 9))
    zoxsim.script("ZOX::SystemFindDevice", returns=(4, 1))
    by_position = PyZOX.SystemFindDevice(serial)
    by_keyword = PyZOX.SystemFindDevice(serialNumber=serial)
    assert [call.args for call in zoxsim.calls("ZOX::SystemFindDevice")] == [(reaches_sdk,)] * 2
    assert type(by_position) is Device
    assert (handle_of(by_position), handle_of(by_keyword)) == ((3, 9), (4, 1))


def test_find_device_wraps_the_empty_handle_of_an_unknown_serial():
    PyZOX.SystemInit()
    device = PyZOX.SystemFindDevice("no such serial")
    assert handle_of(device) == (0, 0)
    assert device.IsValid() is False


def test_type_texts_come_from_the_sdk():
    zoxsim.script("ZOX::SystemListDeviceType::ToString", returns=b"GigE")
    zoxsim.script("ZOX::SystemListDeviceType::ToString", returns=None)
    zoxsim.script("ZOX::SystemListDeviceType::ToString", returns=b"\xc3(")
    assert PyZOX.SystemListDeviceTypeToString(SystemListDeviceTypeEnum.GigE) == "GigE"
    assert PyZOX.SystemListDeviceTypeToString(SystemListDeviceTypeEnum.USB) is None
    with pytest.raises(UnicodeDecodeError):
        PyZOX.SystemListDeviceTypeToString(ALL)
    assert [call.args for call in zoxsim.calls()] == [(2,), (1,), (3,)]


@pytest.mark.parametrize(
    "call",
    [
        lambda: PyZOX.SystemListDevices(3),
        lambda: PyZOX.SystemListDevices(None),
        lambda: PyZOX.SystemListDevices(PyZOX.PortType.PortType_GIGE),
        lambda: PyZOX.SystemListDeviceTypeToString(1),
        lambda: PyZOX.SystemFindDevice(12345),
        lambda: PyZOX.SystemFindDevice(serial="ZX-0001"),
        lambda: PyZOX.SystemInit(1),
    ],
)
def test_unacceptable_arguments_raise_type_error_before_the_sdk(call):
    with pytest.raises(TypeError):
        call()
    assert zoxsim.calls() == []


@pytest.mark.parametrize("count", [2**40, 2**64 - 1])
def test_list_devices_refuses_a_count_no_memory_can_hold(count):
    zoxsim.script("ZOX::SystemListDevices", returns=0, out=[None, count])
    with pytest.raises(MemoryError):
        PyZOX.SystemListDevices(PyZOX.SystemListDeviceTypeEnum.All)
