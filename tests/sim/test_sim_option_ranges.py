"""Every field of both capture-option records has a range that the virtual cameras check, whether
or not the field's filter is on: a capture (or a stored record) with a value outside it fails
with error 1 naming the field. The cases are made from the records' own properties, so a field
added later without a range fails here."""

import math
import pathlib
import re

import pytest
import PyZOX
from PyZOX import ROI, X1_CaptureOptions, X2_CaptureOptions

INVALID_ARGUMENT = 1
INT32_MAX = 2**31 - 1
RECORDS = {"X1": X1_CaptureOptions, "X2": X2_CaptureOptions}
# Fields whose C type holds no value outside the range: a bool, and a laser position along the
# whole uint16 scale from one end of the projector to the other.
EVERY_VALUE_VALID = {"line_scanner_laser_position"}
# Distances that may lie behind the origin of the output frame, so only a huge one is negative.
SIGNED_DISTANCES = {"truncate_z_min", "truncate_z_max"}
ENUM_OUT_OF_RANGE = 99  # a value that names no member (for capture_mode several modes at once)


def out_of_range_values(name, default):
    """NaN, negative and huge values of the field's own type (the others raise TypeError)."""
    if isinstance(default, float):
        negative = -1e12 if name in SIGNED_DISTANCES else -1.0
        return [math.nan, negative, 1e12]
    if isinstance(default, ROI):
        return [ROI(0, 0, -64, 32), ROI(-4, 0, 64, 32), ROI(0, 0, INT32_MAX, INT32_MAX)]
    if hasattr(type(default), "__members__"):
        return [type(default)(ENUM_OUT_OF_RANGE)]
    if name == "calc_normal_radius":  # uint32: no negative value
        return [0, 2**32 - 1]
    assert type(default) is int, f"{name}: no out-of-range values for {type(default).__name__}"
    return [-1, INT32_MAX]


def cases():
    for kind, record in RECORDS.items():
        fresh = record()
        for name, member in vars(record).items():
            if not isinstance(member, property):
                continue
            default = getattr(fresh, name)
            if type(default) is bool or name in EVERY_VALUE_VALID:
                continue
            for value in out_of_range_values(name, default):
                shown = (value.x, value.y, value.width, value.height) if isinstance(value, ROI) else value
                yield pytest.param(kind, name, value, id=f"{kind}.{name}={shown!r}")


CASES = list(cases())
SMALL = {"width": 96, "height": 64}


def test_the_cases_reach_the_fields_no_filter_uses():
    fields = {case.values[:2] for case in CASES}
    assert {("X1", "smooth_sigma"), ("X2", "smooth_sigma"), ("X1", "filter_range"),
            ("X1", "reflection_filter_threshold"), ("X2", "line_scanner_scan_time_ms")} <= fields


@pytest.mark.parametrize("kind", RECORDS)
def test_the_defaults_capture(open_camera, kind):
    camera = open_camera(kind, image_size=SMALL)
    assert camera.Capture(RECORDS[kind]()), PyZOX.GetLastErrorMessage()


@pytest.mark.parametrize("use", ["Capture", "SaveCaptureOptionParameters"])
@pytest.mark.parametrize("kind, name, value", CASES)
def test_a_value_outside_the_range_fails_naming_the_field(open_camera, kind, name, value, use):
    camera = open_camera(kind, image_size=SMALL)
    options = RECORDS[kind]()
    setattr(options, name, value)
    assert getattr(camera, use)(options) is False
    assert PyZOX.GetLastError() == INVALID_ARGUMENT, PyZOX.GetLastErrorMessage()
    assert name in PyZOX.GetLastErrorMessage()


def readme_option_rows():
    """The README's table of option units and ranges: {field: its row}."""
    readme = (pathlib.Path(__file__).parents[2] / "README.md").read_text()
    table = readme[readme.index("| field | unit | range in the virtual SDK |"):].split("\n\n")[0]
    return {name: row for row in table.splitlines()[2:] for name in re.findall(r"`(\w+)`", row.split("|")[1])}


def test_the_readme_gives_every_checked_field_its_unit_and_distances_in_millimetres():
    rows = readme_option_rows()
    assert {name for _, name in (case.values[:2] for case in CASES)} - set(rows) == set()
    distances = [name for name in rows if "distance" in name or name.startswith("truncate") or "depth_sigma" in name]
    assert {"truncate_z_min", "truncate_z_max", "downsample_distance", "line_scanner_min_distance"} <= set(distances)
    assert all("**mm**" in rows[name].split("|")[2] for name in distances)
