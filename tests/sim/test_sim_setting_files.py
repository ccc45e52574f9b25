"""What the virtual cameras keep in files and on the device: setting files, stored capture-option
parameters and the encoded images of the latest capture."""

import json
import os

import numpy as np
import pytest
import PyZOX
import tifffile
import zoxsim
from PIL import Image as PILImage, ImageSequence
from PyZOX import ROI, BalanceSelector, CameraID, X1

KINDS = ["X1", "X2"]
OPTIONS = {"X1": PyZOX.X1_CaptureOptions, "X2": PyZOX.X2_CaptureOptions}
TRANSFORMS = {"X1": PyZOX.X1_CustomTransformOptions, "X2": PyZOX.X2_CustomTransformOptions}
CALIBOARD = {
    "X1": PyZOX.X1CustomTransformCoordinate.CoordinateSelect_CaliBoard,
    "X2": PyZOX.X2CustomTransformCoordinate.CoordinateSelect_CaliBoard,
}


pytestmark = pytest.mark.zox_devices([{"image_size": {"width": 96, "height": 64}, "color_camera": True,
                                       "support_color": 15}])  # fmt: skip


def record(camera, kind, options):
    """Every field of `options` as the SDK receives it (from the journal of a scripted call)."""
    name = f"ZOX::{kind}::SaveCaptureOptionParameters"
    zoxsim.script(name, returns=True)
    camera.SaveCaptureOptionParameters(options)
    return zoxsim.calls(name)[-1].args[1]


def unusual_options(kind):
    """Options far from the defaults in every kind of field, that the camera can capture with."""
    options = OPTIONS[kind]()
    options.exposure_time_3d, options.exposure_time_2d = 23, 7
    options.gain_3d, options.gamma_2d = 0.1, 1.3  # single precision: 0.1 becomes 0.10000000149011612
    options.noise_removal_distance, options.use_auto_noise_removal = 30.25, False
    options.noise_removal_point_number = 5
    options.smoothness = PyZOX.SmoothnessLevel.SmoothnessLevel_Weak
    options.capture_mode = PyZOX.CaptureMode.CaptureMode_Fast
    options.roi = ROI(8, 4, 64, 32)
    options.hdr_exposure_times = 2
    options.SetHDRExposureTimeContent(1, 37)
    options.SetHDRGainContent(0, 0.7)
    options.calc_normal, options.confidence_threshold = True, 0.125
    if kind == "X2":
        options.transform_to_camera = CameraID.CameraID_Right
        options.projector_color = PyZOX.ProjectorColor.ProjectorColor_Green
    else:
        options.truncate_z_max = 1234.5
    return options


def give_camera_state(camera, kind, options):
    """Captures with `options` (the settings the camera keeps) and sets the other kept values."""
    assert camera.Capture(options), PyZOX.GetLastErrorMessage()
    transform = TRANSFORMS[kind]()
    transform.coordinate_select = CALIBOARD[kind]
    transform.SetTransform(np.array([[0, -1, 0, 0.1], [1, 0, 0, 0.2], [0, 0, 1, 0.3], [0, 0, 0, 1.0]]))
    assert camera.SetCustomTransformation(transform)
    assert camera.SetBandwidth(250.5)
    if kind == "X1":
        assert camera.SetBalanceRatio(BalanceSelector.BalanceSelector_Red, 1.75)


def saved(camera, path):
    assert camera.SaveSettingToFile(str(path)), PyZOX.GetLastErrorMessage()
    return path.read_bytes()


@pytest.mark.parametrize("kind", KINDS)
def test_a_setting_file_is_documented_json_of_the_records(open_camera, tmp_path, kind):
    camera = open_camera(kind)
    options = unusual_options(kind)
    give_camera_state(camera, kind, options)
    document = json.loads(saved(camera, tmp_path / "camera.json"))
    header = {"format": "ZOX camera settings", "version": 1, "camera": kind, "device": "ZOX Duo M",
              "serial_number": "SIM0001"}  # fmt: skip
    assert {key: document[key] for key in header} == header
    settings = document["settings"]
    assert list(settings) == ["capture_options", "custom_transformation"] + ["white_balance"] * (kind == "X1") + [
        "bandwidth"
    ]
    # The capture options are the record as the SDK's own record description writes it.
    assert settings["capture_options"] == record(camera, kind, options)
    assert settings["custom_transformation"]["transform"] == [0, -1, 0, 0.1, 1, 0, 0, 0.2, 0, 0, 1, 0.3, 0, 0, 0, 1]
    assert settings["bandwidth"] == 250.5
    if kind == "X1":
        assert settings["white_balance"] == {"red": 1.75, "green": 1.0, "blue": 1.0}


