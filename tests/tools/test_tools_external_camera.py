"""The external-camera functions: byte arrays and float lists reaching the SDK, and their results."""

import numpy as np
import pytest
import PyZOX
import zoxsim
from PyZOX import Image, PointMap, Size
from scripted import handle_of, scripted_image, scripted_point_map

EXTRINSIC = "ZOX::GetExternalCameraExtrinsicMatrix"
POINT_MAP = "ZOX::GetExternalCameraPointMap"
INTRINSIC = [900.0, 0.0, 320.0, 0.0, 900.0, 240.0, 0.0, 0.0, 1.0]
DISTORTION = [0.1, -0.05, 0.001, 0.002, 0.0]
POSE = [float(k == k // 4 * 5) for k in range(16)]  # the 4 x 4 identity
WIDTH, HEIGHT = 8, 6


def external_images(dtype=np.uint8):
    return [np.full((HEIGHT, WIDTH), k, dtype) for k in (1, 2, 3)]


def extrinsic_args(externals=None, width=WIDTH, height=HEIGHT, intrinsic=INTRINSIC, distortion=DISTORTION):
    externals = external_images() if externals is None else externals
    views = []
    for external in externals:
        views += [Image(), PointMap(), external]
    return (*views, width, height, intrinsic, distortion)


@pytest.mark.parametrize(
    "function, doc",
    [
        (
            PyZOX.GetExternalCameraExtrinsicMatrix,
            "GetExternalCameraExtrinsicMatrix(arg0: PyZOX.Image, arg1: PyZOX.PointMap, arg2: numpy.ndarray[numpy.uint8], "
            "arg3: PyZOX.Image, arg4: PyZOX.PointMap, arg5: numpy.ndarray[numpy.uint8], arg6: PyZOX.Image, "
            "arg7: PyZOX.PointMap, arg8: numpy.ndarray[numpy.uint8], arg9: int, arg10: int, arg11: list[float], "
            "arg12: list[float]) -> tuple[bool, list[float], float]\n",
        ),
        (
            PyZOX.GetExternalCameraPointMap,
            "GetExternalCameraPointMap(arg0: PyZOX.PointMap, arg1: int, arg2: int, arg3: list[float], "
            "arg4: list[float], arg5: list[float]) -> PyZOX.PointMap\n",
        ),
    ],
)
def test_signatures(function, doc):
    assert function.__doc__ == doc


def test_the_extrinsic_call_passes_the_views_in_order_and_the_arrays_own_memory():
    views = [(scripted_image((k, 1)), scripted_point_map((k, 2))) for k in (1, 2, 3)]
    externals = external_images()
    zoxsim.clear_calls()
    PyZOX.GetExternalCameraExtrinsicMatrix(
        *views[0], externals[0], *views[1], externals[1], *views[2], externals[2], WIDTH, HEIGHT, INTRINSIC, DISTORTION
    )
    [call] = zoxsim.calls()
    args = call.args
    assert call.name == EXTRINSIC and len(args) == 15
    for k in range(3):
        assert args[3 * k : 3 * k + 3] == ((k + 1, 1), (k + 1, 2), externals[k].ctypes.data)
    assert args[9:11] == (WIDTH, HEIGHT)
    assert all(isinstance(address, int) for address in args[11:])


def test_empty_lists_reach_the_sdk_as_null_pointers():
    PyZOX.GetExternalCameraExtrinsicMatrix(*extrinsic_args(intrinsic=[], distortion=[]))
    PyZOX.GetExternalCameraPointMap(PointMap(), WIDTH, HEIGHT, [], [], [])
    assert zoxsim.calls(EXTRINSIC)[0].args[11:13] == (None, None)
    assert zoxsim.calls(POINT_MAP)[0].args[3:] == (None, None, None)


@pytest.mark.parametrize(
    "make",
    [
        lambda a: a.astype(bool),
        lambda a: a.astype(np.float64),
        lambda a: a[:, ::-1],  # a view whose rows run backwards
        lambda a: np.asfortranarray(a),
        lambda a: a.tolist(),
    ],
)
def test_other_byte_arrays_reach_the_sdk_as_new_uint8_copies(make):
    externals = external_images()
    arguments = [make(external) for external in externals]
    PyZOX.GetExternalCameraExtrinsicMatrix(*extrinsic_args(arguments))
    args = zoxsim.calls(EXTRINSIC)[0].args
    for k, external in enumerate(externals):
        assert args[3 * k + 2] is not None and args[3 * k + 2] != external.ctypes.data


@pytest.mark.parametrize(
    "returns, status",
    [(0, False), (1, True), (-4, True)],
)
def test_the_extrinsic_result_is_the_status_16_floats_and_the_error(returns, status):
    matrix = [k / 8 for k in range(16)]
    zoxsim.script(EXTRINSIC, returns=returns, out=[matrix, 0.75])
    result = PyZOX.GetExternalCameraExtrinsicMatrix(*extrinsic_args())
    assert result == (status, matrix, 0.75)
    assert type(result[0]) is bool and all(type(value) is float for value in result[1])


def test_values_the_sdk_did_not_write_read_as_zero():
    zoxsim.script(EXTRINSIC, returns=1, out=[[2.5] * 3, None])
    assert PyZOX.GetExternalCameraExtrinsicMatrix(*extrinsic_args()) == (True, [2.5] * 3 + [0.0] * 13, 0.0)
    zoxsim.script(EXTRINSIC, returns=0, out=None)
    assert PyZOX.GetExternalCameraExtrinsicMatrix(*extrinsic_args()) == (False, [0.0] * 16, 0.0)


def test_the_matrix_floats_are_single_precision():
    zoxsim.script(EXTRINSIC, returns=1, out=[[0.1] * 16, 0.1])
    _, matrix, error = PyZOX.GetExternalCameraExtrinsicMatrix(*extrinsic_args())
    assert matrix == [float(np.float32(0.1))] * 16 and error == 0.1


@pytest.mark.parametrize(
    "change, problem",
    [
        ({"intrinsic": INTRINSIC[:8]}, "intrinsic needs 9 values, got 8"),
        ({"distortion": DISTORTION[:4]}, "distortion needs 5 values, got 4"),
        ({"distortion": [0.0]}, "distortion needs 5 values, got 1"),
        ({"width": WIDTH + 1}, "external image 1 needs 54 values, got 48"),
        ({"externals": external_images()[:2] + [np.zeros(47, np.uint8)]}, "external image 3 needs 48 values, got 47"),
        ({"externals": [np.zeros((0, 0), np.uint8)] * 3}, "external image 1 needs 48 values, got 0"),
    ],
)
def test_short_arguments_raise_value_error_before_the_sdk(change, problem):
    with pytest.raises(ValueError, match=problem):
        PyZOX.GetExternalCameraExtrinsicMatrix(*extrinsic_args(**change))
    assert zoxsim.calls() == []


@pytest.mark.parametrize("width, height", [(0, HEIGHT), (-3, HEIGHT), (WIDTH, -1), (-2, -2)])
def test_a_size_without_pixels_needs_no_bytes(width, height):
    externals = [np.zeros(0, np.uint8)] * 3
    PyZOX.GetExternalCameraExtrinsicMatrix(*extrinsic_args(externals, width, height))
    assert zoxsim.calls(EXTRINSIC)[0].args[9:11] == (width, height)


def test_a_failed_estimate_reads_false_with_zeros_and_a_last_error():
    status, matrix, error = PyZOX.GetExternalCameraExtrinsicMatrix(*extrinsic_args())
    assert (status, matrix, error) == (False, [0.0] * 16, 0.0)
    assert PyZOX.GetLastError() != 0


def test_longer_arrays_and_lists_are_passed_as_they_are():
    externals = [np.zeros((HEIGHT + 1, WIDTH), np.uint8) for _ in range(3)]
    PyZOX.GetExternalCameraExtrinsicMatrix(*extrinsic_args(externals, intrinsic=INTRINSIC + [7.0]))
    assert zoxsim.calls(EXTRINSIC)[0].args[2] == externals[0].ctypes.data


@pytest.mark.parametrize("position", [0, 1, 2, 3, 4, 5, 6, 7, 8, 11, 12])
def test_none_for_any_view_array_or_list_raises_type_error_before_the_sdk(position):
    args = list(extrinsic_args())
    args[position] = None
    with pytest.raises(TypeError):
        PyZOX.GetExternalCameraExtrinsicMatrix(*args)
    assert zoxsim.calls() == []


@pytest.mark.parametrize(
    "args",
    [
        extrinsic_args()[:12],
        extrinsic_args(width=1.5),
        extrinsic_args(intrinsic="abc"),
        extrinsic_args(distortion=[1.0, "x"]),
    ],
)
def test_wrong_kinds_raise_type_error_before_the_sdk(args):
    with pytest.raises(TypeError):
        PyZOX.GetExternalCameraExtrinsicMatrix(*args)
    assert zoxsim.calls() == []


# --- the external camera's point map ---


def test_the_point_map_call_passes_its_arguments_and_returns_the_sdks_handle():
    source = scripted_point_map((5, 1))
    zoxsim.clear_calls()
    zoxsim.script(POINT_MAP, returns=(9, 4))
    result = PyZOX.GetExternalCameraPointMap(source, 640, 480, INTRINSIC, DISTORTION, POSE)
    [call] = zoxsim.calls()
    assert call.name == POINT_MAP and call.args[:3] == ((5, 1), 640, 480)
    assert all(isinstance(address, int) for address in call.args[3:])
    assert type(result) is PointMap and result is not source and handle_of(result) == (9, 4)


def test_a_failed_point_map_is_still_a_point_map_object():
    result = PyZOX.GetExternalCameraPointMap(PointMap(), 640, 480, INTRINSIC, DISTORTION, POSE)
    assert type(result) is PointMap and result.IsValid() is False


@pytest.mark.parametrize(
    "lists, problem",
    [
        ((INTRINSIC[:3], DISTORTION, POSE), "intrinsic needs 9 values, got 3"),
        ((INTRINSIC, DISTORTION[:2], POSE), "distortion needs 5 values, got 2"),
        ((INTRINSIC, DISTORTION, POSE[:15]), "extrinsic needs 16 values, got 15"),
        (([], [], POSE[:9]), "extrinsic needs 16 values, got 9"),
    ],
)
def test_short_point_map_lists_raise_value_error_before_the_sdk(lists, problem):
    with pytest.raises(ValueError, match=f"GetExternalCameraPointMap: {problem}"):
        PyZOX.GetExternalCameraPointMap(PointMap(), 640, 480, *lists)
    assert zoxsim.calls() == []


@pytest.mark.parametrize(
    "args",
    [
        (None, 640, 480, INTRINSIC, DISTORTION, POSE),
        (PointMap(), 640, 480, None, DISTORTION, POSE),
        (PointMap(), 640, 480, INTRINSIC, DISTORTION, None),
        (Image(), 640, 480, INTRINSIC, DISTORTION, POSE),
        (PointMap(), 640.0, 480, INTRINSIC, DISTORTION, POSE),
        (PointMap(), Size(640, 480), INTRINSIC, DISTORTION, POSE),
    ],
)
def test_wrong_point_map_arguments_raise_type_error_before_the_sdk(args):
    with pytest.raises(TypeError):
        PyZOX.GetExternalCameraPointMap(*args)
    assert zoxsim.calls() == []
