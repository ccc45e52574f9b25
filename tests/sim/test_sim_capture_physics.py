"""Physical checks on real captures of the virtual cameras: noise, working range, agreement of
the maps with each other and with the reported calibration, what the options cut, brightness,
and the emulated acquisition time."""

import time

import numpy
import pytest
import PyZOX
import zoxsim
from PyZOX import CameraID

SIZE = {"width": 320, "height": 256}
PLANE = {"kind": b"plane"}
NEAR_MM, FAR_MM = 300, 900  # the template device's working range


pytestmark = pytest.mark.zox_devices([{"image_size": SIZE}])


def captured_points(camera, options=None):
    assert camera.Capture(options) if options is not None else camera.Capture(), PyZOX.GetLastErrorMessage()
    return numpy.asarray(camera.GetPointMap())


def x1_options(**fields):
    options = PyZOX.X1_CaptureOptions()
    for name, value in fields.items():
        setattr(options, name, value)
    return options


def plane_residual(points):
    """RMS distance of the valid points from their best-fitting plane, and its normal."""
    valid = points[numpy.isfinite(points[..., 2])]
    centred = valid - valid.mean(axis=0)
    _, singular, axes = numpy.linalg.svd(centred, full_matrices=False)
    return singular[-1] / numpy.sqrt(len(valid)), axes[-1]


def project(points, camera_matrix, distortion):
    """Pixel positions (col, row) of camera-frame points under the reported lens model."""
    k1, k2, p1, p2, k3 = distortion
    fx, skew, cx, _, fy, cy = camera_matrix[:6]
    x, y = points[..., 0] / points[..., 2], points[..., 1] / points[..., 2]
    r2 = x * x + y * y
    radial = 1 + r2 * (k1 + r2 * (k2 + r2 * k3))
    xd = x * radial + 2 * p1 * x * y + p2 * (r2 + 2 * x * x)
    yd = y * radial + p1 * (r2 + 2 * y * y) + 2 * p2 * x * y
    return fx * xd + skew * yd + cx, fy * yd + cy


def expected_depth_sigma(camera, points, disparity_noise):
    """sigma_z = sigma_d z^2 / (f b) at the median depth, b the camera-projector baseline."""
    _, camera_matrix, _ = camera.GetIntrinsicParameters()
    baseline = numpy.linalg.norm(numpy.array(camera.GetExtrinsicMatrix()[1]).reshape(4, 4)[:3, 3])
    z = numpy.nanmedian(points[..., 2])
    return disparity_noise * z * z / (camera_matrix[0] * baseline)


def test_the_ground_plane_carries_the_configured_noise(open_camera):
    residuals = {}
    for noise in (0.0, 0.02, 0.06):
        camera = open_camera("X1", scene=PLANE, disparity_noise_px=noise)
        points = captured_points(camera)
        residuals[noise] = plane_residual(points)[0]
        if noise:
            # The decoder's noise scales with the pattern's modulation: near, not equal to, sigma_d.
            assert 1.0 < residuals[noise] / expected_depth_sigma(camera, points, noise) < 5.0
    assert residuals[0.0] < 1e-9
    assert residuals[0.06] / residuals[0.02] == pytest.approx(3.0, rel=0.15)


def test_averaged_scans_and_smoothing_lower_the_noise(open_camera):
    camera = open_camera("X1", scene=PLANE)
    single = plane_residual(captured_points(camera))[0]
    assert plane_residual(captured_points(camera, x1_options(scan_times=4)))[0] / single == pytest.approx(0.5, rel=0.15)
    for filtered in (x1_options(smoothness=PyZOX.SmoothnessLevel.SmoothnessLevel_Strong),
                     x1_options(bilateral_filter_kernal_size=7)):
        assert plane_residual(captured_points(camera, filtered))[0] < 0.5 * single


