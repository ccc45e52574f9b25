"""The virtual SDK's calibration and measurement tools on scenes drawn here with NumPy: coded
markers and circle boards on planes seen by pinhole cameras (anti-aliased by supersampling),
point maps of the same planes, and the results checked against the known geometry."""

import numpy as np
import pytest
import PyZOX
from PyZOX import CodedCircleMarkerType, ImageTypeEnum, PointMapTypeEnum, Size

NOT_FOUND, INVALID_STATE, INVALID_ARGUMENT, INVALID_HANDLE = 4, 5, 1, 2
DARK, BRIGHT = 30.0, 220.0

# --- drawing ---


def rotation(axis, radians):
    """Rodrigues' rotation about `axis`."""
    axis = np.asarray(axis, float) / np.linalg.norm(axis)
    k = np.array([[0, -axis[2], axis[1]], [axis[2], 0, -axis[0]], [-axis[1], axis[0], 0]])
    return np.eye(3) + np.sin(radians) * k + (1 - np.cos(radians)) * k @ k


def motion(r=np.eye(3), t=(0.0, 0.0, 0.0)):
    m = np.eye(4)
    m[:3, :3], m[:3, 3] = r, t
    return m


def looking_down(distance, turn=np.eye(4)):
    """A camera `distance` in front of the plane z = 0 of the world, image x along world x and
    image y along world y, then moved by `turn` (world from camera)."""
    return turn @ motion(t=(0.0, 0.0, -distance))


class Camera:
    def __init__(self, width, height, focal, world_from_camera, distortion=(0.0,) * 5):
        self.width, self.height, self.focal = width, height, focal
        self.cx, self.cy = (width - 1) / 2 + 3.25, (height - 1) / 2 - 2.5
        self.world_from_camera = world_from_camera
        self.distortion = np.asarray(distortion, float)

    @property
    def matrix(self):
        return [self.focal, 0.0, self.cx, 0.0, self.focal, self.cy, 0.0, 0.0, 1.0]

    def distort(self, x, y):
        k1, k2, p1, p2, k3 = self.distortion
        r2 = x * x + y * y
        radial = 1 + r2 * (k1 + r2 * (k2 + r2 * k3))
        return (x * radial + 2 * p1 * x * y + p2 * (r2 + 2 * x * x), y * radial + p1 * (r2 + 2 * y * y) + 2 * p2 * x * y)

    def project(self, points):
        """Pixels of camera-frame points (..., 3), lens distortion included."""
        x, y = self.distort(points[..., 0] / points[..., 2], points[..., 1] / points[..., 2])
        return np.stack([self.focal * x + self.cx, self.focal * y + self.cy], axis=-1)

    def rays(self, px, py):
        """Viewing directions (z = 1) through image positions: distortion undone by iteration."""
        xd, yd = (px - self.cx) / self.focal, (py - self.cy) / self.focal
        x, y = xd.copy(), yd.copy()
        for _ in range(10 if self.distortion.any() else 0):
            dx, dy = self.distort(x, y)
            x, y = x - (dx - xd), y - (dy - yd)
        return np.stack([x, y, np.ones_like(x)], axis=-1)

    def plane_hits(self, px, py):
        """World points on z = 0 seen at image positions (NaN where the ray misses it)."""
        r, origin = self.world_from_camera[:3, :3], self.world_from_camera[:3, 3]
        directions = self.rays(px, py) @ r.T
        with np.errstate(divide="ignore", invalid="ignore"):
            s = -origin[2] / directions[..., 2]
        s = np.where(s > 0, s, np.nan)
        return origin + s[..., None] * directions

    def view(self, pattern, depth_noise=0.0, image_noise=0.0, seed=0, supersampling=3):
        """The grey image of a pattern on the plane (a function of world x, y giving True where
        dark) and the point map of the plane in this camera's frame, metres."""
        rng = np.random.default_rng(seed)
        ys, xs = np.mgrid[0 : self.height * supersampling, 0 : self.width * supersampling]
        hits = self.plane_hits((xs + 0.5) / supersampling - 0.5, (ys + 0.5) / supersampling - 0.5)
        dark = pattern(hits[..., 0], hits[..., 1])
        grey = np.where(dark, DARK, BRIGHT).reshape(self.height, supersampling, self.width, supersampling)
        grey = grey.mean(axis=(1, 3)) + rng.normal(0.0, image_noise, (self.height, self.width))
        ys, xs = np.mgrid[0 : self.height, 0 : self.width]
        world = self.plane_hits(xs.astype(float), ys.astype(float))
        camera_from_world = np.linalg.inv(self.world_from_camera)
        points = world @ camera_from_world[:3, :3].T + camera_from_world[:3, 3]
        points *= (1 + rng.normal(0.0, depth_noise, points.shape[:2]) / points[..., 2])[..., None]
        return np.clip(np.round(grey), 0, 255).astype(np.uint8), points


