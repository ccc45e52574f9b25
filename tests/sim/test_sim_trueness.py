"""Trueness of the virtual devices: a per-device calibration error that averaging does not take
out, and a drift that follows the device's temperature while it warms up. Both are measured on
a flat card against its ground truth."""

import math
import time

import numpy
import pytest
import PyZOX
import zoxsim

SIZE = {"width": 320, "height": 256}
CARD = {"objects": [{"name": "table", "shape": "plane", "albedo": 0.45}]}
SENSOR = PyZOX.CameraTempSelector.CameraTempSelector_Sensor

pytestmark = pytest.mark.zox_devices([{"sn": "TRUE", "image_size": SIZE, "scene": CARD}])


def errors(camera):
    """Per pixel, how far the captured point lies off the true card (metres, NaN where invalid)."""
    assert camera.Capture(), PyZOX.GetLastErrorMessage()
    points = numpy.asarray(camera.GetPointMap())
    card = zoxsim.scene("TRUE")["objects"][0]["left_from_object"]
    return (points - card[:3, 3]) @ card[:3, 2]


def rms(values):
    return float(numpy.sqrt(numpy.nanmean(values * values)))


def flatness(error):
    """RMS of the error left after fitting a plane to it over the pixels (what a flatness test reads)."""
    rows, cols = numpy.nonzero(numpy.isfinite(error))
    design = numpy.c_[cols, rows, numpy.ones(len(cols))]
    values = error[rows, cols]
    coefficients, *_ = numpy.linalg.lstsq(design, values, rcond=None)
    return float(numpy.std(values - design @ coefficients))


@pytest.mark.parametrize("seed", [0, 1, 2])
def test_averaging_takes_out_the_noise_but_not_the_calibration_error(open_camera, seed):
    # The same device (serial and seed) with next to no noise shows its calibration error alone.
    field = errors(open_camera("X1", trueness_seed=seed, disparity_noise_px=1e-4))
    camera = open_camera("X1", trueness_seed=seed, thermal_drift_mm=0.0)
    count = 16
    captures = numpy.stack([errors(camera) for _ in range(count)])
    single, averaged = captures[0], captures.mean(axis=0)
    # Noise falls as 1 / sqrt(count) (within five standard errors of its RMS); the error stays.
    noise_tolerance = 5 / math.sqrt(field.size)
    assert rms(averaged - field) / rms(single - field) == pytest.approx(1 / math.sqrt(count), rel=0.05 + noise_tolerance)
    assert rms(averaged) > 0.9 * rms(field)
    assert 0.05e-3 < rms(field) < 0.3e-3
    assert 0.02e-3 < flatness(averaged) < 0.3e-3


def test_an_exact_calibration_leaves_only_noise(open_camera):
    camera = open_camera("X1", trueness_error_mm=0.0, thermal_drift_mm=0.0, disparity_noise_px=1e-4)
    assert rms(errors(camera)) < 1e-5  # the noise of 1e-4 pixels alone: micrometres


def test_the_points_drift_with_the_temperature_while_the_device_warms_and_settle(open_camera):
    # A warm-up of seconds instead of minutes; the drift is measured against the temperature read.
    camera = open_camera("X1", warm_up_s=1.0, trueness_error_mm=0.0, disparity_noise_px=1e-4)
    readings = []
    for _ in range(5):
        temperature = camera.GetCameraTemperature(SENSOR)[1]  # right before the capture reads the warmth
        readings.append((temperature, float(numpy.nanmean(errors(camera)))))
        time.sleep(0.6)
    (t0, z0), *rest = readings
    per_kelvin = [(z - z0) / (t - t0) for t, z in rest]
    # The drift grows in proportion to the temperature rise (the bracket expands with it)...
    assert max(per_kelvin) / min(per_kelvin) == pytest.approx(1.0, abs=0.05)
    # ...by tenths of a millimetre once warm, and settles as the temperature does.
    total = abs(readings[-1][1] - z0)
    assert 0.1e-3 < total < 0.5e-3
    steps = [abs(b[1] - a[1]) for a, b in zip(readings, readings[1:])]
    assert steps[-1] < 0.5 * steps[0]



def test_the_fixed_marker_compensator_takes_out_most_of_the_warm_up_drift(virtual_device):
    card = {"markers": {"count": 9, "pose": {"rotation": [0.15, -0.2, 0.0], "translation": [0.0, 0.01, 0.6]}}}
    device = virtual_device(sn="TRUE", scene={"kind": b"empty"}, targets=card, warm_up_s=1.0, trueness_error_mm=0.0,
                            disparity_noise_px=1e-3)
    camera = PyZOX.X1.Create(device, PyZOX.CameraID.CameraID_Left)
    assert camera.Open()
    options = PyZOX.X1_CaptureOptions()
    options.exposure_time_2d = 6

    def capture():
        assert camera.Capture(options), PyZOX.GetLastErrorMessage()
        return camera.GetPointMap(), camera.GetImage(), numpy.asarray(camera.GetPointMap()).copy()

    cold_map, cold_image, cold = capture()
    compensator = PyZOX.Compensator_FixedMarkers()
    assert compensator.Initialize(cold_map, cold_image, 9) == 0
    time.sleep(3.0)  # three warm-up time constants
    warm_map, warm_image, warm = capture()
    ok, residual = compensator.Update(warm_map, warm_image)
    assert ok and 0.0 <= residual < 0.1  # millimetres
    valid = numpy.isfinite(cold[..., 2]) & numpy.isfinite(warm[..., 2])
    drift = numpy.median(numpy.linalg.norm(warm[valid] - cold[valid], axis=-1))
    assert compensator.Apply(warm_map)[0]
    left = numpy.median(numpy.linalg.norm(numpy.asarray(warm_map)[valid] - cold[valid], axis=-1))
    assert drift > 0.1e-3 and left < 0.3 * drift
