"""X1_CaptureOptions and X2_CaptureOptions: defaults, properties, narrowing, refusals, lifetime."""

import gc
import weakref

import numpy
import pytest

import PyZOX
import zoxsim
from PyZOX import (CameraID, CaptureMode, ProjectorColor, ROI, SmoothnessLevel,
                   X1_CaptureOptions, X2_CaptureOptions)

INT32_MAX = 2**31 - 1
INT32_MIN = -2**31

# Every property and its default, in registration order (the HDR table methods stand between
# the two groups of X1 and X2 properties; see MEMBERS).
X1_DEFAULTS = {
    "calc_normal": False,
    "calc_normal_radius": 5,
    "light_contrast_threshold": 3,
    "transform_to_camera": True,
    "filter_range": 0,
    "use_auto_noise_removal": True,
    "noise_removal_distance": 0.0,
    "noise_removal_point_number": 40,
    "phase_filter_range": 0,
    "projector_brightness": 240,
    "exposure_time_2d": 11,
    "exposure_time_3d": 11,
    "gain_2d": 0.0,
    "gain_3d": 0.0,
    "gamma_2d": 1.0,
    "gamma_3d": 1.0,
    "hdr_exposure_times": 0,
    "use_projector_capturing_2d_image": True,
    "smoothness": SmoothnessLevel.SmoothnessLevel_Off,
    "downsample_distance": 0.0,
    "scan_times": 1,
    "truncate_z_min": -9999.0,
    "truncate_z_max": 9999.0,
    "use_auto_bilateral_filter": True,
    "bilateral_filter_kernal_size": 0,
    "bilateral_filter_depth_sigma": 0.0,
    "bilateral_filter_space_sigma": 0.0,
    "reflection_filter_threshold": 0,
    "smooth_sigma": 1.75,
    "capture_mode": CaptureMode.CaptureMode_Normal,
    "confidence_threshold": 0.0,
    "roi": (0, 0, 0, 0),
}
X2_DEFAULTS = {
    "transform_to_camera": CameraID.CameraID_0,
    "projector_brightness": 240,
    "calc_normal": False,
    "calc_normal_radius": 5,
    "light_contrast_threshold": 3,
    "edge_noise_reduction_threshold": 2,
    "use_auto_noise_removal": True,
    "noise_removal_distance": 0.0,
    "noise_removal_point_number": 40,
    "exposure_time_2d": 11,
    "exposure_time_3d": 11,
    "gain_2d": 0.0,
    "gain_3d": 0.0,
    "hdr_exposure_times": 0,
    "use_projector_capturing_2d_image": True,
    "correspond2d": False,
    "smoothness": SmoothnessLevel.SmoothnessLevel_Off,
    "downsample_distance": 0.0,
    "scan_times": 1,
    "use_auto_bilateral_filter": True,
    "bilateral_filter_kernal_size": 0,
    "bilateral_filter_depth_sigma": 0.0,
    "bilateral_filter_space_sigma": 0.0,
    "line_scanner_scan_time_ms": 1000,
    "line_scanner_exposure_time_us": 300,
    "line_scanner_min_distance": 0,
    "line_scanner_max_distance": 0,
    "line_scanner_laser_position": 32768,
    "reflection_filter_threshold": 0,
    "smooth_sigma": 1.75,
    "roi": (0, 0, 0, 0),
    "gamma_2d": 1.0,
    "gamma_3d": 1.0,
    "projector_color": ProjectorColor.ProjectorColor_Blue,
    "capture_mode": CaptureMode.CaptureMode_Normal,
    "confidence_threshold": 0.0,
}
DEFAULTS = {X1_CaptureOptions: X1_DEFAULTS, X2_CaptureOptions: X2_DEFAULTS}

HDR_X1 = ["GetHDRExposureTimeContent", "SetHDRExposureTimeContent", "GetHDRGainContent",
          "SetHDRGainContent", "GetHDRScanTimesContent", "SetHDRScanTimesContent",
          "GetHDRProjectorBrightnessContent", "SetHDRProjectorBrightnessContent"]
