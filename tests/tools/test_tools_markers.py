"""Coded circle markers and the two-camera transform: what reaches the SDK and what Python gets back."""

import numpy as np
import pytest
import PyZOX
import zoxsim
from PyZOX import CodedCircleMarker, CodedCircleMarkerType, Image, ImageTypeEnum, PointMap, Size
from scripted import scripted_image, scripted_point_map

DETECT = "ZOX::DetectCodedCircleMarker"
TRANSFORM = "ZOX::GetTwoCameraTransformByCodedCircleMarker"
AREA = 1000  # records the module gives the SDK to fill
DEFAULT_TYPE = {"N": 12, "r1_to_r0_ratio": 2.0, "r2_to_r0_ratio": 3.0}


def markers(count):
    return [{"x": k + 0.25, "y": 2.0 * k - 0.5, "code": 100 + k} for k in range(count)]


def as_tuples(found):
    return [(m.x, m.y, m.code) for m in found]


def names():
    return [call.name for call in zoxsim.calls()]


@pytest.mark.parametrize(
    "function, doc",
    [
        (CodedCircleMarkerType.__init__, "__init__(self: PyZOX.CodedCircleMarkerType) -> None\n"),
        (CodedCircleMarkerType.N.fget, "(self: PyZOX.CodedCircleMarkerType) -> int\n"),
        (CodedCircleMarkerType.N.fset, "(self: PyZOX.CodedCircleMarkerType, arg0: int) -> None\n"),
        (CodedCircleMarkerType.r1_to_r0_ratio.fget, "(self: PyZOX.CodedCircleMarkerType) -> float\n"),
        (CodedCircleMarkerType.r2_to_r0_ratio.fset, "(self: PyZOX.CodedCircleMarkerType, arg0: float) -> None\n"),
        (CodedCircleMarker.__init__, "__init__(self: PyZOX.CodedCircleMarker) -> None\n"),
        (CodedCircleMarker.x.fget, "(self: PyZOX.CodedCircleMarker) -> float\n"),
        (CodedCircleMarker.y.fset, "(self: PyZOX.CodedCircleMarker, arg0: float) -> None\n"),
        (CodedCircleMarker.code.fset, "(self: PyZOX.CodedCircleMarker, arg0: int) -> None\n"),
        (
            PyZOX.DetectCodedCircleMarker,
            "DetectCodedCircleMarker(*args, **kwargs)\nOverloaded function.\n\n"
            "1. DetectCodedCircleMarker(arg0: PyZOX.Image, arg1: PyZOX.CodedCircleMarkerType) "
            "-> list[PyZOX.CodedCircleMarker]\n\n"
            "2. DetectCodedCircleMarker(arg0: numpy.ndarray[numpy.uint8], arg1: PyZOX.CodedCircleMarkerType) "
            "-> list[PyZOX.CodedCircleMarker]\n",
        ),
        (
            PyZOX.GetTwoCameraTransformByCodedCircleMarker,
            "GetTwoCameraTransformByCodedCircleMarker(arg0: PyZOX.PointMap, arg1: PyZOX.Image, "
            "arg2: PyZOX.PointMap, arg3: PyZOX.Image, arg4: PyZOX.CodedCircleMarkerType) "
            "-> tuple[int, numpy.ndarray[numpy.float64], numpy.ndarray[numpy.float64]]\n",
        ),
    ],
)
def test_signatures(function, doc):
    assert function.__doc__ == doc


def test_records_have_their_defaults_and_take_values_by_their_field_types():
    marker_type, marker = CodedCircleMarkerType(), CodedCircleMarker()
    assert (marker_type.N, marker_type.r1_to_r0_ratio, marker_type.r2_to_r0_ratio) == (12, 2.0, 3.0)
    assert (marker.x, marker.y, marker.code) == (0.0, 0.0, 0)
    marker_type.N, marker_type.r1_to_r0_ratio, marker.code, marker.x = 8, 3, -5, 1
    assert (marker_type.N, marker_type.r1_to_r0_ratio, marker.code, marker.x) == (8, 3.0, -5, 1.0)
    for record, field, value in [(marker_type, "N", 1.5), (marker, "code", 2**31), (marker, "y", "1")]:
        with pytest.raises(TypeError):
            setattr(record, field, value)


