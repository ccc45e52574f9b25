"""PointMap, its module functions, its files, NormalData, and the array views of both."""

import sys

import numpy as np
import pytest
import PyZOX
import zoxsim
from PyZOX import Image, NormalData, PointMap, PointMapTypeEnum, PointMapUnitEnum, Size

POINTS_ONLY, POINTS_NORMALS = PointMapTypeEnum.PointsOnly, PointMapTypeEnum.PointsNormals
METER, MILLIMETER = PointMapUnitEnum.Meter, PointMapUnitEnum.Millimeter


def handle_of(point_map):
    """The handle a PointMap object holds, as the SDK sees it."""
    point_map.IsValid()
    return zoxsim.calls("ZOX::PointMap::IsValid")[-1].args[0]


def scripted_point_map(handle=(5, 1)):
    zoxsim.script("ZOX::PointMap::Clone", returns=handle)
    return PointMap().Clone()


def scripted_image(handle):
    zoxsim.script("ZOX::Image::Clone", returns=handle)
    return Image().Clone()


def script_points(width, height, address, times=1):
    zoxsim.script("ZOX::PointMap::GetSize", returns={"width": width, "height": height}, times=times)
    zoxsim.script("ZOX::PointMap::GetPointDataPtr", returns=address, times=times)


def normals_of(address, width, height):
    zoxsim.script("ZOX::PointMap::GetNormalDataPtr", returns=address)
    zoxsim.script("ZOX::PointMap::GetSize", returns={"width": width, "height": height})
    return PointMap().GetNormalDataPtr()


def instance_methods(cls):
    return {name for name, value in vars(cls).items() if type(value).__name__ == "instancemethod" and name[0] != "_"}


UNIT_DEFAULT = "<PointMapUnitEnum.Millimeter: 1>"


@pytest.mark.parametrize(
    "function, doc",
    [
        (PyZOX.PointMapTypeToString, "PointMapTypeToString(arg0: PyZOX.PointMapTypeEnum) -> str\n"),
        # PointMap is registered after these two, so they name it by its C++ name.
        (PyZOX.PointMapCreate, "PointMapCreate(arg0: PyZOX.PointMapTypeEnum, arg1: PyZOX.Size) -> ZOX::PointMap\n"),
        (PyZOX.PointMapDestroy, "PointMapDestroy(arg0: ZOX::PointMap) -> None\n"),
        (PointMap.__init__, "__init__(self: PyZOX.PointMap) -> None\n"),
        (
            PointMap.CreateFromFile,
            "CreateFromFile(arg0: str, arg1: PyZOX.Size, arg2: PyZOX.PointMapUnitEnum) -> PyZOX.PointMap\n",
        ),
        (PointMap.Destroy, "Destroy(arg0: PyZOX.PointMap) -> None\n"),
        (PointMap.IsValid, "IsValid(self: PyZOX.PointMap) -> bool\n"),
        (PointMap.GetSize, "GetSize(self: PyZOX.PointMap) -> PyZOX.Size\n"),
        (PointMap.Clone, "Clone(self: PyZOX.PointMap) -> PyZOX.PointMap\n"),
        # NormalData is registered after PointMap.
        (PointMap.GetNormalDataPtr, "GetNormalDataPtr(self: PyZOX.PointMap) -> NormalData\n"),
        (
            PointMap.Save,
            f"Save(self: PyZOX.PointMap, filename: str, unit: PyZOX.PointMapUnitEnum = {UNIT_DEFAULT}, "
            "isBinary: bool = True) -> bool\n",
        ),
        (
            PointMap.SaveWithImage,
            "SaveWithImage(self: PyZOX.PointMap, filename: str, image: PyZOX.Image, "
            f"unit: PyZOX.PointMapUnitEnum = {UNIT_DEFAULT}, isBinary: bool = True) -> bool\n",
        ),
        (NormalData.__init__, "__init__(self: PyZOX.NormalData) -> None\n"),
        (NormalData.IsValid, "IsValid(self: PyZOX.NormalData) -> bool\n"),
        (NormalData.GetSize, "GetSize(self: PyZOX.NormalData) -> PyZOX.Size\n"),
    ],
)
def test_signatures(function, doc):
    assert function.__doc__ == doc


