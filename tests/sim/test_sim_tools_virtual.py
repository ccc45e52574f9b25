"""The virtual SDK's calibration and measurement tools on virtual captures: marker cards and circle
boards placed in front of virtual devices (zoxsim.set_devices), captured through PyZOX, and the
tools' answers checked against the placement (zoxsim.targets) and the calibration the SDK reports,
projected with OpenCV."""

import cv2
import numpy as np
import pytest
import PyZOX
import zoxsim
from placements import motion, pose
from PyZOX import CodedCircleMarkerType

SIZE = {"width": 640, "height": 512}
BOARD = {"rows": 7, "cols": 9, "spacing_mm": 30.0, "radius_mm": 7.5}
MARKERS = {"count": 9, "r0_mm": 8.0, "spacing_mm": 60.0}


# --- placements and captures ---


def device(sn, noise=0.0, scene=b"empty", **targets):
    return {"sn": sn, "image_size": SIZE, "scene": {"kind": scene}, "disparity_noise_px": noise, "targets": targets}


def marker_card(m):
    return {**MARKERS, "pose": pose(m)}


def board(m):
    return {**BOARD, "pose": pose(m)}


def place(*devices):
    zoxsim.set_devices(list(devices))
    PyZOX.SystemInit()


class Capture:
    """One X1 capture of a placed device: its SDK image and point map, NumPy views of both, and
    the calibration the SDK reports for its camera."""

    def __init__(self, sn, image_only=False, exposure_time_2d=6):
        self.camera = PyZOX.X1.Create(PyZOX.SystemFindDevice(sn))
        assert self.camera.Open()
        options = PyZOX.X1_CaptureOptions()
        options.exposure_time_2d = exposure_time_2d  # 6 ms keeps a frontal card below saturation
        assert self.camera.Capture2D(options) if image_only else self.camera.Capture(options)
        self.image = self.camera.GetImage()
        self.pixels = np.asarray(self.image).squeeze()
        if not image_only:
            self.point_map = self.camera.GetPointMap()
            self.points = np.asarray(self.point_map)
        ok, matrix, distortion = self.camera.GetIntrinsicParameters()
        assert ok
        self.matrix, self.distortion = list(matrix), list(distortion)

    def project(self, points):
        """Pixels of left-camera points, with the reported lens model."""
        k = np.reshape(self.matrix, (3, 3)).astype(float)
        pixels, _ = cv2.projectPoints(np.asarray(points, float), np.zeros(3), np.zeros(3), k, np.array(self.distortion, float))
        return pixels.reshape(-1, 2)


def rotation_error_degrees(a, b):
    return np.degrees(np.arccos(np.clip((np.trace(a.T @ b) - 1) / 2, -1.0, 1.0)))


def assert_recovers(r, t, truth, mm=1.0, degrees=0.1):
    assert rotation_error_degrees(r, truth[:3, :3]) < degrees
    assert np.linalg.norm(t - truth[:3, 3]) < mm / 1000


# --- markers ---

DEG = np.pi / 180


CLEAN = dict(defaults=False, scene=b"empty", r0_mm=6.0, distance=0.6, bound=0.1)
# The device's default depth noise and 2-D exposure, the table behind, the card tilted 60 degrees
# (the discs shrink to ellipses half as wide, so larger markers, nearer): the centres stay
# within 0.2 pixel.
STEEP = dict(defaults=True, scene=b"plane", r0_mm=8.0, distance=0.5, bound=0.2)


