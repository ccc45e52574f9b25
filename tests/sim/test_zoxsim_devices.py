"""zoxsim.devices() and zoxsim.set_devices(): the virtual device set as dicts."""

import threading

import pytest
import PyZOX
import zoxsim

INFO_KEYS = [
    "name", "sn", "factroydate", "port", "type", "cameraid", "boardmodel", "support_x2", "support_color",
    "workingdist_near_mm", "workingdist_far_mm", "reserved", "support_capture_mode", "support_x1",
    "support_protective_cover",
]
PROPERTY_KEYS = [
    "image_size", "network", "cover", "cover_travel_ms", "color_camera", "calibration", "scene",
    "disparity_noise_px", "emulate_acquisition_time", "targets", "ambient_light", "full_well_e", "read_noise_e", "trueness_error_mm",
    "trueness_seed", "thermal_drift_mm", "warm_up_s", "inter_reflection",
    "projector_defocus_px", "decoding_outliers",
]
UNIT_KEYS = ["type", "ip_address", "subnet_mask", "gateway", "mtu"]


def listed_infos():
    PyZOX.SystemInit()
    status, devices = PyZOX.SystemListDevices(PyZOX.SystemListDeviceTypeEnum.All)
    assert status == 0
    return [device.GetDeviceInfo()[1] for device in devices]


def test_devices_describe_the_default_set_with_every_key():
    devices = zoxsim.devices()
    assert [d["sn"] for d in devices] == [b"ZXD2M2304001", b"ZXD2C2401002", b"ZXS1M2211003"]
    for device in devices:
        assert list(device) == INFO_KEYS + PROPERTY_KEYS
        assert device["reserved"] == bytes(128)
        assert set(device["image_size"]) == {"width", "height"}
        assert list(device["network"]) == ["light_machine", "left_camera", "right_camera"]
        assert all(list(unit) == UNIT_KEYS for unit in device["network"].values())
    gige = devices[1]
    assert (gige["type"], gige["support_protective_cover"], gige["cover"]) == (2, True, 1)
    assert gige["image_size"] == {"width": 2048, "height": 1536}


def test_the_set_round_trips_and_the_result_is_a_copy():
    devices = zoxsim.devices()
    devices[0]["name"] = b"changed here only"
    assert zoxsim.devices()[0]["name"] == b"ZOX Duo M"
    before = zoxsim.devices()
    zoxsim.set_devices(before)
    assert zoxsim.devices() == before


def test_a_full_description_is_reported_as_given():
    wanted = zoxsim.devices()[1]
    wanted.update(
        name="Line Unit ä".encode(), sn=b"L" * 31, factroydate=b"2025-02-03", port=b"GigE port 7",
        boardmodel=9,
        support_color=6, workingdist_near_mm=100, workingdist_far_mm=250, support_capture_mode=64,
        reserved=bytes(range(128)), image_size={"width": 640, "height": 480}, cover=3,
    )
    wanted["network"]["right_camera"] = {
        "type": 0, "ip_address": b"10.9.8.6", "subnet_mask": b"255.255.255.252", "gateway": b"10.9.8.5",
        "mtu": 576,
    }
    zoxsim.set_devices([wanted])
    assert zoxsim.devices() == [wanted]
    (info,) = listed_infos()
    assert (info.name, info.sn, info.port, info.boardmodel) == ("Line Unit ä", "L" * 31, "GigE port 7", 9)
    assert (int(info.support_color), int(info.support_capture_mode), info.workingdist_far_mm) == (6, 64, 250)
    _, device = PyZOX.SystemListDevices(PyZOX.SystemListDeviceTypeEnum.All)
    assert device[0].GetNetworkConfig(PyZOX.NetworkDevice_RightCamera) == (
        PyZOX.NetworkType_DHCP, b"10.9.8.6", b"255.255.255.252", b"10.9.8.5", 576,
    )


def test_partial_dicts_take_the_rest_from_the_default_device():
    template = zoxsim.devices()[0]
    zoxsim.set_devices([{}, {"name": "Named"}, {"sn": "MINE", "image_size": {"width": 320}},
                        {"network": {"light_machine": {"mtu": 9000}}}])
    devices = zoxsim.devices()
    assert [d["sn"] for d in devices] == [b"SIM0001", b"SIM0002", b"MINE", b"SIM0004"]
    assert devices[1]["name"] == b"Named"
    assert devices[2]["image_size"] == {"width": 320, "height": template["image_size"]["height"]}
    assert devices[3]["network"]["light_machine"] == dict(template["network"]["light_machine"], mtu=9000)
    for device in devices:
        unchanged = {k: v for k, v in device.items() if k not in ("sn", "name", "image_size", "network")}
        assert unchanged == {k: v for k, v in template.items() if k in unchanged}


@pytest.mark.parametrize("count", [0, 20])
def test_empty_and_large_sets(count):
    zoxsim.set_devices([{}] * count)
    assert len(zoxsim.devices()) == count
    assert len(listed_infos()) == count


def test_replacing_the_set_makes_old_handles_stale_and_reset_restores_it():
    PyZOX.SystemInit()
    old = PyZOX.SystemFindDevice("ZXD2M2304001")
    zoxsim.set_devices([{"sn": "ZXD2M2304001"}])
    assert old.IsValid() is False
    assert PyZOX.SystemIsInited() is True  # the session goes on with the new set
    assert PyZOX.SystemFindDevice("ZXD2M2304001").IsValid() is True
    zoxsim.reset()
    assert PyZOX.SystemIsInited() is False
    assert len(zoxsim.devices()) == 3


