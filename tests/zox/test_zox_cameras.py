"""zox's system and cameras on the virtual SDK: context managers, exceptions with the SDK's error,
frames that own their arrays, setting files, logging and concurrency."""

import asyncio
import gc
import logging
import os
import pathlib
import subprocess
import sys
import threading
import time

import numpy as np
import PyZOX
import pytest
import zoxsim

import zox

SMALL = {"image_size": {"width": 160, "height": 128}}
DEVICE_KEYS = ("sn", "name", "port", "type", "cameraid", "support_x1", "support_x2", "support_color",
               "support_capture_mode", "support_protective_cover", "workingdist_near_mm", "workingdist_far_mm",
               "factroydate", "color_camera", "cover", "network")


@pytest.fixture(autouse=True)
def small_devices():
    """The default devices with 320 x 256 images, for quick captures."""
    zoxsim.set_devices([{**{key: d[key] for key in DEVICE_KEYS}, "image_size": {"width": 320, "height": 256}}
                        for d in zoxsim.devices()])


def names(calls):
    return [call.name for call in calls]


def lifecycle_calls():
    wanted = ("ZOX::SystemInit", "ZOX::SystemShutdown", "ZOX::X1::Create", "ZOX::X1::Open", "ZOX::X1::Close",
              "ZOX::X1::Destroy", "ZOX::X2::Create", "ZOX::X2::Open", "ZOX::X2::Close", "ZOX::X2::Destroy")
    return [name for name in names(zoxsim.calls()) if name in wanted]


def test_zox_uses_pyzox_alone_so_it_runs_on_a_vendor_sdk_too():
    check = "import sys, zox; print(sorted(m for m in sys.modules if m.startswith('zoxsim')))"
    result = subprocess.run([sys.executable, "-c", check], capture_output=True, text=True, timeout=120)
    assert result.returncode == 0 and result.stdout.strip() == "[]", result.stderr


# --- the system and the cameras as context managers ---


@pytest.mark.parametrize("kind", ["x1", "x2"])
def test_a_camera_opens_and_ends_in_order_also_after_an_exception(kind):
    with pytest.raises(KeyError):
        with zox.open_camera(kind=kind) as camera:
            assert PyZOX.SystemIsInited() and camera.is_open
            raise KeyError("the script's own failure")
    k = kind.upper()
    assert lifecycle_calls() == ["ZOX::SystemInit", f"ZOX::{k}::Create", f"ZOX::{k}::Open", f"ZOX::{k}::Close",
                                 f"ZOX::{k}::Destroy", "ZOX::SystemShutdown"]
    assert not camera.is_open and not PyZOX.SystemIsInited()
    assert zoxsim.live_objects()[f"{kind}_cameras"] == 0
    camera.close()  # a second close does nothing
    with pytest.raises(zox.InvalidStateError, match="closed"):
        camera.capture()


def test_a_camera_dropped_without_close_is_closed_with_a_resource_warning():
    camera = zox.open_camera()
    with pytest.warns(ResourceWarning, match="unclosed <zox.X1Camera ZXD2M2304001 open>"):
        del camera
        gc.collect()
    assert lifecycle_calls()[-3:] == ["ZOX::X1::Close", "ZOX::X1::Destroy", "ZOX::SystemShutdown"]


def test_a_system_the_script_started_is_left_running_and_nested_cameras_share_it():
    PyZOX.SystemInit()
    with zox.open_camera("ZXD2M2304001", "x1"), zox.open_camera("ZXD2C2401002", "x2"):
        pass
    assert PyZOX.SystemIsInited()
    PyZOX.SystemShutdown()
    zoxsim.clear_calls()
    with zox.system():
        with zox.open_camera("ZXD2M2304001"):
            pass
        assert PyZOX.SystemIsInited()  # the outer block still uses it
    assert names(zoxsim.calls("ZOX::SystemInit")) == ["ZOX::SystemInit"] and not PyZOX.SystemIsInited()