def test_point_map_create_asks_the_sdk_for_its_own_memory():
    zoxsim.script("ZOX::PointMap::Create", returns=(7, 2))
    point_map = PyZOX.PointMapCreate(POINTS_NORMALS, Size(2048, 1536))
    assert isinstance(point_map, PointMap)
    assert zoxsim.calls("ZOX::PointMap::Create")[0].args == (2, {"width": 2048, "height": 1536}, None, True)
    assert handle_of(point_map) == (7, 2)


@pytest.mark.parametrize("destroy", [PyZOX.PointMapDestroy, PointMap.Destroy])
def test_destroy_always_passes_true(destroy):
    point_map = scripted_point_map((5, 1))
    assert destroy(point_map) is None
    assert zoxsim.calls("ZOX::PointMap::Destroy")[0].args == ((5, 1), True)
    assert handle_of(point_map) == (5, 1)


@pytest.mark.parametrize(
    "call",
    [
        lambda: PointMap().Destroy(),  # a static method: no handle is passed
        lambda: PyZOX.PointMapDestroy(None),
        lambda: PointMap.Destroy(None),
        lambda: PyZOX.PointMapCreate(1, Size(1, 1)),
        lambda: PyZOX.PointMapCreate(PyZOX.ImageTypeEnum.Mono8, Size(1, 1)),
        lambda: PyZOX.PointMapTypeToString(None),
        lambda: PointMap.CreateFromFile("a.ply", Size(1, 1), 1),
        lambda: PointMap.CreateFromFile("a.ply", None, METER),
        lambda: PointMap().Save("a.ply", 0),
        lambda: PointMap().Save("a.ply", unit=None),
        lambda: PointMap().SaveWithImage("a.ply", None),
        lambda: PointMap().SaveWithImage("a.ply", PointMap()),
        lambda: PointMap().SaveWithImage("a.ply"),
    ],
)
def test_unacceptable_arguments_raise_type_error_before_the_sdk(call):
    with pytest.raises(TypeError):
        call()
    assert zoxsim.calls() == []


METHOD_ARGS = {
    PointMap: {
        "IsValid": (),
        "GetSize": (),
        "Clone": (),
        "GetNormalDataPtr": (),
        "Save": ("a.ply",),
        "SaveWithImage": ("a.ply", Image()),
    },
    NormalData: {"IsValid": (), "GetSize": ()},
}


@pytest.mark.parametrize("cls", [PointMap, NormalData])
def test_every_method_refuses_none_for_self_before_the_sdk(cls):
    assert instance_methods(cls) == set(METHOD_ARGS[cls])
    for name, args in METHOD_ARGS[cls].items():
        with pytest.raises(TypeError):
            getattr(cls, name)(None, *args)
    assert zoxsim.calls() == []
    for name, args in METHOD_ARGS[cls].items():
        getattr(cls(), name)(*args)  # the same arguments with an object are accepted


def test_clone_returns_a_new_object_holding_the_sdks_handle():
    point_map = scripted_point_map((5, 1))
    zoxsim.script("ZOX::PointMap::Clone", returns=(6, 9))
    clone = point_map.Clone()
    assert clone is not point_map
    assert zoxsim.calls("ZOX::PointMap::Clone")[-1].args == ((5, 1),)
    assert handle_of(clone) == (6, 9)


