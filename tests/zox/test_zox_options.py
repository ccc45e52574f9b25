"""zox's option dataclasses: the SDK's fields and defaults, checks before the SDK, conversions that
match the setting files."""

import dataclasses
import json
import math
import sys

import PyZOX
import pytest
import yaml
import zoxsim

import zox

KINDS = [(zox.X1Options, PyZOX.X1_CaptureOptions), (zox.X2Options, PyZOX.X2_CaptureOptions)]
HDR_TABLES = {"hdr_exposure_time_content": "GetHDRExposureTimeContent", "hdr_gain_content": "GetHDRGainContent",
              "hdr_scan_times_content": "GetHDRScanTimesContent",
              "hdr_projector_brightness_content": "GetHDRProjectorBrightnessContent"}


def record_properties(record_type):
    return {name for name, value in vars(record_type).items() if isinstance(value, property)}


def numeric_fields(options_type):
    return [f.name for f in dataclasses.fields(options_type)
            if isinstance(f.default, (int, float, tuple)) and not isinstance(f.default, bool)]


def every_numeric_field():
    return [(options_type, name) for options_type, _ in KINDS for name in numeric_fields(options_type)]


@pytest.mark.parametrize("options_type, record_type", KINDS, ids=["X1", "X2"])
def test_the_fields_are_the_records_with_its_defaults(options_type, record_type):
    names = {f.name for f in dataclasses.fields(options_type)}
    assert names == record_properties(record_type) | set(HDR_TABLES)
    record, options = record_type(), options_type()
    for name in record_properties(record_type) - {"roi"}:
        assert getattr(options, name) == getattr(record, name), name
    assert options.roi == zox.Roi(0, 0, 0, 0)
    for name, getter in HDR_TABLES.items():
        assert getattr(options, name) == tuple(getattr(record, getter)(i) for i in range(3))


def test_the_shared_fields_have_the_same_defaults_in_both_records():
    x1, x2 = zox.X1Options(), zox.X2Options()
    shared = {f.name for f in dataclasses.fields(zox.CaptureOptions)} - {"transform_to_camera"}
    assert {name: getattr(x1, name) for name in shared} == {name: getattr(x2, name) for name in shared}


@pytest.mark.parametrize("options_type, name", every_numeric_field(), ids=lambda v: getattr(v, "__name__", v))
@pytest.mark.parametrize("value", [math.nan, -1, 1e12, math.inf])
def test_every_numeric_field_refuses_values_outside_its_range_naming_it(options_type, name, value):
    accepted = options_type.range_of(name)
    assert accepted is not None, f"{name} has no range"
    default = getattr(options_type(), name)
    entries = isinstance(default, tuple)
    if value == -1 and accepted.low <= -1:
        return  # a field whose range takes negative values (truncation, filters without effect)
    wrong = (value, *default[1:]) if entries else value
    with pytest.raises(zox.OptionError) as raised:
        options_type(**{name: wrong})
    assert raised.value.field == name and isinstance(raised.value, ValueError)
    assert name in str(raised.value) and options_type.__name__ in str(raised.value)
    if not (isinstance(value, float) and isinstance(_first(default), int)):  # "must be an integer"
        assert str(accepted) in str(raised.value)


def _first(value):
    return value[0] if isinstance(value, tuple) else value


@pytest.mark.parametrize("change, problem", [
    ({"exposure_time_3d": 101}, "X1Options.exposure_time_3d: exposure_time_3d must be 3 to 100 ms (got 101)"),
    ({"calc_normal": 1}, "calc_normal must be True or False"),
    ({"scan_times": 2.0}, "scan_times must be an integer"),
    ({"capture_mode": 3}, "capture_mode must be one of CaptureMode"),
    ({"roi": (0, 0, -16, 8)}, "roi.width must be an integer from 0"),
    ({"hdr_gain_content": (0.0, 25.0, 0.0)}, "hdr_gain_content[1] must be 0 to 20 dB (got 25.0)"),
    ({"truncate_z_min": 10.0, "truncate_z_max": 5.0}, "truncate_z_min must not exceed truncate_z_max"),
])
def test_a_refused_value_is_explained(change, problem):
    with pytest.raises(zox.OptionError) as raised:
        zox.X1Options(**change)
    assert problem in str(raised.value)