def test_the_serial_picks_the_device_and_without_one_the_first_that_opens_as_that_kind():
    zoxsim.set_devices([{"sn": "ONLY-X1", "support_x2": False, "cameraid": 1}, {"sn": "BOTH"}])
    with zox.open_camera(kind="x2") as camera:
        assert camera.serial == "BOTH" and isinstance(camera, zox.X2Camera)
    with zox.open_camera("ONLY-X1", camera="left") as camera:
        assert camera.serial == "ONLY-X1" and isinstance(camera, zox.X1Camera)


@pytest.mark.parametrize("arguments, error, code, call", [
    (("NO-SUCH",), zox.NotFoundError, 4, "ZOX::SystemFindDevice"),
    (("ZXS1M2211003", "x2"), zox.NotSupportedError, 7, "ZOX::X2::Create"),
])
def test_a_failed_open_raises_the_sdks_error_and_leaves_nothing_behind(arguments, error, code, call):
    with pytest.raises(error) as raised:
        zox.open_camera(*arguments)
    assert (raised.value.code, raised.value.call) == (code, call)
    assert raised.value.message and raised.value.message in str(raised.value)
    assert isinstance(raised.value, zox.ZoxError) and not PyZOX.SystemIsInited()


@pytest.mark.parametrize("function, returns", [("ZOX::SystemInit", False), ("ZOX::SystemListDevices", 3),
                                               ("ZOX::Device::GetDeviceInfo", False)])
def test_a_failing_system_call_raises_and_leaves_the_system_as_found(function, returns):
    zoxsim.script(function, returns=returns)
    with pytest.raises(zox.ZoxError) as raised:
        zox.open_camera()
    assert raised.value.call == function and not PyZOX.SystemIsInited()
    with zox.open_camera() as camera:  # nothing was left half done
        assert camera.is_open


def test_an_open_that_fails_destroys_the_created_camera():
    with zox.open_camera("ZXD2M2304001", "x1"):
        zoxsim.clear_calls()
        with pytest.raises(zox.InvalidStateError) as raised:  # the left camera is already open
            zox.open_camera("ZXD2M2304001", "x2")
        assert raised.value.call == "ZOX::X2::Open" and raised.value.code == 5
        assert lifecycle_calls() == ["ZOX::X2::Create", "ZOX::X2::Open", "ZOX::X2::Destroy"]
        assert zoxsim.live_objects()["x2_cameras"] == 0 and PyZOX.SystemIsInited()
    zoxsim.script("ZOX::X1::Open", returns=False)
    with pytest.raises(zox.ZoxError, match="ZOX::X1::Open failed"):
        zox.open_camera()
    assert zoxsim.live_objects()["x1_cameras"] == 0 and not PyZOX.SystemIsInited()


def test_no_device_at_all_is_a_not_found_error():
    zoxsim.set_devices([])
    assert zox.devices() == []
    with pytest.raises(zox.NotFoundError, match="no device opens as X1"):
        zox.open_camera()


def test_devices_are_plain_printable_descriptions_and_leave_the_system_as_found():
    listed = zox.devices()
    assert [d.serial for d in listed] == ["ZXD2M2304001", "ZXD2C2401002", "ZXS1M2211003"]
    solo = listed[2]
    assert (solo.kinds(), solo.cameras, solo.colours, solo.working_distance_mm) == (("x1",), ("Left",), ("Blue",),
                                                                                   (200, 600))
    assert listed == zox.devices() and "ZOX Solo M (serial ZXS1M2211003" in str(solo)
    assert "working distance: 200 to 600 mm" in solo.summary() and not PyZOX.SystemIsInited()
    gige = listed[1]
    assert solo.network == () and [unit.unit for unit in gige.network] == ["LightMachine", "LeftCamera", "RightCamera"]
    assert "network LightMachine: STATIC 192.168.10.20 / 255.255.255.0 via 192.168.10.1, MTU 1500" in str(gige)
    with zox.open_camera("ZXD2C2401002", "x2") as camera:
        assert "opened as X2: 320 x 256 pixels" in camera.summary()
        assert "capture modes: Fast, Normal, Ultra, Robust, AntiInterReflection, FixedLineScan" in camera.summary()