HDR_X2 = ["GetHDRExposureTimeContent", "SetHDRExposureTimeContent", "GetHDRGainContent",
          "SetHDRGainContent", "GetHDRProjectorBrightnessContent",
          "SetHDRProjectorBrightnessContent", "SetHDRScanTimesContent", "GetHDRScanTimesContent"]


def _split(names, last_of_first_group):
    cut = names.index(last_of_first_group) + 1
    return names[:cut], names[cut:]


X1_FIRST, X1_LAST = _split(list(X1_DEFAULTS), "smooth_sigma")
X2_FIRST, X2_LAST = _split(list(X2_DEFAULTS), "roi")
MEMBERS = {
    X1_CaptureOptions: ["__init__", *X1_FIRST, *HDR_X1, *X1_LAST],
    X2_CaptureOptions: ["__init__", *X2_FIRST, *HDR_X2, *X2_LAST],
}

# Non-default values, distinct per field where the type allows, so that a property bound to the
# wrong field shows in what reaches the SDK. Floats are exact in single precision.
X1_CHANGED = {
    "calc_normal": True, "calc_normal_radius": 4000000000, "light_contrast_threshold": 101,
    "transform_to_camera": False, "filter_range": 102, "use_auto_noise_removal": False,
    "noise_removal_distance": 0.103, "noise_removal_point_number": 104,
    "phase_filter_range": 105, "projector_brightness": 106, "exposure_time_2d": 107,
    "exposure_time_3d": 108, "gain_2d": 1.25, "gain_3d": 2.5, "gamma_2d": 0.375,
    "gamma_3d": 0.625, "hdr_exposure_times": 109, "use_projector_capturing_2d_image": False,
    "smoothness": SmoothnessLevel.SmoothnessLevel_Strong, "downsample_distance": 0.110,
    "scan_times": 111, "truncate_z_min": -0.112, "truncate_z_max": 0.113,
    "use_auto_bilateral_filter": False, "bilateral_filter_kernal_size": 114,
    "bilateral_filter_depth_sigma": 0.115, "bilateral_filter_space_sigma": 0.116,
    "reflection_filter_threshold": INT32_MIN, "smooth_sigma": 0.117,
    "capture_mode": CaptureMode.CaptureMode_Ultra, "confidence_threshold": 0.118,
    "roi": (1, 2, 3, 4),
}
X2_CHANGED = {
    "transform_to_camera": CameraID.CameraID_Right, "projector_brightness": 201,
    "calc_normal": True, "calc_normal_radius": 2**32 - 1, "light_contrast_threshold": 202,
    "edge_noise_reduction_threshold": 203, "use_auto_noise_removal": False,
    "noise_removal_distance": 0.204, "noise_removal_point_number": 205,
    "exposure_time_2d": 206, "exposure_time_3d": 207, "gain_2d": 3.75, "gain_3d": 5.5,
    "hdr_exposure_times": 208, "use_projector_capturing_2d_image": False,
    "correspond2d": True, "smoothness": SmoothnessLevel.SmoothnessLevel_Weak,
    "downsample_distance": 0.209, "scan_times": 210, "use_auto_bilateral_filter": False,
    "bilateral_filter_kernal_size": 211, "bilateral_filter_depth_sigma": 0.212,
    "bilateral_filter_space_sigma": 0.213, "line_scanner_scan_time_ms": 214,
    "line_scanner_exposure_time_us": 215, "line_scanner_min_distance": 216,
    "line_scanner_max_distance": INT32_MAX, "line_scanner_laser_position": 65535,
    "reflection_filter_threshold": 217, "smooth_sigma": 0.218, "roi": (5, 6, 7, 8),
    "gamma_2d": 1.5, "gamma_3d": 2.25, "projector_color": ProjectorColor.ProjectorColor_White,
    "capture_mode": CaptureMode.CaptureMode_FixedLineScan, "confidence_threshold": 0.219,
}
CHANGED = {X1_CaptureOptions: X1_CHANGED, X2_CaptureOptions: X2_CHANGED}
CAMERA = {X1_CaptureOptions: "X1", X2_CaptureOptions: "X2"}
BOTH = pytest.mark.parametrize("cls", [X1_CaptureOptions, X2_CaptureOptions],
                               ids=["X1", "X2"])


