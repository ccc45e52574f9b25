"""TransformPointCloud and TestAccuracy: arrays, lists and output sizes reaching the SDK, and results."""

import numpy as np
import pytest
import PyZOX
import zoxsim
from PyZOX import Image, PointMap, PointMapTypeEnum, Size
from scripted import handle_of, scripted_image, scripted_point_map

TRANSFORM = "ZOX::TransformPointCloud"
ACCURACY = "ZOX::TestAccuracy"
INTRINSIC = [900.0, 0.0, 320.0, 0.0, 900.0, 240.0, 0.0, 0.0, 1.0]
DISTORTION = [0.1, -0.05, 0.001, 0.002, 0.0]


@pytest.mark.parametrize(
    "function, doc",
    [
        (
            PyZOX.TransformPointCloud,
            "TransformPointCloud(arg0: numpy.ndarray[numpy.float64], arg1: numpy.ndarray[numpy.float64], "
            "arg2: PyZOX.PointMap) -> None\n",
        ),
        (
            PyZOX.TestAccuracy,
            "TestAccuracy(*args, **kwargs)\nOverloaded function.\n\n"
            "1. TestAccuracy(arg0: PyZOX.Image, arg1: PyZOX.PointMap, arg2: int, arg3: int, arg4: float) "
            "-> tuple[int, list[float], list[float], float, float]\n\n"
            "2. TestAccuracy(arg0: PyZOX.Image, arg1: PyZOX.PointMap, arg2: list[float], arg3: list[float], "
            "arg4: int, arg5: int, arg6: float) -> tuple[int, list[float], list[float], float, float]\n",
        ),
    ],
)
def test_signatures(function, doc):
    assert function.__doc__ == doc


# --- TransformPointCloud ---


def test_float64_arrays_and_the_point_map_itself_reach_the_sdk():
    rotation, translation = np.eye(3), np.array([0.1, 0.2, 0.3])
    point_map = scripted_point_map((6, 3))
    zoxsim.clear_calls()
    assert PyZOX.TransformPointCloud(rotation, translation, point_map) is None
    assert zoxsim.calls() == [(TRANSFORM, (rotation.ctypes.data, translation.ctypes.data, (6, 3)))]


def test_a_handle_the_sdk_replaces_shows_in_the_argument():
    point_map = scripted_point_map((6, 3))
    zoxsim.script(TRANSFORM, out=[(7, 1)])
    PyZOX.TransformPointCloud(np.eye(3), np.zeros(3), point_map)
    assert handle_of(point_map) == (7, 1)


@pytest.mark.parametrize(
    "rotation, translation",
    [
        ([[1, 0, 0], [0, 1, 0], [0, 0, 1]], [0, 0, 0]),  # lists
        (np.eye(3, dtype=np.float32), np.zeros(3, np.int64)),  # other dtypes
        (np.eye(3).T, np.zeros(6)[::2]),  # views with gaps or columns first
        (np.frombuffer(bytes(73), np.float64, 9, 1), np.frombuffer(bytes(25), np.float64, 3, 1)),  # misaligned
    ],
)
def test_other_arrays_reach_the_sdk_as_new_row_major_float64_copies(rotation, translation):
    PyZOX.TransformPointCloud(rotation, translation, PointMap())
    r, t, _ = zoxsim.calls(TRANSFORM)[0].args
    assert r % 8 == 0 and t % 8 == 0
    for given, address in [(rotation, r), (translation, t)]:
        if isinstance(given, np.ndarray):
            assert address != given.ctypes.data


@pytest.mark.parametrize(
    "rotation, translation, problem",
    [
        (np.eye(2), np.zeros(3), "rotation needs 9 values, got 4"),
        (np.zeros(8), np.zeros(3), "rotation needs 9 values, got 8"),
        (np.zeros(0), np.zeros(3), "rotation needs 9 values, got 0"),
        (np.eye(3), np.zeros(2), "translation needs 3 values, got 2"),
        (np.eye(3), 1.0, "translation needs 3 values, got 1"),
        (np.eye(3), None, "translation needs 3 values, got 1"),
    ],
)
def test_short_arrays_raise_value_error_before_the_sdk(rotation, translation, problem):
    with pytest.raises(ValueError, match=f"TransformPointCloud: {problem}"):
        PyZOX.TransformPointCloud(rotation, translation, PointMap())
    assert zoxsim.calls() == []