def test_valid_depth_lies_in_the_working_range_and_shadows_are_invalid(zox_x1):
    camera = zox_x1
    depth = numpy.asarray(camera.GetDepthMap()) if camera.Capture() else None
    valid = numpy.isfinite(depth)
    assert 0.9 < valid.mean() < 0.9995  # the solids cast projector shadows on the table
    assert NEAR_MM / 1000 <= depth[valid].min() and depth[valid].max() <= FAR_MM / 1000


@pytest.mark.parametrize("kind, camid", [("X1", CameraID.CameraID_Left), ("X1", CameraID.CameraID_Right),
                                          ("X2", CameraID.CameraID_Left)])
def test_maps_agree_with_each_other_and_with_the_reported_calibration(open_camera, kind, camid):
    camera = open_camera("X1", camid) if kind == "X1" else open_camera("X2")
    options = x1_options(calc_normal=True) if kind == "X1" else PyZOX.X2_CaptureOptions()
    if kind == "X2":
        options.calc_normal = True
    points = captured_points(camera, options)
    valid = numpy.isfinite(points[..., 2])
    assert numpy.isnan(points[~valid]).all() and numpy.isfinite(points[valid]).all()

    depth = numpy.asarray(camera.GetDepthMap())
    numpy.testing.assert_array_equal(depth, points[..., 2])
    confidence = numpy.asarray(camera.GetConfidenceMap())
    assert (confidence[~valid] == 0).all() and (confidence[valid] > 0).all() and confidence.max() <= 1

    status, camera_matrix, distortion = (camera.GetIntrinsicParameters() if kind == "X1"
                                         else camera.GetIntrinsicParameters(camid))
    col, row = project(points, camera_matrix, distortion)
    rows, cols = numpy.indices(valid.shape)
    assert numpy.abs(col - cols)[valid].max() < 0.5 and numpy.abs(row - rows)[valid].max() < 0.5

    normals = numpy.asarray(camera.GetPointMap().GetNormalDataPtr())
    assert numpy.isnan(normals[~valid]).all()
    numpy.testing.assert_allclose(numpy.linalg.norm(normals[valid], axis=1), 1.0, atol=1e-9)
    assert ((normals[valid] * points[valid]).sum(axis=1) < 0).all()  # facing the camera


def test_the_correspondence_map_follows_the_calibration(zox_x2):
    camera = zox_x2
    points = captured_points(camera)
    valid = numpy.isfinite(points[..., 2])
    correspondence = numpy.asarray(camera.GetCorrespondMap())
    assert numpy.isnan(correspondence[~valid]).all()
    left_to_right = numpy.array(camera.GetExtrinsicMatrix(CameraID.CameraID_Right)[1]).reshape(4, 4)
    _, camera_matrix, distortion = camera.GetIntrinsicParameters(CameraID.CameraID_Right)
    in_right = points @ left_to_right[:3, :3].T + left_to_right[:3, 3]
    col, row = project(in_right, camera_matrix, distortion)
    # The reported extrinsic is single precision; the map was made with the exact one.
    assert numpy.abs(correspondence[..., 0] - col)[valid].max() < 0.01
    assert numpy.abs(correspondence[..., 1] - row)[valid].max() < 0.01
    # The right camera sees every valid point; depth noise may carry one a little past the edge.
    assert (-1.0 < correspondence[valid]).all()
    assert (correspondence[valid][:, 0] < SIZE["width"]).all()
    assert (correspondence[valid][:, 1] < SIZE["height"]).all()


def normal_errors_deg(open_camera, noise, radius):
    """Angles between the normals of a bare-table capture and the table's fitted normal."""
    camera = open_camera("X1", scene=PLANE, disparity_noise_px=noise)
    points = captured_points(camera, x1_options(calc_normal=True, calc_normal_radius=radius))
    _, plane_normal = plane_residual(points)
    normals = numpy.asarray(camera.GetPointMap().GetNormalDataPtr())
    valid = numpy.isfinite(normals[..., 2])
    return numpy.degrees(numpy.arccos(numpy.clip(numpy.abs(normals[valid] @ plane_normal), 0.0, 1.0)))


