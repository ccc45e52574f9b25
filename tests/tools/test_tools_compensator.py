"""Compensator_FixedMarkers: an SDK object that lives and dies with its Python object."""

import copy
import gc
import threading

import pytest
import PyZOX
import zoxsim
from PyZOX import Compensator_FixedMarkers, Image, PointMap, Size
from scripted import handle_of, scripted_image, scripted_point_map

CLASS = "ZOX::Compensator_FixedMarkers::"
CONSTRUCTOR, DESTRUCTOR = CLASS + "Compensator_FixedMarkers", CLASS + "~Compensator_FixedMarkers"


@pytest.fixture
def compensator():
    made = Compensator_FixedMarkers()
    zoxsim.clear_calls()
    return made


def address_of(compensator):
    """The SDK object's address, as the journal shows `this`."""
    compensator.Apply(PointMap())
    return zoxsim.calls(CLASS + "Apply")[-1].args[0]


@pytest.mark.parametrize(
    "method, doc",
    [
        ("__init__", "__init__(self: PyZOX.Compensator_FixedMarkers) -> None\n"),
        (
            "Initialize",
            "Initialize(self: PyZOX.Compensator_FixedMarkers, arg0: PyZOX.PointMap, arg1: PyZOX.Image, arg2: int) -> int\n",
        ),
        (
            "Update",
            "Update(self: PyZOX.Compensator_FixedMarkers, arg0: PyZOX.PointMap, arg1: PyZOX.Image) -> tuple[bool, float]\n",
        ),
        ("Apply", "Apply(self: PyZOX.Compensator_FixedMarkers, arg0: PyZOX.PointMap) -> tuple[bool, PyZOX.PointMap]\n"),
    ],
)
def test_signatures(method, doc):
    assert getattr(Compensator_FixedMarkers, method).__doc__ == doc


def test_the_sdk_object_is_constructed_once_and_destroyed_once_when_the_python_object_goes():
    compensator = Compensator_FixedMarkers()
    [constructed] = zoxsim.calls()
    assert constructed.name == CONSTRUCTOR
    address = constructed.args[0]
    assert address_of(compensator) == address
    zoxsim.clear_calls()
    del compensator
    gc.collect()
    assert zoxsim.calls() == [(DESTRUCTOR, (address,))]


def test_each_python_object_owns_its_own_sdk_object():
    first, second = Compensator_FixedMarkers(), Compensator_FixedMarkers()
    assert address_of(first) != address_of(second)
    zoxsim.clear_calls()
    del first
    gc.collect()
    assert [call.name for call in zoxsim.calls()] == [DESTRUCTOR]
    assert address_of(second) != zoxsim.calls(DESTRUCTOR)[0].args[0]


def test_copying_is_refused():
    with pytest.raises(TypeError):
        copy.copy(Compensator_FixedMarkers())


@pytest.mark.parametrize("result", [0, 1, 5, -3])
def test_initialize_passes_its_arguments_and_returns_the_sdks_int(compensator, result):
    point_map, image = scripted_point_map((3, 1)), scripted_image((4, 2))
    this = address_of(compensator)
    zoxsim.clear_calls()
    zoxsim.script(CLASS + "Initialize", returns=result)
    assert compensator.Initialize(point_map, image, 6) == result
    assert zoxsim.calls() == [(CLASS + "Initialize", (this, (3, 1), (4, 2), 6))]


@pytest.mark.parametrize("returns, status", [(0, False), (1, True), (-2, True)])
def test_update_returns_the_status_and_the_residual(compensator, returns, status):
    zoxsim.script(CLASS + "Update", returns=returns, out=[0.125])
    assert compensator.Update(scripted_point_map((3, 1)), scripted_image((4, 2))) == (status, 0.125)
    assert zoxsim.calls(CLASS + "Update")[0].args[1:3] == ((3, 1), (4, 2))


def test_update_reads_zero_where_the_sdk_wrote_no_residual(compensator):
    zoxsim.script(CLASS + "Update", returns=1, out=None)
    result = compensator.Update(PointMap(), Image())
    assert result == (True, 0.0) and type(result[1]) is float


def test_apply_returns_a_new_object_holding_the_handle_the_sdk_left_in_the_argument(compensator):
    point_map = scripted_point_map((3, 1))
    zoxsim.script(CLASS + "Apply", returns=1, out=[(8, 2)])
    status, applied = compensator.Apply(point_map)
    assert status is True and type(applied) is PointMap and applied is not point_map
    assert zoxsim.calls(CLASS + "Apply")[0].args[1] == (3, 1)
    assert handle_of(applied) == (8, 2) and handle_of(point_map) == (8, 2)


def test_update_and_apply_before_initialize_fail_through_their_status(compensator):
    point_map = scripted_point_map((3, 1))
    assert compensator.Update(point_map, Image()) == (False, 0.0)
    status, applied = compensator.Apply(point_map)
    assert status is False and handle_of(applied) == (3, 1)
    assert PyZOX.GetLastError() != 0


def test_threads_may_share_one_compensator(compensator):
    def work():
        for _ in range(50):
            compensator.Update(PointMap(), Image())
            compensator.Apply(PointMap())

    threads = [threading.Thread(target=work) for _ in range(8)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    assert len(zoxsim.calls(CLASS + "Update")) == len(zoxsim.calls(CLASS + "Apply")) == 400


@pytest.mark.parametrize(
    "call",
    [
        lambda c: c.Initialize(None, Image(), 1),
        lambda c: c.Initialize(PointMap(), None, 1),
        lambda c: c.Initialize(PointMap(), Image(), 1.5),
        lambda c: c.Initialize(PointMap(), Image(), 2**31),
        lambda c: c.Initialize(Image(), PointMap(), 1),
        lambda c: c.Update(None, Image()),
        lambda c: c.Update(PointMap(), Size()),
        lambda c: c.Apply(None),
        lambda c: c.Apply(Image()),
        lambda c: Compensator_FixedMarkers.Apply(None, PointMap()),
        lambda c: Compensator_FixedMarkers.Update(None, PointMap(), Image()),
        lambda c: Compensator_FixedMarkers.Initialize(None, PointMap(), Image(), 1),
    ],
)
def test_unacceptable_arguments_raise_type_error_before_the_sdk(compensator, call):
    with pytest.raises(TypeError):
        call(compensator)
    assert zoxsim.calls() == []