def test_longer_arrays_are_passed_as_they_are():
    rotation, translation = np.eye(4), np.zeros(4)
    PyZOX.TransformPointCloud(rotation, translation, PointMap())
    assert zoxsim.calls(TRANSFORM)[0].args[:2] == (rotation.ctypes.data, translation.ctypes.data)


@pytest.mark.parametrize(
    "args",
    [
        (np.eye(3), np.zeros(3), None),
        (np.eye(3), np.zeros(3), Image()),
        (np.eye(3), np.zeros(3)),
        ("rotation", np.zeros(3), PointMap()),
        (np.eye(3), object(), PointMap()),
    ],
)
def test_wrong_kinds_raise_type_error_before_the_sdk(args):
    with pytest.raises(TypeError):
        PyZOX.TransformPointCloud(*args)
    assert zoxsim.calls() == []


def rotation_about(axis, degrees):
    axis = np.asarray(axis, float) / np.linalg.norm(axis)
    k = np.array([[0, -axis[2], axis[1]], [axis[2], 0, -axis[0]], [-axis[1], axis[0], 0]])
    angle = np.radians(degrees)
    return np.eye(3) + np.sin(angle) * k + (1 - np.cos(angle)) * k @ k


@pytest.mark.parametrize(
    "present",
    [
        lambda r, t: (r, t),
        lambda r, t: (np.ascontiguousarray(r.T).T, t),  # the same matrix lying column after column
        lambda r, t: (r.tolist(), t.tolist()),
        lambda r, t: (r.ravel(), np.repeat(t, 2)[::2]),
    ],
)
def test_the_point_map_moves_by_the_rotation_as_numpy_reads_it(present):
    rng = np.random.default_rng(7)
    point_map = PyZOX.PointMapCreate(PointMapTypeEnum.PointsOnly, Size(16, 12))
    points = np.asarray(point_map)
    points[:] = rng.uniform(-0.5, 0.5, points.shape)
    points[3, 4] = np.nan
    before = points.copy()
    rotation, translation = rotation_about([1.0, -2.0, 0.5], 37.0), np.array([0.01, -0.2, 0.3])
    PyZOX.TransformPointCloud(*present(rotation, translation), point_map)
    expected = before @ rotation.T + translation
    np.testing.assert_allclose(points, expected, rtol=1e-12, atol=1e-15)
    assert np.isnan(points[3, 4]).all()


# --- TestAccuracy ---


def accuracy_call():
    return zoxsim.calls(ACCURACY)[0].args


@pytest.mark.parametrize(
    "rows, cols, values",
    [(3, 4, 12), (1, 1, 1), (0, 5, 0), (5, 0, 0), (-1, 0, 0), (-1, -1, 1)],
)
def test_both_overloads_return_lists_of_two_and_three_values_per_board_point(rows, cols, values):
    for result in (
        PyZOX.TestAccuracy(Image(), PointMap(), rows, cols, 10.0),
        PyZOX.TestAccuracy(Image(), PointMap(), INTRINSIC, DISTORTION, rows, cols, 10.0),
    ):
        assert type(result) is tuple and len(result) == 5
        assert (result[1], result[2]) == ([0.0] * 2 * values, [0.0] * 3 * values)
    for call in zoxsim.calls(ACCURACY):
        points, board = call.args[7:9]
        assert (points is None, board is None) == (values == 0, values == 0)


def test_the_first_overload_passes_null_lists_and_its_own_arguments():
    image, point_map = scripted_image((2, 5)), scripted_point_map((3, 5))
    zoxsim.clear_calls()
    PyZOX.TestAccuracy(image, point_map, 3, 4, 0.1)
    args = accuracy_call()
    assert args[:7] == ((2, 5), (3, 5), None, None, 3, 4, float(np.float32(0.1)))
    assert all(isinstance(address, int) for address in args[7:])


def test_empty_lists_in_the_second_overload_pass_the_same_nulls_as_the_first():
    PyZOX.TestAccuracy(Image(), PointMap(), [], [], 3, 4, 10.0)
    assert accuracy_call()[2:4] == (None, None)


