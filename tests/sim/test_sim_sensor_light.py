"""The virtual sensor's light and noise, each measured against the law it follows: photon shot
noise and read noise (noise as the square root of the signal at a pixel, as the signal itself
where read noise rules), gain amplifying signal and noise alike, ambient light lowering the
pattern's contrast and adding shot noise, clipped fringes biasing the phase before they lose
points, and the colour image lit white and balanced grey."""

import math

import numpy
import pytest
import PyZOX
import tifffile
import zoxsim

SIZE = {"width": 320, "height": 256}


def card(albedo=0.45):
    """A uniform card filling the view: a table of one grey."""
    return {"objects": [{"name": "table", "shape": "plane", "albedo": albedo}]}


# Read noise only where a law needs it; no calibration error: points are compared with the truth.
EXACT_CALIBRATION = {"trueness_error_mm": 0.0, "thermal_drift_mm": 0.0}
pytestmark = pytest.mark.zox_devices([{"image_size": SIZE, "scene": card(), "read_noise_e": 0.0, **EXACT_CALIBRATION}])


def x1_options(**fields):
    options = PyZOX.X1_CaptureOptions()
    options.use_auto_noise_removal = False  # raw points: the filters would change the statistics
    for name, value in fields.items():
        setattr(options, name, value)
    return options


def off_plane(camera, options):
    """Signed distances (metres) of the valid points from the true table plane."""
    assert camera.Capture(options), PyZOX.GetLastErrorMessage()
    points = numpy.asarray(camera.GetPointMap())
    table = zoxsim.scene(zoxsim.devices()[0]["sn"])["objects"][0]["left_from_object"]
    valid = points[numpy.isfinite(points[..., 2])]
    return (valid - table[:3, 3]) @ table[:3, 2]


def rms(values):
    return float(numpy.sqrt(numpy.mean(values * values)))


def ratio_tolerance(count):
    """Five standard errors of a ratio of two RMS values over `count` independent samples each."""
    return 5 * math.sqrt(1.0 / count)


# (name, device properties, first capture, second capture, noise ratio first / second the law gives)
NOISE_LAWS = [
    ("shot noise: a quarter of the light, twice the noise", {}, {"exposure_time_3d": 3}, {"exposure_time_3d": 12}, 2.0),
    ("the same light in four scans: the same noise", {}, {"exposure_time_3d": 3, "scan_times": 4},
     {"exposure_time_3d": 12}, 1.0),
    ("gain adds no photons", {}, {"exposure_time_3d": 6, "gain_3d": 6.0}, {"exposure_time_3d": 6}, 1.0),
    ("gain does not recover a short exposure", {}, {"exposure_time_3d": 3, "gain_3d": 12.0},
     {"exposure_time_3d": 12}, 2.0),
    # Without the fringe-order outliers such a faint signal gives (see the test of those below).
    ("read noise rules a faint signal: noise as 1 / signal", {"read_noise_e": 1000.0, "decoding_outliers": False},
     {"exposure_time_3d": 3},
     {"exposure_time_3d": 12}, 4.0),
]  # fmt: skip


@pytest.mark.parametrize("properties, first, second, law", [case[1:] for case in NOISE_LAWS],
                         ids=[case[0] for case in NOISE_LAWS])
def test_depth_noise_follows_photon_statistics(open_camera, properties, first, second, law):
    camera = open_camera("X1", **properties)
    a, b = off_plane(camera, x1_options(**first)), off_plane(camera, x1_options(**second))
    assert len(a) == len(b) == SIZE["width"] * SIZE["height"]
    assert rms(a) / rms(b) == pytest.approx(law, rel=ratio_tolerance(len(a)))


def test_dark_ink_is_noisier_by_the_square_root_of_the_light_it_returns(open_camera):
    noise = {}
    for albedo in (0.05, 0.8):
        camera = open_camera("X1", scene=card(albedo))
        noise[albedo] = rms(off_plane(camera, x1_options(exposure_time_3d=10, light_contrast_threshold=1)))
    assert noise[0.05] / noise[0.8] == pytest.approx(4.0, rel=ratio_tolerance(SIZE["width"] * SIZE["height"]))


