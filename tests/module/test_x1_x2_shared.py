"""What X1 and X2 have in common, checked on both classes: registration, signatures and argument
refusals, the capture forms, result tuples, out-value preparation, automatic settings, ROI,
cover, file paths and the getters through scripted SDK answers, and a capture on a virtual
device."""

import gc
import re
import threading
import time

import numpy as np
import pytest
import PyZOX
import zoxsim
from PyZOX import (
    ROI,
    CameraID,
    CameraTempSelector,
    ProtectiveCoverStatus,
    ROIRange,
    Size,
    X1,
    X1_CaptureOptions,
    X1_CustomTransformOptions,
    X2,
    X2_CaptureOptions,
    X2_CustomTransformOptions,
)

HANDLE = (4, 2)
OPTIONS = {X1: X1_CaptureOptions, X2: X2_CaptureOptions}
TRANSFORMS = {X1: X1_CustomTransformOptions, X2: X2_CustomTransformOptions}
ROI_RANGE_FIELDS = [
    "x_step",
    "y_step",
    "width_step",
    "height_step",
    "width_min",
    "height_min",
    "width_max",
    "height_max",
]
IDENTITY = [1.0 if i % 5 == 0 else 0.0 for i in range(16)]
SENSOR = CameraTempSelector.CameraTempSelector_Sensor
LEFT, RIGHT = CameraID.CameraID_Left, CameraID.CameraID_Right
RED = PyZOX.BalanceSelector.BalanceSelector_Red


@pytest.fixture(params=[X1, X2], ids=["X1", "X2"])
def camera(request, device):
    """A camera object holding HANDLE, as a scripted SDK created it; the journal is empty."""
    cls = request.param
    zoxsim.script(f"ZOX::{cls.__name__}::Create", returns=HANDLE)
    created = cls.Create(device)
    zoxsim.clear_calls()
    return created


def sdk_name(camera, function):
    return f"ZOX::{type(camera).__name__}::{function}"


def camera_args(camera, x1_args, x2_args):
    return x1_args if type(camera) is X1 else x2_args


def record_seen_by_sdk(camera, options):
    """The options record as the SDK receives it (every field, as the journal encodes it)."""
    zoxsim.script(sdk_name(camera, "SaveCaptureOptionParameters"), returns=True)
    camera.SaveCaptureOptionParameters(options)
    return zoxsim.calls(sdk_name(camera, "SaveCaptureOptionParameters"))[-1].args[1]


def roi_fields(roi):
    return (roi.x, roi.y, roi.width, roi.height)


def range_fields(roi_range):
    return [getattr(roi_range, name) for name in ROI_RANGE_FIELDS]


# One row per query: SDK function, arguments for X1 and X2, the scripted out-values, and the
# tuple expected back (records shown by their fields, see `shown`).
QUERIES = [
    ("GetExposureTimeRange", (), (), [100, 99000], (True, 100, 99000)),
    ("GetGainRange", (), (), [0.0, 16.5], (True, 0.0, 16.5)),
    ("GetGammaRange", (), (), [0.25, 4.0], (True, 0.25, 4.0)),
    ("GetCameraTemperature", (SENSOR,), (RIGHT, SENSOR), [41.25], (True, 41.25)),
    ("GetCameraResolution", (), (), [{"width": 1280, "height": 1024}], (True, (1280, 1024))),
    ("GetRoiRange", (), (), [dict(zip(ROI_RANGE_FIELDS, range(1, 9)))], (True, list(range(1, 9)))),
    ("GetProtectiveCoverStatus", (), (), [3], (True, ProtectiveCoverStatus.ProtectiveCoverStatus_Open)),
    ("GetExtrinsicMatrix", (), (LEFT,), [[i / 4 for i in range(16)]], (True, [i / 4 for i in range(16)])),
    (
        "GetIntrinsicParameters",
        (),
        (RIGHT,),
        [[float(i) for i in range(9)], [-0.5, 0.25, 0.0, 0.125, 1.0]],
        (True, [float(i) for i in range(9)], [-0.5, 0.25, 0.0, 0.125, 1.0]),
    ),
]


def shown(result):
    """A result tuple with its records replaced by their fields."""

    def show(value):
        if isinstance(value, Size):
            return (value.width, value.height)
        if isinstance(value, ROIRange):
            return range_fields(value)
        return value

    return tuple(show(value) for value in result)


QUERY_IDS = [row[0] for row in QUERIES]


@pytest.mark.parametrize("function, x1_args, x2_args, out, expected", QUERIES, ids=QUERY_IDS)
def test_queries_return_the_status_and_the_values_the_sdk_wrote(camera, function, x1_args, x2_args, out, expected):
    args = camera_args(camera, x1_args, x2_args)
    zoxsim.script(sdk_name(camera, function), returns=True, out=out)
    result = getattr(camera, function)(*args)
    assert type(result) is tuple
    assert shown(result) == expected
    assert [type(value) for value in shown(result)] == [type(value) for value in expected]
    (call,) = zoxsim.calls()
    # The object first, then the in-values in the SDK's order, then one address per out-value.
    in_values = tuple(int(value) for value in args)
    assert call.args[: 1 + len(args)] == (HANDLE, *in_values)
    addresses = call.args[1 + len(args) :]
    assert len(addresses) == len(out) and all(isinstance(address, int) for address in addresses)


