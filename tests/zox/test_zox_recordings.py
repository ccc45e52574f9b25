"""Recordings: zox's recorder, the open format read by third-party readers, and their replay as
virtual devices (order, looping, the options that act after acquisition, what a recording cannot
answer, damaged files)."""

import json
import pathlib
import shutil

import numpy as np
import PyZOX
import pytest
import zoxsim
from PIL import Image

import zox
import zox.__main__

# No warm-up drift: a live capture must match one recorded moments before on the same device.
SMALL = {"image_size": {"width": 160, "height": 128}, "thermal_drift_mm": 0.0}
MAPS = ("points", "normals", "depth", "confidence", "correspondence")


def small_device(**properties):
    zoxsim.set_devices([{**SMALL, "sn": "ZXREC0001", **properties}])


def record(path, kind="x1", count=3, options=None, **properties):
    small_device(**properties)
    return zox.record(path, kind=kind, count=count, options=options)


def replay(path, loop=False, **keys):
    zoxsim.set_devices([{"recording": path, "loop": loop, **keys}])


def assert_same_arrays(first, second):
    assert first.keys() == second.keys()
    for name in first:
        assert first[name].dtype == second[name].dtype, name
        assert np.array_equal(first[name], second[name], equal_nan=first[name].dtype.kind == "f"), name


@pytest.fixture
def x1_recording(tmp_path):
    """Three default X1 captures with normals, in the left camera's frame."""
    path = tmp_path / "x1"
    record(path, options=zox.X1Options(calc_normal=True))
    return path


# The recorder and the format ----------------------------------------------------------------


@pytest.mark.parametrize("kind, options, properties", [
    ("x1", zox.X1Options(), {}),
    ("x1", zox.X1Options(calc_normal=True, transform_to_camera=False, roi=zox.Roi(16, 8, 96, 64),
                         truncate_z_max=900.0, downsample_distance=2.0), {}),
    ("x2", zox.X2Options(transform_to_camera=PyZOX.CameraID.CameraID_Right), {"color_camera": True}),
])
def test_record_replay_record_gives_identical_arrays(tmp_path, kind, options, properties):
    first = tmp_path / "first"
    record(first, kind, options=options, **properties)
    replay(first)
    zox.record(tmp_path / "again", kind=kind, count=3, options=options)
    with zox.open_recording(first) as a, zox.open_recording(tmp_path / "again") as b:
        assert len(a) == len(b) == 3
        for one, other in zip(a, b):
            assert_same_arrays(one.arrays(), other.arrays())
            assert one.options == other.options == options.to_dict()
        assert a.device == b.device and a.calibration == b.calibration


def test_the_files_are_standard_png_and_npy(tmp_path):
    record(tmp_path / "rec", "x2", count=1, options=zox.X2Options(calc_normal=True), color_camera=True)
    manifest = json.loads((tmp_path / "rec" / "manifest.json").read_text())
    assert manifest["format"] == "zox recording" and manifest["version"] == "1.0" and manifest["kind"] == "x2"
    capture = manifest["captures"][0]
    assert set(capture["files"]) == {"image", "image_right", *MAPS}
    frame = zox.open_recording(tmp_path / "rec")[0].frame()
    with Image.open(tmp_path / "rec" / capture["files"]["image"]) as png:  # Pillow reads RGB, frames hold BGR
        assert png.mode == "RGB" and np.array_equal(np.asarray(png), frame.image[..., ::-1])
    points = np.load(tmp_path / "rec" / capture["files"]["points"])
    assert points.dtype == np.float64 and points.shape == (128, 160, 3)
    assert np.array_equal(points, frame.points, equal_nan=True)
    assert set(manifest["calibration"]) == {"cameras", "left_to_right"}
    assert set(manifest["calibration"]["cameras"]) == {"left", "right"}


# Rows of 65534 and 65535 bytes behind their filter bytes: data ending just short of, on and past
# the stored deflate blocks' end.
@pytest.mark.parametrize("shape", [(1, 1), (3, 5, 3), (1, 65534), (1, 65535), (2, 32767), (97, 1024, 3)])
def test_stored_png_images_read_back_with_pillow_even_after_short_writes(tmp_path, shape, monkeypatch):
    pixels = np.random.default_rng(7).integers(0, 256, shape, dtype=np.uint8)
    real_writev = zox._png.os.writev
    # The kernel may write less than asked: every write here stops short, within the first piece.
    monkeypatch.setattr(zox._png.os, "writev", lambda fd, parts: real_writev(fd, [bytes(parts[0][:7])]))
    length = zox._png.write_png(tmp_path / "image.png", pixels, bgr=len(shape) == 3, level=0)
    assert length == (tmp_path / "image.png").stat().st_size
    with Image.open(tmp_path / "image.png") as png:
        assert np.array_equal(np.asarray(png), pixels[..., ::-1] if len(shape) == 3 else pixels)