def fringe_frames(camera, tmp_path):
    """The mean level and the swing of the pattern per pixel, from the full and dark frames."""
    path = tmp_path / "frames.tiff"
    assert camera.SaveEncodedImagesData(str(path)), PyZOX.GetLastErrorMessage()
    frames = tifffile.imread(path).astype(float)
    return (frames[0] + frames[1]) / 2, (frames[0] - frames[1]) / 2


def test_ambient_light_lowers_the_contrast_and_adds_shot_noise(open_camera, tmp_path):
    noise, predicted, contrast = {}, {}, {}
    for ambient in (0.0, 1.0):
        camera = open_camera("X1", ambient_light=ambient)
        noise[ambient] = rms(off_plane(camera, x1_options(exposure_time_3d=8)))
        mean, swing = fringe_frames(camera, tmp_path)
        # The phase noise of a pixel goes as sqrt(mean) / swing: what the frames predict.
        predicted[ambient] = math.sqrt(numpy.mean(mean / swing**2))
        contrast[ambient] = numpy.median(swing / mean)
    assert contrast[0.0] == pytest.approx(1.0, abs=0.01) and contrast[1.0] < 0.5  # a dark room: black troughs
    # Quantised frames and the depth's weighting over the card leave a few per cent.
    assert noise[1.0] / noise[0.0] == pytest.approx(predicted[1.0] / predicted[0.0], rel=0.03)
    assert noise[1.0] / noise[0.0] > 1.5


def image_noise(camera, options):
    """Mean level and noise variance (grey levels) of the 2-D image, from two frames' difference."""
    frames = []
    for _ in range(2):
        assert camera.Capture2D(options), PyZOX.GetLastErrorMessage()
        frames.append(numpy.asarray(camera.GetImage()).astype(float))
    # Sheppard's correction takes out the 8-bit rounding (1/12 of a level squared per frame).
    return frames[0].mean(), numpy.var(frames[0] - frames[1]) / 2 - 1 / 12


def test_image_noise_grows_as_the_square_root_of_the_signal_and_with_gain(open_camera):
    camera = open_camera("X1")
    dim, dim_variance = image_noise(camera, x1_options(exposure_time_2d=5))
    bright, bright_variance = image_noise(camera, x1_options(exposure_time_2d=20))
    boosted, boosted_variance = image_noise(camera, x1_options(exposure_time_2d=5, gain_2d=12.0))
    tolerance = 0.03
    # Shot noise: the variance in levels grows as the level.
    assert bright / dim == pytest.approx(4.0, rel=0.01)
    assert (bright_variance / dim_variance) / (bright / dim) == pytest.approx(1.0, rel=tolerance)
    # Gain g: the level grows by g, its variance by g squared.
    gain = 10 ** (12 / 20)
    assert boosted / dim == pytest.approx(gain, rel=0.01)
    assert boosted_variance / dim_variance == pytest.approx(gain**2, rel=tolerance)


def test_clipped_fringes_bias_the_points_before_they_lose_them(open_camera):
    camera = open_camera("X1", disparity_noise_px=1e-6)  # the bias alone, next to no noise
    pixels = SIZE["width"] * SIZE["height"]
    clean = off_plane(camera, x1_options(exposure_time_3d=20))
    clipped = off_plane(camera, x1_options(exposure_time_3d=28))
    lost = off_plane(camera, x1_options(exposure_time_3d=45))
    assert len(clean) == len(clipped) == pixels and rms(clean) < 1e-7
    # The clipped harmonics alias into a ripple over the fringe's phase: tens of micrometres
    # either way, little on average.
    assert rms(clipped) > 2e-5 and abs(clipped.mean()) < 0.3 * rms(clipped)
    assert len(lost) < 0.2 * pixels


def test_an_ideal_decoder_gives_exact_points_even_when_fringes_clip(open_camera):
    camera = open_camera("X1", disparity_noise_px=0.0)
    assert numpy.abs(off_plane(camera, x1_options(exposure_time_3d=28))).max() < 1e-9


COLOUR_DEVICE = {"sn": "COLOUR", "image_size": SIZE, "scene": card(0.5), "color_camera": True, "support_color": 15,
                 "support_protective_cover": False, **EXACT_CALIBRATION}  # fmt: skip