@pytest.mark.parametrize("function, x1_args, x2_args, out, expected", QUERIES, ids=QUERY_IDS)
def test_a_failed_query_returns_what_the_sdk_wrote_anyway(camera, function, x1_args, x2_args, out, expected):
    zoxsim.script(sdk_name(camera, function), returns=False, out=out)
    result = getattr(camera, function)(*camera_args(camera, x1_args, x2_args))
    assert shown(result) == (False, *expected[1:])


def unwritten_result(camera, function):
    """What a query gives when the SDK writes none of its out-values."""
    results = {
        "GetExposureTimeRange": (False, 0, 0),
        "GetGainRange": (False, 0.0, 0.0),
        "GetGammaRange": (False, 0.0, 0.0),
        "GetCameraTemperature": (False, 0.0),
        "GetCameraResolution": (False, (0, 0)),
        "GetRoiRange": (False, [0] * 8),
        "GetProtectiveCoverStatus": (False, ProtectiveCoverStatus.ProtectiveCoverStatus_Unknown),
        # X1 prepares the identity, X2 zeros.
        "GetExtrinsicMatrix": (False, IDENTITY if type(camera) is X1 else [0.0] * 16),
        "GetIntrinsicParameters": (False, [0.0] * 9, [0.0] * 5),
    }
    return results[function]


@pytest.mark.parametrize("function, x1_args, x2_args, out, expected", QUERIES, ids=QUERY_IDS)
def test_out_values_the_sdk_does_not_write_are_prepared(camera, function, x1_args, x2_args, out, expected):
    args = camera_args(camera, x1_args, x2_args)
    # A call that writes values first, so that storage left over from it cannot pass for prepared.
    zoxsim.script(sdk_name(camera, function), returns=True, out=out)
    getattr(camera, function)(*args)
    zoxsim.script(sdk_name(camera, function), returns=False)  # writes nothing
    result = shown(getattr(camera, function)(*args))
    expected = unwritten_result(camera, function)
    assert result == expected
    assert [type(value) for value in result] == [type(value) for value in expected]


def test_single_precision_values_are_widened_exactly(camera):
    zoxsim.script(sdk_name(camera, "GetGainRange"), returns=True, out=[0.1, 1e-3])
    assert camera.GetGainRange() == (True, float(np.float32(0.1)), float(np.float32(1e-3)))
    zoxsim.script(sdk_name(camera, "GetIntrinsicParameters"), returns=True, out=[[0.1] * 9, [0.2] * 5])
    _, matrix, distortion = camera.GetIntrinsicParameters(*camera_args(camera, (), (LEFT,)))
    assert matrix == [float(np.float32(0.1))] * 9 and distortion == [float(np.float32(0.2))] * 5


def test_custom_transformation_is_passed_by_value_and_read_into_a_default_record(camera):
    transform = TRANSFORMS[type(camera)]()
    transform.coordinate_select = type(transform.coordinate_select)(2)
    zoxsim.script(sdk_name(camera, "SetCustomTransformation"), returns=True)
    assert camera.SetCustomTransformation(transform) is True
    sent = zoxsim.calls()[-1].args[1]
    assert sent == {"coordinate_select": 2, "transform": IDENTITY}

    zoxsim.script(sdk_name(camera, "GetCustomTransformation"), returns=False)  # writes nothing
    status, read = camera.GetCustomTransformation()
    assert status is False and type(read) is TRANSFORMS[type(camera)]
    assert int(read.coordinate_select) == 0  # CoordinateSelect_Disabled and the identity
    zoxsim.script(sdk_name(camera, "SetCustomTransformation"), returns=True)
    camera.SetCustomTransformation(read)
    assert zoxsim.calls()[-1].args[1] == {"coordinate_select": 0, "transform": IDENTITY}

    zoxsim.script(sdk_name(camera, "GetCustomTransformation"), returns=True, out=[{"coordinate_select": 1}])
    _, first = camera.GetCustomTransformation()
    _, second = camera.GetCustomTransformation()  # the virtual SDK's own answer: nothing written
    assert int(first.coordinate_select) == 1 and int(second.coordinate_select) == 0


def test_load_capture_option_parameters_starts_from_the_defaults_and_gives_new_records(camera):
    defaults = record_seen_by_sdk(camera, OPTIONS[type(camera)]())
    zoxsim.script(sdk_name(camera, "LoadCaptureOptionParameters"), returns=False)  # writes nothing
    status, loaded = camera.LoadCaptureOptionParameters()
    assert status is False and record_seen_by_sdk(camera, loaded) == defaults

    stored = [{"exposure_time_3d": 77}]
    zoxsim.script(sdk_name(camera, "LoadCaptureOptionParameters"), returns=True, out=stored, times=2)
    _, first = camera.LoadCaptureOptionParameters()
    _, second = camera.LoadCaptureOptionParameters()
    assert first is not second and first.exposure_time_3d == second.exposure_time_3d == 77
    first.exposure_time_3d = 5
    assert second.exposure_time_3d == 77
    assert record_seen_by_sdk(camera, second) == {**defaults, "exposure_time_3d": 77}


