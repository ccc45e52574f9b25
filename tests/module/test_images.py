"""Image, its module functions and its array view: what reaches the SDK and what Python gets back."""

import numpy as np
import pytest
import PyZOX
import zoxsim
from PyZOX import Image, ImageTypeEnum, Size

MONO8, RGB8, BGR8 = ImageTypeEnum.Mono8, ImageTypeEnum.RGB8, ImageTypeEnum.BGR8
NONE_TYPE = getattr(ImageTypeEnum, "None")


def handle_of(image):
    """The handle an Image object holds, as the SDK sees it."""
    image.IsValid()
    return zoxsim.calls("ZOX::Image::IsValid")[-1].args[0]


def scripted_image(handle=(4, 2)):
    zoxsim.script("ZOX::Image::Clone", returns=handle)
    return Image().Clone()


def script_pixels(width, height, image_type, address, times=1):
    zoxsim.script("ZOX::Image::GetSize", returns={"width": width, "height": height}, times=times)
    zoxsim.script("ZOX::Image::GetType", returns=int(image_type), times=times)
    zoxsim.script("ZOX::Image::GetDataPtr", returns=address, times=times)


def instance_methods(cls):
    return {name for name, value in vars(cls).items() if type(value).__name__ == "instancemethod" and name[0] != "_"}


@pytest.mark.parametrize(
    "function, doc",
    [
        (PyZOX.ImageTypeToString, "ImageTypeToString(arg0: PyZOX.ImageTypeEnum) -> str\n"),
        (PyZOX.ImageTypeGetPixelSize, "ImageTypeGetPixelSize(arg0: PyZOX.ImageTypeEnum) -> int\n"),
        # Image is registered after these two, so they name it by its C++ name.
        (PyZOX.ImageCreate, "ImageCreate(arg0: PyZOX.ImageTypeEnum, arg1: PyZOX.Size) -> ZOX::Image\n"),
        (PyZOX.ImageDestroy, "ImageDestroy(img: ZOX::Image, no_reuse: bool = True) -> None\n\nDestroy the image\n"),
        (Image.__init__, "__init__(self: PyZOX.Image) -> None\n"),
        (Image.CreateFromFile, "CreateFromFile(arg0: str) -> PyZOX.Image\n"),
        (Image.Destroy, "Destroy(arg0: PyZOX.Image) -> None\n"),
        (Image.IsValid, "IsValid(self: PyZOX.Image) -> bool\n"),
        (Image.GetSize, "GetSize(self: PyZOX.Image) -> PyZOX.Size\n"),
        (Image.SaveImage, "SaveImage(self: PyZOX.Image, arg0: str) -> bool\n"),
        (Image.GetType, "GetType(self: PyZOX.Image) -> PyZOX.ImageTypeEnum\n"),
        (Image.Clone, "Clone(self: PyZOX.Image) -> PyZOX.Image\n"),
    ],
)
def test_signatures(function, doc):
    assert function.__doc__ == doc


def test_image_create_asks_the_sdk_for_its_own_pixel_memory():
    zoxsim.script("ZOX::Image::Create", returns=(9, 3))
    image = PyZOX.ImageCreate(MONO8, Size(640, 480))
    assert isinstance(image, Image)
    assert zoxsim.calls("ZOX::Image::Create")[0].args == (1, {"width": 640, "height": 480}, None, True)
    assert handle_of(image) == (9, 3)


@pytest.mark.parametrize(
    "call, no_reuse",
    [
        (lambda img: PyZOX.ImageDestroy(img), True),
        (lambda img: PyZOX.ImageDestroy(img, False), False),
        (lambda img: PyZOX.ImageDestroy(img=img, no_reuse=False), False),
        (lambda img: Image.Destroy(img), True),
    ],
)
def test_destroy_passes_a_copy_of_the_handle_and_the_flag(call, no_reuse):
    image = scripted_image((6, 1))
    assert call(image) is None
    assert zoxsim.calls("ZOX::Image::Destroy")[0].args == ((6, 1), no_reuse)
    assert handle_of(image) == (6, 1)  # the Python object keeps its handle