def test_detection_in_an_image_passes_the_image_the_type_and_the_result_area():
    image = scripted_image((7, 2))
    marker_type = CodedCircleMarkerType()
    marker_type.N, marker_type.r2_to_r0_ratio = 14, 3.5
    zoxsim.clear_calls()
    assert PyZOX.DetectCodedCircleMarker(image, marker_type) == []
    [call] = zoxsim.calls()
    handle, type_arg, count_address, area_address = call.args
    assert (call.name, handle, type_arg) == (DETECT, (7, 2), {"N": 14, "r1_to_r0_ratio": 2.0, "r2_to_r0_ratio": 3.5})
    assert isinstance(count_address, int) and isinstance(area_address, int)


@pytest.mark.parametrize(
    "count, written, expected",
    [
        (0, markers(3), 0),  # the count decides, not what lies in the area
        (3, markers(3), 3),
        (AREA, markers(AREA), AREA),
        (AREA + 1, markers(AREA), AREA),  # never past the area
        (2**31 - 1, markers(AREA), AREA),
        (-1, markers(3), 0),
    ],
)
def test_the_reported_count_selects_markers_from_the_area(count, written, expected):
    zoxsim.script(DETECT, out=[count, written])
    found = PyZOX.DetectCodedCircleMarker(Image(), CodedCircleMarkerType())
    assert type(found) is list and all(type(m) is CodedCircleMarker for m in found)
    assert as_tuples(found) == [(m["x"], m["y"], m["code"]) for m in written[:expected]]


def test_entries_the_sdk_did_not_write_read_as_zero_and_results_are_independent():
    zoxsim.script(DETECT, out=[3, markers(1)])
    first = PyZOX.DetectCodedCircleMarker(Image(), CodedCircleMarkerType())
    assert as_tuples(first) == [(0.25, -0.5, 100), (0.0, 0.0, 0), (0.0, 0.0, 0)]
    first[0].x = 99.0
    assert first[1].x == 0.0
    zoxsim.script(DETECT, out=[1, markers(1)])
    assert as_tuples(PyZOX.DetectCodedCircleMarker(Image(), CodedCircleMarkerType())) == [(0.25, -0.5, 100)]


@pytest.mark.parametrize(
    "shape, image_type, width, height",
    [
        ((48, 64), ImageTypeEnum.Mono8, 64, 48),
        ((48, 64, 1), ImageTypeEnum.Mono8, 64, 48),
        ((48, 64, 3), ImageTypeEnum.BGR8, 64, 48),
        ((1, 5), ImageTypeEnum.Mono8, 5, 1),
    ],
)
def test_an_array_is_wrapped_in_place_detected_in_and_destroyed(shape, image_type, width, height):
    pixels = np.zeros(shape, np.uint8)
    zoxsim.script(DETECT, out=[1, markers(1)])
    found = PyZOX.DetectCodedCircleMarker(pixels, CodedCircleMarkerType())
    assert as_tuples(found) == [(0.25, -0.5, 100)]
    create, detect, destroy = zoxsim.calls()
    assert [create.name, detect.name, destroy.name] == ["ZOX::Image::Create", DETECT, "ZOX::Image::Destroy"]
    # no copy: the image lies on the array's own memory, and the SDK does not take it over
    assert create.args == (int(image_type), {"width": width, "height": height}, pixels.ctypes.data, False)
    handle = detect.args[0]
    assert handle != (0, 0) and detect.args[1] == DEFAULT_TYPE
    assert destroy.args == (handle, True)  # never pooled: the memory is the caller's


def test_the_wrapped_image_is_the_sdks_own_and_gone_after_the_call():
    pixels = np.full((6, 8), 7, np.uint8)
    zoxsim.script(DETECT, out=[0, None])
    PyZOX.DetectCodedCircleMarker(pixels, CodedCircleMarkerType())
    handle = zoxsim.calls(DETECT)[0].args[0]
    zoxsim.script("ZOX::Image::Clone", returns=handle)
    stale = Image().Clone()
    assert stale.IsValid() is False and PyZOX.GetLastError() == 2


@pytest.mark.parametrize("shape", [(0, 5), (5, 0, 3)])
def test_an_empty_array_reaches_the_sdk_and_its_failed_wrapping_is_not_destroyed(shape):
    assert PyZOX.DetectCodedCircleMarker(np.zeros(shape, np.uint8), CodedCircleMarkerType()) == []
    assert names() == ["ZOX::Image::Create", DETECT]
    assert zoxsim.calls("ZOX::Image::Create")[0].args[1] == {"width": shape[1], "height": shape[0]}
    assert PyZOX.GetLastError() != 0


