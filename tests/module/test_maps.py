"""DepthMap, ConfidenceMap and CorrespondMap: queries, the depth map file and the array views."""

import numpy as np
import pytest
import zoxsim
from PyZOX import ConfidenceMap, CorrespondMap, DepthMap

MAPS = [DepthMap, ConfidenceMap, CorrespondMap]
VALUES_PER_PIXEL = {DepthMap: 1, ConfidenceMap: 1, CorrespondMap: 2}


def sdk_name(cls, function):
    return f"ZOX::{cls.__name__}::{function}"


def script_map(cls, width, height, address, times=1):
    zoxsim.script(sdk_name(cls, "GetSize"), returns={"width": width, "height": height}, times=times)
    zoxsim.script(sdk_name(cls, "GetDataPtr"), returns=address, times=times)


def grid_shape(cls, height, width):
    values = VALUES_PER_PIXEL[cls]
    return (height, width) if values == 1 else (height, width, values)


def instance_methods(cls):
    return {name for name, value in vars(cls).items() if type(value).__name__ == "instancemethod" and name[0] != "_"}


@pytest.mark.parametrize("cls", MAPS)
def test_signatures(cls):
    name = f"PyZOX.{cls.__name__}"
    assert cls.__doc__ is None
    assert cls.__init__.__doc__ == f"__init__(self: {name}) -> None\n"
    assert cls.IsValid.__doc__ == f"IsValid(self: {name}) -> bool\n"
    assert cls.GetSize.__doc__ == f"GetSize(self: {name}) -> PyZOX.Size\n"


def test_depth_map_file_signature():
    assert DepthMap.SaveDepthMap.__doc__ == "SaveDepthMap(self: PyZOX.DepthMap, arg0: str, arg1: bool) -> bool\n"
    assert not hasattr(ConfidenceMap, "SaveDepthMap") and not hasattr(CorrespondMap, "SaveDepthMap")


@pytest.mark.parametrize("cls", MAPS)
def test_empty_map_holds_the_empty_handle_and_gets_the_sdks_answers(cls):
    zoxsim.script(sdk_name(cls, "IsValid"), returns=True)
    zoxsim.script(sdk_name(cls, "GetSize"), returns={"width": 1280, "height": 1024})
    result_map = cls()
    assert result_map.IsValid() is True
    size = result_map.GetSize()
    assert (size.width, size.height) == (1280, 1024)
    assert zoxsim.calls() == [(sdk_name(cls, "IsValid"), ((0, 0),)), (sdk_name(cls, "GetSize"), ((0, 0),))]
    assert result_map.IsValid() is False  # the virtual SDK's own answer for the empty handle


@pytest.mark.parametrize(
    "path, binary, reaches_sdk",
    [
        ("depth.tiff", True, b"depth.tiff"),
        (b"depth\xff.bin", False, b"depth\xff.bin"),
        (None, True, None),
    ],
)
def test_save_depth_map_passes_path_and_flag_unchanged(path, binary, reaches_sdk):
    zoxsim.script("ZOX::DepthMap::SaveDepthMap", returns=True)
    assert DepthMap().SaveDepthMap(path, binary) is True
    assert zoxsim.calls("ZOX::DepthMap::SaveDepthMap")[0].args == ((0, 0), reaches_sdk, binary)


@pytest.mark.parametrize(
    "call",
    [
        lambda: DepthMap().SaveDepthMap("depth.tiff"),
        lambda: DepthMap().SaveDepthMap(1, True),
        lambda: DepthMap(1),
        lambda: ConfidenceMap.IsValid(None),
        lambda: CorrespondMap.GetSize(DepthMap()),
    ],
)
def test_unacceptable_arguments_raise_type_error_before_the_sdk(call):
    with pytest.raises(TypeError):
        call()
    assert zoxsim.calls() == []


@pytest.mark.parametrize("cls", MAPS)
def test_every_method_refuses_none_for_self_before_the_sdk(cls):
    method_args = {"IsValid": (), "GetSize": ()}
    if cls is DepthMap:
        method_args["SaveDepthMap"] = ("depth.tiff", True)
    assert instance_methods(cls) == set(method_args)
    for name, args in method_args.items():
        with pytest.raises(TypeError):
            getattr(cls, name)(None, *args)
    assert zoxsim.calls() == []
    for name, args in method_args.items():
        getattr(cls(), name)(*args)  # the same arguments with a map are accepted


# Array views


@pytest.mark.parametrize("cls", MAPS)
def test_view_lies_on_the_sdks_memory(cls):
    shape = grid_shape(cls, 1024, 1280)
    memory = np.zeros(shape)  # stands for the SDK's map
    result_map = cls()
    script_map(cls, 1280, 1024, memory.ctypes.data, times=2)

    first = np.asarray(result_map)
    second = np.asarray(result_map)
    values = VALUES_PER_PIXEL[cls]
    strides = (8 * 1280, 8) if values == 1 else (8 * values * 1280, 8 * values, 8)
    assert (first.shape, first.strides, first.dtype) == (shape, strides, np.float64)
    assert first.flags.writeable and not first.flags.owndata
    assert [call.name for call in zoxsim.calls()][:2] == [sdk_name(cls, "GetSize"), sdk_name(cls, "GetDataPtr")]

    first[1023, 1279] = 2.5
    first[0, 0] = -1.0
    assert np.array_equal(second, first)
    assert np.array_equal(memory, first)
    assert np.shares_memory(first, memory)


def test_correspondence_view_has_two_values_per_pixel():
    memory = np.zeros((50, 100, 2))
    result_map = CorrespondMap()
    script_map(CorrespondMap, 100, 50, memory.ctypes.data)
    view = np.asarray(result_map)
    assert (view.shape, view.strides) == ((50, 100, 2), (1600, 16, 8))


@pytest.mark.parametrize("cls", MAPS)
@pytest.mark.parametrize(
    "width, height, address",
    [
        (0, 0, 4096),  # nothing captured
        (640, 480, None),  # a size but no memory behind it
        (640, -1, 4096),  # a size that describes no memory
        (2**31 - 1, 2**31 - 1, 4096),  # more bytes than a buffer length can count
    ],
)
def test_map_without_memory_gives_an_empty_array_of_its_kind(cls, width, height, address):
    result_map = cls()
    script_map(cls, width, height, address)
    view = np.asarray(result_map)
    assert view.shape == grid_shape(cls, 0, 0)
    assert view.dtype == np.float64
    assert view.size == 0


@pytest.mark.parametrize("cls", MAPS)
def test_each_request_asks_the_sdk_again(cls):
    old, new = np.zeros(grid_shape(cls, 2, 3)), np.ones(grid_shape(cls, 4, 5))
    result_map = cls()
    script_map(cls, 3, 2, old.ctypes.data)
    script_map(cls, 5, 4, new.ctypes.data)
    assert np.shares_memory(np.asarray(result_map), old)
    later = np.asarray(result_map)
    assert later.shape == new.shape and np.shares_memory(later, new)