def marker_pattern(positions, codes, r0, n=12, r1=2.0, r2=3.0):
    """Coded markers (disc r0, ring r1 to r2 of n sectors, bit k = sector k) at plane positions."""

    def dark(x, y):
        result = np.zeros(x.shape, bool)
        for (mx, my), bits in zip(positions, codes):
            near = np.nonzero((np.abs(x - mx) <= r2 * r0) & (np.abs(y - my) <= r2 * r0))
            dx, dy = x[near] - mx, y[near] - my
            radius = np.hypot(dx, dy) / r0
            sector = (np.mod(np.arctan2(dy, dx), 2 * np.pi) / (2 * np.pi) * n).astype(int) % n
            result[near] |= (radius <= 1) | ((radius >= r1) & (radius <= r2) & ((bits >> sector) & 1 == 1))
        return result

    return dark


def board_pattern(rows, cols, spacing, radius):
    """Circle (r, c) of the board at (c, r) * spacing."""

    def dark(x, y):
        c, r = np.round(x / spacing), np.round(y / spacing)
        inside = (c >= 0) & (c < cols) & (r >= 0) & (r < rows)
        return inside & (np.hypot(x - c * spacing, y - r * spacing) <= radius)

    return dark


def sdk_image(pixels):
    image = PyZOX.ImageCreate(ImageTypeEnum.Mono8, Size(pixels.shape[1], pixels.shape[0]))
    np.asarray(image)[:] = pixels
    return image


def sdk_points(points, kind=PointMapTypeEnum.PointsOnly):
    point_map = PyZOX.PointMapCreate(kind, Size(points.shape[1], points.shape[0]))
    np.asarray(point_map)[:] = points
    return point_map


def assert_points_close(actual, expected, relative=1e-9):
    """Each point within `relative` of its own length (a coordinate near 0 has no relative error of its own)."""
    valid = ~np.isnan(expected).any(axis=-1)
    miss = np.linalg.norm(actual[valid] - expected[valid], axis=-1)
    assert (miss <= relative * np.linalg.norm(expected[valid], axis=-1)).all()
    assert np.isnan(actual[~valid]).all()


def rotation_error_degrees(a, b):
    return np.degrees(np.arccos(np.clip((np.trace(a.T @ b) - 1) / 2, -1.0, 1.0)))


# Nine markers on the plane, codes that are their own smallest cyclic rotation.
MARKER_CODES = [0b111, 0b101101, 0b1011011, 0b100110111, 0b11100011, 0b1010110101, 0b1110001, 0b111011101, 0b1011]
MARKER_POSITIONS = [(0.1 * i + 0.01 * j, 0.08 * j) for i in (-1, 0, 1) for j in (-1, 0, 1)]
MARKERS = marker_pattern(MARKER_POSITIONS, MARKER_CODES, r0=0.005)


def captured(camera, pattern=MARKERS, depth_noise=0.0002, image_noise=3.0, seed=0):
    pixels, points = camera.view(pattern, depth_noise, image_noise, seed)
    return sdk_image(pixels), sdk_points(points)


# --- markers ---


def test_markers_on_a_tilted_plane_are_found_at_their_projected_centres_with_their_codes():
    camera = Camera(800, 600, 900.0, looking_down(0.6, motion(rotation([1, 0.3, 0], 0.5))))
    pixels, _ = camera.view(MARKERS)
    found = PyZOX.DetectCodedCircleMarker(pixels, CodedCircleMarkerType())
    camera_from_world = np.linalg.inv(camera.world_from_camera)
    centres = np.array([[x, y, 0.0] for x, y in MARKER_POSITIONS]) @ camera_from_world[:3, :3].T
    truth = camera.project(centres + camera_from_world[:3, 3])
    assert len(found) == len(MARKER_CODES)
    for (x, y), code in zip(truth, MARKER_CODES):
        nearest = min(found, key=lambda m: np.hypot(m.x - x, m.y - y))
        # Perspective moves an ellipse's centre off the projected centre by a few hundredths.
        assert np.hypot(nearest.x - x, nearest.y - y) < 0.1
        assert nearest.code == code
    assert [m.y for m in found] == sorted(m.y for m in found)