def test_values_in_range_are_taken_and_normalised():
    options = zox.X2Options(capture_mode=4, smoothness="SmoothnessLevel_Weak", roi={"x": 4, "y": 2, "width": 64,
                            "height": 32}, hdr_exposure_time_content=[3, 50, 100], gain_2d=0.1)
    assert options.capture_mode == PyZOX.CaptureMode.CaptureMode_Ultra
    assert options.smoothness == PyZOX.SmoothnessLevel.SmoothnessLevel_Weak
    assert options.roi == zox.Roi(4, 2, 64, 32) and options.hdr_exposure_time_content == (3, 50, 100)
    assert options.gain_2d == 0.10000000149011612  # single precision, as the record keeps it


def test_options_are_values_replace_checks_and_equal_options_hash_alike():
    options = zox.X1Options(exposure_time_3d=8)
    with pytest.raises(dataclasses.FrozenInstanceError):
        options.exposure_time_3d = 9  # type: ignore[misc]
    assert options.replace(exposure_time_3d=9) == zox.X1Options(exposure_time_3d=9) != options
    assert hash(options) == hash(zox.X1Options(exposure_time_3d=8))
    assert "exposure_time_3d=8" in repr(options)
    with pytest.raises(zox.OptionError, match="gamma_3d"):
        options.replace(gamma_3d=0.0)


EXAMPLE_CHANGES = {
    zox.X1Options: dict(calc_normal=True, exposure_time_3d=20, gain_3d=1.5, capture_mode=PyZOX.CaptureMode_Ultra,
                        roi=zox.Roi(8, 4, 320, 240), hdr_exposure_times=2, hdr_exposure_time_content=(5, 30, 50),
                        hdr_scan_times_content=(2, 3, 1), truncate_z_min=300.0, truncate_z_max=800.0,
                        transform_to_camera=False),
    zox.X2Options: dict(correspond2d=True, projector_color=PyZOX.ProjectorColor_Red, gamma_2d=0.7,
                        hdr_scan_times_content=(1, 8, 4), transform_to_camera=PyZOX.CameraID_Right,
                        line_scanner_laser_position=65535, smoothness=PyZOX.SmoothnessLevel_Strong),
}


@pytest.mark.parametrize("options_type", EXAMPLE_CHANGES, ids=["X1", "X2"])
def test_records_dicts_json_and_yaml_give_the_options_back(options_type):
    options = options_type(**EXAMPLE_CHANGES[options_type])
    assert options_type.from_record(options.to_record()) == options
    assert options_type.from_dict(options.to_dict()) == options
    assert options_type.from_json(options.to_json(indent=2)) == options
    assert options_type.from_yaml(options.to_yaml()) == options
    assert yaml.safe_load(options.to_yaml()) == json.loads(options.to_json())


def test_from_dict_refuses_a_field_of_the_other_kind_and_keeps_defaults_for_the_rest():
    assert zox.X2Options.from_dict({"scan_times": 3}) == zox.X2Options(scan_times=3)
    with pytest.raises(zox.OptionError, match="truncate_z_min is not an option"):
        zox.X2Options.from_dict({"truncate_z_min": 0.0})
    with pytest.raises(TypeError, match="X1_CaptureOptions"):
        zox.X1Options.from_record(PyZOX.X2_CaptureOptions())


@pytest.mark.parametrize("kind", ["x1", "x2"])
def test_the_dict_is_the_capture_options_of_the_sdks_setting_file(kind, tmp_path):
    options_type = zox.X1Options if kind == "x1" else zox.X2Options
    options = options_type(**EXAMPLE_CHANGES[options_type])
    with zox.open_camera(kind=kind) as camera:
        camera.capture_2d(options)  # leaves these options in force
        camera.save_settings(tmp_path / "settings.json")
    saved = json.loads((tmp_path / "settings.json").read_text())
    assert saved["settings"]["capture_options"] == options.to_dict()
    assert options_type.from_settings(saved) == options
    other = zox.X2Options if kind == "x1" else zox.X1Options
    with pytest.raises(ValueError, match="setting file of camera"):
        other.from_settings(saved)


def test_invalid_options_never_reach_the_sdk():
    with zox.open_camera(kind="x1") as camera:
        zoxsim.clear_calls()
        with pytest.raises(zox.OptionError):
            camera.capture(zox.X1Options().replace(smooth_sigma=math.nan))
    assert zoxsim.calls("ZOX::X1::Capture") == []


def test_yaml_needs_pyyaml_and_says_so(monkeypatch):
    monkeypatch.setitem(sys.modules, "yaml", None)  # import yaml now fails, as without PyYAML
    with pytest.raises(ImportError, match="pip install pyyaml"):
        zox.X1Options().to_yaml()