@pytest.mark.parametrize(
    "make",
    [
        lambda a: a[:, ::2],  # columns with gaps
        lambda a: a[::2],  # rows with gaps
        lambda a: np.asfortranarray(a),
        lambda a: a.astype(np.float64),  # cast to uint8 by the conversion pass
        lambda a: a.astype(bool),
        lambda a: a.tolist(),
    ],
)
def test_other_layouts_and_dtypes_reach_the_sdk_as_a_new_row_major_uint8_copy(make):
    source = (np.arange(6 * 8 * 3) % 2).astype(np.uint8).reshape(6, 8, 3)
    argument = make(source)
    zoxsim.script(DETECT, out=[0, None])
    PyZOX.DetectCodedCircleMarker(argument, CodedCircleMarkerType())
    create = zoxsim.calls("ZOX::Image::Create")[0]
    rows, cols = np.shape(argument)[:2]
    assert create.args[:2] == (int(ImageTypeEnum.BGR8), {"width": cols, "height": rows})
    if isinstance(argument, np.ndarray):
        assert create.args[2] != argument.ctypes.data


@pytest.mark.parametrize(
    "shape, problem",
    [
        ((64,), "2 or 3 dimensions"),
        ((), "2 or 3 dimensions"),
        ((4, 8, 2), "1 or 3 channels, got 2"),
        ((4, 8, 4), "1 or 3 channels, got 4"),
        ((4, 8, 0), "1 or 3 channels, got 0"),
        ((4, 8, 3, 1), "2 or 3 dimensions"),
    ],
)
def test_arrays_that_are_no_image_raise_value_error_before_the_sdk(shape, problem):
    with pytest.raises(ValueError, match=problem):
        PyZOX.DetectCodedCircleMarker(np.zeros(shape, np.uint8), CodedCircleMarkerType())
    assert zoxsim.calls() == []


@pytest.mark.parametrize(
    "args",
    [
        (None, CodedCircleMarkerType()),
        (np.zeros((4, 4), np.uint8), None),
        ("pixels", CodedCircleMarkerType()),
        (object(), CodedCircleMarkerType()),
        (np.zeros((4, 4), np.uint8),),
    ],
)
def test_unacceptable_arguments_raise_type_error_before_the_sdk(args):
    with pytest.raises(TypeError):
        PyZOX.DetectCodedCircleMarker(*args)
    assert zoxsim.calls() == []


@pytest.mark.parametrize("second", [None, CodedCircleMarker(), 12])
def test_an_image_with_a_wrong_marker_type_raises_type_error_without_detecting(second):
    # The conversion pass offers the image to the array overload too, which reads its array view
    # (size and type queries); nothing is created or detected.
    with pytest.raises(TypeError):
        PyZOX.DetectCodedCircleMarker(Image(), second)
    assert set(names()) <= {"ZOX::Image::GetSize", "ZOX::Image::GetType", "ZOX::Image::GetDataPtr"}


def test_detection_finds_nothing_in_a_blank_image():
    zoxsim.clear_calls()
    assert PyZOX.DetectCodedCircleMarker(np.zeros((120, 160), np.uint8), CodedCircleMarkerType()) == []
    assert names() == ["ZOX::Image::Create", DETECT, "ZOX::Image::Destroy"]


def draw_markers(height, width, markers, n=12, r0=8.0, r1=16.0, r2=24.0, supersampling=4):
    """Dark coded markers (x, y, sector bits) on a bright ground, anti-aliased by supersampling."""
    ys, xs = np.mgrid[0 : height * supersampling, 0 : width * supersampling]
    ys, xs = (ys + 0.5) / supersampling - 0.5, (xs + 0.5) / supersampling - 0.5
    dark = np.zeros(ys.shape, bool)
    for cx, cy, bits in markers:
        radius = np.hypot(xs - cx, ys - cy)
        sector = (np.mod(np.arctan2(ys - cy, xs - cx), 2 * np.pi) / (2 * np.pi) * n).astype(int) % n
        dark |= (radius <= r0) | ((radius >= r1) & (radius <= r2) & ((bits >> sector) & 1 == 1))
    image = np.where(dark, 20.0, 235.0).reshape(height, supersampling, width, supersampling).mean(axis=(1, 3))
    return np.round(image).astype(np.uint8)


@pytest.fixture(scope="module")
def marker_pixels():
    return draw_markers(120, 200, [(50.3, 60.7, 0b000000110101), (140.6, 55.2, 0b001011000111)])


def interleaved(pixels):
    """The same pixels as a view with a gap after every column."""
    wide = np.zeros((pixels.shape[0], 2 * pixels.shape[1]), np.uint8)
    wide[:, ::2] = pixels
    return wide[:, ::2]