@pytest.mark.parametrize("kind", KINDS)
def test_settings_round_trip_exactly_through_a_file(open_camera, tmp_path, kind):
    camera = open_camera(kind)
    give_camera_state(camera, kind, unusual_options(kind))
    first = saved(camera, tmp_path / "first.json")
    assert camera.Capture(OPTIONS[kind]())
    assert camera.SetCustomTransformation(TRANSFORMS[kind]())
    assert camera.SaveSettingToFile(str(tmp_path / "defaults.json"))
    assert camera.LoadSettingFromFile(str(tmp_path / "first.json")), PyZOX.GetLastErrorMessage()
    assert saved(camera, tmp_path / "again.json") == first
    ok, transform = camera.GetCustomTransformation()
    assert ok and transform.coordinate_select == CALIBOARD[kind]
    if kind == "X1":
        assert camera.GetBalanceRatio(BalanceSelector.BalanceSelector_Red) == (True, 1.75)
    # The argument-free capture uses the loaded options: the ROI cuts its points.
    assert camera.Capture()
    rows, cols = np.nonzero(np.isfinite(np.asarray(camera.GetPointMap())[..., 2]))
    assert rows.min() >= 4 and rows.max() < 36 and cols.min() >= 8 and cols.max() < 72


def mutate(path, change):
    document = json.loads(path.read_text())
    change(document)
    path.write_text(json.dumps(document))


def options_of(document):
    return document["settings"]["capture_options"]


def set_option(name, value):
    def change(document):
        options_of(document)[name] = value

    return change


BAD_DOCUMENTS = [
    # (id, change to the saved JSON, what the message names)
    ("foreign kind", lambda d: d.update(camera="X2"), "settings of camera kind 'X2', this camera is an X1"),
    ("other version", lambda d: d.update(version=2), "format version 2; this SDK reads version 1"),
    ("version as float", lambda d: d.update(version=1.0), "field 'version' must be an integer"),
    ("other format", lambda d: d.update(format="YAML settings"), "field 'format' is not"),
    ("unknown top field", lambda d: d.update(extra=1), "unknown field 'extra'"),
    ("missing header field", lambda d: d.pop("serial_number"), "missing field 'serial_number'"),
    ("no settings", lambda d: d.pop("settings"), "missing field 'settings'"),
    ("unknown option", set_option("exposure_time_4d", 3), "unknown field 'exposure_time_4d'"),
    ("missing option", lambda d: options_of(d).pop("gamma_3d"), "missing field 'capture_options.gamma_3d'"),
    ("missing roi field", lambda d: options_of(d)["roi"].pop("x"), "missing field 'capture_options.roi.x'"),
    ("short table", set_option("hdr_gain_content", [0.0, 0.0]), "'capture_options.hdr_gain_content' needs 3 values"),
    ("short matrix", lambda d: d["settings"]["custom_transformation"]["transform"].pop(), "needs 16 values"),
    ("text for int", set_option("exposure_time_3d", "11"), "field 'exposure_time_3d'"),
    ("float for int", set_option("exposure_time_3d", 11.5), "field 'exposure_time_3d'"),
    ("int for bool", set_option("calc_normal", 1), "field 'calc_normal'"),
    ("int beyond int32", set_option("scan_times", 2**31), "field 'scan_times'"),
    ("exposure out of range", set_option("exposure_time_2d", 1000), "exposure_time_2d must lie between 3 and 100"),
    ("gain beyond float", set_option("gain_3d", 1e300), "gain_3d"),
    ("no such mode", set_option("capture_mode", 3), "capture_mode must be exactly one capture mode"),
    ("unsupported mode", set_option("capture_mode", 64), "FixedLineScan"),
    ("no such smoothness", set_option("smoothness", 9), "smoothness is not a smoothness level"),
    ("roi outside", set_option("roi", {"x": 90, "y": 0, "width": 64, "height": 32}), "outside the 96 x 64 image"),
    ("too many hdr exposures", set_option("hdr_exposure_times", 5), "hdr_exposure_times must be 0 to 3"),
    ("no such coordinate", lambda d: d["settings"]["custom_transformation"].update(coordinate_select=7), "CaliBoard"),
    ("balance zero", lambda d: d["settings"]["white_balance"].update(red=0), "white balance ratios"),
    ("bandwidth negative", lambda d: d["settings"].update(bandwidth=-1), "bandwidth must be a positive number"),
]  # fmt: skip