@pytest.mark.parametrize(
    "call",
    [
        lambda: PyZOX.ImageDestroy(None),
        lambda: Image.Destroy(None),
        lambda: Image().Destroy(),  # a static method: no handle is passed
        lambda: PyZOX.ImageCreate(1, Size(1, 1)),
        lambda: PyZOX.ImageCreate(MONO8, None),
        lambda: PyZOX.ImageCreate(None, Size(1, 1)),
        lambda: PyZOX.ImageTypeToString(1),
        lambda: PyZOX.ImageTypeGetPixelSize(PyZOX.PointMapTypeEnum.PointsOnly),
        lambda: Image().SaveImage(1),
    ],
)
def test_unacceptable_arguments_raise_type_error_before_the_sdk(call):
    with pytest.raises(TypeError):
        call()
    assert zoxsim.calls() == []


METHOD_ARGS = {"IsValid": (), "GetSize": (), "SaveImage": ("a.png",), "GetType": (), "Clone": ()}


def test_every_method_refuses_none_for_self_before_the_sdk():
    assert instance_methods(Image) == set(METHOD_ARGS)
    for name, args in METHOD_ARGS.items():
        with pytest.raises(TypeError):
            getattr(Image, name)(None, *args)
    assert zoxsim.calls() == []
    for name, args in METHOD_ARGS.items():
        getattr(Image(), name)(*args)  # the same arguments with an image are accepted


def test_empty_image_holds_the_empty_handle_and_gets_the_sdks_answers():
    image = Image()
    zoxsim.script("ZOX::Image::IsValid", returns=True)
    zoxsim.script("ZOX::Image::GetType", returns=3)
    zoxsim.script("ZOX::Image::GetSize", returns={"width": 5, "height": -7})
    assert image.IsValid() is True
    image_type = image.GetType()
    size = image.GetSize()
    assert [call.args for call in zoxsim.calls()] == [((0, 0),)] * 3
    assert image_type == BGR8 and image_type is not BGR8 and type(image_type) is ImageTypeEnum
    assert (size.width, size.height) == (5, -7)


def test_clone_returns_a_new_object_holding_the_sdks_handle():
    image = scripted_image((4, 2))
    zoxsim.script("ZOX::Image::Clone", returns=(8, 5))
    clone = image.Clone()
    assert clone is not image
    assert zoxsim.calls("ZOX::Image::Clone")[-1].args == ((4, 2),)
    assert handle_of(clone) == (8, 5)


@pytest.mark.parametrize(
    "path, reaches_sdk",
    [
        ("scan.png", b"scan.png"),
        ("b\u00e4r.png", "b\u00e4r.png".encode()),
        (b"raw\xffname.png", b"raw\xffname.png"),
        (bytearray(b"array.png"), b"array.png"),
        (None, None),
    ],
)
def test_paths_reach_the_sdk_unchanged(path, reaches_sdk, tmp_path):
    zoxsim.script("ZOX::Image::CreateFromFile", returns=(3, 3))
    zoxsim.script("ZOX::Image::SaveImage", returns=False)
    loaded = Image.CreateFromFile(path)
    assert loaded.SaveImage(path) is False
    assert zoxsim.calls("ZOX::Image::CreateFromFile")[0].args == (reaches_sdk,)
    assert zoxsim.calls("ZOX::Image::SaveImage")[0].args == ((3, 3), reaches_sdk)


def test_type_texts_and_pixel_sizes_come_from_the_sdk():
    zoxsim.script("ZOX::ImageType::ToString", returns=b"Mono8")
    zoxsim.script("ZOX::ImageType::ToString", returns=None)
    zoxsim.script("ZOX::ImageType::GetPixelSize", returns=2**40)
    assert PyZOX.ImageTypeToString(MONO8) == "Mono8"
    assert PyZOX.ImageTypeToString(BGR8) is None
    assert PyZOX.ImageTypeGetPixelSize(RGB8) == 2**40
    assert [call.args for call in zoxsim.calls()] == [(1,), (3,), (2,)]