def test_markers_of_another_number_of_sectors_are_not_reported():
    pixels, _ = Camera(800, 600, 900.0, looking_down(0.6)).view(
        marker_pattern(MARKER_POSITIONS, MARKER_CODES, r0=0.005, n=14)
    )
    assert PyZOX.DetectCodedCircleMarker(pixels, CodedCircleMarkerType()) == []
    fourteen = CodedCircleMarkerType()
    fourteen.N = 14
    assert len(PyZOX.DetectCodedCircleMarker(pixels, fourteen)) == 9


def test_a_stale_image_finds_nothing_and_says_why():
    image = sdk_image(np.full((48, 64), 200, np.uint8))
    PyZOX.ImageDestroy(image)
    assert PyZOX.DetectCodedCircleMarker(image, CodedCircleMarkerType()) == []
    assert PyZOX.GetLastError() == INVALID_HANDLE


def test_a_marker_type_that_describes_no_marker_is_refused():
    marker_type = CodedCircleMarkerType()
    marker_type.r2_to_r0_ratio = 1.5  # inside r1
    assert PyZOX.DetectCodedCircleMarker(np.zeros((48, 64), np.uint8), marker_type) == []
    assert PyZOX.GetLastError() == INVALID_ARGUMENT
    assert "ratios" in PyZOX.GetLastErrorMessage()


# --- the two-camera transform ---


def test_two_views_of_the_markers_give_the_second_cameras_points_in_the_first_cameras_frame():
    first = Camera(800, 600, 900.0, looking_down(0.6, motion(rotation([1, 0.3, 0], 0.35))))
    second = Camera(800, 600, 850.0, looking_down(0.65, motion(rotation([-0.4, 1, 0.2], 0.45), (0.02, 0, 0))))
    image1, points1 = captured(first, seed=1)
    image2, points2 = captured(second, seed=2)
    status, r, t = PyZOX.GetTwoCameraTransformByCodedCircleMarker(points1, image1, points2, image2, CodedCircleMarkerType())
    assert status == 0
    truth = np.linalg.inv(first.world_from_camera) @ second.world_from_camera
    assert rotation_error_degrees(r, truth[:3, :3]) < 0.1
    assert np.linalg.norm(t - truth[:3, 3]) < 0.001
    # Moving the second map by it lays its points over the first camera's frame.
    before = np.asarray(points2).copy()
    PyZOX.TransformPointCloud(r, t, points2)
    assert_points_close(np.asarray(points2), before @ r.T + t)


def test_views_without_three_common_markers_fail_with_zero_arrays():
    blank = Camera(320, 240, 400.0, looking_down(0.6))
    image, points = captured(blank, pattern=lambda x, y: np.zeros(x.shape, bool))
    status, r, t = PyZOX.GetTwoCameraTransformByCodedCircleMarker(points, image, points, image, CodedCircleMarkerType())
    assert status == NOT_FOUND == PyZOX.GetLastError()
    assert "at least 3" in PyZOX.GetLastErrorMessage()
    assert not r.any() and not t.any()


# --- point cloud transform ---


def test_transform_point_cloud_agrees_with_numpy_on_a_full_map_of_points_and_normals():
    rng = np.random.default_rng(3)
    height, width = 1536, 2048
    values = rng.uniform(-1.5, 1.5, (2 * height, width, 3))  # the points, then the normals
    values[rng.random((2 * height, width)) < 0.1] = np.nan
    point_map = sdk_points(values[:height], PointMapTypeEnum.PointsNormals)
    normal_data = point_map.GetNormalDataPtr()
    np.asarray(normal_data)[:] = values[height:]
    r, t = rotation([0.3, -1.0, 0.5], 1.1), np.array([0.25, -0.5, 1.75])
    PyZOX.TransformPointCloud(r, t, point_map)
    assert_points_close(np.asarray(point_map), values[:height] @ r.T + t)
    assert_points_close(np.asarray(normal_data), values[height:] @ r.T)


# --- the fixed-marker compensator ---


