"""Device and DeviceInfo: the handle's bindings and the device description record."""

import gc
import sys

import pytest
import PyZOX
import zoxsim
from PyZOX import CameraID, CaptureMode, Device, DeviceInfo, PortType, ProjectorColor

TEXT_FIELDS = ["name", "sn", "factroydate", "port"]
FIELDS = TEXT_FIELDS + [
    "type",
    "cameraid",
    "boardmodel",
    "support_x2",
    "support_color",
    "workingdist_near_mm",
    "workingdist_far_mm",
    "support_x1",
    "support_capture_mode",
    "support_protective_cover",
]

DESCRIPTION = {
    "name": b"Bench unit",
    "sn": b"ZX-0042",
    "factroydate": b"2024-03-01",
    "port": b"192.168.1.20",
    "type": 2,
    "cameraid": 3,
    "boardmodel": -7,
    "support_x2": True,
    "support_color": 8,
    "workingdist_near_mm": 300,
    "workingdist_far_mm": 1200,
    "support_capture_mode": 1 | 2 | 64,
    "support_x1": True,
    "support_protective_cover": True,
}


def instance_methods(cls):
    return {name for name, value in vars(cls).items() if type(value).__name__ == "instancemethod" and name[0] != "_"}


def device_info(device, fields, status=True):
    zoxsim.script("ZOX::Device::GetDeviceInfo", returns=status, out=[fields])
    return device.GetDeviceInfo()


@pytest.mark.parametrize(
    "function, doc",
    [
        (Device.Destroy, "Destroy(arg0: PyZOX.Device) -> None\n"),
        (Device.IsValid, "IsValid(self: PyZOX.Device) -> bool\n"),
        (Device.Print, "Print(self: PyZOX.Device) -> None\n"),
        (Device.GetDeviceInfo, "GetDeviceInfo(self: PyZOX.Device) -> tuple[bool, PyZOX.DeviceInfo]\n"),
        (DeviceInfo.name.fget, "(arg0: PyZOX.DeviceInfo) -> str\n"),
        (DeviceInfo.type.fget, "(self: PyZOX.DeviceInfo) -> PyZOX.PortType\n"),
        (DeviceInfo.boardmodel.fget, "(self: PyZOX.DeviceInfo) -> int\n"),
        (DeviceInfo.support_x2.fget, "(self: PyZOX.DeviceInfo) -> bool\n"),
        # CaptureMode is registered after DeviceInfo.
        (DeviceInfo.support_capture_mode.fget, "(self: PyZOX.DeviceInfo) -> ZOX::CaptureMode\n"),
    ],
)
def test_signatures(function, doc):
    assert function.__doc__ == doc


def test_device_info_properties_are_read_only_in_registration_order():
    properties = [name for name, value in vars(DeviceInfo).items() if isinstance(value, property)]
    assert properties == FIELDS
    assert all(getattr(DeviceInfo, name).fset is None for name in FIELDS)


@pytest.mark.parametrize("cls", [Device, DeviceInfo])
def test_no_constructor_from_python(cls):
    with pytest.raises(TypeError, match=rf"^PyZOX\.{cls.__name__}: No constructor defined!$"):
        cls()


def test_destroy_is_static_and_passes_a_copy_of_the_handle(device):
    assert Device.Destroy(device) is None
    zoxsim.script("ZOX::Device::IsValid", returns=False)
    assert device.IsValid() is False
    assert zoxsim.calls() == [("ZOX::Device::Destroy", ((3, 9),)), ("ZOX::Device::IsValid", ((3, 9),))]


@pytest.mark.parametrize(
    "call",
    [
        lambda device: device.Destroy(),
        lambda device: Device.Destroy(None),
        lambda device: Device.IsValid(None),
        lambda device: Device.Destroy(PyZOX.Image()),
        lambda device: device.GetDeviceInfo(1),
        lambda device: device.Print(None),
    ],
)
def test_unacceptable_arguments_raise_type_error_before_the_sdk(call, device):
    with pytest.raises(TypeError):
        call(device)
    assert zoxsim.calls() == []


METHOD_ARGS = {
    "IsValid": (),
    "Print": (),
    "GetDeviceInfo": (),
    "SetNetworkConfig": (PyZOX.NetworkDevice_LeftCamera, PyZOX.NetworkType_DHCP, "a", "b", "c"),
    "GetNetworkConfig": (PyZOX.NetworkDevice_LeftCamera,),
}


def test_every_method_refuses_none_for_self_before_the_sdk(device):
    assert instance_methods(Device) == set(METHOD_ARGS)
    for name, args in METHOD_ARGS.items():
        with pytest.raises(TypeError):
            getattr(Device, name)(None, *args)
    assert zoxsim.calls() == []
    for name, args in METHOD_ARGS.items():
        getattr(device, name)(*args)  # the same arguments with a device are accepted