def test_type_text_that_is_not_utf8_raises_unicode_decode_error():
    zoxsim.script("ZOX::ImageType::ToString", returns=b"Mono\xff")
    with pytest.raises(UnicodeDecodeError):
        PyZOX.ImageTypeToString(MONO8)


# Array views


@pytest.mark.parametrize(
    "image_type, shape, strides",
    [
        (MONO8, (480, 640), (640, 1)),
        (BGR8, (480, 640, 3), (1920, 3, 1)),
        (RGB8, (480, 640, 3), (1920, 3, 1)),
    ],
)
def test_view_lies_on_the_sdks_pixel_memory(image_type, shape, strides):
    memory = np.zeros(shape, np.uint8)  # stands for the SDK's pixels
    image = Image()
    script_pixels(640, 480, image_type, memory.ctypes.data, times=2)

    first = np.asarray(image)
    second = np.asarray(image)
    assert (first.shape, first.strides, first.dtype) == (shape, strides, np.uint8)
    assert first.flags.writeable and not first.flags.owndata
    assert [call.name for call in zoxsim.calls()][:3] == [
        "ZOX::Image::GetSize",
        "ZOX::Image::GetType",
        "ZOX::Image::GetDataPtr",
    ]

    first[479, 639] = 200
    assert second[479, 639].tolist() == first[479, 639].tolist()
    assert memory[479, 639].tolist() == first[479, 639].tolist()
    assert np.shares_memory(first, memory)


def test_view_keeps_the_python_object_alive():
    memory = np.zeros((2, 3), np.uint8)
    image = Image()
    script_pixels(3, 2, MONO8, memory.ctypes.data)
    view = memoryview(image)
    assert view.obj is image


@pytest.mark.parametrize(
    "width, height, image_type",
    [
        (0, 0, MONO8),
        (0, 0, BGR8),
        (0, 5, MONO8),
        (5, 0, BGR8),
        (-4, 3, MONO8),
        (640, 480, NONE_TYPE),
        (640, 480, ImageTypeEnum(7)),  # a type the module cannot describe
    ],
)
def test_image_without_pixels_to_show_gives_the_empty_description(width, height, image_type):
    image = Image()
    script_pixels(width, height, image_type, 4096)
    view = memoryview(image)
    assert (view.ndim, view.shape, view.strides, view.itemsize, view.format, view.nbytes) == (0, (), (), 0, "", 0)
    assert not view.readonly
    # The data pointer is not asked for: there is nothing to show.
    assert [call.name for call in zoxsim.calls()] == ["ZOX::Image::GetSize", "ZOX::Image::GetType"]


@pytest.mark.parametrize(
    "width, height, image_type",
    [
        (640, 480, MONO8),  # no memory behind the size
        (2**31 - 1, 2**31 - 1, BGR8),  # more bytes than a buffer length can count
    ],
)
def test_image_whose_memory_cannot_exist_gives_the_empty_description(width, height, image_type):
    image = Image()
    script_pixels(width, height, image_type, None if width == 640 else 4096)
    view = memoryview(image)
    assert (view.ndim, view.nbytes, view.itemsize) == (0, 0, 0)
    assert len(zoxsim.calls("ZOX::Image::GetDataPtr")) == 1


def test_largest_describable_mono_image_keeps_its_shape():
    # 2**31-1 by 2**31-1 one-byte pixels fit in a buffer length: the view describes them as they
    # are (nothing is read here).
    image = Image()
    script_pixels(2**31 - 1, 2**31 - 1, MONO8, 4096)
    view = memoryview(image)
    assert view.shape == (2**31 - 1, 2**31 - 1)
    assert view.strides == (2**31 - 1, 1)


def test_pixels_written_through_the_view_reach_the_sdk():
    image = PyZOX.ImageCreate(BGR8, Size(4, 3))
    assert image.IsValid()
    pixels = np.asarray(image)
    assert pixels.shape == (3, 4, 3)
    pixels[...] = np.arange(36, dtype=np.uint8).reshape(3, 4, 3)
    clone = image.Clone()
    assert np.array_equal(np.asarray(clone), pixels)
    assert not np.shares_memory(np.asarray(clone), pixels)