def test_the_recorder_keeps_what_the_live_capture_gave(tmp_path):
    small_device()
    with zox.open_camera(kind="x1") as camera:
        frames = [camera.capture(zox.X1Options(calc_normal=True)) for _ in range(2)]
        with zox.Recorder(camera, tmp_path / "rec") as recorder:
            for frame in frames:
                recorder.add(frame)
        matrix, distortion = camera.intrinsics()
    with zox.open_recording(tmp_path / "rec") as recording:
        for frame, recorded in zip(frames, recording):
            assert_same_arrays(frame.arrays(), recorded.arrays())
            assert recorded.timestamp == frame.timestamp
        assert recording.calibration["cameras"]["left"]["camera_matrix"] == matrix.reshape(-1).tolist()
        assert recording.calibration["cameras"]["left"]["distortion"] == distortion.tolist()


def test_ctrl_c_ends_a_recording_with_the_captures_so_far(tmp_path):
    small_device()

    def interrupt_after_two(done):
        if done == 2:
            raise KeyboardInterrupt

    summary = zox.record(tmp_path / "rec", count=10, progress=interrupt_after_two)
    assert summary.interrupted and summary.captures == 2
    assert "interrupted" in str(summary)
    assert len(zox.open_recording(tmp_path / "rec")) == 2


def test_the_command_records_with_a_summary(tmp_path, capsys):
    small_device()
    settings = tmp_path / "settings.json"
    with zox.open_camera(kind="x1") as camera:
        camera.save_settings(settings)
    code = zox.__main__.main(["record", "--serial", "ZXREC0001", "--kind", "x1", "--count", "2", "--interval", "0.01",
                              "--settings", str(settings), str(tmp_path / "rec")])
    assert code == 0
    assert "recorded 2 captures into" in capsys.readouterr().out
    assert len(zox.open_recording(tmp_path / "rec")) == 2


def test_a_tar_of_the_folder_reads_like_the_folder(tmp_path):
    small_device()
    zox.record(tmp_path / "rec.tar", count=2, tar=True)
    assert not any(p.name.startswith("zox-recording-") for p in tmp_path.iterdir())
    with zox.open_recording(tmp_path / "rec.tar") as recording:
        assert len(recording) == 2 and recording[1].read("points").shape == (128, 160, 3)
    replay(tmp_path / "rec.tar")
    assert zox.devices()[0].serial == "ZXREC0001"


@pytest.mark.parametrize("version, readable", [("1.0", True), ("1.7", True), ("2.0", False)])
def test_readers_refuse_a_newer_major_version(x1_recording, version, readable):
    manifest = x1_recording / "manifest.json"
    manifest.write_text(manifest.read_text().replace('"version": "1.0"', f'"version": "{version}"'))
    if readable:
        assert len(zox.open_recording(x1_recording)) == 3
        replay(x1_recording)
        return
    with pytest.raises(zox.RecordingFormatError, match="format version 2.0, newer"):
        zox.open_recording(x1_recording)
    with pytest.raises(ValueError, match="format version 2.0, newer than this reader's 1.0"):
        replay(x1_recording)


# Replay ---------------------------------------------------------------------------------------


def test_the_replayed_device_reports_the_recorded_device_and_calibration(tmp_path):
    record(tmp_path / "rec", "x2", count=1, color_camera=True)
    with zox.open_camera(kind="x2") as camera:
        live = (camera.description, camera.intrinsics("left"), camera.intrinsics("right"), camera.extrinsics("right"))
    replay(tmp_path / "rec")
    assert zoxsim.devices()[0]["recording"] == bytes(tmp_path / "rec" / "manifest.json")
    with zox.open_camera(kind="x2") as camera:
        assert camera.description == live[0]
        for got, want in zip((camera.intrinsics("left"), camera.intrinsics("right")), live[1:3]):
            assert np.array_equal(got[0], want[0]) and np.array_equal(got[1], want[1])
        assert np.array_equal(camera.extrinsics("right"), live[3])
        assert camera.resolution() == (160, 128)
        assert camera.capture().image_format == "BGR8"


@pytest.mark.parametrize("loop", [False, True])
def test_captures_come_in_order_then_end_or_loop(x1_recording, loop):
    recorded = [capture.read("points") for capture in zox.open_recording(x1_recording)]
    replay(x1_recording, loop=loop)
    with zox.open_camera(kind="x1") as camera:
        for points in recorded:
            assert np.array_equal(camera.capture().points, points, equal_nan=True)
        if loop:
            assert np.array_equal(camera.capture().points, recorded[0], equal_nan=True)
        else:
            with pytest.raises(zox.InvalidStateError, match="the recording has no more captures"):
                camera.capture()