def test_type_texts_come_from_the_sdk():
    zoxsim.script("ZOX::PointMapType::ToString", returns=b"PointsNormals")
    zoxsim.script("ZOX::PointMapType::ToString", returns=None)
    zoxsim.script("ZOX::PointMapType::ToString", returns=b"\xfe")
    assert PyZOX.PointMapTypeToString(POINTS_NORMALS) == "PointsNormals"
    assert PyZOX.PointMapTypeToString(getattr(PointMapTypeEnum, "None")) is None
    with pytest.raises(UnicodeDecodeError):
        PyZOX.PointMapTypeToString(POINTS_ONLY)
    assert [call.args for call in zoxsim.calls()] == [(2,), (0,), (1,)]


# Files


@pytest.mark.parametrize(
    "path, reaches_sdk",
    [("scan.ply", b"scan.ply"), (b"\xffscan.ply", b"\xffscan.ply"), (bytearray(b"a.ply"), b"a.ply"), (None, None)],
)
def test_create_from_file_passes_path_size_and_unit(path, reaches_sdk):
    zoxsim.script("ZOX::PointMap::CreateFromFile", returns=(2, 4))
    loaded = PointMap.CreateFromFile(path, Size(640, 480), METER)
    assert zoxsim.calls("ZOX::PointMap::CreateFromFile")[0].args == (reaches_sdk, {"width": 640, "height": 480}, 0)
    assert handle_of(loaded) == (2, 4)


def test_create_from_a_missing_file_still_returns_a_point_map(tmp_path):
    loaded = PointMap.CreateFromFile(str(tmp_path / "missing.ply"), Size(4, 3), MILLIMETER)
    assert isinstance(loaded, PointMap)
    assert loaded.IsValid() is False


EMPTY_IMAGE = (0, 0)


@pytest.mark.parametrize(
    "save, reaches_sdk",
    [
        (lambda pm, img: pm.Save("a.ply"), (b"a.ply", 1, True, EMPTY_IMAGE)),
        (lambda pm, img: pm.Save("a.ply", METER, False), (b"a.ply", 0, False, EMPTY_IMAGE)),
        (lambda pm, img: pm.Save(filename="a.ply", isBinary=False), (b"a.ply", 1, False, EMPTY_IMAGE)),
        (lambda pm, img: pm.Save(None, unit=METER), (None, 0, True, EMPTY_IMAGE)),
        (lambda pm, img: pm.SaveWithImage("a.ply", img), (b"a.ply", 1, True, (8, 3))),
        (lambda pm, img: pm.SaveWithImage("a.ply", img, METER, False), (b"a.ply", 0, False, (8, 3))),
        (
            lambda pm, img: pm.SaveWithImage(isBinary=False, image=img, filename=b"b.ply"),
            (b"b.ply", 1, False, (8, 3)),
        ),
    ],
)
def test_save_passes_arguments_in_the_sdks_order(save, reaches_sdk):
    point_map, image = scripted_point_map((5, 1)), scripted_image((8, 3))
    zoxsim.script("ZOX::PointMap::Save", returns=True)
    assert save(point_map, image) is True
    assert zoxsim.calls("ZOX::PointMap::Save")[0].args == ((5, 1), *reaches_sdk)


def test_save_returns_the_sdks_failure():
    zoxsim.script("ZOX::PointMap::Save", returns=False)
    assert PointMap().Save("a.ply") is False


# NormalData


def test_normal_data_made_from_python_is_empty():
    normals = NormalData()
    size = normals.GetSize()
    view = np.asarray(normals)
    assert normals.IsValid() is False
    assert (size.width, size.height) == (0, 0)
    assert view.shape == (0, 0, 3) and view.dtype == np.float64
    assert zoxsim.calls() == []