@pytest.mark.zox_devices([COLOUR_DEVICE])
def test_the_colour_image_is_white_lit_and_auto_white_balance_makes_a_grey_card_grey(zox_x2):
    camera = zox_x2
    assert camera.Capture(), PyZOX.GetLastErrorMessage()  # default options: the blue pattern light
    blue, green, red = numpy.asarray(camera.GetImage(PyZOX.CameraID_Left)).reshape(-1, 3).astype(float).mean(axis=0)
    assert blue < 1.2 * min(green, red)  # white light, read by the sensor's own channel response
    assert camera.AutoWhiteBalance(5, PyZOX.X2_CaptureOptions(), PyZOX.ROI()), PyZOX.GetLastErrorMessage()
    assert camera.Capture2D(PyZOX.CameraID_Left)
    blue, green, red = numpy.asarray(camera.GetImage(PyZOX.CameraID_Left)).reshape(-1, 3).astype(float).mean(axis=0)
    assert max(blue, green, red) / min(blue, green, red) < 1.03


def facing_card(distance, albedo=0.45):
    """A card square on to the left camera of the template device, `distance` metres in front of it."""
    zoxsim.set_devices([{"sn": "PROBE", "image_size": SIZE, "scene": {"kind": b"empty"}}])
    world_from_left = zoxsim.scene("PROBE")["world_from_left"]
    pose = world_from_left @ numpy.array([[1, 0, 0, 0], [0, 1, 0, 0], [0, 0, 1, distance], [0, 0, 0, 1]], float)
    return {"objects": [{"name": "table", "shape": "plane", "albedo": albedo, "pose": pose}]}


def test_wrong_fringe_orders_at_low_contrast_put_isolated_points_a_period_off(open_camera):
    faint = {"scene": card(0.05), "read_noise_e": 150.0}
    options = x1_options(exposure_time_3d=3, light_contrast_threshold=0)
    clean = off_plane(open_camera("X1", **faint, decoding_outliers=False), options)
    camera = open_camera("X1", **faint)
    errors = off_plane(camera, options)
    points = numpy.asarray(camera.GetPointMap())
    points = points[numpy.isfinite(points[..., 2])]
    sigma = rms(clean)
    wrong = numpy.abs(errors) > 8 * sigma
    assert numpy.abs(clean).max() < 8 * sigma and 1e-4 < wrong.mean() < 0.2
    # A whole period of disparity: along each point's own ray, the same depth step everywhere
    # once divided by the true depth squared.
    table = zoxsim.scene(zoxsim.devices()[0]["sn"])["objects"][0]["left_from_object"]
    rays = points[wrong] / points[wrong][:, 2:]
    true_z = (table[:3, 2] @ table[:3, 3]) / (rays @ table[:3, 2])
    step = numpy.abs(points[wrong][:, 2] - true_z) / true_z**2
    assert step.std() / step.mean() < 0.05
    bright = off_plane(open_camera("X1", scene=card(0.8)), x1_options(exposure_time_3d=10))
    assert numpy.abs(bright).max() < 8 * rms(bright)


def test_defocus_at_the_near_end_costs_fine_fringes_more_than_coarse_ones(open_camera):
    near = facing_card(0.33)  # the template device works from 300 mm; its projector focuses at 690
    growth = {}
    for mode, period in (("Fast", 40), ("Normal", 20)):
        options = x1_options(exposure_time_3d=6, capture_mode=getattr(PyZOX.CaptureMode, f"CaptureMode_{mode}"))
        sharp = rms(off_plane(open_camera("X1", scene=near, projector_defocus_px=0.0), options))
        blurred = rms(off_plane(open_camera("X1", scene=near), options))
        growth[period] = blurred / sharp
    # A blur of sigma takes a fringe of period P down by exp(-2 pi^2 sigma^2 / P^2): the noise
    # grows by its inverse, so its logarithm goes as 1 / P^2.
    assert growth[20] > growth[40] > 1.02
    assert math.log(growth[20]) / math.log(growth[40]) == pytest.approx(4.0, rel=0.05)