def test_given_lists_reach_the_sdk_as_their_storage():
    PyZOX.TestAccuracy(Image(), PointMap(), np.array(INTRINSIC), DISTORTION, 3, 4, 10.0)
    intrinsic, distortion = accuracy_call()[2:4]
    assert isinstance(intrinsic, int) and isinstance(distortion, int) and intrinsic != distortion


def test_the_result_holds_what_the_sdk_wrote_in_single_precision():
    points = [k + 0.5 for k in range(24)]
    board = [k * 0.1 for k in range(36)]
    zoxsim.script(ACCURACY, returns=-3, out=[points, board, 0.02, 0.25])
    status, image_points, board_points, mean_error, max_error = PyZOX.TestAccuracy(Image(), PointMap(), 3, 4, 10.0)
    assert status == -3
    assert image_points == points
    assert board_points == [float(np.float32(value)) for value in board]
    assert (mean_error, max_error) == (float(np.float32(0.02)), 0.25)


def test_values_the_sdk_did_not_write_read_as_zero():
    zoxsim.script(ACCURACY, returns=0, out=[[1.0, 2.0], None, None, 3.0])
    assert PyZOX.TestAccuracy(Image(), PointMap(), 2, 1, 10.0) == (0, [1.0, 2.0, 0.0, 0.0], [0.0] * 6, 0.0, 3.0)


@pytest.mark.parametrize(
    "rows, cols",
    [
        (-1, 1),
        (1, -1),
        (2**31 - 1, 2**31 - 1),  # the product times 3 is past 64 bits
        (-(2**31), -(2**31)),
        (46341, 46341),  # the product wraps past the int range
        (40000, 40000),  # 2 x the product does
        (65536, 65537),  # wraps all the way round to a small positive count
        (2**31 - 1, 2),
    ],
)
def test_sizes_that_are_negative_or_wrap_raise_memory_error_before_the_sdk(rows, cols):
    for call in (
        lambda: PyZOX.TestAccuracy(Image(), PointMap(), rows, cols, 10.0),
        lambda: PyZOX.TestAccuracy(Image(), PointMap(), [], [], rows, cols, 10.0),
    ):
        with pytest.raises(MemoryError):
            call()
    assert zoxsim.calls() == []


@pytest.mark.parametrize(
    "intrinsic, distortion, problem",
    [
        (INTRINSIC[:8], DISTORTION, "intrinsic needs 9 values, got 8"),
        (INTRINSIC, DISTORTION[:4], "distortion needs 5 values, got 4"),
        ([], [0.0], "distortion needs 5 values, got 1"),
    ],
)
def test_short_lists_raise_value_error_before_the_sdk(intrinsic, distortion, problem):
    with pytest.raises(ValueError, match=f"TestAccuracy: {problem}"):
        PyZOX.TestAccuracy(Image(), PointMap(), intrinsic, distortion, 3, 4, 10.0)
    assert zoxsim.calls() == []


@pytest.mark.parametrize(
    "args",
    [
        (None, PointMap(), 3, 4, 10.0),
        (Image(), None, 3, 4, 10.0),
        (PointMap(), Image(), 3, 4, 10.0),
        (Image(), PointMap(), 3.0, 4, 10.0),
        (Image(), PointMap(), 3, 4),
        (Image(), PointMap(), 2**31, 4, 10.0),
        (Image(), PointMap(), 3, 4, "10"),
        (Image(), PointMap(), None, DISTORTION, 3, 4, 10.0),
        (Image(), PointMap(), INTRINSIC, DISTORTION, 3, 4),
        (Image(), PointMap(), 3, 4, 10.0, 1),
    ],
)
def test_arguments_that_fit_no_overload_raise_type_error_before_the_sdk(args):
    with pytest.raises(TypeError):
        PyZOX.TestAccuracy(*args)
    assert zoxsim.calls() == []


def test_a_real_map_fails_without_a_board_through_its_status():
    image = PyZOX.ImageCreate(PyZOX.ImageTypeEnum.Mono8, Size(64, 48))
    point_map = PyZOX.PointMapCreate(PointMapTypeEnum.PointsOnly, Size(64, 48))
    status, image_points, board_points, _, _ = PyZOX.TestAccuracy(image, point_map, 3, 4, 10.0)
    assert status != 0 and status == PyZOX.GetLastError()
    assert (len(image_points), len(board_points)) == (24, 36)