@pytest.mark.parametrize(
    "present",
    [
        interleaved,
        np.asfortranarray,
        lambda p: p.astype(np.float64),
        lambda p: p[:, :, None],
        lambda p: np.repeat(p[:, :, None], 3, axis=2),  # BGR8
        lambda p: p.tolist(),
    ],
)
def test_every_layout_of_the_same_pixels_finds_the_same_markers(marker_pixels, present):
    expected = as_tuples(PyZOX.DetectCodedCircleMarker(marker_pixels, CodedCircleMarkerType()))
    assert sorted(code for _, _, code in expected) == [53, 459]
    assert as_tuples(PyZOX.DetectCodedCircleMarker(present(marker_pixels), CodedCircleMarkerType())) == expected


def test_an_sdk_image_of_the_same_pixels_finds_the_same_markers(marker_pixels):
    image = PyZOX.ImageCreate(ImageTypeEnum.Mono8, Size(200, 120))
    np.asarray(image)[:] = marker_pixels
    expected = as_tuples(PyZOX.DetectCodedCircleMarker(marker_pixels, CodedCircleMarkerType()))
    assert as_tuples(PyZOX.DetectCodedCircleMarker(image, CodedCircleMarkerType())) == expected
    assert image.IsValid()  # the Image overload wraps and destroys nothing


# --- the two-camera transform ---


def test_the_transform_passes_the_five_arguments_in_order_and_two_blocks():
    pm1, im1, pm2, im2 = scripted_point_map((1, 1)), scripted_image((2, 1)), scripted_point_map((3, 1)), scripted_image((4, 1))
    zoxsim.clear_calls()
    PyZOX.GetTwoCameraTransformByCodedCircleMarker(pm1, im1, pm2, im2, CodedCircleMarkerType())
    [call] = zoxsim.calls()
    assert call.name == TRANSFORM
    assert call.args[:5] == ((1, 1), (2, 1), (3, 1), (4, 1), DEFAULT_TYPE)
    assert all(isinstance(address, int) for address in call.args[5:])


@pytest.mark.parametrize("status", [0, 4, -1])
def test_the_transform_returns_the_status_and_new_arrays_of_what_the_sdk_wrote(status):
    rotation = [float(k) for k in range(1, 10)]
    zoxsim.script(TRANSFORM, returns=status, out=[rotation, [0.5, -0.25, 2.0]])
    result = PyZOX.GetTwoCameraTransformByCodedCircleMarker(
        PointMap(), Image(), PointMap(), Image(), CodedCircleMarkerType()
    )
    assert type(result) is tuple and len(result) == 3 and result[0] == status
    r, t = result[1], result[2]
    np.testing.assert_array_equal(r, np.arange(1.0, 10.0).reshape(3, 3))
    np.testing.assert_array_equal(t, [0.5, -0.25, 2.0])
    for array, shape, strides in [(r, (3, 3), (24, 8)), (t, (3,), (8,))]:
        assert (array.dtype, array.shape, array.strides) == (np.float64, shape, strides)
        assert array.flags.owndata and array.flags.writeable
    assert not np.shares_memory(r, t)


def test_blocks_the_sdk_did_not_write_are_zeros_and_each_call_gets_new_arrays():
    zoxsim.script(TRANSFORM, returns=1, out=None)
    zoxsim.script(TRANSFORM, returns=1, out=[[1.0, 2.0], None])
    args = (PointMap(), Image(), PointMap(), Image(), CodedCircleMarkerType())
    _, r1, t1 = PyZOX.GetTwoCameraTransformByCodedCircleMarker(*args)
    np.testing.assert_array_equal(r1, np.zeros((3, 3)))
    np.testing.assert_array_equal(t1, np.zeros(3))
    r1[:] = 5.0
    _, r2, t2 = PyZOX.GetTwoCameraTransformByCodedCircleMarker(*args)
    assert r2.ravel().tolist() == [1.0, 2.0] + [0.0] * 7 and t2.tolist() == [0.0] * 3


def test_the_transform_without_markers_fails_through_the_sdks_status():
    status, r, t = PyZOX.GetTwoCameraTransformByCodedCircleMarker(
        PointMap(), Image(), PointMap(), Image(), CodedCircleMarkerType()
    )
    assert status != 0 and status == PyZOX.GetLastError()


@pytest.mark.parametrize("position", range(5))
def test_the_transform_refuses_none_and_wrong_classes_before_the_sdk(position):
    args = [PointMap(), Image(), PointMap(), Image(), CodedCircleMarkerType()]
    for wrong in (None, Size()):
        call_args = list(args)
        call_args[position] = wrong
        with pytest.raises(TypeError):
            PyZOX.GetTwoCameraTransformByCodedCircleMarker(*call_args)
    assert zoxsim.calls() == []