@pytest.mark.parametrize("function", ["GetAutoCaptureSetting", "GetAutoHdrCaptureSetting"])
def test_automatic_settings_default_to_the_default_record_and_a_zero_roi(camera, function):
    defaults = record_seen_by_sdk(camera, OPTIONS[type(camera)]())
    zoxsim.script(sdk_name(camera, function), returns=True, out=[{"exposure_time_3d": 30}])
    status, adjusted = getattr(camera, function)()
    assert status is True and type(adjusted) is OPTIONS[type(camera)]
    assert adjusted.exposure_time_3d == 30
    call = zoxsim.calls(sdk_name(camera, function))[-1]
    assert call.args == (HANDLE, defaults, {"x": 0, "y": 0, "width": 0, "height": 0})

    # The adjustment went into a copy: the shared default reaches the next call unchanged.
    zoxsim.script(sdk_name(camera, function), returns=False)
    status, again = getattr(camera, function)()
    assert status is False and again is not adjusted and again.exposure_time_3d == 11
    assert zoxsim.calls(sdk_name(camera, function))[-1].args[1] == defaults


@pytest.mark.parametrize("function", ["GetAutoCaptureSetting", "GetAutoHdrCaptureSetting"])
def test_automatic_settings_take_opts_and_roi_by_keyword(camera, function):
    defaults = record_seen_by_sdk(camera, OPTIONS[type(camera)]())
    options = OPTIONS[type(camera)]()
    options.projector_brightness = 100
    region = ROI(8, 16, 320, 240)
    for kwargs, sent_options in [
        ({"roi": region}, defaults),
        ({"opts": options, "roi": region}, {**defaults, "projector_brightness": 100}),
    ]:
        zoxsim.script(sdk_name(camera, function), returns=True)
        getattr(camera, function)(**kwargs)
        assert zoxsim.calls(sdk_name(camera, function))[-1].args[1:] == (
            sent_options,
            {"x": 8, "y": 16, "width": 320, "height": 240},
        )


@pytest.mark.parametrize(
    "function, args",
    [
        ("GetAutoCaptureSetting", lambda options: (options, ROI(1, 2, 3, 4))),
        ("GetAutoHdrCaptureSetting", lambda options: (options,)),
        ("GetAutoNoiseRemovalSetting", lambda options: (options,)),
    ],
)
def test_automatic_settings_leave_the_callers_options_unchanged(camera, function, args):
    options = OPTIONS[type(camera)]()
    options.exposure_time_3d = 20
    options.roi.width = 64
    before = record_seen_by_sdk(camera, options)
    zoxsim.script(sdk_name(camera, function), returns=True, out=[{"exposure_time_3d": 45, "roi": {"width": 32}}])
    status, adjusted = getattr(camera, function)(*args(options))
    assert status is True and adjusted is not options
    assert (adjusted.exposure_time_3d, adjusted.roi.width) == (45, 32)
    assert record_seen_by_sdk(camera, options) == before
    assert zoxsim.calls(sdk_name(camera, function))[-1].args[1] == before


@pytest.mark.parametrize(
    "call",
    [
        lambda camera: camera.GetAutoNoiseRemovalSetting(),
        lambda camera: camera.GetAutoNoiseRemovalSetting(opts=OPTIONS[type(camera)]()),
        lambda camera: camera.GetAutoCaptureSetting(None),
        lambda camera: camera.GetAutoCaptureSetting(roi=None),
        lambda camera: camera.GetAutoHdrCaptureSetting(OPTIONS[type(camera)](), None),
        lambda camera: camera.GetAutoHdrCaptureSetting(OPTIONS[X1 if type(camera) is X2 else X2]()),
        lambda camera: camera.CheckRoi(None),
        lambda camera: camera.AutoAdjustRoi((0, 0, 4, 4)),
        lambda camera: camera.AutoWhiteBalance(2**31, OPTIONS[type(camera)](), ROI()),
        lambda camera: camera.AutoWhiteBalance(1, None, ROI()),
        lambda camera: camera.AutoWhiteBalance(1.0, OPTIONS[type(camera)](), ROI()),
        lambda camera: camera.SaveCaptureOptionParameters(None),
        lambda camera: camera.SetCustomTransformation(None),
        lambda camera: camera.SetCustomTransformation(TRANSFORMS[X1 if type(camera) is X2 else X2]()),
        lambda camera: camera.SetBandwidth("fast"),
        lambda camera: camera.SaveSettingToFile(3),
        lambda camera: camera.GetCameraTemperature(*camera_args(camera, (4,), (LEFT, 4))),
        lambda camera: camera.GetCameraTemperature(*camera_args(camera, (None,), (None, SENSOR))),
        lambda camera: camera.GetIntrinsicParameters(*camera_args(camera, (LEFT,), ())),
    ],
)
def test_unacceptable_arguments_raise_type_error_before_the_sdk(camera, call):
    with pytest.raises(TypeError):
        call(camera)
    assert zoxsim.calls() == []


def test_roi_calls_pass_a_copy_and_adjusting_returns_a_new_roi(camera):
    region = ROI(3, 5, 100, 50)
    zoxsim.script(sdk_name(camera, "CheckRoi"), returns=True)
    assert camera.CheckRoi(region) is True
    zoxsim.script(sdk_name(camera, "AutoAdjustRoi"), returns={"x": 0, "y": 4, "width": 96, "height": 48})
    adjusted = camera.AutoAdjustRoi(region)
    assert type(adjusted) is ROI and adjusted is not region
    assert roi_fields(adjusted) == (0, 4, 96, 48) and roi_fields(region) == (3, 5, 100, 50)
    sent = {"x": 3, "y": 5, "width": 100, "height": 50}
    assert zoxsim.calls() == [
        (sdk_name(camera, "CheckRoi"), (HANDLE, sent)),
        (sdk_name(camera, "AutoAdjustRoi"), (HANDLE, sent)),
    ]


