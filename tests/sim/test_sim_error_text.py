"""Last error messages are always valid UTF-8, whatever bytes they quote: lines of a damaged PLY
header, paths that are not UTF-8. GetLastErrorMessage() must never raise UnicodeDecodeError."""

import os

import PyZOX
import pytest
import zoxsim
from PyZOX import CameraID, PointMapUnitEnum, Size, X1

RAW = b"\xff\xfe\xc3"  # a stray byte, another, and a lead byte cut short


def message_after_failure() -> str:
    assert PyZOX.GetLastError() != 0
    message = PyZOX.GetLastErrorMessage()  # decodes as strict UTF-8
    assert isinstance(message, str) and message
    return message


def load_ply(path) -> PyZOX.PointMap:
    return PyZOX.PointMap.CreateFromFile(path, Size(4, 2), PointMapUnitEnum.Millimeter)


HEADER = b"ply\nformat ascii 1.0\nelement vertex 8\nproperty double x\n"


@pytest.mark.parametrize(
    "bad_line, quoted",
    [
        (b"junk " + RAW, "junk \\xFF\\xFE\\xC3"),  # not a header line: quoted with escapes
        (b"\xc3\xa9l\xc3\xa9ment vertex 8", "\u00e9l\u00e9ment vertex 8"),  # valid UTF-8 stays itself
        (b"x" * 79 + "\u20ac".encode() * 3, "x" * 79 + "'"),  # the 80-byte cut falls inside a character
        (b"x" * 78 + "\u20ac".encode() * 3, "x" * 78 + "'"),
        (b"x" * 77 + "\u20ac".encode() * 3, "x" * 77 + "\u20ac'"),
    ],
)
def test_a_damaged_ply_header_is_quoted_as_text(tmp_path, bad_line, quoted):
    path = tmp_path / "bad.ply"
    path.write_bytes(HEADER + bad_line + b"\nend_header\n")
    points = load_ply(str(path))
    assert quoted in message_after_failure()
    assert not points.IsValid()


def open_x1() -> X1:
    zoxsim.set_devices([{"image_size": {"width": 32, "height": 24}}])
    PyZOX.SystemInit()
    found = PyZOX.SystemListDevices(PyZOX.SystemListDeviceTypeEnum.All)[1][0]
    camera = X1.Create(found, CameraID.CameraID_Left)
    assert camera.Open()
    return camera


def raw_path(tmp_path, name: bytes, existing_folder: bool) -> bytes:
    folder = os.fsencode(tmp_path) + (b"" if existing_folder else b"/missing" + RAW)
    return folder + b"/" + name


# Each file function, given a path that is not UTF-8 and that fails (a missing file to read, a
# missing folder to write into); the path's raw bytes come back escaped.
def load_image(tmp, camera):
    return PyZOX.Image.CreateFromFile(raw_path(tmp, RAW + b".png", True))


def save_image(tmp, camera):
    image = PyZOX.ImageCreate(PyZOX.ImageTypeEnum.Mono8, Size(4, 2))
    try:
        return image.SaveImage(raw_path(tmp, RAW + b".png", False))
    finally:
        PyZOX.ImageDestroy(image)


def load_point_map(tmp, camera):
    return load_ply(raw_path(tmp, RAW + b".ply", True))


def save_point_map(tmp, camera):
    points = PyZOX.PointMapCreate(PyZOX.PointMapTypeEnum.PointsOnly, Size(4, 2))
    try:
        return points.Save(raw_path(tmp, RAW + b".ply", False))
    finally:
        PyZOX.PointMapDestroy(points)


def load_settings(tmp, camera):
    return camera.LoadSettingFromFile(raw_path(tmp, RAW + b".json", True))


def save_settings(tmp, camera):
    return camera.SaveSettingToFile(raw_path(tmp, RAW + b".json", False))


@pytest.mark.parametrize(
    "action", [load_image, save_image, load_point_map, save_point_map, load_settings, save_settings]
)
def test_paths_that_are_not_utf8_are_escaped(tmp_path, action):
    camera = open_x1()
    try:
        result = action(tmp_path, camera)
        message = message_after_failure()  # before IsValid(), which sets its own last error
        assert "\\xFF\\xFE\\xC3" in message, message
        assert result is False or not result.IsValid()
    finally:
        camera.Close()
        X1.Destroy(camera)
