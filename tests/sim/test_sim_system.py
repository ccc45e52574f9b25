"""The virtual SDK's device system: its state, listing, finding and the life of device handles."""

import ctypes

import pytest
import PyZOX
import zoxsim
from PyZOX import NetworkDevice_LightMachine, SystemListDeviceTypeEnum

ALL, USB, GIGE = SystemListDeviceTypeEnum.All, SystemListDeviceTypeEnum.USB, SystemListDeviceTypeEnum.GigE
INVALID_ARGUMENT, INVALID_HANDLE, NOT_INITIALIZED, NOT_FOUND = 1, 2, 3, 4

DEFAULT_SERIALS = [b"ZXD2M2304001", b"ZXD2C2401002", b"ZXS1M2211003"]


def handle_of(device):
    """The handle a Device object holds, as the SDK sees it."""
    device.IsValid()
    return zoxsim.calls("ZOX::Device::IsValid")[-1].args[0]


def serial_of(device):
    status, info = device.GetDeviceInfo()
    assert status is True, PyZOX.GetLastErrorMessage()
    return info.sn.encode()


def listed(kind=ALL):
    status, devices = PyZOX.SystemListDevices(kind)
    assert status == 0, PyZOX.GetLastErrorMessage()
    return devices


def error():
    return PyZOX.GetLastError(), PyZOX.GetLastErrorMessage()


class Handle(ctypes.Structure):
    _fields_ = [("first", ctypes.c_uint32), ("second", ctypes.c_uint32)]


def raw_list_devices():
    """ZOX::SystemListDevices itself, for the buffer and count pointers the module never varies."""
    sdk = ctypes.CDLL("libZOX.so.1")
    function = sdk["_ZN3ZOX17SystemListDevicesEPNS_6DeviceEmPmNS_20SystemListDeviceType4EnumE"]
    function.restype = ctypes.c_int
    function.argtypes = [ctypes.POINTER(Handle), ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong), ctypes.c_uint]
    return function


def test_state_follows_init_and_shutdown():
    assert PyZOX.SystemIsInited() is False
    assert PyZOX.SystemInit() is True
    assert PyZOX.SystemInit() is True  # a second call while inited is fine
    assert PyZOX.SystemIsInited() is True
    PyZOX.SystemShutdown()
    assert PyZOX.SystemIsInited() is False
    PyZOX.SystemShutdown()  # and so is shutting down twice
    assert PyZOX.SystemIsInited() is False
    assert PyZOX.GetLastError() == 0


NEEDS_THE_SYSTEM = {
    "list": lambda device: PyZOX.SystemListDevices(ALL) == (NOT_INITIALIZED, []),
    "find": lambda device: handle_of(PyZOX.SystemFindDevice(DEFAULT_SERIALS[0])) == (0, 0),
    "info": lambda device: device.GetDeviceInfo()[0] is False,
    "destroy": lambda device: PyZOX.Device.Destroy(device) is None,
    "print": lambda device: device.Print() is None,
    "get network": lambda device: device.GetNetworkConfig(NetworkDevice_LightMachine)[1] == b"",
    "set network": lambda device: not device.SetNetworkConfig(
        NetworkDevice_LightMachine, PyZOX.NetworkType_DHCP, None, None, None
    ),
}


@pytest.mark.parametrize("state", ["before init", "after shutdown"])
@pytest.mark.parametrize("call", NEEDS_THE_SYSTEM.values(), ids=NEEDS_THE_SYSTEM.keys())
def test_calls_that_need_the_system_fail_without_it(state, call, capfd):
    if state == "before init":
        device = PyZOX.SystemFindDevice(DEFAULT_SERIALS[1])  # the empty handle
    else:
        PyZOX.SystemInit()
        device = listed(GIGE)[0]
        PyZOX.SystemShutdown()
    PyZOX.SystemListDeviceTypeToString(SystemListDeviceTypeEnum(9))  # an unrelated error first
    assert call(device)
    code, message = error()
    assert code == NOT_INITIALIZED
    assert "not initialised" in message and "SystemInit" in message
    assert capfd.readouterr().out == ""
    assert device.IsValid() is False


@pytest.mark.parametrize(
    "kind, serials",
    [(ALL, DEFAULT_SERIALS), (USB, [DEFAULT_SERIALS[0], DEFAULT_SERIALS[2]]), (GIGE, [DEFAULT_SERIALS[1]])],
)
def test_default_devices_are_listed_by_port_type(kind, serials):
    PyZOX.SystemInit()
    devices = listed(kind)
    assert [serial_of(device) for device in devices] == serials
    assert all(device.IsValid() for device in devices)


@pytest.mark.parametrize("count", [0, 3, 20])
def test_sets_of_devices_are_listed_up_to_the_capacity_with_the_full_count(count):
    zoxsim.set_devices([{"sn": f"SN{k:02}", "type": 2 if k % 2 else 1} for k in range(count)])
    PyZOX.SystemInit()
    devices = listed(ALL)
    assert len(devices) == count  # the SDK reports every device, the module's 16 slots hold the first
    written = devices[:16]
    assert [serial_of(device) for device in written] == [f"SN{k:02}".encode() for k in range(len(written))]
    assert len({handle_of(device) for device in written}) == len(written)
    assert [device.IsValid() for device in devices[16:]] == [False] * (count - len(written))
    assert len(listed(GIGE)) == count // 2


