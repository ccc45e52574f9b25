"""Automatic capture, HDR and noise-removal settings of the virtual cameras, worked out from test
renders of the scene: checked against real captures of the settings they return."""

import numpy as np
import pytest
import PyZOX
import tifffile
import zoxsim
from PyZOX import ROI, CameraID

WIDTH, HEIGHT = 160, 128
TARGET = 0.9 * 255  # the level the bright part of the ROI is brought to
OPTIONS = {"X1": PyZOX.X1_CaptureOptions, "X2": PyZOX.X2_CaptureOptions}
pytestmark = pytest.mark.zox_devices([{"image_size": {"width": WIDTH, "height": HEIGHT}}])


@pytest.fixture(params=["X1", "X2"])
def kind(request):
    return request.param




def record(camera, kind, options):
    """Every field of `options` as the SDK receives it (from the journal of a scripted call)."""
    name = f"ZOX::{kind}::SaveCaptureOptionParameters"
    zoxsim.script(name, returns=True)
    camera.SaveCaptureOptionParameters(options)
    return zoxsim.calls(name)[-1].args[1]


def pattern_frames(camera, options, tmp_path):
    """The view camera's projector-full and projector-dark frames of a capture with `options`."""
    assert camera.Capture(options), PyZOX.GetLastErrorMessage()
    assert camera.SaveEncodedImagesData(str(tmp_path / "encoded.tif"))
    pages = tifffile.imread(tmp_path / "encoded.tif").astype(float)
    return pages[0], pages[1]


def image_2d(camera, kind, options):
    if kind == "X1":
        assert camera.Capture2D(options)
        return np.asarray(camera.GetImage()).astype(float)
    assert camera.Capture2D(CameraID.CameraID_Left, options)
    return np.asarray(camera.GetImage(CameraID.CameraID_Left)).astype(float)


def inside(frame, roi):
    return frame if roi.width == 0 else frame[roi.y : roi.y + roi.height, roi.x : roi.x + roi.width]


def darkest_window(frame):
    """The 64 x 32 window (on the ROI steps) whose mean level is the lowest."""
    windows = [(x, y) for x in range(0, WIDTH - 63, 16) for y in range(0, HEIGHT - 31, 16)]
    x, y = min(windows, key=lambda w: frame[w[1] : w[1] + 32, w[0] : w[0] + 64].mean())
    return ROI(x, y, 64, 32)


def light(time_ms, gain_db, brightness):
    return time_ms * 10 ** (gain_db / 20) * brightness / 240


@pytest.mark.parametrize("start", [(3, 0.0), (11, 0.0), (100, 20.0)])
def test_auto_capture_brings_the_bright_part_to_its_target_from_any_start(open_camera, tmp_path, kind, start):
    camera = open_camera(kind)
    options = OPTIONS[kind]()
    options.exposure_time_3d = options.exposure_time_2d = start[0]
    options.gain_3d = options.gain_2d = start[1]
    ok, result = camera.GetAutoCaptureSetting(options)
    assert ok is True, PyZOX.GetLastErrorMessage()
    full, _ = pattern_frames(camera, result, tmp_path)
    assert 0.85 * TARGET <= np.percentile(full, 99) <= 1.05 * TARGET
    assert 0.85 * TARGET <= np.percentile(image_2d(camera, kind, result), 99) <= 1.05 * TARGET
    # Time before gain: the scene needs no gain.
    assert (result.gain_3d, result.gain_2d, result.projector_brightness) == (0.0, 0.0, 240)


def test_auto_capture_measures_inside_the_roi(open_camera, tmp_path, kind):
    camera = open_camera(kind)
    options = OPTIONS[kind]()
    whole = camera.GetAutoCaptureSetting(options)[1]
    roi = darkest_window(pattern_frames(camera, options, tmp_path)[0])
    ok, dark = camera.GetAutoCaptureSetting(options, roi)
    assert ok and dark.exposure_time_3d > whole.exposure_time_3d
    full, _ = pattern_frames(camera, dark, tmp_path)
    assert 0.85 * TARGET <= np.percentile(inside(full, roi), 99) <= 1.05 * TARGET
    assert np.percentile(full, 99) > np.percentile(inside(full, roi), 99)


