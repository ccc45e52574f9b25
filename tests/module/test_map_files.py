"""Files of images, point maps and depth maps, checked with the tools other programs use: PNG
read and written by Pillow, PLY by plyfile and Open3D, depth TIFF by tifffile, OpenCV and
Pillow, depth text by numpy.loadtxt; and files of those tools loaded by the virtual SDK."""

import struct
import zlib

import cv2
import numpy as np
import open3d
import plyfile
import pytest
import tifffile
from PIL import Image as PILImage

import PyZOX
import zoxsim
from PyZOX import Image, ImageTypeEnum, PointMap, PointMapTypeEnum, PointMapUnitEnum, Size

MONO8, RGB8, BGR8 = ImageTypeEnum.Mono8, ImageTypeEnum.RGB8, ImageTypeEnum.BGR8
METER, MILLIMETER = PointMapUnitEnum.Meter, PointMapUnitEnum.Millimeter
UNITS_PER_METRE = {METER: 1.0, MILLIMETER: 1000.0}
INVALID_ARGUMENT, INVALID_HANDLE, FILE_ERROR = 1, 2, 6
WIDTH, HEIGHT = 7, 5


def random_image(image_type, width=WIDTH, height=HEIGHT, seed=0):
    image = PyZOX.ImageCreate(image_type, Size(width, height))
    pixels = np.asarray(image)
    pixels[...] = np.random.default_rng(seed).integers(0, 256, size=pixels.shape)
    return image, pixels.copy()


def random_point_map(width=WIDTH, height=HEIGHT, seed=0):
    """Points in metres, a few of them invalid (all three coordinates NaN)."""
    point_map = PyZOX.PointMapCreate(PointMapTypeEnum.PointsOnly, Size(width, height))
    points = np.asarray(point_map)
    rng = np.random.default_rng(seed)
    points[...] = rng.uniform(-0.5, 0.5, size=points.shape)
    points[..., 2] += 1.2
    points[0, 0] = points[height - 1, 2] = np.nan
    return point_map, points.copy()


def rgb_of(image_type, pixels):
    if image_type == MONO8:
        return np.repeat(pixels[..., None], 3, axis=2)
    return pixels if image_type == RGB8 else pixels[..., ::-1]


def png_bytes(pixels, colour_type, bit_depth):
    """A minimal PNG encoder for layouts Pillow cannot write (16-bit colour with alpha)."""

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    height, width = pixels.shape[:2]
    rows = pixels.astype(">u2" if bit_depth == 16 else "u1").reshape(height, -1).view(np.uint8)
    raw = b"".join(b"\0" + row.tobytes() for row in rows)
    header = struct.pack(">IIBBBBB", width, height, bit_depth, colour_type, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b"")


def last_error():
    return PyZOX.GetLastError(), PyZOX.GetLastErrorMessage()


# Images as PNG


@pytest.mark.parametrize("image_type, mode", [(MONO8, "L"), (RGB8, "RGB"), (BGR8, "RGB")])
def test_saved_png_holds_the_pixels_in_the_right_channel_order(tmp_path, image_type, mode):
    image, pixels = random_image(image_type)
    path = tmp_path / "image.png"
    assert image.SaveImage(str(path))
    with PILImage.open(path) as png:
        assert png.format == "PNG" and png.mode == mode and png.size == (WIDTH, HEIGHT)
        read = np.asarray(png)
    assert np.array_equal(read, pixels if image_type == MONO8 else rgb_of(image_type, pixels))

    loaded = Image.CreateFromFile(str(path))
    assert loaded.GetType() == (MONO8 if image_type == MONO8 else BGR8)
    expected = pixels if image_type == MONO8 else rgb_of(image_type, pixels)[..., ::-1]
    assert np.array_equal(np.asarray(loaded), expected)


def grey(width=WIDTH, height=HEIGHT):
    return np.random.default_rng(3).integers(0, 256, size=(height, width), dtype=np.uint8)


def colour(channels=3):
    return np.random.default_rng(4).integers(0, 256, size=(HEIGHT, WIDTH, channels), dtype=np.uint8)


def pillow_cases():
    """(Pillow image, expected Mono8 pixels or BGR8 pixels) for the layouts the loader converts."""
    rgb, rgba, g = colour(), colour(4), grey()
    palette = PILImage.fromarray(rgb).quantize(colors=16)
    words = np.random.default_rng(5).integers(0, 65536, size=(HEIGHT, WIDTH), dtype=np.uint16)
    bits = grey() > 127
    cases = {
        "grey": (PILImage.fromarray(g), MONO8, g),
        "rgb": (PILImage.fromarray(rgb), BGR8, rgb[..., ::-1]),
        "rgba": (PILImage.fromarray(rgba), BGR8, rgba[..., 2::-1]),
        "grey+alpha": (PILImage.fromarray(np.dstack([g, 255 - g])), MONO8, g),
        "palette": (palette, BGR8, np.asarray(palette.convert("RGB"))[..., ::-1]),
        "16-bit grey": (PILImage.fromarray(words), MONO8, np.round(words / 257.0)),
        "1-bit": (PILImage.fromarray(bits), MONO8, bits * 255),
    }
    modes = {"grey": "L", "rgb": "RGB", "rgba": "RGBA", "grey+alpha": "LA", "palette": "P", "16-bit grey": "I;16", "1-bit": "1"}
    assert {case: picture.mode for case, (picture, _, _) in cases.items()} == modes
    return cases


