"""Images in the virtual SDK: types, creation (own memory, the caller's memory in place, copies),
clones, destruction, the pool of freed memory, and failures on stale and empty handles."""

import ctypes
import os

import numpy as np
import pytest
import PyZOX
import zoxsim
from PyZOX import Image, ImageTypeEnum, Size
from sdk_symbols import CHandle, CSize, sdk_function

MONO8, RGB8, BGR8 = ImageTypeEnum.Mono8, ImageTypeEnum.RGB8, ImageTypeEnum.BGR8
NONE_TYPE = getattr(ImageTypeEnum, "None")
INVALID_ARGUMENT, INVALID_HANDLE = 1, 2


# SDK functions the module never calls the way these tests need (a caller's pixels, an unknown type).
create_image = sdk_function(
    "_ZN3ZOX5Image6CreateENS_9ImageType4EnumENS_4SizeEPhb", CHandle, ctypes.c_uint, CSize, ctypes.c_void_p, ctypes.c_bool
)
image_data = sdk_function("_ZNK3ZOX5Image10GetDataPtrEv", ctypes.c_void_p, ctypes.POINTER(CHandle))
type_text = sdk_function("_ZN3ZOX9ImageType8ToStringENS0_4EnumE", ctypes.c_char_p, ctypes.c_uint)
pixel_size = sdk_function("_ZN3ZOX9ImageType12GetPixelSizeENS0_4EnumE", ctypes.c_size_t, ctypes.c_uint)


def handle_of(image):
    image.IsValid()
    return zoxsim.calls("ZOX::Image::IsValid")[-1].args[0]


def image_of(handle):
    """A PyZOX.Image holding `handle` (a pair of words)."""
    zoxsim.script("ZOX::Image::Clone", returns=tuple(handle))
    return Image().Clone()


def data_address(image, handle=None):
    return image_data(ctypes.byref(CHandle(*(handle or handle_of(image)))))


def image_over(buffer, image_type, width, height, copy):
    handle = create_image(int(image_type), CSize(width, height), ctypes.addressof(buffer), copy)
    return image_of((handle.first, handle.second))


def provoke_other_error():
    """Sets a last error other than InvalidHandle, so the next check sees what the call under test set."""
    PyZOX.ImageCreate(MONO8, Size(0, 1))
    assert PyZOX.GetLastError() == INVALID_ARGUMENT


@pytest.mark.parametrize(
    "image_type, text, size",
    [(NONE_TYPE, "None", 0), (MONO8, "Mono8", 1), (RGB8, "RGB8", 3), (BGR8, "BGR8", 3)],
)
def test_type_texts_and_pixel_sizes(image_type, text, size):
    assert PyZOX.ImageTypeToString(image_type) == text
    assert PyZOX.ImageTypeGetPixelSize(image_type) == size


def test_unknown_image_type_has_no_text_and_no_pixel_size():
    assert type_text(7) is None
    assert PyZOX.GetLastError() == INVALID_ARGUMENT
    assert PyZOX.GetLastErrorMessage() == "unknown image type 7"
    assert pixel_size(7) == 0


@pytest.mark.parametrize("image_type, shape", [(MONO8, (3, 5)), (RGB8, (3, 5, 3)), (BGR8, (3, 5, 3))])
def test_created_image_owns_zeroed_pixels_of_its_type_and_size(image_type, shape):
    image = PyZOX.ImageCreate(image_type, Size(5, 3))
    assert image.IsValid()
    assert (image.GetSize().width, image.GetSize().height) == (5, 3)
    assert image.GetType() == image_type
    pixels = np.asarray(image)
    assert pixels.shape == shape and not pixels.any()
    assert pixels.ctypes.data == data_address(image)


def test_wrapped_image_uses_the_callers_pixels_in_place():
    buffer = (ctypes.c_ubyte * (4 * 2 * 3))(*range(24))
    image = image_over(buffer, BGR8, 4, 2, copy=False)
    assert data_address(image) == ctypes.addressof(buffer)
    buffer[5] = 200
    assert np.asarray(image)[0, 1, 2] == 200
    np.asarray(image)[1, 3, 0] = 77
    assert buffer[21] == 77