BAD_TEXTS = [
    ("empty", b"", "not valid JSON"),
    ("truncated", None, "not valid JSON"),
    ("not json", b"format = 'ZOX camera settings'\n", "not valid JSON"),
    ("a list", b"[1, 2, 3]", "holds no JSON object"),
    ("nan", b'{"format": NaN}', "not valid JSON"),
    ("deep", b"[" * 100_000 + b"]" * 100_000, "nests its values too deeply"),
    ("huge", b" " * (2 << 20) + b"{}", "too long for a setting file"),
    ("invalid utf-8", b'{"format": "\xff"}', "\\xFF"),  # quoted readably in the message
]


def loads_nothing(camera, path, before, dirpath):
    """The load fails with a file error and the camera's settings stay as they were."""
    assert camera.LoadSettingFromFile(str(path)) is False
    error, message = PyZOX.GetLastError(), PyZOX.GetLastErrorMessage()
    assert saved(camera, dirpath / "after.json") == before
    return error, message


@pytest.mark.parametrize("change, problem", [case[1:] for case in BAD_DOCUMENTS], ids=[c[0] for c in BAD_DOCUMENTS])
def test_a_foreign_or_damaged_document_changes_nothing(open_camera, tmp_path, change, problem):
    camera = open_camera("X1")
    give_camera_state(camera, "X1", unusual_options("X1"))
    before = saved(camera, tmp_path / "before.json")
    bad = tmp_path / "bad.json"
    bad.write_bytes(before)
    mutate(bad, change)
    error, message = loads_nothing(camera, bad, before, tmp_path)
    assert error == 6
    assert message.startswith(f"X1::LoadSettingFromFile: cannot use '{bad}' as a setting file: ")
    assert problem in message and message.endswith("; the camera's settings are unchanged")