def test_white_balance_and_stored_options_pass_their_arguments_unchanged(camera):
    options = OPTIONS[type(camera)]()
    options.gain_2d = 2.5
    region = ROI(1, 2, 30, 40)
    sent = record_seen_by_sdk(camera, options)
    zoxsim.script(sdk_name(camera, "AutoWhiteBalance"), returns=True)
    assert camera.AutoWhiteBalance(10, options, region) is True
    assert zoxsim.calls()[-1].args == (HANDLE, 10, sent, {"x": 1, "y": 2, "width": 30, "height": 40})
    assert record_seen_by_sdk(camera, options) == sent and roi_fields(region) == (1, 2, 30, 40)


@pytest.mark.parametrize("function", ["SaveEncodedImagesData", "LoadSettingFromFile", "SaveSettingToFile"])
@pytest.mark.parametrize(
    "path, reaches_sdk",
    [
        ("settings.json", b"settings.json"),
        ("\u00e9t\u00e9", "\u00e9t\u00e9".encode()),
        (b"a\xffb", b"a\xffb"),
        (bytearray(b"x"), b"x"),
        (None, None),
    ],
)
def test_file_operations_pass_the_path_as_text(camera, function, path, reaches_sdk):
    zoxsim.script(sdk_name(camera, function), returns=False)
    assert getattr(camera, function)(path) is False
    assert zoxsim.calls() == [(sdk_name(camera, function), (HANDLE, reaches_sdk))]


COVER_OPERATIONS = [
    "OpenProtectiveCover",
    "CloseProtectiveCover",
    "ResetProtectiveCover",
    "OpenProtectiveCoverAsync",
    "CloseProtectiveCoverAsync",
]


@pytest.mark.parametrize("function", COVER_OPERATIONS + ["Open", "IsOpen", "IsValid", "IsPhysicallyConnected"])
@pytest.mark.parametrize("answer", [True, False])
def test_argument_free_queries_return_the_sdks_bool(camera, function, answer):
    zoxsim.script(sdk_name(camera, function), returns=answer)
    assert getattr(camera, function)() is answer
    assert zoxsim.calls() == [(sdk_name(camera, function), (HANDLE,))]


def test_cover_status_is_an_enumeration_member(camera):
    for value in [1, 2, 3, 4]:
        zoxsim.script(sdk_name(camera, "GetProtectiveCoverStatus"), returns=True, out=[value])
        status, cover = camera.GetProtectiveCoverStatus()
        assert type(cover) is ProtectiveCoverStatus and cover.value == value


def test_set_bandwidth_takes_an_int_as_float_and_narrows_to_single_precision(camera):
    zoxsim.script(sdk_name(camera, "SetBandwidth"), returns=True, times=2)
    assert camera.SetBandwidth(1) is True
    camera.SetBandwidth(0.1)
    assert [call.args for call in zoxsim.calls()] == [(HANDLE, 1.0), (HANDLE, float(np.float32(0.1)))]


def test_close_returns_none_and_freeing_the_object_makes_no_sdk_call(camera):
    zoxsim.script(sdk_name(camera, "Close"))
    assert camera.Close() is None
    assert zoxsim.calls() == [(sdk_name(camera, "Close"), (HANDLE,))]
    zoxsim.clear_calls()
    del camera
    gc.collect()
    assert zoxsim.calls() == []


def test_empty_camera_passes_the_all_zero_handle(camera):
    empty = type(camera)()
    assert empty.IsValid() is False  # the virtual SDK's own answer
    assert zoxsim.calls() == [(sdk_name(camera, "IsValid"), ((0, 0),))]


@pytest.mark.parametrize("cls", [X1, X2])
def test_destroy_is_static_and_keeps_the_handle_the_sdk_leaves(cls, device):
    zoxsim.script(f"ZOX::{cls.__name__}::Create", returns=HANDLE)
    camera = cls.Create(device)
    with pytest.raises(TypeError):
        camera.Destroy()
    with pytest.raises(TypeError):
        cls.Destroy(None)
    zoxsim.script(f"ZOX::{cls.__name__}::Destroy", out=[(0, 7)])
    assert cls.Destroy(camera) is None
    camera.IsValid()
    assert zoxsim.calls()[1:] == [
        (f"ZOX::{cls.__name__}::Destroy", (HANDLE,)),  # the handle as it was on entry
        (f"ZOX::{cls.__name__}::IsValid", ((0, 7),)),  # what the SDK left in the object
    ]


GETTERS = {
    X1: [
        ("GetImage", (), PyZOX.Image),
        ("GetDepthMap", (), PyZOX.DepthMap),
        ("GetPointMap", (), PyZOX.PointMap),
        ("GetConfidenceMap", (), PyZOX.ConfidenceMap),
    ],
    X2: [
        ("GetImage", (RIGHT,), PyZOX.Image),
        ("GetPointMap", (), PyZOX.PointMap),
        ("GetConfidenceMap", (), PyZOX.ConfidenceMap),
        ("GetCorrespondMap", (), PyZOX.CorrespondMap),
        ("GetDepthMap", (), PyZOX.DepthMap),
        ("GetFixedLineScanPointMap", (), PyZOX.PointMap),
    ],
}