def test_the_compensator_moves_a_drifted_capture_back_within_the_noise():
    reference = Camera(800, 600, 900.0, looking_down(0.6, motion(rotation([1, 0.2, 0], 0.3))))
    camera_drift = motion(rotation([0.2, 1, -0.4], 0.006), (0.003, -0.002, 0.004))  # reference from drifted
    drifted = Camera(800, 600, 900.0, reference.world_from_camera @ camera_drift)
    noise = 0.0003
    compensator = PyZOX.Compensator_FixedMarkers()
    image, points = captured(drifted, depth_noise=noise, seed=5)
    assert compensator.Update(points, image) == (False, 0.0)
    assert PyZOX.GetLastError() == INVALID_STATE

    reference_image, reference_points = captured(reference, depth_noise=noise, seed=4)
    assert compensator.Initialize(reference_points, reference_image, 9) == 0
    ok, residual = compensator.Update(points, image)
    assert ok and 0.0 <= residual < 0.2  # millimetres
    before = np.asarray(points).copy()
    ok, moved = compensator.Apply(points)
    assert ok and moved.IsValid()
    # The drift fitted is the drift injected: the camera moved, so the points come back by the
    # camera's motion, into the reference camera's frame.
    valid = ~np.isnan(before).any(axis=2)
    expected = before[valid] @ camera_drift[:3, :3].T + camera_drift[:3, 3]
    assert np.abs(np.asarray(points)[valid] - expected).max() < noise


def test_the_compensator_needs_its_minimum_of_markers():
    compensator = PyZOX.Compensator_FixedMarkers()
    camera = Camera(800, 600, 900.0, looking_down(0.6))
    image, points = captured(camera)
    assert compensator.Initialize(points, image, 10) == NOT_FOUND == PyZOX.GetLastError()
    assert "9 fixed markers found; at least 10 are needed" in PyZOX.GetLastErrorMessage()


# --- the accuracy test ---

BOARD = dict(rows=7, cols=9, spacing=0.03, radius=0.0075)


def board_camera():
    turn = motion(rotation([1, 0, 0], 0.35), (0.12, 0.09, 0.0)) @ motion(rotation([0, 0, 1], 0.05))
    return Camera(800, 600, 900.0, looking_down(0.75, turn))


def board_view(camera, depth_noise=0.0, seed=0):
    return captured(camera, board_pattern(**BOARD), depth_noise, image_noise=2.0 if depth_noise else 0.0, seed=seed)


def test_a_noiseless_board_measures_its_spacing_and_lists_its_circles_row_after_row():
    camera = board_camera()
    status, image_points, board_points, mean_error, max_error = PyZOX.TestAccuracy(
        *board_view(camera), BOARD["rows"], BOARD["cols"], 30.0
    )
    assert status == 0
    assert mean_error < 0.02 and max_error < 0.06  # millimetres
    rows, cols, spacing = BOARD["rows"], BOARD["cols"], BOARD["spacing"]
    world = np.array([[c * spacing, r * spacing, 0.0] for r in range(rows) for c in range(cols)])
    camera_from_world = np.linalg.inv(camera.world_from_camera)
    truth = world @ camera_from_world[:3, :3].T + camera_from_world[:3, 3]
    np.testing.assert_allclose(np.reshape(board_points, (-1, 3)), truth, atol=1e-4)  # metres
    np.testing.assert_allclose(np.reshape(image_points, (-1, 2)), camera.project(truth), atol=0.1)


def test_accuracy_figures_grow_with_depth_noise_and_rays_give_the_same_board():
    camera = board_camera()
    figures = []
    for seed, noise in enumerate([0.0, 0.001, 0.004]):
        status, _, _, mean_error, max_error = PyZOX.TestAccuracy(*board_view(camera, noise, seed), 7, 9, 30.0)
        assert status == 0 and max_error >= mean_error
        figures.append((mean_error, max_error))
    assert all(a[0] < b[0] and a[1] < b[1] for a, b in zip(figures, figures[1:]))
    # With the camera's intrinsics the centres are where its rays meet the board's plane.
    status, _, points, mean_error, _ = PyZOX.TestAccuracy(*board_view(camera), camera.matrix, [0.0] * 5, 7, 9, 30.0)
    assert status == 0 and mean_error < 0.02


@pytest.mark.parametrize(
    "rows, cols, spacing, error, says",
    [
        (6, 9, 30.0, NOT_FOUND, "no board of 6 x 9 circles"),
        (1, 9, 30.0, INVALID_ARGUMENT, "at least 2 x 2"),
        (7, 9, -30.0, INVALID_ARGUMENT, "spacing"),
    ],
)
def test_accuracy_refusals_say_why(rows, cols, spacing, error, says):
    status, image_points, _, mean_error, _ = PyZOX.TestAccuracy(*board_view(board_camera()), rows, cols, spacing)
    assert status == error == PyZOX.GetLastError()
    assert says in PyZOX.GetLastErrorMessage()
    assert mean_error == 0.0 and not any(image_points)