def test_copied_image_takes_the_callers_pixels_once():
    buffer = (ctypes.c_ubyte * 6)(1, 2, 3, 4, 5, 6)
    image = image_over(buffer, MONO8, 3, 2, copy=True)
    assert data_address(image) != ctypes.addressof(buffer)
    buffer[0] = 99
    assert np.asarray(image).tolist() == [[1, 2, 3], [4, 5, 6]]


def test_clone_is_an_independent_copy_even_of_a_wrapped_image():
    buffer = (ctypes.c_ubyte * 12)(*range(12))
    original = image_over(buffer, RGB8, 2, 2, copy=False)
    clone = original.Clone()
    assert handle_of(clone) != handle_of(original)
    assert clone.GetType() == RGB8 and clone.GetSize().width == 2
    assert np.array_equal(np.asarray(clone), np.asarray(original))
    np.asarray(clone)[0, 0, 0] = 50
    buffer[11] = 60
    assert np.asarray(original)[0, 0, 0] == 0 and np.asarray(clone)[1, 1, 2] == 11
    PyZOX.ImageDestroy(original)
    assert clone.IsValid()


@pytest.mark.parametrize(
    "image_type, width, height, message",
    [
        (NONE_TYPE, 4, 4, "image type None holds nothing"),
        (MONO8, 0, 4, "image size 0 x 4 is not positive"),
        (RGB8, 4, -1, "image size 4 x -1 is not positive"),
        (BGR8, 2**31 - 1, 2**31 - 1, "exceeds the limit of 2 GiB per object"),
        (MONO8, 2**16 + 1, 2**15, "exceeds the limit of 2 GiB per object"),
    ],
)
def test_refused_types_and_sizes_give_the_empty_handle(image_type, width, height, message):
    image = PyZOX.ImageCreate(image_type, Size(width, height))
    assert PyZOX.GetLastError() == INVALID_ARGUMENT
    assert message in PyZOX.GetLastErrorMessage()
    assert handle_of(image) == (0, 0)


def stale_image():
    image = PyZOX.ImageCreate(BGR8, Size(4, 4))
    PyZOX.ImageDestroy(image)
    return image


# Every query and action, with the failure value it gives on a handle that names no image.
FAILING_CALLS = [
    ("IsValid", lambda image, handle: image.IsValid(), False),
    ("GetSize", lambda image, handle: (image.GetSize().width, image.GetSize().height), (0, 0)),
    ("GetType", lambda image, handle: image.GetType(), NONE_TYPE),
    ("GetDataPtr", data_address, None),
    ("SaveImage", lambda image, handle: image.SaveImage(os.devnull), False),
    ("Clone", lambda image, handle: image.Clone(), (0, 0)),
    ("Destroy", lambda image, handle: PyZOX.ImageDestroy(image), None),
    ("Destroy without reuse", lambda image, handle: PyZOX.ImageDestroy(image, no_reuse=False), None),
]


@pytest.mark.parametrize("make, what", [(stale_image, "destroyed or never made"), (Image, "empty image handle")])
@pytest.mark.parametrize("name, call, failure", FAILING_CALLS, ids=[c[0] for c in FAILING_CALLS])
def test_every_call_on_a_stale_or_empty_handle_fails_with_a_last_error(make, what, name, call, failure):
    image = make()
    handle = handle_of(image)
    provoke_other_error()
    result = call(image, handle)
    assert PyZOX.GetLastError() == INVALID_HANDLE
    assert what in PyZOX.GetLastErrorMessage()
    assert (handle_of(result) if isinstance(result, Image) else result) == failure


def test_destroy_makes_every_copy_stale_and_a_new_image_does_not_revive_it():
    image = PyZOX.ImageCreate(MONO8, Size(2, 2))
    copy = image_of(handle_of(image))
    Image.Destroy(copy)
    later = PyZOX.ImageCreate(MONO8, Size(2, 2))
    assert handle_of(later)[0] == handle_of(image)[0]  # the slot is reused, with a new generation
    assert not image.IsValid() and later.IsValid()


def test_destroy_without_reuse_lends_the_memory_to_the_next_image_of_that_byte_size():
    first = PyZOX.ImageCreate(RGB8, Size(8, 4))
    address = data_address(first)
    np.asarray(first)[:] = 9
    PyZOX.ImageDestroy(first, no_reuse=False)
    second = PyZOX.ImageCreate(MONO8, Size(12, 8))  # 96 bytes as well
    assert data_address(second) == address
    assert not np.asarray(second).any()  # blank again
    assert not first.IsValid()
