"""The HDR option tables of both capture-option records: index and value limits, narrowing."""

import math

import numpy
import pytest

import PyZOX
import zoxsim
from PyZOX import X1_CaptureOptions, X2_CaptureOptions

# table: (getter, setter, record field, default entries)
TABLES = {
    "exposure": ("GetHDRExposureTimeContent", "SetHDRExposureTimeContent",
                 "hdr_exposure_time_content", [11, 20, 50]),
    "gain": ("GetHDRGainContent", "SetHDRGainContent", "hdr_gain_content", [0.0, 0.0, 0.0]),
    "scan": ("GetHDRScanTimesContent", "SetHDRScanTimesContent", "hdr_scan_times_content",
             [1, 1, 1]),
    "brightness": ("GetHDRProjectorBrightnessContent", "SetHDRProjectorBrightnessContent",
                   "hdr_projector_brightness_content", [240, 240, 240]),
}
# Accepted values, both ends included; only the scan counts differ between the records.
LIMITS = {
    X1_CaptureOptions: {"exposure": (3, 100), "gain": (0.0, 20.0), "scan": (2, 4),
                        "brightness": (1, 240)},
    X2_CaptureOptions: {"exposure": (3, 100), "gain": (0.0, 20.0), "scan": (1, 8),
                        "brightness": (1, 240)},
}
CLASSES = [X1_CaptureOptions, X2_CaptureOptions]
CASES = [(cls, table) for cls in CLASSES for table in TABLES]
IDS = [f"{cls.__name__[:2]}.{table}" for cls, table in CASES]
EACH_TABLE = pytest.mark.parametrize("cls, table", CASES, ids=IDS)


def entries(options, table):
    getter = getattr(options, TABLES[table][0])
    return [getter(i) for i in range(3)]


def setter(options, table):
    return getattr(options, TABLES[table][1])


def step_below(value, table):
    return value - 0.5 if table == "gain" else value - 1


def step_above(value, table):
    return value + 0.5 if table == "gain" else value + 1


def sent_tables(options):
    """The four tables as the SDK receives them with the record."""
    camera = type(options).__name__[:2]
    zoxsim.script(f"ZOX::{camera}::Capture", returns=True)
    getattr(PyZOX, camera)().Capture(options)
    (call,) = zoxsim.calls(f"ZOX::{camera}::Capture")
    return {table: call.args[1][field] for table, (_, _, field, _) in TABLES.items()}


@EACH_TABLE
def test_new_record_holds_the_default_entries(cls, table):
    values = entries(cls(), table)
    assert values == TABLES[table][3]
    assert all(type(v) is (float if table == "gain" else int) for v in values)


@EACH_TABLE
def test_index_outside_the_table_is_refused(cls, table):
    options = cls()
    low, _ = LIMITS[cls][table]
    for index in (3, -1, 4, 2**31 - 1, -2**31):
        got = getattr(options, TABLES[table][0])(index)
        assert got == -1 and type(got) is (float if table == "gain" else int), index
        assert setter(options, table)(index, low) is False, index
    assert entries(options, table) == TABLES[table][3]


@EACH_TABLE
def test_both_ends_of_the_range_are_accepted_and_beyond_them_refused(cls, table):
    low, high = LIMITS[cls][table]
    for index, value, stored in [(0, low, True), (1, high, True),
                                 (2, step_below(low, table), False),
                                 (2, step_above(high, table), False)]:
        options = cls()
        assert setter(options, table)(index, value) is stored, (index, value)
        expected = list(TABLES[table][3])
        if stored:
            expected[index] = value
        assert entries(options, table) == expected


@pytest.mark.parametrize("cls, value, stored", [
    (X1_CaptureOptions, math.nan, False),
    (X2_CaptureOptions, math.nan, False),
    (X1_CaptureOptions, math.inf, False),
    (X1_CaptureOptions, -math.inf, False),
    # The test is made on the single-precision value: these narrow to 20.0 and to -0.0.
    (X1_CaptureOptions, 20.0000001, True),
    (X2_CaptureOptions, -1e-50, True),
    (X2_CaptureOptions, 20.000002, False),
])
def test_gain_is_judged_after_narrowing(cls, value, stored):
    options = cls()
    assert options.SetHDRGainContent(1, value) is stored
    assert options.GetHDRGainContent(1) == (float(numpy.float32(value)) if stored else 0.0)


@pytest.mark.parametrize("cls", CLASSES)
def test_stored_gain_reads_back_in_single_precision(cls):
    options = cls()
    assert options.SetHDRGainContent(2, 0.1) is True
    assert options.GetHDRGainContent(2) == 0.10000000149011612


@pytest.mark.parametrize("cls", CLASSES)
def test_scan_count_limits_differ_between_the_records(cls):
    options = cls()
    results = [options.SetHDRScanTimesContent(0, n) for n in (1, 2, 4, 5, 8, 9)]
    assert results == {X1_CaptureOptions: [False, True, True, False, False, False],
                       X2_CaptureOptions: [True, True, True, True, True, False]}[cls]


@EACH_TABLE
def test_arguments_of_the_wrong_type_raise_and_change_nothing(cls, table):
    options = cls()
    for index, value in [(0.0, 5), (2**31, 5), (-2**31 - 1, 5), (None, 5), ("0", 5), (0, "5"),
                         (0, None)]:
        with pytest.raises(TypeError):
            setter(options, table)(index, value)
        if value == 5:
            with pytest.raises(TypeError):
                getattr(options, TABLES[table][0])(index)
    assert entries(options, table) == TABLES[table][3]


@pytest.mark.parametrize("cls", CLASSES)
def test_int_tables_refuse_a_float_value(cls):
    options = cls()
    for table in ("exposure", "scan", "brightness"):
        with pytest.raises(TypeError):
            setter(options, table)(0, 4.0)
    assert options.SetHDRGainContent(0, 4) is True  # an int is fine for the gain


@pytest.mark.parametrize("cls", CLASSES)
def test_tables_reach_the_sdk_in_their_own_fields(cls):
    options = cls()
    scan = 3 if cls is X1_CaptureOptions else 7
    assert options.SetHDRExposureTimeContent(0, 3) and options.SetHDRExposureTimeContent(2, 99)
    assert options.SetHDRGainContent(1, 2.5)
    assert options.SetHDRScanTimesContent(2, scan)
    assert options.SetHDRProjectorBrightnessContent(0, 17)
    assert sent_tables(options) == {"exposure": [3, 20, 99], "gain": [0.0, 2.5, 0.0],
                                    "scan": [1, 1, scan], "brightness": [17, 240, 240]}


def test_tables_are_separate_from_hdr_exposure_times():
    options = X1_CaptureOptions()
    options.hdr_exposure_times = 3
    assert options.SetHDRExposureTimeContent(2, 70)
    assert options.hdr_exposure_times == 3
    assert entries(options, "exposure") == [11, 20, 70]


@pytest.mark.parametrize("cls", CLASSES)
@pytest.mark.parametrize("table", TABLES)
def test_signatures(cls, table):
    owner = f"PyZOX.{cls.__name__}"
    getter, setter_name, _, _ = TABLES[table]
    kind = "float" if table == "gain" else "int"
    assert getattr(cls, getter).__doc__ == f"{getter}(self: {owner}, arg0: int) -> {kind}\n"
    assert getattr(cls, setter_name).__doc__ == (
        f"{setter_name}(self: {owner}, arg0: int, arg1: {kind}) -> bool\n")