# --- exceptions from the SDK's last error ---


@pytest.mark.parametrize("code, error", [(1, zox.InvalidArgumentError), (2, zox.InvalidHandleError),
                                         (3, zox.NotInitializedError), (6, zox.FileError),
                                         (8, zox.OutOfMemoryError), (9, zox.InternalError), (42, zox.ZoxError)])
def test_a_failed_capture_raises_the_class_of_its_code_with_the_message_read_at_once(code, error):
    with zox.open_camera() as camera:
        zoxsim.clear_calls()
        zoxsim.script("ZOX::X1::Capture", returns=False)
        zoxsim.script("ZOX::GetLastError", returns=code)
        zoxsim.script("ZOX::GetLastErrorMessage", returns=b"scripted failure")
        with pytest.raises(error) as raised:
            camera.capture()
        assert type(raised.value) is error
        assert (raised.value.code, raised.value.message, raised.value.call) == (code, "scripted failure",
                                                                                "ZOX::X1::Capture")
        assert names(zoxsim.calls())[:3] == ["ZOX::X1::Capture", "ZOX::GetLastError", "ZOX::GetLastErrorMessage"]


def test_an_earlier_failure_does_not_make_a_later_success_fail():
    with zox.open_camera() as camera:
        refused = PyZOX.X1_CaptureOptions()
        refused.exposure_time_3d = 1000
        assert not camera.raw.Capture(refused)  # through PyZOX: a status, and the last error set
        assert PyZOX.GetLastError() == 1
        frame = camera.capture()  # the stale error stays in the SDK, but this capture succeeded
        assert frame.points is not None and PyZOX.GetLastError() == 1


# --- frames ---


def capture_and_close(**changes):
    """The pattern that crashes with raw views: arrays returned after the camera is destroyed."""
    with zox.open_camera() as camera:
        return camera.capture(zox.X1Options(**changes))


def test_a_frame_owns_its_arrays_after_the_camera_is_gone():
    frame = capture_and_close(calc_normal=True)
    zoxsim.reset()  # every SDK image and map is freed
    assert 0.3 < np.nanmean(frame.points[..., 2]) < 0.9
    assert frame.normals.shape == frame.points.shape and frame.image.dtype == np.uint8
    assert np.isfinite(frame.depth).sum() == np.isfinite(frame.points[..., 2]).sum()
    assert frame.image.flags.owndata and frame.points.flags.writeable


def test_a_frame_holds_every_result_present_with_its_options_time_and_counter():
    with zox.open_camera("ZXD2M2304001", "x2") as camera:
        options = zox.X2Options(exposure_time_3d=9)
        before = time.time()
        first = camera.capture(options)
        second = camera.capture()
        image_only = camera.capture_2d()
    assert (first.counter, second.counter, image_only.counter) == (1, 2, 3)
    assert before <= first.timestamp <= second.timestamp <= image_only.timestamp <= time.time()
    assert first.options == second.options == image_only.options == options
    assert set(first.arrays()) == {"image", "image_right", "points", "depth", "confidence", "correspondence"}
    assert set(image_only.arrays()) == {"image", "image_right"}
    assert first.correspondence.shape == (256, 320, 2) and first.image_format == "Mono8"
    assert "X2 ZXD2M2304001 #1" in repr(first)


def test_later_captures_change_no_owned_frame_but_rewrite_zero_copy_views():
    with zox.open_camera() as camera:
        owned = camera.capture()
        view = camera.capture(zox.X1Options(exposure_time_3d=5), zero_copy=True)
        kept, seen = owned.depth.copy(), view.depth.copy()
        camera.capture(zox.X1Options(exposure_time_3d=30))
        assert np.array_equal(owned.depth, kept, equal_nan=True)
        assert view.zero_copy and not np.array_equal(view.depth, seen, equal_nan=True)
        camera.capture(zox.X1Options(calc_normal=True))  # the map changes layout
        assert np.array_equal(owned.depth, kept, equal_nan=True)
        with pytest.raises(zox.InvalidStateError, match="views of zero-copy capture 2 are no longer valid"):
            view.save(".")  # zox's own readers refuse views the camera has moved on from
        assert camera.capture(zero_copy=True).valid_points().shape[1] == 3


