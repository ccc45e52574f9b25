"""X1_CustomTransformOptions and X2_CustomTransformOptions: coordinate selection and SetTransform."""

import gc
import weakref

import numpy
import pytest

import PyZOX
import zoxsim
from PyZOX import (X1CustomTransformCoordinate, X1_CustomTransformOptions,
                   X2CustomTransformCoordinate, X2_CustomTransformOptions)

CLASSES = [X1_CustomTransformOptions, X2_CustomTransformOptions]
BOTH = pytest.mark.parametrize("cls", CLASSES, ids=["X1", "X2"])
IDENTITY = numpy.eye(4).ravel().tolist()
ROWS = numpy.arange(1.0, 17.0).reshape(4, 4)  # entry k is k + 1: row k // 4, column k % 4
ROW_MAJOR = ROWS.ravel().tolist()


def sent_record(options):
    """The record as the SDK receives it from the camera's SetCustomTransformation."""
    camera = type(options).__name__[:2]
    name = f"ZOX::{camera}::SetCustomTransformation"
    zoxsim.script(name, returns=True)
    assert getattr(PyZOX, camera)().SetCustomTransformation(options) is True
    (call,) = zoxsim.calls(name)
    zoxsim.clear_calls()
    return call.args[1]


@BOTH
def test_new_record_is_disabled_with_the_identity(cls):
    options = cls()
    assert options.coordinate_select.name == "CoordinateSelect_Disabled"
    assert int(options.coordinate_select) == 0
    assert sent_record(options) == {"coordinate_select": 0, "transform": IDENTITY}


# What SetTransform is given, and the 16 values the record then holds, row after row.
ACCEPTED = {
    "float64 rows": (lambda: ROWS.copy(), ROW_MAJOR),
    "nested list": (lambda: ROWS.tolist(), ROW_MAJOR),
    "flat list of ints": (lambda: list(range(1, 17)), ROW_MAJOR),
    "float32": (lambda: ROWS.astype(numpy.float32), ROW_MAJOR),
    "int64": (lambda: ROWS.astype(numpy.int64), ROW_MAJOR),
    "big-endian float64": (lambda: ROWS.astype(">f8"), ROW_MAJOR),
    "2 x 8": (lambda: ROWS.reshape(2, 8), ROW_MAJOR),
    # Views are read by their rows, not by the memory under them.
    "strided view": (lambda: numpy.kron(ROWS, numpy.ones((2, 2)))[::2, ::2], ROW_MAJOR),
    "column-major copy": (lambda: numpy.asfortranarray(ROWS), ROW_MAJOR),
    "transposed": (lambda: ROWS.T, ROWS.T.ravel().tolist()),
    "reversed": (lambda: ROWS.ravel()[::-1], ROW_MAJOR[::-1]),
    "more than 16 values": (lambda: numpy.arange(1.0, 26.0).reshape(5, 5), ROW_MAJOR),
}


@BOTH
@pytest.mark.parametrize("make, expected", list(ACCEPTED.values()), ids=list(ACCEPTED))
def test_set_transform_stores_the_values_row_after_row(cls, make, expected):
    options = cls()
    matrix = make()
    assert options.SetTransform(matrix) is None
    assert sent_record(options)["transform"] == expected


@BOTH
def test_set_transform_copies_the_array(cls):
    options, matrix = cls(), ROWS.copy()
    options.SetTransform(matrix)
    matrix[:] = 0.0
    del matrix
    gc.collect()
    assert sent_record(options)["transform"] == ROW_MAJOR


SHORT = {
    "empty": ([], 0),
    "15 values": (numpy.arange(15.0), 15),
    "3 x 3": (numpy.eye(3), 9),
    "scalar": (2.0, 1),
    "strided view of 8": (numpy.arange(16.0)[::2], 8),
    "4 x 4 x 0": (numpy.zeros((4, 4, 0)), 0),
}


@BOTH
@pytest.mark.parametrize("matrix, count", list(SHORT.values()), ids=list(SHORT))
def test_fewer_than_16_values_raise_value_error_and_change_nothing(cls, matrix, count):
    options = cls()
    options.SetTransform(ROWS)
    with pytest.raises(ValueError, match=rf"^SetTransform needs 16 values \(a 4 x 4 matrix\), "
                                         rf"got {count}$"):
        options.SetTransform(matrix)
    assert sent_record(options)["transform"] == ROW_MAJOR