@pytest.mark.parametrize(
    "rvec, case",
    [
        ((0, 0, 0), CLEAN),
        ((20 * DEG, -30 * DEG, 0), CLEAN),
        ((0, 0, 100 * DEG), {**CLEAN, "scene": b"plane"}),
        ((0, 60 * DEG, 0), STEEP),
        ((60 * DEG, 0, 15 * DEG), STEEP),
    ],
    ids=["facing", "tilted", "turned-in-its-plane", "steep-about-y", "steep-about-x"],
)
def test_markers_are_found_at_their_projected_centres_with_the_cards_codes(rvec, case):
    card = {**marker_card(motion(rvec, (-0.03, 0.01, case["distance"]))), "r0_mm": case["r0_mm"],
            "spacing_mm": 7.5 * case["r0_mm"]}
    settings = device("M", scene=case["scene"], markers=card)
    if case["defaults"]:
        del settings["disparity_noise_px"]
    place(settings)
    capture = Capture("M", exposure_time_2d=11 if case["defaults"] else 6)
    truth = zoxsim.targets("M")["markers"]
    expected = capture.project([centre for _, centre in truth])
    found = PyZOX.DetectCodedCircleMarker(capture.image, CodedCircleMarkerType())
    assert len(found) == len(truth)
    for (code, _), (x, y) in zip(truth, expected):
        nearest = min(found, key=lambda m: np.hypot(m.x - x, m.y - y))
        assert np.hypot(nearest.x - x, nearest.y - y) < case["bound"]
        assert nearest.code == code


def test_a_card_hides_the_table_and_lies_in_the_point_map_where_it_is_placed():
    card = motion((0.2, 0.3, 0.0), (0.0, 0.0, 0.6))
    place(device("C", scene=b"tabletop", markers=marker_card(card)))
    capture = Capture("C")
    # Around the image of a plain spot of the card (half a spacing right of its centre) the
    # points lie on the card's plane, not on the table behind it.
    spot = card[:3, :3] @ [MARKERS["spacing_mm"] / 2000, 0.0, 0.0] + card[:3, 3]
    (x, y), = capture.project([spot]).round().astype(int)
    patch = capture.points[y - 3 : y + 4, x - 3 : x + 4].reshape(-1, 3)
    assert np.abs((patch - card[:3, 3]) @ card[:3, 2]).max() < 1e-6  # noiseless, and no NaN


# --- the two-camera transform ---


def test_two_devices_seeing_one_card_give_their_relative_pose():
    first_from_second = motion((0.05, -0.2, 0.03), (0.12, 0.01, -0.02))
    card_in_first = motion((0.1, 0.25, 0.0), (0.03, 0.0, 0.6))
    place(device("A", noise=0.03, markers=marker_card(card_in_first)),
          device("B", noise=0.03, markers=marker_card(np.linalg.inv(first_from_second) @ card_in_first)))
    a, b = Capture("A"), Capture("B")
    status, r, t = PyZOX.GetTwoCameraTransformByCodedCircleMarker(
        a.point_map, a.image, b.point_map, b.image, CodedCircleMarkerType()
    )
    assert status == 0
    assert_recovers(r, t, first_from_second)


# --- the point cloud transform ---


def test_transform_point_cloud_on_a_capture_agrees_with_numpy():
    place(device("P", noise=0.03, scene=b"tabletop", board=board(motion((0.3, 0, 0), (0, 0, 0.6)))))
    capture = Capture("P")
    before = capture.points.copy()
    invalid = np.isnan(before).any(axis=2)
    assert invalid.any() and not invalid.all()
    m = motion((0.4, -1.1, 0.7), (0.25, -0.5, 1.75))
    PyZOX.TransformPointCloud(m[:3, :3], m[:3, 3], capture.point_map)
    after, expected = capture.points, before @ m[:3, :3].T + m[:3, 3]
    miss = np.linalg.norm(after[~invalid] - expected[~invalid], axis=-1)
    assert (miss <= 1e-9 * np.linalg.norm(expected[~invalid], axis=-1)).all()
    assert np.isnan(after[invalid]).all()


# --- the fixed-marker compensator ---