def plain(value):
    """A property value with an ROI as its four fields, for comparing."""
    return (value.x, value.y, value.width, value.height) if isinstance(value, ROI) else value


def read(options, name):
    return plain(getattr(options, name))


def write(options, name, value):
    setattr(options, name, ROI(*value) if name == "roi" else value)


def as_journalled(value):
    """A property value as the journal shows the record field."""
    if isinstance(value, tuple):
        return dict(zip(("x", "y", "width", "height"), value))
    if hasattr(value, "__members__"):
        return int(value)
    return value


def sent_record(options):
    """The record as the SDK receives it from a capture with these options."""
    camera = CAMERA[type(options)]
    zoxsim.script(f"ZOX::{camera}::Capture", returns=True)
    assert getattr(PyZOX, camera)().Capture(options) is True
    (call,) = zoxsim.calls(f"ZOX::{camera}::Capture")
    return call.args[1]


@BOTH
def test_new_record_reads_the_defaults(cls):
    options = cls()
    for name, default in DEFAULTS[cls].items():
        value = read(options, name)
        assert value == default and type(value) is type(default), name


@BOTH
def test_defaults_are_what_the_sdk_receives(cls):
    record = sent_record(cls())
    expected = {name: as_journalled(value) for name, value in DEFAULTS[cls].items()}
    assert {name: record[name] for name in expected} == expected
    # The four tables are not properties; their defaults are the same in both records.
    assert record["hdr_exposure_time_content"] == [11, 20, 50]
    assert record["hdr_gain_content"] == [0.0, 0.0, 0.0]
    assert record["hdr_scan_times_content"] == [1, 1, 1]
    assert record["hdr_projector_brightness_content"] == [240, 240, 240]
    assert set(record) == set(expected) | {"hdr_exposure_time_content", "hdr_gain_content",
                                           "hdr_scan_times_content",
                                           "hdr_projector_brightness_content"}


@BOTH
def test_each_property_writes_its_own_field(cls):
    options = cls()
    for name, value in CHANGED[cls].items():
        write(options, name, value)
    assert {name: read(options, name) for name in CHANGED[cls]} == CHANGED[cls]
    record = sent_record(options)
    assert {name: record[name] for name in CHANGED[cls]} == {
        name: as_journalled(value) for name, value in CHANGED[cls].items()}


@BOTH
def test_members_in_registration_order_without_docstrings(cls):
    members = [name for name in vars(cls) if not name.startswith("_") or name == "__init__"]
    assert members == MEMBERS[cls]
    assert cls.__doc__ is None
    assert all(getattr(cls, name).__doc__ in ("", None) for name in DEFAULTS[cls])


@pytest.mark.parametrize("name", ["filter_range", "phase_filter_range", "truncate_z_min",
                                  "truncate_z_max"])
def test_x2_record_lacks_the_x1_only_fields(name):
    with pytest.raises(AttributeError):
        getattr(X2_CaptureOptions(), name)
    with pytest.raises(AttributeError):
        setattr(X2_CaptureOptions(), name, 0)


def test_no_attributes_beyond_the_properties():
    with pytest.raises(AttributeError):
        X1_CaptureOptions().exposure_time = 5


SINGLE = [(X1_CaptureOptions, n) for n in ("gain_2d", "gain_3d", "gamma_2d", "gamma_3d")] + [
    (X2_CaptureOptions, n) for n in ("gain_2d", "gain_3d", "gamma_2d", "gamma_3d")]
DOUBLE = [(cls, n) for cls in (X1_CaptureOptions, X2_CaptureOptions)
          for n, v in DEFAULTS[cls].items() if type(v) is float and (cls, n) not in SINGLE]


@pytest.mark.parametrize("cls, name", SINGLE, ids=[f"{CAMERA[c]}.{n}" for c, n in SINGLE])
def test_single_precision_fields_narrow(cls, name):
    options = cls()
    setattr(options, name, 0.1)
    assert getattr(options, name) == float(numpy.float32(0.1)) == 0.10000000149011612