@BOTH
@pytest.mark.parametrize("matrix", ["sixteen", [["a"] * 4] * 4, [[1.0, 2.0], [3.0]], object()],
                         ids=["text", "texts", "ragged", "object"])
def test_what_numpy_cannot_make_float64_raises_type_error(cls, matrix):
    options = cls()
    with pytest.raises(TypeError):
        options.SetTransform(matrix)
    assert sent_record(options)["transform"] == IDENTITY


@pytest.mark.parametrize("cls, enum", [(X1_CustomTransformOptions, X1CustomTransformCoordinate),
                                       (X2_CustomTransformOptions, X2CustomTransformCoordinate)],
                         ids=["X1", "X2"])
def test_coordinate_select_takes_every_member_of_its_own_enumeration(cls, enum):
    options = cls()
    for member in enum.__members__.values():
        options.coordinate_select = member
        assert options.coordinate_select == member
        assert sent_record(options)["coordinate_select"] == int(member)


@pytest.mark.parametrize("cls, value", [
    # The module-level names are the X2 enumeration's members.
    (X1_CustomTransformOptions, PyZOX.CoordinateSelect_CaliBoard),
    (X1_CustomTransformOptions, X2CustomTransformCoordinate.CoordinateSelect_CameraLeft),
    (X2_CustomTransformOptions, X1CustomTransformCoordinate.CoordinateSelect_Camera),
    (X1_CustomTransformOptions, 1),
    (X2_CustomTransformOptions, 3),
    (X1_CustomTransformOptions, None),
    (X2_CustomTransformOptions, None),
    (X2_CustomTransformOptions, PyZOX.CameraID_Left),
])
def test_coordinate_select_refuses_anything_else(cls, value):
    options = cls()
    with pytest.raises(TypeError):
        options.coordinate_select = value
    assert int(options.coordinate_select) == 0


def test_module_level_names_belong_to_the_x2_enumeration():
    assert type(PyZOX.CoordinateSelect_CaliBoard) is X2CustomTransformCoordinate
    options = X1_CustomTransformOptions()
    options.coordinate_select = X1CustomTransformCoordinate.CoordinateSelect_CaliBoard
    assert sent_record(options)["coordinate_select"] == 2


@BOTH
def test_coordinate_select_getter_refers_into_the_record_and_keeps_it_alive(cls):
    options = cls()
    selection = options.coordinate_select
    enum = type(selection)
    options.coordinate_select = enum.CoordinateSelect_CaliBoard
    assert selection == enum.CoordinateSelect_CaliBoard
    alive = weakref.ref(options)
    del options
    gc.collect()
    assert alive() is not None and selection == enum.CoordinateSelect_CaliBoard
    del selection
    gc.collect()
    assert alive() is None


@BOTH
def test_members_signatures_and_no_docstrings(cls):
    owner = f"PyZOX.{cls.__name__}"
    enum = {X1_CustomTransformOptions: "PyZOX.X1CustomTransformCoordinate",
            X2_CustomTransformOptions: "PyZOX.X2CustomTransformCoordinate"}[cls]
    assert [name for name in vars(cls) if not name.startswith("_") or name == "__init__"] == [
        "__init__", "coordinate_select", "SetTransform"]
    assert cls.__doc__ is None
    assert cls.__init__.__doc__ == f"__init__(self: {owner}) -> None\n"
    assert cls.coordinate_select.fget.__doc__ == f"(self: {owner}) -> {enum}\n"
    assert cls.coordinate_select.fset.__doc__ == f"(self: {owner}, arg0: {enum}) -> None\n"
    assert cls.SetTransform.__doc__ == (
        f"SetTransform(self: {owner}, arg0: numpy.ndarray[numpy.float64]) -> None\n")
    assert not hasattr(cls(), "transform")


def test_set_transform_refuses_none_as_self():
    with pytest.raises(TypeError):
        X1_CustomTransformOptions.SetTransform(None, ROWS)
