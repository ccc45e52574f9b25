"""Point maps and the result maps in the virtual SDK: creation, invalid points, normals, clones,
destruction, failures on stale and empty handles, and the result maps zoxsim makes from arrays."""

import ctypes
import os

import numpy as np
import pytest
import PyZOX
import zoxsim
from PyZOX import PointMap, PointMapTypeEnum, Size
from sdk_symbols import CHandle, CSize, sdk_function

POINTS_ONLY, POINTS_NORMALS = PointMapTypeEnum.PointsOnly, PointMapTypeEnum.PointsNormals
NONE_TYPE = getattr(PointMapTypeEnum, "None")
INVALID_ARGUMENT, INVALID_HANDLE = 1, 2


# SDK calls the module never makes this way: a caller's points, the raw data pointers.
create_point_map = sdk_function(
    "_ZN3ZOX8PointMap6CreateENS_12PointMapType4EnumENS_4SizeEPdb", CHandle, ctypes.c_uint, CSize, ctypes.c_void_p, ctypes.c_bool
)
point_data = sdk_function("_ZN3ZOX8PointMap15GetPointDataPtrEv", ctypes.c_void_p, ctypes.POINTER(CHandle))
normal_data = sdk_function("_ZN3ZOX8PointMap16GetNormalDataPtrEv", ctypes.c_void_p, ctypes.POINTER(CHandle))
depth_data = sdk_function("_ZN3ZOX8DepthMap10GetDataPtrEv", ctypes.c_void_p, ctypes.POINTER(CHandle))
type_text = sdk_function("_ZN3ZOX12PointMapType8ToStringENS0_4EnumE", ctypes.c_char_p, ctypes.c_uint)


def handle_of(point_map):
    point_map.IsValid()
    return zoxsim.calls(f"ZOX::{type(point_map).__name__}::IsValid")[-1].args[0]


def point_map_of(handle):
    zoxsim.script("ZOX::PointMap::Clone", returns=tuple(handle))
    return PointMap().Clone()


def raw_handle(point_map):
    return ctypes.byref(CHandle(*handle_of(point_map)))


def point_map_over(values, point_map_type, width, height, copy):
    handle = create_point_map(int(point_map_type), CSize(width, height), values.ctypes.data, copy)
    return point_map_of((handle.first, handle.second))


def size_of(map_):
    return map_.GetSize().width, map_.GetSize().height


@pytest.mark.parametrize(
    "point_map_type, text", [(NONE_TYPE, "None"), (POINTS_ONLY, "PointsOnly"), (POINTS_NORMALS, "PointsNormals")]
)
def test_point_map_type_texts(point_map_type, text):
    assert PyZOX.PointMapTypeToString(point_map_type) == text


def test_unknown_point_map_type_has_no_text():
    assert type_text(3) is None
    assert PyZOX.GetLastError() == INVALID_ARGUMENT


def test_a_fresh_point_map_has_only_invalid_points_and_no_normals():
    point_map = PyZOX.PointMapCreate(POINTS_ONLY, Size(4, 3))
    assert point_map.IsValid() and size_of(point_map) == (4, 3)
    points = np.asarray(point_map)
    assert points.shape == (3, 4, 3) and np.isnan(points).all()
    normals = point_map.GetNormalDataPtr()
    assert not normals.IsValid() and (normals.GetSize().width, normals.GetSize().height) == (4, 3)
    assert normal_data(raw_handle(point_map)) is None


def test_normals_follow_the_points_in_one_block():
    point_map = PyZOX.PointMapCreate(POINTS_NORMALS, Size(4, 3))
    normals = point_map.GetNormalDataPtr()
    assert normals.IsValid()
    assert normal_data(raw_handle(point_map)) == point_data(raw_handle(point_map)) + 4 * 3 * 3 * 8
    assert np.asarray(normals).shape == (3, 4, 3) and np.isnan(np.asarray(normals)).all()
    np.asarray(normals)[2, 3] = (0, 0, 1)
    assert np.asarray(point_map.GetNormalDataPtr())[2, 3].tolist() == [0, 0, 1]