def test_normal_data_is_a_snapshot_of_pointer_and_size():
    memory = np.zeros((1536, 2048, 3))  # stands for the SDK's normals
    normals = normals_of(memory.ctypes.data, 2048, 1536)
    assert [call.name for call in zoxsim.calls()] == ["ZOX::PointMap::GetNormalDataPtr", "ZOX::PointMap::GetSize"]
    assert type(normals) is NormalData
    assert normals.IsValid() is True
    assert (normals.GetSize().width, normals.GetSize().height) == (2048, 1536)

    view, again = np.asarray(normals), np.asarray(normals)
    assert (view.shape, view.strides, view.dtype) == ((1536, 2048, 3), (49152, 24, 8), np.float64)
    view[1535, 2047] = (0.0, 0.6, 0.8)
    assert again[1535, 2047].tolist() == [0.0, 0.6, 0.8]
    assert memory[1535, 2047].tolist() == [0.0, 0.6, 0.8]
    assert len(zoxsim.calls()) == 2  # the views ask the SDK nothing


@pytest.mark.parametrize("width, height", [(640, 480), (0, 0), (2**31 - 1, 2**31 - 1)])
def test_normals_without_pointer_are_invalid_and_give_an_empty_view(width, height):
    normals = normals_of(None, width, height)
    assert normals.IsValid() is False
    assert (normals.GetSize().width, normals.GetSize().height) == (width, height)
    assert np.asarray(normals).shape == (0, 0, 3)


def test_normal_data_does_not_keep_the_point_map_alive():
    point_map = scripted_point_map()
    zoxsim.script("ZOX::PointMap::GetNormalDataPtr", returns=None)
    before = sys.getrefcount(point_map)
    normals = point_map.GetNormalDataPtr()
    assert sys.getrefcount(point_map) == before
    del normals


# Point views


def test_point_view_lies_on_the_sdks_memory():
    memory = np.zeros((1536, 2048, 3))  # stands for the SDK's points
    point_map = PointMap()
    script_points(2048, 1536, memory.ctypes.data, times=2)
    first, second = np.asarray(point_map), np.asarray(point_map)
    assert (first.shape, first.strides, first.dtype) == ((1536, 2048, 3), (49152, 24, 8), np.float64)
    assert first.flags.writeable and not first.flags.owndata
    assert [call.name for call in zoxsim.calls()][:2] == ["ZOX::PointMap::GetSize", "ZOX::PointMap::GetPointDataPtr"]
    first[10, 20] = (1.0, -2.0, 300.5)
    assert second[10, 20].tolist() == [1.0, -2.0, 300.5]
    assert memory[10, 20].tolist() == [1.0, -2.0, 300.5]


@pytest.mark.parametrize(
    "width, height, address",
    [(0, 0, 4096), (640, 480, None), (-640, 480, 4096), (2**31 - 1, 2**31 - 1, 4096)],
)
def test_point_map_without_memory_gives_an_empty_view(width, height, address):
    point_map = PointMap()
    script_points(width, height, address)
    view = np.asarray(point_map)
    assert (view.shape, view.dtype) == ((0, 0, 3), np.float64)


def test_points_and_normals_written_through_views_reach_the_sdk():
    point_map = PyZOX.PointMapCreate(POINTS_NORMALS, Size(4, 3))
    assert point_map.IsValid()
    points = np.asarray(point_map)
    normals = point_map.GetNormalDataPtr()
    assert points.shape == (3, 4, 3) and normals.IsValid()
    points[...] = np.arange(36.0).reshape(3, 4, 3)
    np.asarray(normals)[...] = (0.0, 0.0, 1.0)

    clone = point_map.Clone()
    assert np.array_equal(np.asarray(clone), points)
    assert np.array_equal(np.asarray(clone.GetNormalDataPtr()), np.asarray(normals))
    assert not np.shares_memory(np.asarray(clone), points)


def test_point_map_without_normals_reports_its_size():
    point_map = PyZOX.PointMapCreate(POINTS_ONLY, Size(4, 3))
    normals = point_map.GetNormalDataPtr()
    assert normals.IsValid() is False
    assert (normals.GetSize().width, normals.GetSize().height) == (4, 3)
    assert np.asarray(normals).shape == (0, 0, 3)