def test_getters_wrap_the_returned_handle_in_a_new_object_each_call(camera):
    for function, args, result_type in GETTERS[type(camera)]:
        zoxsim.script(sdk_name(camera, function), returns=(9, 1), times=2)
        first, second = getattr(camera, function)(*args), getattr(camera, function)(*args)
        assert type(first) is result_type and first is not second
        first.IsValid()
        assert zoxsim.calls()[-1].args == ((9, 1),)
        calls = zoxsim.calls(sdk_name(camera, function))
        assert [call.args for call in calls] == [(HANDLE, *map(int, args))] * 2
        zoxsim.clear_calls()


def accepted_arguments(cls):
    """One argument list per method that the method accepts."""
    options, transform, red = OPTIONS[cls](), TRANSFORMS[cls](), PyZOX.BalanceSelector.BalanceSelector_Red
    arguments = {
        **{name: () for name in COVER_OPERATIONS + ["Open", "IsOpen", "Close", "IsValid", "IsPhysicallyConnected"]},
        **{name: () for name in ["GetCustomTransformation", "GetCameraResolution", "GetExposureTimeRange"]},
        **{name: () for name in ["GetGainRange", "GetGammaRange", "GetPointMap", "GetConfidenceMap", "GetDepthMap"]},
        **{name: () for name in ["LoadCaptureOptionParameters", "GetRoiRange", "GetProtectiveCoverStatus"]},
        **{name: ("x",) for name in ["SaveEncodedImagesData", "LoadSettingFromFile", "SaveSettingToFile"]},
        "Capture": (options,),
        "SetBandwidth": (1.0,),
        "SetCustomTransformation": (transform,),
        "AutoWhiteBalance": (1, options, ROI()),
        "SaveCaptureOptionParameters": (options,),
        "GetAutoCaptureSetting": (options, ROI()),
        "GetAutoHdrCaptureSetting": (options, ROI()),
        "GetAutoNoiseRemovalSetting": (options,),
        "CheckRoi": (ROI(),),
        "AutoAdjustRoi": (ROI(),),
    }
    if cls is X1:
        arguments.update(
            Capture2D=(options,),
            GetImage=(),
            GetCameraTemperature=(SENSOR,),
            SetBalanceRatio=(red, 1.0),
            GetBalanceRatio=(red,),
            GetBalanceRange=(red,),
            GetExtrinsicMatrix=(),
            GetIntrinsicParameters=(),
        )
    else:
        arguments.update(
            Capture2D=(LEFT, options),
            GetImage=(LEFT,),
            GetCameraTemperature=(LEFT, SENSOR),
            GetExtrinsicMatrix=(LEFT,),
            GetIntrinsicParameters=(LEFT,),
            StartFixedLineScan=(options,),
            GetFixedLineScanPointMap=(PyZOX.PointMap(),),
            StopFixedLineScan=(),
            GetCorrespondMap=(),
        )
    return arguments


def test_every_method_refuses_none_as_self_before_the_sdk(camera):
    cls = type(camera)
    arguments = accepted_arguments(cls)
    methods = {name for name, value in vars(cls).items() if type(value).__name__ == "instancemethod" and name[0] != "_"}
    assert methods == set(arguments)
    for name, args in arguments.items():
        with pytest.raises(TypeError):
            getattr(cls, name)(None, *args)
    assert zoxsim.calls() == []
    for name, args in arguments.items():
        getattr(camera, name)(*args)  # the same arguments with a camera reach the SDK
    assert {call.name for call in zoxsim.calls()} == {sdk_name(camera, name) for name in arguments}


@pytest.mark.parametrize("cls", [X1, X2], ids=["X1", "X2"])
def test_the_interpreter_lock_is_released_while_the_sdk_captures(cls):
    # A device that takes a real device's acquisition time: exposure times the patterns.
    zoxsim.set_devices([{"sn": "SLOW1", "image_size": {"width": 64, "height": 48}, "emulate_acquisition_time": True}])
    assert PyZOX.SystemInit()
    camera = cls.Create(PyZOX.SystemFindDevice("SLOW1"))
    assert camera.Open(), PyZOX.GetLastErrorMessage()
    options = OPTIONS[cls]()
    options.exposure_time_3d = 20
    result = {}

    def capture():
        start = time.perf_counter()
        result["status"] = camera.Capture(options)
        result["seconds"] = time.perf_counter() - start

    worker = threading.Thread(target=capture)
    longest_pause, last = 0.0, time.perf_counter()
    worker.start()
    while worker.is_alive():  # this thread wakes every millisecond unless the capture holds the lock
        time.sleep(0.001)
        now = time.perf_counter()
        longest_pause, last = max(longest_pause, now - last), now
    worker.join()
    camera.Close()
    assert result["status"] is True and result["seconds"] > 0.1
    # Held, the lock would stop this thread for the whole capture; released, only the scheduler of a
    # loaded machine delays it, by far less than half of it.
    assert longest_pause < result["seconds"] / 2