def test_wrapped_point_map_uses_the_callers_points_and_normals_in_place():
    values = np.arange(2 * 2 * 6, dtype=np.float64)  # points, then normals
    point_map = point_map_over(values, POINTS_NORMALS, 2, 2, copy=False)
    assert point_data(raw_handle(point_map)) == values.ctypes.data
    values[0] = -1.0
    assert np.asarray(point_map)[0, 0, 0] == -1.0
    assert np.asarray(point_map.GetNormalDataPtr())[1, 1].tolist() == [21, 22, 23]
    np.asarray(point_map)[1, 1, 2] = 0.25
    assert values[11] == 0.25


def test_copied_point_map_and_clones_are_independent():
    values = np.arange(2 * 3 * 6, dtype=np.float64)
    copied = point_map_over(values, POINTS_NORMALS, 3, 2, copy=True)
    values[:] = 0
    expected = np.arange(36, dtype=np.float64)
    assert np.array_equal(np.asarray(copied).ravel(), expected[:18])
    assert np.array_equal(np.asarray(copied.GetNormalDataPtr()).ravel(), expected[18:])

    clone = copied.Clone()
    assert handle_of(clone) != handle_of(copied)
    np.asarray(clone)[0, 0, 0] = 100
    np.asarray(clone.GetNormalDataPtr())[0, 0, 0] = 100
    assert np.asarray(copied)[0, 0, 0] == 0 and np.asarray(copied.GetNormalDataPtr())[0, 0, 0] == 18
    PointMap.Destroy(copied)
    assert clone.IsValid() and np.asarray(clone.GetNormalDataPtr())[1, 2, 2] == 35


@pytest.mark.parametrize(
    "point_map_type, width, height, message",
    [
        (NONE_TYPE, 4, 4, "point map type None holds nothing"),
        (POINTS_ONLY, 0, 0, "point map size 0 x 0 is not positive"),
        (POINTS_ONLY, -3, 2, "is not positive"),
        (POINTS_NORMALS, 2**31 - 1, 2**31 - 1, "exceeds the limit of 2 GiB per object"),
        (POINTS_NORMALS, 2**13, 2**13 + 1, "exceeds the limit of 2 GiB per object"),
    ],
)
def test_refused_types_and_sizes_give_the_empty_handle(point_map_type, width, height, message):
    point_map = PyZOX.PointMapCreate(point_map_type, Size(width, height))
    assert PyZOX.GetLastError() == INVALID_ARGUMENT
    assert message in PyZOX.GetLastErrorMessage()
    assert handle_of(point_map) == (0, 0)


def stale_point_map():
    point_map = PyZOX.PointMapCreate(POINTS_NORMALS, Size(2, 2))
    PyZOX.PointMapDestroy(point_map)
    return point_map


FAILING_CALLS = [
    ("IsValid", lambda pm, handle: pm.IsValid(), False),
    ("GetSize", lambda pm, handle: size_of(pm), (0, 0)),
    ("Clone", lambda pm, handle: pm.Clone(), (0, 0)),
    ("GetPointDataPtr", lambda pm, handle: point_data(ctypes.byref(CHandle(*handle))), None),
    ("GetNormalDataPtr", lambda pm, handle: pm.GetNormalDataPtr().IsValid(), False),
    ("Save", lambda pm, handle: pm.Save(os.devnull), False),
    ("Destroy", lambda pm, handle: PyZOX.PointMapDestroy(pm), None),
]


@pytest.mark.parametrize("make, what", [(stale_point_map, "destroyed or never made"), (PointMap, "empty point map handle")])
@pytest.mark.parametrize("name, call, failure", FAILING_CALLS, ids=[c[0] for c in FAILING_CALLS])
def test_every_point_map_call_on_a_stale_or_empty_handle_fails_with_a_last_error(make, what, name, call, failure):
    point_map = make()
    handle = handle_of(point_map)
    PyZOX.PointMapCreate(POINTS_ONLY, Size(0, 1))  # another error first
    result = call(point_map, handle)
    assert PyZOX.GetLastError() == INVALID_HANDLE
    assert what in PyZOX.GetLastErrorMessage()
    assert (handle_of(result) if isinstance(result, PointMap) else result) == failure


MAKERS = [
    (zoxsim.depth_map, PyZOX.DepthMap, (3, 4)),
    (zoxsim.confidence_map, PyZOX.ConfidenceMap, (3, 4)),
    (zoxsim.correspond_map, PyZOX.CorrespondMap, (3, 4, 2)),
]