def test_acquisition_options_reach_the_journal_and_change_no_frame(x1_recording):
    recorded = zox.open_recording(x1_recording)[0].arrays()
    replay(x1_recording)
    zoxsim.clear_calls()
    with zox.open_camera(kind="x1") as camera:
        frame = camera.capture(zox.X1Options(calc_normal=True, exposure_time_3d=50, gain_3d=6.0,
                                             projector_brightness=100))
    assert_same_arrays(frame.arrays(), recorded)
    (call,) = zoxsim.calls("ZOX::X1::Capture")
    assert call.args[1]["exposure_time_3d"] == 50 and call.args[1]["projector_brightness"] == 100


@pytest.mark.parametrize("options", [
    {"truncate_z_min": 600.0, "truncate_z_max": 800.0},
    {"downsample_distance": 3.0},
    {"truncate_z_max": 750.0, "downsample_distance": 2.0, "calc_normal": True},
])
def test_post_acquisition_options_act_exactly_as_on_a_live_capture(tmp_path, options):
    record(tmp_path / "rec", count=1, options=zox.X1Options(calc_normal=True))
    small_device()
    with zox.open_camera(kind="x1") as camera:  # the same device, so the same noise as the recorded capture
        live = camera.capture(zox.X1Options(**options))
    replay(tmp_path / "rec")
    with zox.open_camera(kind="x1") as camera:
        replayed = camera.capture(zox.X1Options(**options))
    assert 0 < np.isfinite(replayed.depth).sum() < np.isfinite(zox.open_recording(tmp_path / "rec")[0].read("depth")).sum()
    assert_same_arrays(replayed.arrays(), live.arrays())


def test_roi_and_confidence_threshold_mask_the_recorded_points(x1_recording):
    recorded = zox.open_recording(x1_recording)[0].arrays()
    replay(x1_recording)
    with zox.open_camera(kind="x1") as camera:
        frame = camera.capture(zox.X1Options(roi=zox.Roi(32, 16, 64, 48), confidence_threshold=0.5))
    keep = np.zeros((128, 160), bool)
    keep[16:64, 32:96] = True
    keep &= np.isfinite(recorded["depth"]) & (recorded["confidence"] >= 0.5)
    assert keep.any() and not keep.all()
    assert np.array_equal(np.isfinite(frame.depth), keep)
    assert np.array_equal(frame.points[keep], recorded["points"][keep])
    assert np.all(frame.confidence[~keep] == 0) and np.all(np.isnan(frame.points[~keep]))
    assert frame.normals is None  # calc_normal off: a points-only map


def test_output_frames_move_the_points_as_the_calibration_says(x1_recording):
    recorded = [capture.arrays() for capture in zox.open_recording(x1_recording)]
    transform = np.array([[0, -1, 0, 0.01], [1, 0, 0, -0.02], [0, 0, 1, 0.3], [0, 0, 0, 1]], float)
    replay(x1_recording)
    with zox.open_camera(kind="x1") as camera:
        projector = camera.extrinsics()
        in_projector = camera.capture(zox.X1Options(transform_to_camera=False, calc_normal=True))
        custom = PyZOX.X1_CustomTransformOptions()
        custom.coordinate_select = PyZOX.X1CustomTransformCoordinate.CoordinateSelect_Camera
        custom.SetTransform(transform)
        assert camera.raw.SetCustomTransformation(custom)
        in_custom = camera.capture(zox.X1Options(truncate_z_min=1000.0))

    def moved(points, matrix):
        return points @ matrix[:3, :3].T + matrix[:3, 3]

    valid = np.isfinite(recorded[0]["depth"])
    expected = moved(recorded[0]["points"][valid], projector)
    np.testing.assert_allclose(in_projector.points[valid], expected, rtol=0, atol=1e-12)
    np.testing.assert_allclose(in_projector.depth[valid], expected[:, 2], rtol=0, atol=1e-12)
    np.testing.assert_allclose(in_projector.normals[valid], recorded[0]["normals"][valid] @ projector[:3, :3].T,
                               atol=1e-6)
    # truncation at 1 m along the custom frame's z, shifted 0.3 m from the camera's
    valid = np.isfinite(recorded[1]["depth"])
    expected = moved(recorded[1]["points"][valid], transform)
    kept = expected[:, 2] >= 1.0
    assert kept.any() and not kept.all()
    assert np.array_equal(np.isfinite(in_custom.depth[valid]), kept)
    np.testing.assert_allclose(in_custom.points[valid][kept], expected[kept], rtol=0, atol=1e-12)