@pytest.mark.parametrize("cls, name", DOUBLE, ids=[f"{CAMERA[c]}.{n}" for c, n in DOUBLE])
def test_double_precision_fields_keep_the_value(cls, name):
    options = cls()
    setattr(options, name, 0.1)
    assert getattr(options, name) == 0.1
    setattr(options, name, 7)  # an int is taken where a float is expected
    assert getattr(options, name) == 7.0 and type(getattr(options, name)) is float


REFUSED = [
    (X1_CaptureOptions, "calc_normal_radius", -1),
    (X1_CaptureOptions, "calc_normal_radius", 2**32),
    (X2_CaptureOptions, "calc_normal_radius", -1),
    (X1_CaptureOptions, "exposure_time_2d", INT32_MAX + 1),
    (X1_CaptureOptions, "scan_times", INT32_MIN - 1),
    (X1_CaptureOptions, "filter_range", 1.0),
    (X2_CaptureOptions, "line_scanner_laser_position", -1),
    (X2_CaptureOptions, "line_scanner_laser_position", 2**16),
    (X2_CaptureOptions, "line_scanner_scan_time_ms", 2.5),
    (X1_CaptureOptions, "gain_2d", "0.5"),
    (X1_CaptureOptions, "capture_mode", 2),
    (X1_CaptureOptions, "capture_mode", None),
    (X1_CaptureOptions, "smoothness", 0),
    (X1_CaptureOptions, "smoothness", CameraID.CameraID_0),
    (X1_CaptureOptions, "roi", None),
    (X1_CaptureOptions, "roi", PyZOX.Size(1, 2)),
    (X2_CaptureOptions, "transform_to_camera", 1),
    (X2_CaptureOptions, "transform_to_camera", None),
    (X2_CaptureOptions, "projector_color", CaptureMode.CaptureMode_Fast),
    (X2_CaptureOptions, "capture_mode", None),
    (X2_CaptureOptions, "roi", (1, 2, 3, 4)),
]


@pytest.mark.parametrize("cls, name, value", REFUSED,
                         ids=[f"{CAMERA[c]}.{n}={type(v).__name__ if ' at 0x' in repr(v) else repr(v)}"
                              for c, n, v in REFUSED])  # ids free of addresses: every worker collects the same
def test_setter_refuses_values_outside_the_field_type(cls, name, value):
    options = cls()
    with pytest.raises(TypeError):
        setattr(options, name, value)
    assert read(options, name) == DEFAULTS[cls][name]


@pytest.mark.parametrize("cls, name, value", [
    (X1_CaptureOptions, "calc_normal_radius", 2**32 - 1),
    (X1_CaptureOptions, "calc_normal_radius", 0),
    (X1_CaptureOptions, "exposure_time_3d", INT32_MIN),
    (X1_CaptureOptions, "hdr_exposure_times", INT32_MAX),
    (X2_CaptureOptions, "line_scanner_laser_position", 0),
    (X2_CaptureOptions, "line_scanner_laser_position", 2**16 - 1),
    (X1_CaptureOptions, "capture_mode", CaptureMode.CaptureMode_Ultra),
    (X2_CaptureOptions, "transform_to_camera", CameraID.CameraID_Both),
])
def test_setter_takes_the_whole_range_of_the_field_type(cls, name, value):
    options = cls()
    setattr(options, name, value)
    assert getattr(options, name) == value


def test_x2_transform_to_camera_right_reads_back_under_its_first_name():
    options = X2_CaptureOptions()
    options.transform_to_camera = PyZOX.CameraID_Right
    assert options.transform_to_camera == PyZOX.CameraID_Right
    assert int(options.transform_to_camera) == 2
    assert options.transform_to_camera.name == "CameraID_1"
    assert X2_CaptureOptions().transform_to_camera == PyZOX.CameraID_Left


REFERRING = [(cls, name) for cls in (X1_CaptureOptions, X2_CaptureOptions)
             for name, v in DEFAULTS[cls].items() if isinstance(v, tuple) or hasattr(v, "__members__")]