def test_the_compensator_takes_out_a_drift_of_the_card():
    card = motion((0.15, -0.2, 0.0), (0.0, 0.01, 0.6))
    drift = motion((0.004, -0.003, 0.006), (0.003, -0.002, 0.004))  # the card moved by it
    noise = 0.03
    # Two devices stand for one before and after the drift: without calibration errors of their
    # own, which would differ.
    exact = {"trueness_error_mm": 0.0, "thermal_drift_mm": 0.0}
    place({**device("R", noise=noise, markers=marker_card(card)), **exact},
          {**device("D", noise=noise, markers=marker_card(drift @ card)), **exact})
    reference, drifted = Capture("R"), Capture("D")
    compensator = PyZOX.Compensator_FixedMarkers()
    assert compensator.Initialize(reference.point_map, reference.image, 9) == 0
    ok, residual = compensator.Update(drifted.point_map, drifted.image)
    assert ok and 0.0 <= residual < 0.1  # millimetres
    before = drifted.points.copy()
    ok, _ = compensator.Apply(drifted.point_map)
    assert ok
    valid = ~np.isnan(before).any(axis=2)
    back = np.linalg.inv(drift)
    expected = before[valid] @ back[:3, :3].T + back[:3, 3]
    # What remains (0.04 mm measured) is the fit's share of the depth noise, below the 0.2 mm
    # one-sigma noise of a single point on the card and far below the 5 mm of drift.
    assert np.linalg.norm(drifted.points[valid] - expected, axis=-1).max() < 0.2e-3
    assert np.linalg.norm(before[valid] - expected, axis=-1).min() > 2e-3


# --- the accuracy test ---


def test_the_accuracy_figures_of_a_board_start_near_zero_and_grow_with_the_noise():
    noises = [0.0, 0.1, 0.4]
    tilted = motion((0.25, -0.15, 0.05), (0.0, 0.0, 0.6))
    place(*(device(f"N{k}", noise=noise, board=board(tilted)) for k, noise in enumerate(noises)))
    truth = np.array(zoxsim.targets("N0")["board"])
    figures = []
    for k in range(len(noises)):
        capture = Capture(f"N{k}")
        status, image_points, board_points, mean_error, max_error = PyZOX.TestAccuracy(
            capture.image, capture.point_map, BOARD["rows"], BOARD["cols"], BOARD["spacing_mm"]
        )
        assert status == 0
        figures.append((mean_error, max_error))
        if k == 0:
            assert mean_error < 0.02 and max_error < 0.06  # millimetres
            np.testing.assert_allclose(np.reshape(board_points, (-1, 3)), truth, atol=1e-4)
            np.testing.assert_allclose(np.reshape(image_points, (-1, 2)), capture.project(truth), atol=0.1)
    assert all(a[0] < b[0] and a[1] < b[1] for a, b in zip(figures, figures[1:]))


# --- the external camera ---


def test_the_external_cameras_pose_is_recovered_from_three_board_views():
    external_from_3d = motion((0.02, 0.09, -0.01), (-0.12, 0.01, 0.015))
    views = [motion((0.3, 0.0, 0.0), (0.0, 0.02, 0.6)), motion((0.0, -0.35, 0.05), (0.03, 0.0, 0.65)),
             motion((0.2, 0.25, 0.0), (-0.02, 0.01, 0.55))]
    devices = []
    for k, view in enumerate(views):
        devices += [device(f"D{k}", noise=0.03, board=board(view)), device(f"E{k}", board=board(external_from_3d @ view))]
    place(*devices)
    arguments = []
    for k in range(len(views)):
        three_d, external = Capture(f"D{k}"), Capture(f"E{k}", image_only=True)
        arguments += [three_d.image, three_d.point_map, external.pixels]
    ok, extrinsic, error = PyZOX.GetExternalCameraExtrinsicMatrix(
        *arguments, SIZE["width"], SIZE["height"], external.matrix, external.distortion
    )
    assert ok and 0.0 <= error < 0.3  # pixels
    found = np.reshape(extrinsic, (4, 4))
    assert_recovers(found[:3, :3], found[:3, 3], external_from_3d)
    np.testing.assert_array_equal(found[3], [0, 0, 0, 1])