@pytest.mark.parametrize("case", list(pillow_cases()))
def test_pngs_of_other_tools_load_as_mono8_or_bgr8(tmp_path, case):
    picture, image_type, expected = pillow_cases()[case]
    path = tmp_path / "other.png"
    picture.save(path)
    image = Image.CreateFromFile(str(path))
    assert image.IsValid(), last_error()
    assert image.GetType() == image_type
    assert (image.GetSize().width, image.GetSize().height) == (WIDTH, HEIGHT)
    assert np.abs(np.asarray(image).astype(int) - expected).max() <= (1 if "16" in case else 0)


def test_sixteen_bit_colour_with_alpha_is_scaled_and_stripped(tmp_path):
    rgba = np.random.default_rng(6).integers(0, 65536, size=(HEIGHT, WIDTH, 4), dtype=np.uint16)
    path = tmp_path / "deep.png"
    path.write_bytes(png_bytes(rgba, colour_type=6, bit_depth=16))
    image = Image.CreateFromFile(str(path))
    assert image.GetType() == BGR8
    assert np.abs(np.asarray(image).astype(int) - np.round(rgba[..., 2::-1] / 257.0)).max() <= 1


# Point maps as PLY


def read_with_plyfile(path):
    ply = plyfile.PlyData.read(str(path))
    vertex = ply["vertex"]
    xyz = np.stack([vertex["x"], vertex["y"], vertex["z"]], axis=1)
    names = [p.name for p in vertex.properties]
    rgb = np.stack([vertex[c] for c in ("red", "green", "blue")], axis=1) if "red" in names else None
    return ply, xyz, rgb


@pytest.mark.parametrize("binary", [True, False], ids=["binary", "ascii"])
@pytest.mark.parametrize("unit", [METER, MILLIMETER], ids=["m", "mm"])
@pytest.mark.parametrize("image_type", [None, MONO8, RGB8, BGR8], ids=["plain", "mono8", "rgb8", "bgr8"])
def test_saved_ply_reads_back_with_plyfile_open3d_and_the_sdk(tmp_path, binary, unit, image_type):
    point_map, points = random_point_map()
    path = tmp_path / "points.ply"
    if image_type is None:
        assert point_map.Save(str(path), unit=unit, isBinary=binary)
    else:
        image, pixels = random_image(image_type)
        assert point_map.SaveWithImage(str(path), image, unit=unit, isBinary=binary)

    expected = (points.reshape(-1, 3) * UNITS_PER_METRE[unit]).astype(np.float32)
    ply, xyz, rgb = read_with_plyfile(path)
    assert ply.text is (not binary)
    assert not binary or ply.byte_order == "<"
    assert f"width {WIDTH} height {HEIGHT}" in ply.comments
    assert xyz.dtype == np.float32 and len(xyz) == WIDTH * HEIGHT  # invalid points kept, grid whole
    assert np.array_equal(xyz, expected, equal_nan=True)
    assert np.isnan(xyz[0]).all() and np.isnan(xyz[(HEIGHT - 1) * WIDTH + 2]).all()
    expected_rgb = None if image_type is None else rgb_of(image_type, pixels).reshape(-1, 3)
    assert (rgb is None) if image_type is None else np.array_equal(rgb, expected_rgb)

    cloud = open3d.io.read_point_cloud(str(path))  # it reads ASCII floats as doubles: compare as floats
    assert np.array_equal(np.asarray(cloud.points).astype(np.float32), expected, equal_nan=True)
    if image_type is None:
        assert not cloud.has_colors()
    else:
        assert np.array_equal(np.round(np.asarray(cloud.colors) * 255), expected_rgb)

    loaded = PointMap.CreateFromFile(str(path), Size(WIDTH, HEIGHT), unit)
    assert loaded.IsValid() and not loaded.GetNormalDataPtr().IsValid()
    again = np.asarray(loaded)
    assert np.array_equal(again, expected.reshape(HEIGHT, WIDTH, 3).astype(np.float64) / UNITS_PER_METRE[unit], equal_nan=True)
    assert np.allclose(again, points, rtol=1e-6, atol=1e-7, equal_nan=True)