# The attributes each class registers, in order, and those it must not have.
ATTRIBUTES = {
    X1: [
        "__init__", "Create", "Destroy", "Open", "IsOpen", "Close", "IsValid", "IsPhysicallyConnected",
        "Capture", "Capture2D", "SetBandwidth", "SetCustomTransformation", "GetCustomTransformation",
        "GetCameraResolution", "GetImage", "GetExposureTimeRange", "GetGainRange", "GetGammaRange",
        "GetCameraTemperature", "GetDepthMap", "GetPointMap", "GetConfidenceMap", "SaveEncodedImagesData",
        "SetBalanceRatio", "GetBalanceRatio", "GetBalanceRange", "AutoWhiteBalance", "GetExtrinsicMatrix",
        "GetIntrinsicParameters", "SaveCaptureOptionParameters", "LoadCaptureOptionParameters",
        "GetAutoCaptureSetting", "GetAutoHdrCaptureSetting", "GetAutoNoiseRemovalSetting", "LoadSettingFromFile",
        "SaveSettingToFile", "CheckRoi", "AutoAdjustRoi", "GetRoiRange", "OpenProtectiveCover",
        "CloseProtectiveCover", "ResetProtectiveCover", "OpenProtectiveCoverAsync", "CloseProtectiveCoverAsync",
        "GetProtectiveCoverStatus",
    ],
    X2: [
        "__init__", "Create", "Destroy", "Open", "IsOpen", "Close", "IsValid", "IsPhysicallyConnected",
        "Capture", "StartFixedLineScan", "GetFixedLineScanPointMap", "StopFixedLineScan", "Capture2D",
        "SetBandwidth", "SetCustomTransformation", "GetCustomTransformation", "GetCameraResolution", "GetImage",
        "GetPointMap", "GetConfidenceMap", "GetCorrespondMap", "SaveEncodedImagesData", "GetDepthMap",
        "AutoWhiteBalance", "GetExtrinsicMatrix", "GetIntrinsicParameters", "GetExposureTimeRange", "GetGainRange",
        "GetGammaRange", "GetCameraTemperature", "SaveCaptureOptionParameters", "LoadCaptureOptionParameters",
        "GetAutoCaptureSetting", "GetAutoHdrCaptureSetting", "GetAutoNoiseRemovalSetting", "LoadSettingFromFile",
        "SaveSettingToFile", "CheckRoi", "AutoAdjustRoi", "GetRoiRange", "OpenProtectiveCover",
        "CloseProtectiveCover", "ResetProtectiveCover", "OpenProtectiveCoverAsync", "CloseProtectiveCoverAsync",
        "GetProtectiveCoverStatus",
    ],
}  # fmt: skip
ABSENT = {
    X1: ["StartFixedLineScan", "GetFixedLineScanPointMap", "StopFixedLineScan"],
    X2: ["SetBalanceRatio", "GetBalanceRatio", "GetBalanceRange"],
}


@pytest.mark.parametrize("cls", [X1, X2], ids=["X1", "X2"])
def test_class_attributes_in_registration_order(cls):
    assert cls.__doc__ is None
    assert [name for name in vars(cls) if name in ATTRIBUTES[cls]] == ATTRIBUTES[cls]
    assert not any(hasattr(cls, name) for name in ABSENT[cls])
    assert not hasattr(cls(), "__dict__")


def test_capture_reaches_the_options_form_with_options_and_the_argument_free_form_without(camera):
    field, value = camera_args(camera, ("exposure_time_3d", 42), ("scan_times", 3))
    defaults = record_seen_by_sdk(camera, OPTIONS[type(camera)]())
    zoxsim.clear_calls()
    options = OPTIONS[type(camera)]()
    setattr(options, field, value)
    zoxsim.script(sdk_name(camera, "Capture"), returns=True, times=2)
    assert camera.Capture(options) is True
    assert camera.Capture() is True
    with_options, without = zoxsim.calls(sdk_name(camera, "Capture"))
    assert with_options.args == (HANDLE, {**defaults, field: value})
    assert without.args == (HANDLE,)