def test_print_and_is_valid_reach_the_sdk(device):
    zoxsim.script("ZOX::Device::IsValid", returns=True)
    zoxsim.script("ZOX::Device::Print")
    assert device.IsValid() is True
    assert device.Print() is None
    assert zoxsim.calls() == [("ZOX::Device::IsValid", ((3, 9),)), ("ZOX::Device::Print", ((3, 9),))]


def test_get_device_info_returns_status_and_every_field(device):
    status, info = result = device_info(device, DESCRIPTION)
    assert type(result) is tuple and len(result) == 2
    assert status is True and type(info) is DeviceInfo
    (call,) = zoxsim.calls()
    assert call.name == "ZOX::Device::GetDeviceInfo" and call.args[0] == (3, 9)
    assert isinstance(call.args[1], int)  # the address of the module's record

    assert [info.name, info.sn, info.factroydate, info.port] == ["Bench unit", "ZX-0042", "2024-03-01", "192.168.1.20"]
    assert (info.type, type(info.type)) == (PortType.PortType_GIGE, PortType)
    assert (info.cameraid, type(info.cameraid)) == (CameraID.CameraID_Both, CameraID)
    assert (info.support_color, type(info.support_color)) == (ProjectorColor.ProjectorColor_White, ProjectorColor)
    assert type(info.support_capture_mode) is CaptureMode and info.support_capture_mode.value == 67
    assert (info.boardmodel, info.workingdist_near_mm, info.workingdist_far_mm) == (-7, 300, 1200)
    assert (info.support_x2, info.support_x1, info.support_protective_cover) == (True, True, True)
    assert info.type is not PortType.PortType_GIGE


@pytest.mark.parametrize(
    "stored, read",
    [
        (b"x" * 31, "x" * 31),
        (b"x" * 32, "x" * 32),  # no NUL in the field: read to its end and no further
        (b"ab\0cd", "ab"),
        (b"", ""),
        ("\u00e9t\u00e9".encode(), "\u00e9t\u00e9"),
    ],
)
@pytest.mark.parametrize("field", TEXT_FIELDS)
def test_text_fields_read_up_to_the_first_nul_within_32_bytes(device, field, stored, read):
    # The neighbouring fields are filled too, so that reading past the field would show.
    fields = {name: b"y" * 32 for name in TEXT_FIELDS}
    fields[field] = stored
    fields["type"] = 1
    _, info = device_info(device, fields)
    assert getattr(info, field) == read


def test_text_that_is_not_utf8_raises_when_read(device):
    _, info = device_info(device, {"sn": b"ZX\xff"})
    with pytest.raises(UnicodeDecodeError):
        info.sn
    assert info.name == ""


def test_failed_call_still_returns_a_zero_filled_record(device):
    zoxsim.script("ZOX::Device::GetDeviceInfo", returns=False)  # writes nothing
    status, info = device.GetDeviceInfo()
    assert status is False
    assert [getattr(info, name) for name in TEXT_FIELDS] == ["", "", "", ""]
    assert (info.type, info.cameraid, info.support_color) == (0, 0, 0)
    assert (info.boardmodel, info.workingdist_near_mm, info.workingdist_far_mm, info.support_capture_mode.value) == (
        0,
        0,
        0,
        0,
    )
    assert (info.support_x2, info.support_x1, info.support_protective_cover) == (False, False, False)


def test_records_of_two_calls_are_independent(device):
    _, first = device_info(device, {"name": b"first", "boardmodel": 1})
    _, second = device_info(device, {"name": b"second", "boardmodel": 2})
    assert (first.name, first.boardmodel, second.name, second.boardmodel) == ("first", 1, "second", 2)


@pytest.mark.parametrize("field", TEXT_FIELDS + ["type", "cameraid", "support_x2", "support_capture_mode"])
def test_fields_cannot_be_assigned(device, field):
    _, info = device_info(device, DESCRIPTION)
    before = getattr(info, field)
    with pytest.raises(AttributeError):
        setattr(info, field, before)


@pytest.mark.parametrize("field", ["type", "cameraid", "support_color", "support_capture_mode"])
def test_enumeration_fields_keep_their_record_alive(device, field):
    _, info = device_info(device, DESCRIPTION)
    expected = getattr(info, field).value
    before = sys.getrefcount(info)
    value = getattr(info, field)
    assert sys.getrefcount(info) == before + 1  # held by the field object
    del info
    gc.collect()
    assert value.value == expected


def test_device_info_on_the_virtual_sdk_matches_its_device_set():
    PyZOX.SystemInit()
    _, devices = PyZOX.SystemListDevices(PyZOX.SystemListDeviceTypeEnum.All)
    described = zoxsim.devices()
    assert len(devices) == len(described)
    for device, entry in zip(devices, described):
        status, info = device.GetDeviceInfo()
        assert status is True
        for field in FIELDS:
            value = getattr(info, field)
            expected = entry[field].decode() if field in TEXT_FIELDS else entry[field]
            assert value == expected, field