def other_tool_vertices(count, with_list):
    fields = [("intensity", "u1"), ("x", "f8"), ("nx", "f4"), ("y", "f8"), ("z", "f8"), ("label", "i2")]
    vertex = np.zeros(count, dtype=fields + ([("tags", "O")] if with_list else []))
    rng = np.random.default_rng(7)
    for name in ("x", "y", "z"):
        vertex[name] = rng.uniform(-2000, 2000, count)
    if with_list:
        vertex["tags"] = [np.arange(1 + k % 3, dtype=np.int32) for k in range(count)]
    return vertex


# plyfile writes scalars next to a list in the wrong byte order for big-endian files (it cannot
# read them back either), so its big-endian file keeps lists out of the vertices.
@pytest.mark.parametrize(
    "text, byte_order, vertex_list", [(False, "<", True), (False, ">", False), (True, "=", True)], ids=["le", "be", "ascii"]
)
def test_ply_of_another_tool_loads_skipping_what_it_does_not_need(tmp_path, text, byte_order, vertex_list):
    vertex = other_tool_vertices(WIDTH * HEIGHT, vertex_list)
    before = np.array([(np.arange(4, dtype=np.uint8),)], dtype=[("values", "O")])
    faces = np.array([(np.array([0, 1, 2], dtype=np.int32),)] * 3, dtype=[("vertex_indices", "O")])
    elements = [
        plyfile.PlyElement.describe(before, "header_data", len_types={"values": "u1"}, val_types={"values": "u1"}),
        plyfile.PlyElement.describe(vertex, "vertex", len_types={"tags": "u2"}, val_types={"tags": "i4"}),
        plyfile.PlyElement.describe(faces, "face"),
    ]
    path = tmp_path / "other.ply"
    plyfile.PlyData(elements, text=text, byte_order=byte_order, comments=["made by another tool"]).write(str(path))
    assert np.array_equal(plyfile.PlyData.read(str(path))["vertex"]["x"], vertex["x"])  # the file is sound

    loaded = PointMap.CreateFromFile(str(path), Size(WIDTH, HEIGHT), MILLIMETER)
    assert loaded.IsValid(), last_error()
    expected = np.stack([vertex["x"], vertex["y"], vertex["z"]], axis=1).reshape(HEIGHT, WIDTH, 3) / 1000.0
    assert np.allclose(np.asarray(loaded), expected, rtol=1e-15, atol=0)


@pytest.mark.parametrize("write_ascii", [False, True], ids=["binary", "ascii"])
def test_ply_written_by_open3d_loads(tmp_path, write_ascii):
    points = np.random.default_rng(8).uniform(-1, 1, size=(WIDTH * HEIGHT, 3))
    cloud = open3d.geometry.PointCloud(open3d.utility.Vector3dVector(points))
    cloud.normals = open3d.utility.Vector3dVector(np.tile([0.0, 0.0, 1.0], (len(points), 1)))
    cloud.colors = open3d.utility.Vector3dVector(np.full((len(points), 3), 0.5))
    path = tmp_path / "open3d.ply"
    assert open3d.io.write_point_cloud(str(path), cloud, write_ascii=write_ascii)
    loaded = PointMap.CreateFromFile(str(path), Size(HEIGHT, WIDTH), METER)  # any grid of that count
    # Open3D writes doubles, in ASCII with six decimals.
    assert np.allclose(np.asarray(loaded).reshape(-1, 3), points, rtol=0, atol=1e-6 if write_ascii else 0)


def test_a_vertex_count_that_does_not_fit_the_size_fails(tmp_path):
    point_map, _ = random_point_map()
    path = tmp_path / "points.ply"
    assert point_map.Save(str(path))
    loaded = PointMap.CreateFromFile(str(path), Size(WIDTH, WIDTH), MILLIMETER)
    assert last_error() == (FILE_ERROR, f"'{path}' holds 35 vertices, not 7 x 7 = 49")
    assert not loaded.IsValid()


@pytest.mark.parametrize(
    "colour, error",
    [
        (lambda: random_image(RGB8, WIDTH + 1, HEIGHT)[0], (INVALID_ARGUMENT, "the image is 8 x 5, the point map 7 x 5")),
        (lambda: random_image(MONO8, HEIGHT, WIDTH)[0], (INVALID_ARGUMENT, "the image is 5 x 7, the point map 7 x 5")),
    ],
    ids=["wider", "transposed"],
)
def test_an_image_of_another_size_fails_and_keeps_the_earlier_file(tmp_path, colour, error):
    point_map, _ = random_point_map()
    path = tmp_path / "points.ply"
    path.write_bytes(b"earlier file")
    assert not point_map.SaveWithImage(str(path), colour())
    assert last_error() == error
    assert path.read_bytes() == b"earlier file"
    assert [p.name for p in tmp_path.iterdir()] == ["points.ply"]  # nothing left beside it