# Each kind's own signatures, and arguments only its own overloads refuse.
SIGNATURES = {
    X1: [
        (X1.__init__, "__init__(self: PyZOX.X1) -> None\n"),
        (
            X1.Create,
            "Create(device: PyZOX.Device, camid: PyZOX.CameraID = <CameraID.CameraID_0: 1>) -> PyZOX.X1\n",
        ),
        (X1.Destroy, "Destroy(arg0: PyZOX.X1) -> None\n"),
        (X1.Close, "Close(self: PyZOX.X1) -> None\n"),
        (
            X1.Capture,
            "Capture(*args, **kwargs)\nOverloaded function.\n\n"
            "1. Capture(self: PyZOX.X1, arg0: PyZOX.X1_CaptureOptions) -> bool\n\n"
            "2. Capture(self: PyZOX.X1) -> bool\n",
        ),
        (
            X1.Capture2D,
            "Capture2D(*args, **kwargs)\nOverloaded function.\n\n"
            "1. Capture2D(self: PyZOX.X1, opts: PyZOX.X1_CaptureOptions = <PyZOX.X1_CaptureOptions object>) -> bool\n\n"
            "2. Capture2D(self: PyZOX.X1) -> bool\n",
        ),
        (X1.SetBandwidth, "SetBandwidth(self: PyZOX.X1, arg0: float) -> bool\n"),
        (X1.GetImage, "GetImage(self: PyZOX.X1) -> PyZOX.Image\n"),
        (X1.GetExposureTimeRange, "GetExposureTimeRange(self: PyZOX.X1) -> tuple[bool, int, int]\n"),
        (
            X1.GetCameraTemperature,
            "GetCameraTemperature(self: PyZOX.X1, arg0: PyZOX.CameraTempSelector) -> tuple[bool, float]\n",
        ),
        (
            X1.GetBalanceRange,
            "GetBalanceRange(self: PyZOX.X1, arg0: PyZOX.BalanceSelector) -> tuple[bool, float, float]\n",
        ),
        (
            X1.AutoWhiteBalance,
            "AutoWhiteBalance(self: PyZOX.X1, arg0: int, arg1: PyZOX.X1_CaptureOptions, arg2: PyZOX.ROI) -> bool\n",
        ),
        (X1.GetExtrinsicMatrix, "GetExtrinsicMatrix(self: PyZOX.X1) -> tuple[bool, list[float]]\n"),
        (
            X1.GetIntrinsicParameters,
            "GetIntrinsicParameters(self: PyZOX.X1) -> tuple[bool, list[float], list[float]]\n",
        ),
        (
            X1.GetCustomTransformation,
            "GetCustomTransformation(self: PyZOX.X1) -> tuple[bool, PyZOX.X1_CustomTransformOptions]\n",
        ),
        (
            X1.GetAutoCaptureSetting,
            "GetAutoCaptureSetting(self: PyZOX.X1, opts: PyZOX.X1_CaptureOptions = <PyZOX.X1_CaptureOptions object>,"
            " roi: PyZOX.ROI = <PyZOX.ROI object>) -> tuple[bool, PyZOX.X1_CaptureOptions]\n",
        ),
        (
            X1.GetAutoNoiseRemovalSetting,
            "GetAutoNoiseRemovalSetting(self: PyZOX.X1, arg0: PyZOX.X1_CaptureOptions)"
            " -> tuple[bool, PyZOX.X1_CaptureOptions]\n",
        ),
        (X1.SaveSettingToFile, "SaveSettingToFile(self: PyZOX.X1, arg0: str) -> bool\n"),
        (X1.AutoAdjustRoi, "AutoAdjustRoi(self: PyZOX.X1, arg0: PyZOX.ROI) -> PyZOX.ROI\n"),
        (X1.GetRoiRange, "GetRoiRange(self: PyZOX.X1) -> tuple[bool, PyZOX.ROIRange]\n"),
        (
            X1.GetProtectiveCoverStatus,
            "GetProtectiveCoverStatus(self: PyZOX.X1) -> tuple[bool, PyZOX.ProtectiveCoverStatus]\n",
        ),
    ],
    X2: [
        (X2.Create, "Create(device: PyZOX.Device) -> PyZOX.X2\n"),
        (X2.Destroy, "Destroy(arg0: PyZOX.X2) -> None\n"),
        (
            X2.Capture2D,
            "Capture2D(*args, **kwargs)\nOverloaded function.\n\n"
            "1. Capture2D(self: PyZOX.X2, cid: PyZOX.CameraID,"
            " opts: PyZOX.X2_CaptureOptions = <PyZOX.X2_CaptureOptions object>) -> bool\n\n"
            "2. Capture2D(self: PyZOX.X2, cid: PyZOX.CameraID) -> bool\n",
        ),
        (
            X2.StartFixedLineScan,
            "StartFixedLineScan(*args, **kwargs)\nOverloaded function.\n\n"
            "1. StartFixedLineScan(self: PyZOX.X2, arg0: PyZOX.X2_CaptureOptions) -> bool\n\n"
            "2. StartFixedLineScan(self: PyZOX.X2) -> bool\n",
        ),
        (
            X2.GetFixedLineScanPointMap,
            "GetFixedLineScanPointMap(*args, **kwargs)\nOverloaded function.\n\n"
            "1. GetFixedLineScanPointMap(self: PyZOX.X2) -> PyZOX.PointMap\n\n"
            "2. GetFixedLineScanPointMap(self: PyZOX.X2, arg0: PyZOX.PointMap) -> bool\n",
        ),
        (X2.GetImage, "GetImage(self: PyZOX.X2, arg0: PyZOX.CameraID) -> PyZOX.Image\n"),
        (X2.GetCorrespondMap, "GetCorrespondMap(self: PyZOX.X2) -> PyZOX.CorrespondMap\n"),
        (
            X2.GetExtrinsicMatrix,
            "GetExtrinsicMatrix(self: PyZOX.X2, arg0: PyZOX.CameraID) -> tuple[bool, list[float]]\n",
        ),
        (
            X2.GetIntrinsicParameters,
            "GetIntrinsicParameters(self: PyZOX.X2, arg0: PyZOX.CameraID) -> tuple[bool, list[float], list[float]]\n",
        ),
        (
            X2.GetCameraTemperature,
            "GetCameraTemperature(self: PyZOX.X2, arg0: PyZOX.CameraID, arg1: PyZOX.CameraTempSelector)"
            " -> tuple[bool, float]\n",
        ),
        (
            X2.GetAutoHdrCaptureSetting,
            "GetAutoHdrCaptureSetting(self: PyZOX.X2, opts: PyZOX.X2_CaptureOptions = <PyZOX.X2_CaptureOptions object>,"
            " roi: PyZOX.ROI = <PyZOX.ROI object>) -> tuple[bool, PyZOX.X2_CaptureOptions]\n",
        ),
        (
            X2.LoadCaptureOptionParameters,
            "LoadCaptureOptionParameters(self: PyZOX.X2) -> tuple[bool, PyZOX.X2_CaptureOptions]\n",
        ),
    ],
}
SIGNATURE_CASES = [pytest.param(function, doc, id=f"{cls.__name__}.{function.__name__}")
                   for cls, rows in SIGNATURES.items() for function, doc in rows]