def test_two_dimensional_captures_replay_per_camera(tmp_path):
    small_device(color_camera=True)
    with zox.open_camera(kind="x2") as camera, zox.Recorder(camera, tmp_path / "rec") as recorder:
        frames = [camera.capture_2d() for _ in range(2)]
        for frame in frames:
            recorder.add(frame)
    replay(tmp_path / "rec")
    with zox.open_camera(kind="x2") as camera:
        for frame in frames:
            replayed = camera.capture_2d()
            assert np.array_equal(replayed.image, frame.image) and np.array_equal(replayed.image_right, frame.image_right)
        with pytest.raises(zox.NotSupportedError, match="the recording holds no 3-D captures"):
            camera.capture()


def test_requests_a_recording_cannot_answer_fail_with_error_7(x1_recording, tmp_path):
    replay(x1_recording)
    with pytest.raises(zox.NotSupportedError, match="X2 needs both cameras") as error:
        zox.open_camera(kind="x2")
    assert error.value.code == 7
    with pytest.raises(zox.NotSupportedError, match="Left camera only, not of the Right"):
        zox.open_camera(kind="x1", camera="right")
    with zox.open_camera(kind="x1") as camera:
        with pytest.raises(zox.NotSupportedError, match="the recording holds no 2-D captures"):
            camera.capture_2d()
        board = PyZOX.X1_CustomTransformOptions()
        board.coordinate_select = PyZOX.X1CustomTransformCoordinate.CoordinateSelect_CaliBoard
        assert camera.raw.SetCustomTransformation(board)
        with pytest.raises(zox.NotSupportedError, match="calibration board"):
            camera.capture()
    record(tmp_path / "both", "x2", count=1)
    replay(tmp_path / "both")
    with zox.open_camera(kind="x1") as camera:  # X1 on the left camera of an X2 recording
        assert np.array_equal(camera.capture().image, zox.open_recording(tmp_path / "both")[0].read("image"))
        with pytest.raises(zox.NotSupportedError, match="no camera-to-projector calibration"):
            camera.extrinsics()
    record(tmp_path / "plain", count=1)
    replay(tmp_path / "plain")
    with zox.open_camera(kind="x1") as camera:
        with pytest.raises(zox.NotSupportedError, match="holds no normals"):
            camera.capture(zox.X1Options(calc_normal=True))


# Damaged recordings -------------------------------------------------------------------------


def _truncate(path):
    path.write_bytes(path.read_bytes()[:-8])


def _shrink_manifest_size(path):
    manifest_path = path.parents[2] / "manifest.json"
    manifest = json.loads(manifest_path.read_text())
    manifest["image"]["width"] = 120
    manifest_path.write_text(json.dumps(manifest))


@pytest.mark.parametrize("damage, file, message", [
    (lambda p: p.unlink(), "manifest.json", "No such file"),
    (lambda p: p.write_text("{\"format\": "), "manifest.json", "not valid JSON"),
    (_shrink_manifest_size, "captures/000000/points.npy", r"shape is \(128, 160, 3\), the manifest says \(128, 120, 3\)"),
    (_truncate, "captures/000002/depth.npy", "truncated"),
    (lambda p: p.write_bytes(b"\x93NUMPY\x01\x00\xff\xff"), "captures/000001/normals.npy", "does not fit the file"),
    (lambda p: p.unlink(), "captures/000001/image.png", "No such file"),
])
def test_a_damaged_recording_is_refused_naming_the_file(x1_recording, damage, file, message):
    damage(x1_recording / file)
    with pytest.raises(ValueError, match=message) as error:
        replay(x1_recording)
    assert str(x1_recording / file) in str(error.value)
    assert PyZOX.GetLastError() == 6 and str(x1_recording / file) in PyZOX.GetLastErrorMessage()


@pytest.mark.parametrize("damage, message", [
    (lambda p: p.write_bytes(p.read_bytes()[:200]), "truncated"),
    (lambda p: p.write_bytes(b"not a png"), "not"),
])
def test_an_image_damaged_after_set_devices_fails_its_capture(x1_recording, damage, message):
    replay(x1_recording)
    damage(x1_recording / "captures" / "000001" / "image.png")
    with zox.open_camera(kind="x1") as camera:
        camera.capture()
        with pytest.raises(zox.FileError, match=message) as error:
            camera.capture()
        assert "captures/000001/image.png" in str(error.value)
        # the failed capture is not handed out: the same one fails again, the camera stays usable
        with pytest.raises(zox.FileError):
            camera.capture()


def test_a_recording_given_with_another_serial_number(x1_recording):
    replay(x1_recording, sn="ZXCOPY0001")
    assert zox.devices()[0].serial == "ZXCOPY0001"
    shutil.rmtree(x1_recording / "captures")
    with pytest.raises(ValueError, match="captures/000000"):
        replay(pathlib.Path(x1_recording))