def test_a_stale_image_fails_while_the_empty_image_means_no_colour(tmp_path):
    point_map, _ = random_point_map()
    image, _ = random_image(BGR8)
    PyZOX.ImageDestroy(image)
    path = tmp_path / "points.ply"
    assert not point_map.SaveWithImage(str(path), image)
    assert PyZOX.GetLastError() == INVALID_HANDLE and not path.exists()
    assert point_map.SaveWithImage(str(path), Image())
    assert read_with_plyfile(path)[2] is None


def test_saving_over_an_earlier_file_replaces_it_whole_and_keeps_its_permissions(tmp_path):
    point_map, points = random_point_map()
    path = tmp_path / "points.ply"
    path.write_bytes(b"x" * 100000)
    path.chmod(0o640)
    assert point_map.Save(str(path), unit=METER)
    assert path.stat().st_mode & 0o777 == 0o640
    assert np.array_equal(read_with_plyfile(path)[1], points.reshape(-1, 3).astype(np.float32), equal_nan=True)


# Depth maps


def depth_values(width=WIDTH, height=HEIGHT):
    values = np.random.default_rng(9).uniform(0.3, 2.5, size=(height, width))
    values[1, 2] = values[4, 6] = np.nan
    values[0, 0] = 1e-300  # below float's range: 0 in the TIFF, exact in text
    return values


def test_binary_depth_is_a_float_tiff_that_other_tools_read(tmp_path):
    values = depth_values()
    path = tmp_path / "depth.tiff"
    assert zoxsim.depth_map(values).SaveDepthMap(str(path), True)
    expected = values.astype(np.float32)

    with tifffile.TiffFile(path) as tiff:
        page = tiff.pages[0]
        assert (page.compression, page.sampleformat, page.bitspersample, page.samplesperpixel) == (1, 3, 32, 1)
        read = page.asarray()
    assert read.dtype == np.float32 and read.shape == (HEIGHT, WIDTH)
    assert np.array_equal(read, expected, equal_nan=True)
    assert np.array_equal(cv2.imread(str(path), cv2.IMREAD_UNCHANGED), expected, equal_nan=True)
    with PILImage.open(path) as picture:
        assert picture.mode == "F"
        assert np.array_equal(np.asarray(picture), expected, equal_nan=True)


def test_text_depth_reads_back_exactly_with_numpy(tmp_path):
    values = depth_values()
    path = tmp_path / "depth.txt"
    assert zoxsim.depth_map(values).SaveDepthMap(str(path), False)
    lines = path.read_text().splitlines()
    assert len(lines) == HEIGHT and all(len(line.split(" ")) == WIDTH for line in lines)
    assert lines[1].split(" ")[2] == "nan"
    assert np.array_equal(np.loadtxt(path), values, equal_nan=True)


# Paths that name no usable file


def null_path_calls():
    point_map, _ = random_point_map()
    image, _ = random_image(MONO8)
    depth = zoxsim.depth_map(np.ones((2, 2)))
    return {
        "Image.CreateFromFile": lambda: Image.CreateFromFile(None),
        "Image.SaveImage": lambda: image.SaveImage(None),
        "PointMap.CreateFromFile": lambda: PointMap.CreateFromFile(None, Size(2, 2), METER),
        "PointMap.Save": lambda: point_map.Save(None),
        "PointMap.SaveWithImage": lambda: point_map.SaveWithImage(None, image),
        "DepthMap.SaveDepthMap": lambda: depth.SaveDepthMap(None, True),
    }


@pytest.mark.parametrize("name", list(null_path_calls()))
def test_a_null_path_fails_with_a_last_error(name):
    result = null_path_calls()[name]()
    assert last_error() == (INVALID_ARGUMENT, "the file name is a null pointer")
    assert result is False or not result.IsValid()


@pytest.mark.parametrize(
    "load",
    [
        lambda path: Image.CreateFromFile(path),
        lambda path: PointMap.CreateFromFile(path, Size(2, 2), METER),
    ],
    ids=["image", "point map"],
)
@pytest.mark.parametrize(
    "where, message",
    [("missing", "No such file or directory"), (".", "it is a directory"), ("", "the file name is empty")],
    ids=["missing", "directory", "empty"],
)
def test_loading_from_no_file_fails_cleanly(tmp_path, load, where, message):
    path = "" if where == "" else str(tmp_path / where)
    load(path)
    code, text = last_error()
    assert code == FILE_ERROR and message in text


def test_saving_to_a_directory_fails_and_leaves_nothing_behind(tmp_path):
    image, _ = random_image(BGR8)
    target = tmp_path / "folder"
    target.mkdir()
    assert not image.SaveImage(str(target))
    assert last_error()[0] == FILE_ERROR
    assert sorted(p.name for p in tmp_path.iterdir()) == ["folder"] and not any(target.iterdir())