def without_addresses(doc):
    return re.sub(r" object at 0x[0-9a-f]+>", " object>", doc)


@pytest.mark.parametrize("function, doc", SIGNATURE_CASES)
def test_signatures(function, doc):
    assert without_addresses(function.__doc__) == doc


KIND_REFUSALS = {
    X1: [
        lambda device: X1.Create(device, 1),
        lambda device: X1.Create(None),
        lambda device: X1.Create(device, None),
        lambda device: X1.Create(PyZOX.Image()),
        lambda device: X1.Create(device, PyZOX.PortType.PortType_USB),
        lambda device: X1.Create(dev=device),
        lambda device: X1().Capture(None),
        lambda device: X1().Capture(PyZOX.X2_CaptureOptions()),
        lambda device: X1().Capture2D(None),
        lambda device: X1().Capture2D(opts=None),
        lambda device: X1().Capture2D(options=X1_CaptureOptions()),
        lambda device: X1().SetBalanceRatio(1, 1.0),
        lambda device: X1().SetBalanceRatio(RED, None),
        lambda device: X1().GetBalanceRatio(0),
        lambda device: X1().GetBalanceRange(),
        lambda device: X1().GetCameraTemperature(CameraID.CameraID_Left),
    ],
    X2: [
        lambda device: X2.Create(device, CameraID.CameraID_0),
        lambda device: X2.Create(None),
        lambda device: X2().Capture(None),
        lambda device: X2().Capture(PyZOX.X1_CaptureOptions()),
        lambda device: X2().Capture2D(),
        lambda device: X2().Capture2D(None),
        lambda device: X2().Capture2D(1),
        lambda device: X2().Capture2D(LEFT, None),
        lambda device: X2().Capture2D(opts=X2_CaptureOptions()),
        lambda device: X2().GetImage(),
        lambda device: X2().GetImage(1),
        lambda device: X2().GetImage(cid=LEFT),
        lambda device: X2().GetExtrinsicMatrix(),
        lambda device: X2().GetCameraTemperature(SENSOR, LEFT),
        lambda device: X2().GetCameraTemperature(SENSOR),
        lambda device: X2().StartFixedLineScan(None),
        lambda device: X2().GetFixedLineScanPointMap(None),
        lambda device: X2().GetFixedLineScanPointMap(PyZOX.Image()),
    ],
}
KIND_REFUSAL_CASES = [pytest.param(call, id=f"{cls.__name__}-{i}")
                      for cls, calls in KIND_REFUSALS.items() for i, call in enumerate(calls)]


@pytest.mark.parametrize("call", KIND_REFUSAL_CASES)
def test_arguments_only_one_kind_refuses_raise_type_error_before_the_sdk(device, call):
    with pytest.raises(TypeError):
        call(device)
    assert zoxsim.calls() == []


# On the virtual SDK.

DUO_M = "ZXD2M2304001"  # ZOX Duo M: both cameras, 1280 x 1024


@pytest.fixture(params=[X1, X2], ids=["X1", "X2"])
def virtual_camera(request, zox_system):
    """A camera created, not opened, on the Duo M of the default virtual devices; destroyed after."""
    cls = request.param
    camera = cls.Create(PyZOX.SystemFindDevice(DUO_M))
    assert camera.IsValid()
    yield camera
    cls.Destroy(camera)


def test_capture_on_a_virtual_device(virtual_camera):
    camera = virtual_camera
    assert camera.Open() is True and camera.IsOpen() is True
    status, resolution = camera.GetCameraResolution()
    assert status is True and (resolution.width, resolution.height) == (1280, 1024)

    assert camera.Capture() is True, PyZOX.GetLastErrorMessage()
    points = np.asarray(camera.GetPointMap())
    assert points.shape == (1024, 1280, 3) and points.dtype == np.float64
    valid = np.isfinite(points).all(axis=2)
    assert valid.mean() > 0.5
    near, far = np.percentile(points[valid][:, 2], [1, 99])
    assert 0.3 <= near < far <= 0.9  # metres, inside the working range
    if type(camera) is X1:
        assert np.asarray(camera.GetImage()).shape[:2] == (1024, 1280)
        assert np.asarray(camera.GetDepthMap()).shape == (1024, 1280)
    else:
        for cid in [LEFT, RIGHT]:
            assert np.asarray(camera.GetImage(cid)).shape[:2] == (1024, 1280)
        assert np.asarray(camera.GetCorrespondMap()).shape == (1024, 1280, 2)

    assert camera.Close() is None and camera.IsOpen() is False
    assert camera.Capture() is False and PyZOX.GetLastError() != 0


def test_destroy_clears_the_objects_own_handle_on_the_virtual_sdk(virtual_camera):
    camera = virtual_camera
    camera.IsValid()
    created = zoxsim.calls(sdk_name(camera, "IsValid"))[-1].args[0]
    assert created != (0, 0)
    type(camera).Destroy(camera)
    assert zoxsim.calls(sdk_name(camera, "Destroy"))[-1].args == (created,)
    assert camera.IsValid() is False
    assert zoxsim.calls(sdk_name(camera, "IsValid"))[-1].args == ((0, 0),)
    assert camera.Open() is False