@pytest.mark.parametrize("text, problem", [case[1:] for case in BAD_TEXTS], ids=[c[0] for c in BAD_TEXTS])
def test_a_file_that_is_no_settings_document_changes_nothing(open_camera, tmp_path, text, problem):
    camera = open_camera("X2")
    before = saved(camera, tmp_path / "before.json")
    bad = tmp_path / "bad.json"
    bad.write_bytes(before[: len(before) // 2] if text is None else text)
    error, message = loads_nothing(camera, bad, before, tmp_path)
    assert error == 6 and problem in message


@pytest.mark.parametrize(
    "path, error, problem",
    [("missing.json", 6, "No such file or directory"), (".", 6, "it is a directory"), (None, 1, "null pointer")],
)
def test_loading_needs_a_readable_file(open_camera, tmp_path, path, error, problem):
    camera = open_camera("X1")
    before = saved(camera, tmp_path / "before.json")
    loaded = camera.LoadSettingFromFile(None if path is None else str(tmp_path / path))
    assert loaded is False and PyZOX.GetLastError() == error and problem in PyZOX.GetLastErrorMessage()
    assert saved(camera, tmp_path / "after.json") == before


def test_a_failed_save_leaves_the_earlier_file(open_camera, tmp_path):
    camera = open_camera("X1")
    # A file nobody may write (refused to a privileged caller too).
    target = tmp_path / "settings.json"
    target.write_text("earlier")
    target.chmod(0o444)
    assert camera.SaveSettingToFile(str(target)) is False
    assert PyZOX.GetLastError() == 6 and "X1::SaveSettingToFile: cannot write" in PyZOX.GetLastErrorMessage()
    assert target.read_text() == "earlier" and os.listdir(tmp_path) == [target.name]
    assert camera.SaveSettingToFile(None) is False and PyZOX.GetLastError() == 1


@pytest.mark.parametrize(
    "call, with_path",
    [("SaveSettingToFile", True), ("LoadSettingFromFile", True), ("SaveEncodedImagesData", True),
     ("SaveCaptureOptionParameters", False), ("LoadCaptureOptionParameters", False)],
)  # fmt: skip
def test_file_and_stored_parameter_calls_need_an_open_camera(open_camera, tmp_path, call, with_path):
    camera = open_camera("X2")
    camera.Close()
    args = (str(tmp_path / "file"),) if with_path else (OPTIONS["X2"](),) if call.startswith("Save") else ()
    result = getattr(camera, call)(*args)
    assert (result if isinstance(result, bool) else result[0]) is False
    assert PyZOX.GetLastError() == 5 and PyZOX.GetLastErrorMessage().startswith(f"X2::{call}: ")
    assert not (tmp_path / "file").exists()


# Stored capture-option parameters.


@pytest.mark.parametrize("kind", KINDS)
def test_stored_parameters_are_the_defaults_until_saved_and_then_round_trip(open_camera, kind):
    camera = open_camera(kind)
    ok, stored = camera.LoadCaptureOptionParameters()
    assert ok and record(camera, kind, stored) == record(camera, kind, OPTIONS[kind]())
    options = unusual_options(kind)
    assert camera.SaveCaptureOptionParameters(options) is True
    ok, stored = camera.LoadCaptureOptionParameters()
    assert ok and record(camera, kind, stored) == record(camera, kind, options)


def test_stored_parameters_live_on_the_device_per_camera_unit(open_camera):
    camera = open_camera("X1")
    options = unusual_options("X1")
    assert camera.SaveCaptureOptionParameters(options)
    right = X1.Create(PyZOX.SystemListDevices(PyZOX.SystemListDeviceTypeEnum.All)[1][0], CameraID.CameraID_Right)
    assert right.Open()
    assert record(right, "X1", right.LoadCaptureOptionParameters()[1]) == record(right, "X1", OPTIONS["X1"]())
    X1.Destroy(camera)
    PyZOX.SystemShutdown()
    PyZOX.SystemInit()
    device = PyZOX.SystemListDevices(PyZOX.SystemListDeviceTypeEnum.All)[1][0]
    again = X1.Create(device, CameraID.CameraID_Left)
    assert again.Open()
    assert record(again, "X1", again.LoadCaptureOptionParameters()[1]) == record(again, "X1", options)
    zoxsim.reset()
    fresh = open_camera("X1")
    assert record(fresh, "X1", fresh.LoadCaptureOptionParameters()[1]) == record(fresh, "X1", OPTIONS["X1"]())


@pytest.mark.parametrize(
    "field, value, problem",
    [
        ("exposure_time_3d", 0, "exposure_time_3d must lie between 3 and 100 ms (got 0)"),
        ("smooth_sigma", float("nan"), "smooth_sigma must be a finite number"),
        ("roi", ROI(0, 0, 200, 10), "roi (0, 0, 200, 10) reaches outside the 96 x 64 image"),
    ],
)
def test_a_record_the_camera_cannot_use_is_not_stored(open_camera, field, value, problem):
    camera = open_camera("X2")
    kept = unusual_options("X2")
    assert camera.SaveCaptureOptionParameters(kept)
    refused = OPTIONS["X2"]()
    setattr(refused, field, value)
    assert camera.SaveCaptureOptionParameters(refused) is False
    assert PyZOX.GetLastError() == 1
    assert PyZOX.GetLastErrorMessage() == f"X2::SaveCaptureOptionParameters: {problem}; nothing was stored"
    assert record(camera, "X2", camera.LoadCaptureOptionParameters()[1]) == record(camera, "X2", kept)


# Encoded images.


def test_encoded_images_need_a_3d_capture(open_camera, tmp_path):
    camera = open_camera("X1")
    assert camera.Capture2D()
    assert camera.SaveEncodedImagesData(str(tmp_path / "encoded.tif")) is False
    assert PyZOX.GetLastError() == 5
    assert PyZOX.GetLastErrorMessage() == "X1::SaveEncodedImagesData: there is no 3-D capture yet to take the images of"


@pytest.mark.parametrize(
    "kind, camid, cameras", [("X1", CameraID.CameraID_Left, ["left"]), ("X1", CameraID.CameraID_Right, ["right"]),
                             ("X2", CameraID.CameraID_Both, ["left", "right"])]
)  # fmt: skip
def test_encoded_images_are_a_multi_page_tiff_of_the_pattern_sequence(open_camera, tmp_path, kind, camid, cameras):
    camera = open_camera(kind, camid)
    assert camera.Capture()
    path = tmp_path / "encoded.tif"
    assert camera.SaveEncodedImagesData(str(path)) is True
    with tifffile.TiffFile(path) as tif:
        pages = tif.asarray()
        descriptions = [page.description for page in tif.pages]
    count = len(pages) // len(cameras)
    assert pages.dtype == np.uint8 and pages.shape == (count * len(cameras), 64, 96)
    expected = []
    for name in cameras:
        mine = [d for d in descriptions if d.startswith(f"{name} camera, pattern ")]
        expected += [f"{name} camera, pattern 1 of {count}: projector full"]
        expected += [f"{name} camera, pattern 2 of {count}: projector dark"] + mine[2:]
    assert descriptions == expected
    assert any("Gray code bit 1 of" in d for d in descriptions) and descriptions[count - 1].endswith(" of 4")
    for first in range(0, len(pages), count):
        full, dark = pages[first].astype(int), pages[first + 1].astype(int)
        phases = pages[first + count - 4 : first + count]
        lit = full > dark + 10
        assert lit.mean() > 0.5
        # The phase steps swing around the mean of the full and dark frames.
        assert abs(phases.mean(axis=0)[lit] - (full + dark)[lit] / 2).mean() < 3
    with PILImage.open(path) as image:
        assert image.n_frames == len(pages)
        assert np.array_equal(np.asarray(ImageSequence.Iterator(image)[count - 1]), pages[count - 1])