WRONG = [
    ([{"colour": 1}], "device 0: unknown key 'colour'"),
    ([{}, {"network": {"wan": {}}}], "device 1: field 'network': unknown field 'wan' of network units"),
    ([{"name": 5}], "device 0: field 'name': expected at most 32 bytes, got int"),
    ([{"name": b"n" * 33}], "device 0: field 'name': expected at most 32 bytes, got 33"),
    ([{"name": b"n" * 32}], "device 0: field 'name': at most 31 bytes (the field keeps a terminating NUL)"),
    ([{"sn": ""}], "device 0: field 'sn': a device needs a serial number"),
    ([{"type": 0}], "device 0: field 'type': expected PortType_USB (1) or PortType_GIGE (2), got 0"),
    ([{"type": "2"}], "device 0: field 'type': expected an int from 0 to 4294967295, got bytes"),
    ([{"type": -1}], "device 0: field 'type': expected an int from 0 to 4294967295, got an int out of that"),
    ([{"boardmodel": 2**70}], "device 0: field 'boardmodel': integer 1180591620717411303424 does not fit 64 bits"),
    ([{"support_x1": 1}], "device 0: field 'support_x1': expected bool, got int"),
    ([{"reserved": bytes(129)}], "device 0: field 'reserved': expected at most 128 bytes, got 129"),
    ([{"image_size": [640, 480]}], "field 'image_size': expected a dict of ZOX::Size fields, got list"),
    ([{"image_size": {"width": 0}}], "field 'image_size': width and height must be 1 to 8192, got 0 x 1024"),
    ([{"image_size": {"height": 9000}}], "got 1280 x 9000"),
    ([{"workingdist_near_mm": 900}], "expected 0 < near < far, got 900 and 900"),
    ([{"cover": 5}], "device 0: field 'cover': expected a ProtectiveCoverStatus from 0 to 4, got 5"),
    ([{"network": {"left_camera": {"ip_address": b"10.0.0.300"}}}],
     "device 0: field 'network': field 'left_camera': ip_address '10.0.0.300' is not a dotted-quad"),
    ([{"network": {"light_machine": {"subnet_mask": b"255.0.255.0"}}}],
     "field 'light_machine': subnet_mask '255.0.255.0' is not contiguous"),
    ([{"network": {"right_camera": {"gateway": b"8.8.8.8"}}}], "gateway '8.8.8.8' is outside the subnet"),
    ([{"network": {"right_camera": {"type": 2}}}], "field 'right_camera': type: network type 2 is neither"),
    ([{"network": {"right_camera": {"mtu": 575}}}], "field 'right_camera': mtu 575 is outside 576 to 9000"),
    ([{"network": {"right_camera": {"mtu": 9001}}}], "mtu 9001 is outside 576 to 9000"),
    ([{"network": {"right_camera": {"ip_address": b"1" * 17}}}], "expected at most 16 bytes, got 17"),
    ([{"network": []}], "device 0: field 'network': expected a dict of network units fields, got list"),
    ([{"sn": "A"}, {"sn": "B"}, {"sn": b"A"}], "device 2: field 'sn': serial number 'A' is already used by"),
    ([{}, {"sn": "SIM0001"}], "device 1: field 'sn': serial number 'SIM0001' is already used by device 0"),
    ([{1: 2}], "device 0: dict keys must be str, not 1"),
    ([{"image_size": {"width": object()}}], "field 'width': cannot use a value of type object"),
    ([3], "device 0: expected a dict, got int"),
    ({"sn": "A"}, "expected a list of dicts, not dict"),
    ("devices", "expected a list of dicts, not str"),
]


@pytest.mark.parametrize("devices, problem", WRONG)
def test_unknown_keys_wrong_shapes_and_invalid_values_are_refused(devices, problem):
    PyZOX.SystemInit()
    device = PyZOX.SystemFindDevice("ZXD2C2401002")
    before = zoxsim.devices()
    with pytest.raises(ValueError) as raised:
        zoxsim.set_devices(devices)
    message = str(raised.value)
    assert message.startswith("zoxsim.set_devices: ")
    assert problem in message
    assert zoxsim.devices() == before
    assert device.IsValid() is True


def test_tuples_and_str_texts_are_accepted():
    zoxsim.set_devices(({"sn": "T1", "name": "Tuple"},))
    assert zoxsim.devices()[0]["name"] == b"Tuple"


def test_replacing_the_set_while_other_threads_use_it():
    PyZOX.SystemInit()
    stop = threading.Event()
    errors = []

    def use():
        while not stop.is_set():
            status, devices = PyZOX.SystemListDevices(PyZOX.SystemListDeviceTypeEnum.All)
            if status != 0:
                errors.append(PyZOX.GetLastErrorMessage())
            for device in devices:
                device.GetDeviceInfo()
                device.GetNetworkConfig(PyZOX.NetworkDevice_LightMachine)
            PyZOX.Device.Destroy(PyZOX.SystemFindDevice("SIM0002"))

    threads = [threading.Thread(target=use) for _ in range(4)]
    for thread in threads:
        thread.start()
    for round in range(100):
        zoxsim.set_devices([{}] * (round % 7) + [{"type": 2}])
    stop.set()
    for thread in threads:
        thread.join()
    assert errors == []