def test_normals_fit_the_surface_and_a_wider_radius_averages_the_noise(open_camera):
    assert normal_errors_deg(open_camera, 0.0, 5).max() < 0.01
    narrow = numpy.median(normal_errors_deg(open_camera, 0.03, 2))
    wide = numpy.median(normal_errors_deg(open_camera, 0.03, 12))
    assert wide < 0.5 * narrow < 15.0


def test_truncation_cuts_along_z_in_millimetres(zox_x1):
    camera = zox_x1
    full = captured_points(camera).copy()
    middle_mm = 1000 * numpy.nanmedian(full[..., 2])
    near = captured_points(camera, x1_options(truncate_z_max=middle_mm))
    assert numpy.nanmax(near[..., 2]) <= middle_mm / 1000
    assert 0.3 < numpy.isfinite(near[..., 2]).mean() / numpy.isfinite(full[..., 2]).mean() < 0.7
    far = captured_points(camera, x1_options(truncate_z_min=middle_mm))
    assert numpy.nanmin(far[..., 2]) >= middle_mm / 1000


def test_nothing_is_valid_outside_the_roi(zox_x1):
    camera = zox_x1
    points = captured_points(camera, x1_options(roi=PyZOX.ROI(40, 30, 100, 80)))
    valid = numpy.isfinite(points[..., 2])
    inside = numpy.zeros_like(valid)
    inside[30:110, 40:140] = True
    assert not valid[~inside].any() and valid[inside].mean() > 0.9
    refused = x1_options(roi=PyZOX.ROI(300, 0, 100, 80))
    assert camera.Capture(refused) is False
    assert PyZOX.GetLastError() == 1 and "roi must lie inside" in PyZOX.GetLastErrorMessage()


def test_the_confidence_threshold_drops_weak_points(zox_x1):
    camera = zox_x1
    captured_points(camera, x1_options(confidence_threshold=0.5))
    confidence = numpy.asarray(camera.GetConfidenceMap())
    kept = confidence > 0
    assert kept.any() and (confidence[kept] >= 0.5).all()


def test_a_longer_exposure_or_more_gain_gives_a_brighter_image(zox_x1):
    camera = zox_x1
    brightness = []
    for exposure, gain in [(5, 0.0), (10, 0.0), (20, 0.0), (20, 6.0)]:
        assert camera.Capture2D(x1_options(exposure_time_2d=exposure, gain_2d=gain))
        brightness.append(numpy.asarray(camera.GetImage()).mean())
    assert brightness == sorted(brightness) and brightness[2] == pytest.approx(2 * brightness[1], rel=0.1)


def test_hdr_merges_exposures_that_alone_lose_points(zox_x1):
    camera = zox_x1
    valid = {}
    for name, options in [("short", x1_options(exposure_time_3d=3)), ("long", x1_options(exposure_time_3d=50))]:
        valid[name] = numpy.isfinite(captured_points(camera, options)[..., 2])
    hdr = x1_options(hdr_exposure_times=2)
    assert hdr.SetHDRExposureTimeContent(0, 3) and hdr.SetHDRExposureTimeContent(1, 50)
    merged = numpy.isfinite(captured_points(camera, hdr)[..., 2])
    assert valid["long"].mean() < 0.2 < valid["short"].mean()  # the long one overexposes the table
    assert merged.mean() >= valid["short"].mean() - 0.01


def test_emulated_acquisition_takes_exposure_times_patterns(open_camera):
    options = x1_options(exposure_time_3d=40)  # Normal mode: 12 patterns, 480 ms
    camera = open_camera("X1", emulate_acquisition_time=True)
    start = time.monotonic()
    assert camera.Capture(options)
    assert time.monotonic() - start >= 0.48
    assert zoxsim.devices()[0]["emulate_acquisition_time"] is True