def test_a_capture_that_keeps_no_point_warns_through_the_logger(caplog):
    with zox.open_camera() as camera, caplog.at_level(logging.WARNING, logger="zox"):
        camera.capture()
        assert caplog.records == []
        frame = camera.capture(zox.X1Options(truncate_z_min=0.6, truncate_z_max=0.7))  # metres typed for mm
    assert not np.isfinite(frame.points).any()
    [record] = caplog.records
    assert record.name == "zox" and record.levelno == logging.WARNING
    assert "capture 2 kept no point" in record.getMessage() and "0.6/0.7 (millimetres)" in record.getMessage()


def test_calls_and_their_timings_are_logged_at_debug(caplog):
    with caplog.at_level(logging.DEBUG, logger="zox"):
        with zox.open_camera() as camera:
            camera.capture()
    messages = [r.getMessage() for r in caplog.records]
    assert any(m.startswith("ZOX::X1::Capture took ") and m.endswith(" ms") for m in messages)
    assert any(m.startswith("ZOX::SystemShutdown took") for m in messages)


# --- setting files and paths ---


@pytest.mark.parametrize("as_path", [str, os.fsencode, pathlib.Path], ids=["str", "bytes", "PathLike"])
def test_the_options_of_a_loaded_setting_file_are_in_force_and_readable(as_path, tmp_path):
    options = zox.X1Options(exposure_time_3d=17, confidence_threshold=0.25, roi=zox.Roi(16, 8, 160, 128))
    path = as_path(tmp_path / "settings.json")
    with zox.open_camera() as camera:
        camera.capture_2d(options)
        camera.save_settings(path)
    with zox.open_camera() as camera:
        assert camera.options_in_force() == zox.X1Options()
        assert camera.load_settings(path) == options == camera.options_in_force()
        frame = camera.capture()
    assert frame.options == options and frame.points.shape[:2] == (256, 320)
    assert np.isnan(frame.points[:8]).all()  # outside the loaded ROI


def test_options_in_force_that_cannot_be_read_are_none_with_a_warning(caplog):
    zoxsim.script("ZOX::X1::SaveSettingToFile", returns=False)  # as if the SDK could not show them
    with caplog.at_level(logging.WARNING, logger="zox"), zox.open_camera() as camera:
        frame = camera.capture()
        assert frame.options is None and "the options in force cannot be read" in caplog.text
        assert camera.capture(zox.X1Options(scan_times=2)).options == zox.X1Options(scan_times=2)


def test_a_setting_file_the_sdk_refuses_is_a_file_error_naming_the_problem(tmp_path):
    damaged = tmp_path / "damaged.json"
    damaged.write_text("{")
    with zox.open_camera() as camera:
        with pytest.raises(zox.FileError) as raised:
            camera.load_settings(damaged)
        assert raised.value.call == "ZOX::X1::LoadSettingFromFile" and raised.value.code == 6
        with pytest.raises(zox.FileError):
            camera.save_settings(tmp_path / "no-such-folder" / "settings.json")


def test_save_writes_the_standard_files_through_the_sdk(tmp_path):
    from PIL import Image
    import plyfile
    import tifffile

    with zox.open_camera() as camera:
        frame = camera.capture()
        written = frame.save(tmp_path / "frame")
        camera.capture(zox.X1Options(exposure_time_3d=5))
        assert frame.save(tmp_path / "again") == [tmp_path / "again" / "image.png", tmp_path / "again" / "points.ply"]
    assert [p.name for p in written] == ["image.png", "points.ply", "depth.tiff"]
    with Image.open(written[0]) as png:
        assert np.array_equal(np.asarray(png), frame.image)
    vertices = plyfile.PlyData.read(written[1])["vertex"]
    points = np.stack([vertices["x"], vertices["y"], vertices["z"]], axis=-1).reshape(frame.points.shape)
    assert np.allclose(points, frame.points * 1000, equal_nan=True, atol=1e-3)
    assert np.array_equal(vertices["red"].reshape(frame.image.shape), frame.image)
    assert np.allclose(tifffile.imread(written[2]), frame.depth, equal_nan=True, rtol=1e-6)