def test_a_null_buffer_counts_and_a_small_one_takes_the_first_devices():
    zoxsim.set_devices([{"sn": f"SN{k}"} for k in range(5)])
    PyZOX.SystemInit()
    list_devices = raw_list_devices()
    count = ctypes.c_ulong(99)
    assert list_devices(None, 0, ctypes.byref(count), int(ALL)) == 0
    assert count.value == 5

    buffer = (Handle * 4)()
    assert list_devices(buffer, 2, ctypes.byref(count), int(ALL)) == 0
    assert count.value == 5
    first_two = [(h.first, h.second) for h in buffer[:2]]
    assert all(second != 0 for _, second in first_two)
    assert [(h.first, h.second) for h in buffer[2:]] == [(0, 0), (0, 0)]  # past the capacity: untouched
    assert first_two == [handle_of(device) for device in listed(ALL)[:2]]


@pytest.mark.parametrize(
    "buffer, capacity, with_count, kind",
    [
        (None, 1, True, ALL),  # a null buffer that claims room
        ((Handle * 1)(), 1, False, ALL),  # a null count
        ((Handle * 1)(), 1, True, 0),  # an unknown type
        ((Handle * 1)(), 1, True, 7),
    ],
)
def test_listing_refuses_bad_pointers_and_types(buffer, capacity, with_count, kind):
    PyZOX.SystemInit()
    count = ctypes.c_ulong(99)
    status = raw_list_devices()(buffer, capacity, ctypes.byref(count) if with_count else None, int(kind))
    assert status != 0
    assert PyZOX.GetLastError() == INVALID_ARGUMENT
    if with_count:
        assert count.value == 0


def test_listing_again_returns_the_same_handles():
    PyZOX.SystemInit()
    first = [handle_of(device) for device in listed(ALL)]
    for _ in range(50):
        assert [handle_of(device) for device in listed(ALL)] == first
    assert handle_of(PyZOX.SystemFindDevice(DEFAULT_SERIALS[2])) == first[2]


@pytest.mark.parametrize(
    "serial", [DEFAULT_SERIALS[1], DEFAULT_SERIALS[1].decode(), bytearray(DEFAULT_SERIALS[1])]
)
def test_find_returns_the_device_with_that_serial_number(serial):
    PyZOX.SystemInit()
    device = PyZOX.SystemFindDevice(serialNumber=serial)
    assert device.IsValid() is True
    assert serial_of(device) == DEFAULT_SERIALS[1]
    assert handle_of(device) == handle_of(listed(GIGE)[0])


@pytest.mark.parametrize(
    "serial, code, names",
    [
        (b"ZXD2C2401002 ", NOT_FOUND, "'ZXD2C2401002 '"),
        (b"zxd2c2401002", NOT_FOUND, "'zxd2c2401002'"),
        (b"", NOT_FOUND, "''"),
        (b"Z" * 40, NOT_FOUND, "'" + "Z" * 32 + "...'"),
        (b"\xff\x01", NOT_FOUND, r"'\xff\x01'"),
        (None, INVALID_ARGUMENT, "null pointer"),
    ],
)
def test_find_fails_for_unknown_or_missing_serial_numbers(serial, code, names):
    PyZOX.SystemInit()
    device = PyZOX.SystemFindDevice(serial)
    assert PyZOX.GetLastError() == code
    assert names in PyZOX.GetLastErrorMessage()
    assert handle_of(device) == (0, 0)


def test_is_valid_of_the_empty_handle_is_false_with_a_last_error():
    PyZOX.SystemInit()
    device = PyZOX.SystemFindDevice("nothing")
    assert device.IsValid() is False
    assert PyZOX.GetLastError() == INVALID_HANDLE
    assert PyZOX.GetLastErrorMessage().startswith("Device::IsValid: ")


def destroy(device):
    PyZOX.Device.Destroy(device)


def shut_down_and_restart(device):
    PyZOX.SystemShutdown()
    PyZOX.SystemInit()


def replace_the_set(device):
    zoxsim.set_devices(zoxsim.devices())


@pytest.mark.parametrize("end", [destroy, shut_down_and_restart, replace_the_set])
def test_ended_handles_go_stale_and_a_later_listing_hands_out_fresh_ones(end):
    PyZOX.SystemInit()
    device = listed(ALL)[0]
    copy = PyZOX.SystemFindDevice(DEFAULT_SERIALS[0])  # the same handle in another object
    end(device)
    for stale in (device, copy):
        assert stale.IsValid() is False
        status, info = stale.GetDeviceInfo()
        assert status is False
        assert error() == (
            INVALID_HANDLE,
            f"Device::GetDeviceInfo: the device handle {handle_of(device)} is no longer valid "
            "(destroyed, or the system was shut down or its devices replaced)",
        )
    fresh = listed(ALL)[0]
    assert fresh.IsValid() is True
    assert handle_of(fresh) != handle_of(device)
    assert serial_of(fresh) == DEFAULT_SERIALS[0]


def test_destroying_a_stale_or_empty_handle_fails_without_harm():
    PyZOX.SystemInit()
    device = listed(ALL)[0]
    destroy(device)
    destroy(device)
    assert PyZOX.GetLastError() == INVALID_HANDLE
    destroy(PyZOX.SystemFindDevice("none"))
    assert error() == (INVALID_HANDLE, "Device::Destroy: the device handle is empty")
    assert [device.IsValid() for device in listed(ALL)] == [True] * 3


@pytest.mark.parametrize("kind, text", [(USB, "USB"), (GIGE, "GigE"), (ALL, "All")])
def test_device_type_texts(kind, text):
    assert PyZOX.SystemListDeviceTypeToString(kind) == text


def test_unknown_device_type_has_no_text():
    assert PyZOX.SystemListDeviceTypeToString(SystemListDeviceTypeEnum(9)) is None
    assert PyZOX.GetLastError() == INVALID_ARGUMENT


def test_reset_ends_the_session():
    PyZOX.SystemInit()
    device = listed(ALL)[0]
    zoxsim.reset()
    assert PyZOX.SystemIsInited() is False
    PyZOX.SystemInit()
    assert device.IsValid() is False
