"""How long a virtual capture takes: the modelled time of a real device (exposure times the
patterns and scans, readout, processing per mode), which `emulate_acquisition_time` waits out
with the host's own rendering inside it. No wall-clock thresholds: lower bounds, and margins
relative to the render time measured in the same run."""

import math
import time

import pytest
import PyZOX
import tifffile
import zoxsim
from PyZOX import CaptureMode

MODES = ["Fast", "Normal", "Ultra", "Robust", "AntiInterReflection"]


def x2_options(mode, **fields):
    options = PyZOX.X2_CaptureOptions()
    options.capture_mode = getattr(CaptureMode, f"CaptureMode_{mode}")
    for name, value in fields.items():
        setattr(options, name, value)
    return options


def test_the_modelled_time_counts_every_frame_and_fast_is_several_times_quicker_than_ultra(open_camera, tmp_path):
    camera = open_camera("X2")  # the published figures are for the full 1280 x 1024 image
    totals = {}
    for mode in MODES:
        for scans in (1, 2):
            assert camera.Capture(x2_options(mode, exposure_time_3d=11, scan_times=scans)), PyZOX.GetLastErrorMessage()
            timing = zoxsim.capture_time(zoxsim.devices()[0]["sn"])
            assert camera.SaveEncodedImagesData(str(tmp_path / "frames.tiff"))
            patterns = len(tifffile.imread(tmp_path / "frames.tiff")) // 2  # both cameras' frames
            assert timing["exposure_ms"] == 11 * patterns * scans
            assert timing["readout_ms"] > 0 and timing["processing_ms"] > 0
            assert timing["total_ms"] == pytest.approx(sum(timing[k] for k in ("exposure_ms", "readout_ms", "processing_ms")))
            if scans == 1:
                totals[mode] = timing["total_ms"]
    assert totals["Ultra"] > 4 * totals["Fast"]
    assert totals["Fast"] < totals["Normal"] < totals["AntiInterReflection"] < totals["Ultra"]
    assert 150 < totals["Fast"] < 400 and 800 < totals["Ultra"] < 2000  # published-like cycle times


@pytest.mark.zox_devices([{"sn": "EMULATED", "emulate_acquisition_time": True}, {"sn": "HOST"}])
def test_emulated_captures_take_the_modelled_time_with_the_rendering_inside_it(zox_system):
    zoxsim.set_capture_threads(1)  # a render long enough to see whether it is added on top
    emulated, host = (PyZOX.X1.Create(device, PyZOX.CameraID.CameraID_Left) for device in zox_system)
    assert emulated.Open() and host.Open()

    def durations(camera, options, count=2):
        taken = []
        for _ in range(count):
            began = time.monotonic()
            assert camera.Capture(options), PyZOX.GetLastErrorMessage()
            taken.append(time.monotonic() - began)
        return taken

    options = PyZOX.X1_CaptureOptions()
    options.capture_mode = CaptureMode.CaptureMode_Ultra
    options.exposure_time_3d = 100
    render = min(durations(host, options))
    # Enough scans that the device's time is several renders long, however fast this machine is,
    # so a render slowed by a loaded machine still fits inside it.
    options.scan_times = min(16, max(1, math.ceil(6 * render / 1.6)))
    waited = durations(emulated, options)
    total = zoxsim.capture_time("EMULATED")["total_ms"] / 1000
    assert total > 2 * render  # else the test could not tell inside from on top
    assert min(waited) >= total
    # Rendering on top of the wait would take total + render.
    assert min(waited) < total + 0.5 * render
    for camera in (emulated, host):
        camera.Close()
        PyZOX.X1.Destroy(camera)