# --- the external camera ---


def test_the_external_cameras_pose_is_recovered_from_three_board_views():
    external_from_3d = motion(rotation([0.2, 1.0, 0.1], 0.09), (-0.12, 0.01, 0.015))
    board = board_pattern(6, 8, 0.03, 0.008)
    distortion = (-0.08, 0.05, 0.0008, -0.0005, 0.0)
    arguments = []
    for axis, angle, shift in [([1, 0, 0], 0.3, (0.1, 0.07, 0)), ([0, 1, 0.2], -0.35, (0.12, 0.08, 0.02)),
                               ([1, 1, 0], 0.25, (0.08, 0.1, -0.05))]:
        device = Camera(640, 480, 720.0, looking_down(0.7, motion(rotation(axis, angle), shift)))
        outside = Camera(640, 480, 700.0, device.world_from_camera @ np.linalg.inv(external_from_3d), distortion)
        arguments += [*captured(device, board), outside.view(board, image_noise=3.0)[0]]
    ok, extrinsic, error = PyZOX.GetExternalCameraExtrinsicMatrix(*arguments, 640, 480, outside.matrix, list(distortion))
    assert ok and 0.0 <= error < 0.3  # pixels
    found = np.reshape(extrinsic, (4, 4))
    assert rotation_error_degrees(found[:3, :3], external_from_3d[:3, :3]) < 0.1
    assert np.linalg.norm(found[:3, 3] - external_from_3d[:3, 3]) < 0.001
    np.testing.assert_array_equal(found[3], [0, 0, 0, 1])


def test_a_point_map_reprojected_into_the_external_camera_lies_on_its_pixels_nearest_first():
    outside = Camera(160, 120, 150.0, np.eye(4), (-0.1, 0.02, 0.001, 0.0, 0.0))
    external_from_map = motion(rotation([0, 1, 0], 0.1), (-0.05, 0.0, 0.01))
    rng = np.random.default_rng(9)
    # A plane, and in front of a part of it a smaller one: where both meet a pixel the nearer wins.
    far = outside.rays(*np.meshgrid(np.arange(-10, 170, 0.5), np.arange(-10, 130, 0.5))) * 0.9
    near = outside.rays(*np.meshgrid(np.arange(40, 80, 0.5), np.arange(30, 60, 0.5))) * 0.6
    seen = np.concatenate([far.reshape(-1, 3), near.reshape(-1, 3)])
    seen[rng.random(len(seen)) < 0.05] = np.nan
    map_from_external = np.linalg.inv(external_from_map)
    points = seen @ map_from_external[:3, :3].T + map_from_external[:3, 3]
    point_map = sdk_points(points.reshape(1, -1, 3))
    reprojected = PyZOX.GetExternalCameraPointMap(
        point_map, 160, 120, outside.matrix, list(outside.distortion), list(external_from_map.ravel())
    )
    assert reprojected.IsValid() and (reprojected.GetSize().width, reprojected.GetSize().height) == (160, 120)
    result = np.asarray(reprojected)
    valid = ~np.isnan(result).any(axis=2)
    assert valid.mean() > 0.95
    rows, cols = np.nonzero(valid)
    pixels = outside.project(result[valid])
    assert np.abs(pixels - np.stack([cols, rows], axis=1)).max() <= 0.5 + 1e-4
    depth = result[valid][:, 2]
    inside_near = (cols >= 42) & (cols <= 78) & (rows >= 32) & (rows <= 58)
    beyond_near = (cols < 38) | (cols > 82) | (rows < 28) | (rows > 62)
    np.testing.assert_allclose(depth[inside_near], 0.6, atol=1e-5)
    np.testing.assert_allclose(depth[beyond_near], 0.9, atol=1e-5)


def test_an_extrinsic_that_is_no_rigid_motion_gives_an_invalid_point_map():
    point_map = sdk_points(np.full((2, 2, 3), 0.5))
    sheared = np.eye(4)
    sheared[0, 1] = 0.1
    reprojected = PyZOX.GetExternalCameraPointMap(point_map, 64, 48, [60.0, 0, 32, 0, 60.0, 24, 0, 0, 1], [], list(sheared.ravel()))
    assert not reprojected.IsValid()
    PyZOX.GetExternalCameraPointMap(point_map, 64, 48, [60.0, 0, 32, 0, 60.0, 24, 0, 0, 1], [], list(sheared.ravel()))
    assert PyZOX.GetLastError() == INVALID_ARGUMENT and "not orthonormal" in PyZOX.GetLastErrorMessage()