@pytest.mark.parametrize("make, cls, shape", MAKERS)
def test_zoxsim_makes_result_maps_holding_a_copy_of_the_values(make, cls, shape):
    values = np.random.default_rng(1).normal(size=shape)
    values[0, 0] = np.nan
    made = make(values)
    assert type(made) is cls
    assert made.IsValid() and size_of(made) == (4, 3)
    view = np.asarray(made)
    assert view.shape == shape and view.dtype == np.float64
    assert np.array_equal(view, values, equal_nan=True)
    original = values.copy()
    values[:] = 42.0
    assert np.array_equal(np.asarray(made), original, equal_nan=True)

    zoxsim.reset()
    assert not made.IsValid() and size_of(made) == (0, 0)


def test_zoxsim_maps_take_values_that_convert_to_float64_safely():
    depth = zoxsim.depth_map([[1, 2], [3, 4]])
    assert np.asarray(depth).tolist() == [[1.0, 2.0], [3.0, 4.0]]
    correspond = zoxsim.correspond_map(np.ones((2, 5, 2), dtype=np.float32)[:, ::-1])  # not contiguous
    assert np.asarray(correspond).shape == (2, 5, 2) and np.asarray(correspond).all()


@pytest.mark.parametrize(
    "make, values, message",
    [
        (zoxsim.depth_map, np.zeros(5), "must have shape (h, w)"),
        (zoxsim.depth_map, np.zeros((2, 2, 1)), "must have shape (h, w)"),
        (zoxsim.confidence_map, np.zeros((0, 3)), "h, w >= 1"),
        (zoxsim.correspond_map, np.zeros((2, 3)), "must have shape (h, w, 2)"),
        (zoxsim.correspond_map, np.zeros((2, 3, 3)), "must have shape (h, w, 2)"),
        (zoxsim.depth_map, np.zeros((2, 2), dtype=np.complex128), "must be float64"),
        (zoxsim.confidence_map, np.array([["a", "b"]]), "must be float64"),
        (zoxsim.depth_map, np.array([[1, None]], dtype=object), "must be float64"),
    ],
)
def test_zoxsim_maps_refuse_wrong_shapes_and_dtypes(make, values, message):
    with pytest.raises(ValueError, match=f"^zoxsim.{make.__name__}: .*{message.replace('(', '.').replace(')', '.')}"):
        make(values)


@pytest.mark.parametrize("cls", [PyZOX.DepthMap, PyZOX.ConfidenceMap, PyZOX.CorrespondMap])
def test_result_maps_on_the_empty_handle_fail_with_a_last_error(cls):
    empty = cls()
    assert not empty.IsValid()
    assert PyZOX.GetLastError() == INVALID_HANDLE and "names no" in PyZOX.GetLastErrorMessage()
    assert size_of(empty) == (0, 0)
    assert np.asarray(empty).size == 0


def test_a_stale_depth_map_gives_no_data_and_saves_nothing(tmp_path):
    depth = zoxsim.depth_map(np.ones((2, 2)))
    handle = handle_of(depth)
    assert depth_data(ctypes.byref(CHandle(*handle))) == np.asarray(depth).ctypes.data
    zoxsim.reset()
    assert depth_data(ctypes.byref(CHandle(*handle))) is None
    assert PyZOX.GetLastError() == INVALID_HANDLE
    assert not depth.SaveDepthMap(str(tmp_path / "depth.tiff"), True)
    assert not any(tmp_path.iterdir())


def test_data_pointers_are_scripted_as_addresses():
    values = np.arange(4.0)
    zoxsim.script("ZOX::DepthMap::GetDataPtr", returns=values.ctypes.data)
    zoxsim.script("ZOX::DepthMap::GetDataPtr", returns=None)
    assert depth_data(ctypes.byref(CHandle(0, 0))) == values.ctypes.data
    assert depth_data(ctypes.byref(CHandle(0, 0))) is None
    for address in (-1, 2**64, 1.5, b"x"):
        with pytest.raises(ValueError, match="expected an address|does not fit 64 bits"):
            zoxsim.script("ZOX::PointMap::GetNormalDataPtr", returns=address)
