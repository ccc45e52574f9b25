"""zox's tools on virtual captures: NumPy in, NumPy out, exceptions where the SDK fails."""

import numpy as np
import PyZOX
import pytest
import zoxsim

import zox
from placements import motion, pose
from zox import tools

SIZE = {"width": 640, "height": 512}
MARKERS = {"count": 9, "r0_mm": 8.0, "spacing_mm": 60.0}
BOARD = {"rows": 7, "cols": 9, "spacing_mm": 30.0, "radius_mm": 7.5}


def device(sn, noise=0.03, **targets):
    return {"sn": sn, "image_size": SIZE, "scene": {"kind": b"empty"}, "disparity_noise_px": noise,
            "targets": {key: {**value, "pose": pose(m)} for key, (value, m) in targets.items()}}


def capture(serial):
    with zox.open_camera(serial) as camera:
        return camera.capture(zox.X1Options(exposure_time_2d=6))


def test_markers_come_back_as_codes_and_centres():
    zoxsim.set_devices([device("M", markers=(MARKERS, motion((0.1, 0.2, 0.0), (0.0, 0.0, 0.6))))])
    frame = capture("M")
    found = tools.detect_markers(frame.image)
    assert found.codes.dtype == np.int32 and found.centres.shape == (9, 2)
    assert sorted(found.codes) == sorted(code for code, _ in zoxsim.targets("M")["markers"])
    assert tools.detect_markers(np.zeros((64, 64), np.uint8)).centres.shape == (0, 2)
    with pytest.raises(zox.InvalidArgumentError, match=r"\(rows, columns, 3\)"):
        tools.detect_markers(np.zeros((8, 8, 4), np.uint8))


def test_two_cameras_seeing_one_card_give_their_relative_pose_as_arrays():
    first_from_second = motion((0.05, -0.2, 0.03), (0.12, 0.01, -0.02))
    card = motion((0.1, 0.25, 0.0), (0.03, 0.0, 0.6))
    zoxsim.set_devices([device("A", markers=(MARKERS, card)),
                        device("B", markers=(MARKERS, np.linalg.inv(first_from_second) @ card))])
    a, b = capture("A"), capture("B")
    rotation, translation = tools.two_camera_transform(a.points, a.image, b.points, b.image)
    assert rotation.shape == (3, 3) and translation.shape == (3,)
    assert np.allclose(rotation, first_from_second[:3, :3], atol=1e-3)
    assert np.linalg.norm(translation - first_from_second[:3, 3]) < 1e-3
    with pytest.raises(zox.ZoxError) as raised:  # no markers at all in the second view
        tools.two_camera_transform(a.points, a.image, b.points, np.zeros_like(b.image))
    assert raised.value.call == "ZOX::GetTwoCameraTransformByCodedCircleMarker" and raised.value.code != 0


def test_the_compensator_measures_and_takes_out_a_drift():
    card = motion((0.15, -0.2, 0.0), (0.0, 0.01, 0.6))
    drift = motion((0.004, -0.003, 0.006), (0.003, -0.002, 0.004))
    exact = {"trueness_error_mm": 0.0, "thermal_drift_mm": 0.0}  # one device before and after the drift
    zoxsim.set_devices([{**device("R", markers=(MARKERS, card)), **exact},
                        {**device("D", markers=(MARKERS, drift @ card)), **exact}])
    reference, drifted = capture("R"), capture("D")
    compensator = tools.Compensator(reference.points, reference.image, min_markers=9)
    assert 0.0 <= compensator.update(drifted.points, drifted.image) < 0.1
    corrected = compensator.apply(drifted.points)
    valid = np.isfinite(drifted.points).all(axis=2)
    back = np.linalg.inv(drift)
    expected = drifted.points[valid] @ back[:3, :3].T + back[:3, 3]
    assert np.linalg.norm(corrected[valid] - expected, axis=-1).max() < 0.2e-3
    assert np.isfinite(drifted.points[valid]).all()  # the input is not changed
    with pytest.raises(zox.ZoxError, match="Initialize"):
        tools.Compensator(reference.points, np.zeros_like(reference.image), min_markers=9)


def test_the_accuracy_test_gives_arrays_and_figures_and_its_failures_raise():
    zoxsim.set_devices([device("N", noise=0.0, board=(BOARD, motion((0.25, -0.15, 0.05), (0.0, 0.0, 0.6))))])
    frame = capture("N")
    result = tools.measure_accuracy(frame.image, frame.points, BOARD["rows"], BOARD["cols"], BOARD["spacing_mm"])
    assert result.image_points.shape == (63, 2) and result.board_points.shape == (63, 3)
    np.testing.assert_allclose(result.board_points, zoxsim.targets("N")["board"], atol=1e-4)
    assert result.mean_error_mm < 0.02 and result.max_error_mm < 0.06
    zoxsim.script("ZOX::TestAccuracy", returns=6)
    zoxsim.script("ZOX::GetLastError", returns=6)
    zoxsim.script("ZOX::GetLastErrorMessage", returns=b"scripted: no board")
    with pytest.raises(zox.FileError, match="ZOX::TestAccuracy failed with error 6: scripted: no board"):
        tools.measure_accuracy(frame.image, frame.points, BOARD["rows"], BOARD["cols"], BOARD["spacing_mm"])
    with pytest.raises(zox.InvalidArgumentError, match="both intrinsic and distortion"):
        tools.measure_accuracy(frame.image, frame.points, 7, 9, 30.0, intrinsic=np.eye(3))


def test_transform_points_moves_a_copy_like_numpy_and_keeps_nan():
    points = np.random.default_rng(3).normal(size=(4, 5, 3))
    points[1, 2] = np.nan
    m = motion((0.4, -1.1, 0.7), (0.25, -0.5, 1.75))
    kept = points.copy()
    moved = tools.transform_points(points, m[:3, :3], m[:3, 3])
    assert np.allclose(moved, points @ m[:3, :3].T + m[:3, 3], equal_nan=True)
    assert np.array_equal(points, kept, equal_nan=True) and np.isnan(moved[1, 2]).all()
    assert tools.transform_points(points.reshape(-1, 3), np.eye(3), np.zeros(3)).shape == (20, 3)
    with pytest.raises(ValueError, match="translation needs 3 values"):
        tools.transform_points(points, np.eye(3), [1.0])


def sdk_objects():
    """The live SDK objects but compensators, which end when Python frees them (earlier tests' too)."""
    return {kind: count for kind, count in zoxsim.live_objects().items() if kind != "compensators"}


def test_the_tools_leave_no_sdk_object_behind():
    zoxsim.set_devices([{"image_size": {"width": 64, "height": 48}}])
    frame = capture("SIM0001")
    before = sdk_objects()
    tools.transform_points(frame.points, np.eye(3), np.zeros(3))
    with pytest.raises(zox.ZoxError):
        tools.measure_accuracy(frame.image, frame.points, 3, 3, 10.0)  # no board in view
    zoxsim.script("ZOX::PointMap::Create", returns=(0, 0))  # the SDK gives the empty handle
    with pytest.raises(zox.InvalidHandleError) as raised:
        tools.measure_accuracy(frame.image, frame.points, 3, 3, 10.0)
    assert raised.value.call == "ZOX::PointMapCreate" and raised.value.code == 2
    assert sdk_objects() == before  # the image made for the call is destroyed too