def test_auto_hdr_spans_the_bright_and_the_dark_part(open_camera, tmp_path, kind):
    camera = open_camera(kind)
    options = OPTIONS[kind]()
    ok, hdr = camera.GetAutoHdrCaptureSetting(options)
    assert ok is True
    count = hdr.hdr_exposure_times
    assert count in (2, 3)
    table = [(hdr.GetHDRExposureTimeContent(i), hdr.GetHDRGainContent(i), hdr.GetHDRProjectorBrightnessContent(i))
             for i in range(count)]  # fmt: skip
    lights = [light(*exposure) for exposure in table]
    assert lights == sorted(lights) and lights[-1] >= 2 * lights[0]
    # Each entry is one the record's own HDR setters accept.
    for i, (time_ms, gain, brightness) in enumerate(table):
        assert hdr.SetHDRExposureTimeContent(i, time_ms) and hdr.SetHDRGainContent(i, gain)
        assert hdr.SetHDRProjectorBrightnessContent(i, brightness)
    # The shortest exposure keeps the brightest lit part, the longest brings up the dark part.
    single = OPTIONS[kind]()
    (single.exposure_time_3d, single.gain_3d, single.projector_brightness) = table[0]
    full, dark = pattern_frames(camera, single, tmp_path)
    lit = full > dark + 5
    assert 0.85 * TARGET <= np.percentile(full[lit], 99.5) <= 1.05 * TARGET
    (single.exposure_time_3d, single.gain_3d, single.projector_brightness) = table[-1]
    full, dark = pattern_frames(camera, single, tmp_path)
    assert 0.85 * TARGET <= np.percentile(full[lit], 10) <= 1.05 * TARGET
    assert camera.Capture(hdr) and np.isfinite(np.asarray(camera.GetPointMap())[..., 2]).mean() > 0.5


def test_auto_noise_removal_follows_the_point_spacing(open_camera, kind):
    camera = open_camera(kind)
    options = OPTIONS[kind]()
    ok, result = camera.GetAutoNoiseRemovalSetting(options)
    assert ok is True
    raw = OPTIONS[kind]()
    raw.use_auto_noise_removal = False
    assert camera.Capture(raw)
    depth = np.asarray(camera.GetPointMap())[..., 2]
    ok, camera_matrix, _ = (camera.GetIntrinsicParameters() if kind == "X1"
                            else camera.GetIntrinsicParameters(CameraID.CameraID_Left))  # fmt: skip
    spacing_mm = np.nanmedian(depth) / camera_matrix[0] * 1000
    assert result.use_auto_noise_removal is False
    assert result.noise_removal_distance == pytest.approx(3 * spacing_mm, rel=0.05)
    assert result.noise_removal_point_number == 7  # a quarter of the pi * 3^2 neighbours
    # It removes stray points, not the surfaces.
    kept = np.isfinite(depth).sum()
    assert camera.Capture(result)
    assert np.isfinite(np.asarray(camera.GetPointMap())[..., 2]).sum() > 0.9 * kept


@pytest.mark.parametrize(
    "call, args",
    [
        ("GetAutoCaptureSetting", ()),
        ("GetAutoHdrCaptureSetting", (ROI(16, 8, 64, 32),)),
        ("GetAutoNoiseRemovalSetting", ()),
    ],
)
def test_the_sdk_writes_only_the_out_record(open_camera, kind, call, args):
    camera = open_camera(kind)
    options = OPTIONS[kind]()
    options.exposure_time_3d, options.scan_times = 4, 2
    before = record(camera, kind, options)
    ok, result = getattr(camera, call)(options, *args)
    assert ok is True
    assert record(camera, kind, options) == before
    assert zoxsim.calls(f"ZOX::{kind}::{call}")[-1].args[1] == before  # what reached the SDK
    adjusted = record(camera, kind, result)
    changed = {name for name in before if adjusted[name] != before[name]}
    expected = {
        "GetAutoCaptureSetting": {"exposure_time_3d", "exposure_time_2d"},
        "GetAutoHdrCaptureSetting": {"hdr_exposure_times", "hdr_exposure_time_content"},
        "GetAutoNoiseRemovalSetting": {"use_auto_noise_removal", "noise_removal_distance",
                                       "noise_removal_point_number"},
    }[call]  # fmt: skip
    assert expected <= changed <= expected | {"hdr_gain_content", "hdr_projector_brightness_content", "gain_3d",
                                              "gain_2d", "projector_brightness"}  # fmt: skip


@pytest.mark.parametrize(
    "setup, error, message",
    [
        ("closed", 5, "the camera is not open; call Open first"),
        ("bad options", 1, "exposure_time_2d must lie between 3 and 100 ms (got 0)"),
        ("roi outside", 1, "roi (128, 0, 64, 32) reaches outside the 160 x 128 image"),
        ("empty scene", 5, "the projector lights nothing inside the roi to measure"),
    ],
)
def test_failures_leave_the_record_as_given(open_camera, kind, setup, error, message):
    camera = open_camera(kind, scene={"kind": "empty", "seed": 0}) if setup == "empty scene" else open_camera(kind)
    options, roi = OPTIONS[kind](), ROI()
    if setup == "closed":
        camera.Close()
    elif setup == "bad options":
        options.exposure_time_2d = 0
    elif setup == "roi outside":
        roi = ROI(128, 0, 64, 32)
    before = record(camera, kind, options)
    ok, result = camera.GetAutoCaptureSetting(options, roi)
    assert ok is False
    assert (PyZOX.GetLastError(), PyZOX.GetLastErrorMessage()) == (error, f"{kind}::GetAutoCaptureSetting: {message}")
    assert record(camera, kind, result) == before