# --- concurrency ---


def test_capture_async_runs_the_capture_in_a_thread_while_the_loop_goes_on():
    zoxsim.set_devices([{**SMALL, "emulate_acquisition_time": True} for _ in range(2)])
    ticks = []

    async def ticker(stop):
        while not stop.is_set():
            ticks.append(time.perf_counter())
            await asyncio.sleep(0.001)

    async def main():
        with zox.open_camera("SIM0001") as first, zox.open_camera("SIM0002") as second:
            await first.capture_async(zox.X1Options(exposure_time_3d=20))
            started = time.perf_counter()
            await first.capture_async(zox.X1Options(exposure_time_3d=20))
            alone = time.perf_counter() - started
            stop = asyncio.Event()
            ticking = asyncio.create_task(ticker(stop))
            started = time.perf_counter()
            frames = await asyncio.gather(first.capture_async(zox.X1Options(exposure_time_3d=20)),
                                          second.capture_async(zox.X1Options(exposure_time_3d=20)))
            elapsed = time.perf_counter() - started
            stop.set()
            await ticking
            return frames, elapsed, alone

    frames, elapsed, alone = asyncio.run(main())
    assert elapsed < 1.6 * alone  # the two devices captured at the same time
    assert [f.serial for f in frames] == ["SIM0001", "SIM0002"] and all(f.points is not None for f in frames)
    assert len(ticks) >= 10 and ticks[-1] - ticks[0] > elapsed / 2  # the loop ticked during the captures


def test_captures_of_one_camera_from_several_threads_are_taken_one_at_a_time():
    zoxsim.set_devices([SMALL])
    frames = []
    with zox.open_camera() as camera:
        def work(exposure):
            for _ in range(3):
                frames.append((exposure, camera.capture(zox.X1Options(exposure_time_2d=exposure))))

        threads = [threading.Thread(target=work, args=(e,)) for e in (5, 40)]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join()
        alone = {e: camera.capture(zox.X1Options(exposure_time_2d=e)).image.mean() for e in (5, 40)}
    assert sorted(f.counter for _, f in frames) == list(range(1, 7))
    for exposure, frame in frames:
        # each frame's results are its own capture's: its image is as bright as a capture alone at its exposure
        assert frame.options.exposure_time_2d == exposure
        assert abs(frame.image.mean() - alone[exposure]) < abs(frame.image.mean() - alone[45 - exposure])


# --- calibration and proposed settings ---


def test_calibration_comes_as_arrays_and_proposed_settings_as_options():
    with zox.open_camera("ZXD2M2304001", "x2") as camera:
        matrix, distortion = camera.intrinsics("right")
        assert matrix.shape == (3, 3) and distortion.shape == (5,) and matrix[2, 2] == 1.0
        assert np.array_equal(camera.extrinsics("left"), np.eye(4))
        assert np.linalg.norm(camera.extrinsics("right")[:3, 3]) > 0.01  # the baseline
        proposed = camera.auto_capture_settings(zox.X2Options(exposure_time_3d=90))
    assert isinstance(proposed, zox.X2Options) and proposed.exposure_time_3d != 90
    with zox.open_camera() as camera:
        zoxsim.script("ZOX::X1::GetAutoCaptureSetting", returns=False)
        with pytest.raises(zox.ZoxError, match="GetAutoCaptureSetting"):
            camera.auto_capture_settings()
        with pytest.raises(TypeError, match="X1Camera takes X1Options, got X2Options"):
            camera.capture(zox.X2Options())  # type: ignore[arg-type]