@pytest.mark.parametrize("cls, name", REFERRING, ids=[f"{CAMERA[c]}.{n}" for c, n in REFERRING])
def test_class_and_enumeration_getters_refer_into_the_record_and_keep_it_alive(cls, name):
    options = cls()
    field = getattr(options, name)
    write(options, name, CHANGED[cls][name])
    assert plain(field) == CHANGED[cls][name]
    alive = weakref.ref(options)
    del options
    gc.collect()
    assert alive() is not None
    assert plain(field) == CHANGED[cls][name]
    del field
    gc.collect()
    assert alive() is None


@BOTH
def test_roi_written_through_its_getter_changes_the_record(cls):
    options = cls()
    roi = options.roi
    roi.width = 7
    roi.x = 3
    assert (options.roi.x, options.roi.width) == (3, 7)
    del options
    gc.collect()
    roi.height = 9  # still usable: it keeps the record alive
    assert (roi.x, roi.y, roi.width, roi.height) == (3, 0, 7, 9)


@BOTH
def test_roi_setter_copies_the_value(cls):
    options, roi = cls(), ROI(1, 2, 3, 4)
    options.roi = roi
    roi.x = 99
    assert options.roi.x == 1
    assert sent_record(options)["roi"] == {"x": 1, "y": 2, "width": 3, "height": 4}


@BOTH
def test_records_are_independent(cls):
    first, second = cls(), cls()
    first.exposure_time_2d = 50
    first.roi.width = 640
    assert (second.exposure_time_2d, second.roi.width) == (11, 0)


@pytest.mark.parametrize("cls, name, doc", [
    (X1_CaptureOptions, "__init__", "__init__(self: PyZOX.X1_CaptureOptions) -> None\n"),
    (X2_CaptureOptions, "__init__", "__init__(self: PyZOX.X2_CaptureOptions) -> None\n"),
])
def test_constructor_signature(cls, name, doc):
    assert getattr(cls, name).__doc__ == doc


@pytest.mark.parametrize("cls, name, result, argument", [
    (X1_CaptureOptions, "calc_normal", "bool", "bool"),
    (X1_CaptureOptions, "calc_normal_radius", "int", "int"),
    (X1_CaptureOptions, "exposure_time_2d", "int", "int"),
    (X1_CaptureOptions, "gain_2d", "float", "float"),
    (X1_CaptureOptions, "truncate_z_max", "float", "float"),
    # SmoothnessLevel and CaptureMode are registered after X1_CaptureOptions.
    (X1_CaptureOptions, "smoothness", "ZOX::SmoothnessLevel", "ZOX::SmoothnessLevel"),
    (X1_CaptureOptions, "capture_mode", "ZOX::CaptureMode", "ZOX::CaptureMode"),
    (X1_CaptureOptions, "roi", "PyZOX.ROI", "PyZOX.ROI"),
    (X2_CaptureOptions, "transform_to_camera", "PyZOX.CameraID", "PyZOX.CameraID"),
    (X2_CaptureOptions, "line_scanner_laser_position", "int", "int"),
    (X2_CaptureOptions, "gamma_3d", "float", "float"),
    (X2_CaptureOptions, "correspond2d", "bool", "bool"),
    (X2_CaptureOptions, "projector_color", "PyZOX.ProjectorColor", "PyZOX.ProjectorColor"),
    (X2_CaptureOptions, "smoothness", "PyZOX.SmoothnessLevel", "PyZOX.SmoothnessLevel"),
    (X2_CaptureOptions, "capture_mode", "PyZOX.CaptureMode", "PyZOX.CaptureMode"),
    (X2_CaptureOptions, "roi", "PyZOX.ROI", "PyZOX.ROI"),
])
def test_property_signatures(cls, name, result, argument):
    owner = f"PyZOX.{cls.__name__}"
    prop = getattr(cls, name)
    assert prop.fget.__doc__ == f"(self: {owner}) -> {result}\n"
    assert prop.fset.__doc__ == f"(self: {owner}, arg0: {argument}) -> None\n"
