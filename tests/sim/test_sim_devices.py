"""The virtual SDK's devices: what GetDeviceInfo reports and what Print writes."""

import re

import pytest
import PyZOX
import zoxsim
from PyZOX import CameraID, PortType

INVALID_HANDLE, NOT_INITIALIZED = 2, 3

COLOURS = {"red": 1, "green": 2, "blue": 4, "white": 8}
MODES = {"Fast": 1, "Normal": 2, "Ultra": 4, "Robust": 8, "AntiInterReflection": 16, "FixedLineScan": 64}

DEFAULTS = [
    # sn, name, port type, cameras, X1, X2, colours, capture modes, protective cover
    ("ZXD2M2304001", "ZOX Duo M", PortType.PortType_USB, CameraID.CameraID_Both, True, True, ["white"],
     ["Fast", "Normal", "Ultra", "Robust", "AntiInterReflection"], False),
    ("ZXD2C2401002", "ZOX Duo C Pro", PortType.PortType_GIGE, CameraID.CameraID_Both, True, True,
     ["red", "green", "blue", "white"],
     ["Fast", "Normal", "Ultra", "Robust", "AntiInterReflection", "FixedLineScan"], True),
    ("ZXS1M2211003", "ZOX Solo M", PortType.PortType_USB, CameraID.CameraID_Left, True, False, ["blue"],
     ["Fast", "Normal", "Robust"], False),
]


def device_with(serial):
    PyZOX.SystemInit()
    device = PyZOX.SystemFindDevice(serial)
    assert device.IsValid(), PyZOX.GetLastErrorMessage()
    return device


@pytest.mark.parametrize(
    "sn, name, port, cameras, x1, x2, colours, modes, cover", DEFAULTS, ids=[d[0] for d in DEFAULTS]
)
def test_default_devices_describe_themselves(sn, name, port, cameras, x1, x2, colours, modes, cover):
    status, info = device_with(sn).GetDeviceInfo()
    assert status is True
    assert (info.sn, info.name, info.type, info.cameraid) == (sn, name, port, cameras)
    assert (info.support_x1, info.support_x2, info.support_protective_cover) == (x1, x2, cover)
    assert int(info.support_color) == sum(COLOURS[c] for c in colours)
    assert int(info.support_capture_mode) == sum(MODES[m] for m in modes)
    assert re.fullmatch(r"\d{4}-\d{2}-\d{2}", info.factroydate)
    assert info.port.startswith("USB3 bus " if port == PortType.PortType_USB else "GigE ")
    assert 0 < info.workingdist_near_mm < info.workingdist_far_mm <= 3000
    assert info.boardmodel > 0


def test_default_serial_numbers_are_distinct_and_the_info_matches_zoxsim():
    PyZOX.SystemInit()
    _, devices = PyZOX.SystemListDevices(PyZOX.SystemListDeviceTypeEnum.All)
    described = zoxsim.devices()
    assert len({d["sn"] for d in described}) == len(described) == len(devices)
    for device, description in zip(devices, described):
        _, info = device.GetDeviceInfo()
        for field in ("name", "sn", "factroydate", "port"):
            assert getattr(info, field).encode() == description[field]
        for field in ("type", "cameraid", "support_color", "support_capture_mode"):
            assert int(getattr(info, field)) == description[field]
        for field in ("boardmodel", "support_x1", "support_x2", "support_protective_cover",
                      "workingdist_near_mm", "workingdist_far_mm"):
            assert getattr(info, field) == description[field]


def test_device_info_of_an_invalid_handle_fails():
    PyZOX.SystemInit()
    status, info = PyZOX.SystemFindDevice("missing").GetDeviceInfo()
    assert status is False
    assert PyZOX.GetLastError() == INVALID_HANDLE
    assert info.sn == "" and info.name == ""


def test_device_info_is_fixed_while_the_properties_change():
    device = device_with("ZXD2C2401002")
    before = device.GetDeviceInfo()[1]
    assert device.SetNetworkConfig(PyZOX.NetworkDevice_LeftCamera, PyZOX.NetworkType_DHCP, None, None, None)
    after = device.GetDeviceInfo()[1]
    assert (after.port, after.sn, after.type) == (before.port, before.sn, before.type)


def test_print_writes_a_readable_summary_of_a_gige_device(capfd):
    device_with("ZXD2C2401002").Print()
    out = capfd.readouterr().out
    assert out.splitlines() == [
        "Device ZOX Duo C Pro",
        "  serial number: ZXD2C2401002",
        "  factory date: 2024-01-09",
        "  port: GigE port 1 (GigE)",
        "  cameras: left and right",
        "  board model: 3",
        "  opens as X1: yes, as X2: yes",
        "  projector colours: red, green, blue, white",
        "  working distance: 500 to 1500 mm",
        "  capture modes: Fast, Normal, Ultra, Robust, AntiInterReflection, FixedLineScan",
        "  image size: 2048 x 1536",
        "  protective cover: closed",
        "  network light_machine: static 192.168.10.20 mask 255.255.255.0 gateway 192.168.10.1 MTU 1500",
        "  network left_camera: static 192.168.10.21 mask 255.255.255.0 gateway 192.168.10.1 MTU 9000",
        "  network right_camera: static 192.168.10.22 mask 255.255.255.0 gateway 192.168.10.1 MTU 9000",
    ]
    assert PyZOX.GetLastError() == 0


def test_print_of_a_usb_device_has_no_network_lines(capfd):
    device_with("ZXS1M2211003").Print()
    out = capfd.readouterr().out
    assert "Device ZOX Solo M\n  serial number: ZXS1M2211003\n" in out
    assert "  cameras: left\n" in out and "  opens as X1: yes, as X2: no\n" in out
    assert "  protective cover: none\n" in out
    assert "network" not in out


def test_print_shows_changed_network_settings(capfd):
    device = device_with("ZXD2C2401002")
    device.SetNetworkConfig(PyZOX.NetworkDevice_RightCamera, PyZOX.NetworkType_STATIC, "10.20.30.40",
                            "255.255.0.0", "10.20.0.1")
    device.Print()
    assert "  network right_camera: static 10.20.30.40 mask 255.255.0.0 gateway 10.20.0.1 MTU 9000\n" in (
        capfd.readouterr().out
    )


@pytest.mark.parametrize("state", ["stale handle", "shut down"])
def test_print_of_an_invalid_handle_prints_nothing_and_sets_the_error(state, capfd):
    device = device_with("ZXD2M2304001")
    if state == "stale handle":
        PyZOX.Device.Destroy(device)
    else:
        PyZOX.SystemShutdown()
    capfd.readouterr()
    device.Print()
    assert capfd.readouterr() == ("", "")
    assert PyZOX.GetLastError() == (INVALID_HANDLE if state == "stale handle" else NOT_INITIALIZED)
    assert PyZOX.GetLastErrorMessage().startswith("Device::Print: ")


def test_print_of_a_device_with_odd_values_stays_readable(capfd):
    zoxsim.set_devices([{"sn": "X", "support_color": 0, "support_capture_mode": 0, "cameraid": 0}])
    device_with("X").Print()
    out = capfd.readouterr().out
    assert "  projector colours: none\n  " in out
    assert "  capture modes: none\n" in out
    assert "  cameras: none\n" in out
