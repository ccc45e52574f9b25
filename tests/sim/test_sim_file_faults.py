"""Faults of the virtual SDK's files, one small file or short script each: what a load may
allocate, the line structure of ASCII PLY, NUL bytes in setting files, transparency and
interlacing in PNG, and what a save may replace."""

import fcntl
import os
import random
import signal
import stat
import subprocess
import sys
import textwrap
import tempfile
import time
import warnings
import zlib
from concurrent.futures import ThreadPoolExecutor

import numpy as np
import pytest
from PIL import Image as PILImage

import file_mutations
import PyZOX
import zoxsim
from PyZOX import ImageTypeEnum, PointMapUnitEnum, Size

FILE_ERROR = 6
MIB = 1 << 20


def last_error():
    return PyZOX.GetLastError(), PyZOX.GetLastErrorMessage()


def run_script(source, *args, timeout=120):
    return subprocess.run([sys.executable, "-c", textwrap.dedent(source), *map(str, args)], capture_output=True,
                          text=True, timeout=timeout)  # fmt: skip


# Loads: memory


def test_a_png_claiming_a_huge_image_over_empty_data_allocates_nothing_of_it(tmp_path):
    # 65536 x 32768 pixels claimed, a 2 MiB file (an ancillary chunk makes it long enough to
    # pass a check against its length) whose image data decodes to almost nothing.
    chunks = file_mutations.chunks_of(file_mutations.png_seed(0, 8, False, False, random.Random(1)))
    ihdr = bytearray(chunks[0][1])
    ihdr[0:8] = (65536).to_bytes(4, "big") + (32768).to_bytes(4, "big")
    body = file_mutations.chunk(b"IHDR", bytes(ihdr)) + file_mutations.chunk(b"abCd", bytes(2 * MIB))
    body += file_mutations.chunk(b"IDAT", zlib.compress(b"")) + file_mutations.chunk(b"IEND", b"")
    path = tmp_path / "claim.png"
    path.write_bytes(file_mutations.SIGNATURE + body)
    check_memory = not file_mutations.under_sanitizer()
    if check_memory:
        with open("/proc/self/clear_refs", "w") as refs:
            refs.write("5")
        before = file_mutations._status_kib("VmRSS:")
    image = PyZOX.Image.CreateFromFile(str(path))
    code, message = last_error()
    if check_memory:
        assert (file_mutations._status_kib("VmHWM:") - before) * 1024 < 64 * MIB
    assert not image.IsValid() and code == FILE_ERROR and "damaged PNG" in message, message


def test_a_chunk_claiming_more_than_the_file_holds_allocates_nothing_of_it(tmp_path):
    seed = file_mutations.png_seed(3, 1, False, True, random.Random(2))
    at = seed.index(b"tEXt") - 4
    path = tmp_path / "chunk.png"
    path.write_bytes(seed[:at] + (128 * MIB).to_bytes(4, "big") + seed[at + 4 :])
    image = PyZOX.Image.CreateFromFile(str(path))
    code, message = last_error()
    assert not image.IsValid() and code == FILE_ERROR and "the file is truncated" in message, message


# Loads: PNG layouts


def pillow_rgb(path):
    with PILImage.open(path) as png, warnings.catch_warnings():
        warnings.simplefilter("ignore")  # Pillow's advice on palettes with transparency
        return np.asarray(png.convert("RGB"))


@pytest.mark.parametrize("colour_type, depth", file_mutations.LAYOUTS, ids=lambda v: str(v))
def test_every_png_layout_loads_alike_plain_and_interlaced(tmp_path, colour_type, depth):
    loaded = []
    for interlaced in (False, True):
        path = tmp_path / f"{interlaced}.png"
        path.write_bytes(file_mutations.png_seed(colour_type, depth, interlaced, colour_type in (0, 2, 3),
                                                 random.Random(7)))  # fmt: skip
        image = PyZOX.Image.CreateFromFile(str(path))
        assert image.IsValid(), PyZOX.GetLastErrorMessage()
        assert image.GetType() == (ImageTypeEnum.Mono8 if colour_type in (0, 4) else ImageTypeEnum.BGR8)
        loaded.append(np.asarray(image).copy())
    assert loaded[0].shape[:2] == (11, 13) and np.array_equal(loaded[0], loaded[1])
    if depth == 8 or colour_type == 3:  # Pillow's own conversion scales no samples
        rgb = pillow_rgb(tmp_path / "False.png")
        assert np.array_equal(loaded[0], rgb[..., 0] if colour_type in (0, 4) else rgb[..., ::-1])


def test_a_paletted_png_with_transparency_loads_with_its_palette_colours(tmp_path):
    indices = np.random.default_rng(3).integers(0, 4, size=(20, 30)).astype(np.uint8)
    png = PILImage.fromarray(indices, "P")
    png.putpalette([255, 0, 0, 0, 255, 0, 0, 0, 255, 9, 9, 9])
    png.save(tmp_path / "p.png", transparency=bytes([0, 128, 255, 255]))
    image = PyZOX.Image.CreateFromFile(str(tmp_path / "p.png"))
    assert image.IsValid(), PyZOX.GetLastErrorMessage()
    colours = np.array([[0, 0, 255], [0, 255, 0], [255, 0, 0], [9, 9, 9]])  # BGR
    assert np.array_equal(np.asarray(image), colours[indices])


# Loads: ASCII PLY

XYZ = "property float x\nproperty float y\nproperty float z\n"
LIST = "property list uchar int i\n"
FACES = "element face 1\nproperty list uchar int vertex_indices\n"


@pytest.mark.parametrize(
    "before, vertex, body, problem",
    [
        ("", XYZ, "1 2 3\n4 5 6\n", None),
        ("", XYZ, "1 2 3\r\n4 5 6", None),  # CR LF, and no line end after the last line
        ("", XYZ + LIST, "1 2 3 2 7 8\n4 5 6 0\n", None),
        (FACES, XYZ, "3 0 1 1\n1 2 3\n4 5 6\n", None),
        ("", XYZ, "1 2 3 0 0 1\n4 5 6 0 0 1\n", "line 8 holds 6 values, more than one 'vertex'"),  # undeclared normals
        ("", XYZ, "1 2 3\n4 5\n6 7 8\n", "line 9 holds 2 values, too few for one 'vertex'"),
        ("", XYZ, "1 2 3 4 5 6\n\n", "line 8 holds 6 values, more than one 'vertex'"),
        ("", XYZ, "1 2 3\n\n4 5 6\n", "line 9 holds 0 values, too few"),
        ("", XYZ + LIST, "1 2 3 2 7\n4 5 6 0\n", "line 9 holds 5 values, too few for one 'vertex' with the list"),
        ("", XYZ + LIST, "1 2 3 1 7 8\n4 5 6 0\n", "line 9 holds 6 values, more than one 'vertex'"),
        (FACES, XYZ, "3 0 1\n1 2 3\n4 5 6\n", "line 10 holds 3 values, too few for one 'face'"),
        ("", XYZ, "1 2 3\n4 5 x\n", "line 9 'x' is not a number"),
    ],
)  # fmt: skip
def test_ascii_ply_items_are_lines_of_exactly_their_declared_values(tmp_path, before, vertex, body, problem):
    path = tmp_path / "points.ply"
    path.write_text(f"ply\nformat ascii 1.0\n{before}element vertex 2\n{vertex}end_header\n{body}", newline="")
    point_map = PyZOX.PointMap.CreateFromFile(str(path), Size(2, 1), PointMapUnitEnum.Meter)
    code, message = last_error()
    if problem is None:
        assert point_map.IsValid(), message
        assert np.array_equal(np.asarray(point_map).reshape(-1, 3), [[1, 2, 3], [4, 5, 6]])
    else:
        assert not point_map.IsValid() and code == FILE_ERROR and problem in message, message


# Loads: setting files


def open_x1():
    zoxsim.set_devices([{"image_size": {"width": 96, "height": 64}}])
    PyZOX.SystemInit()
    device = PyZOX.SystemListDevices(PyZOX.SystemListDeviceTypeEnum.All)[1][0]
    camera = PyZOX.X1.Create(device, PyZOX.CameraID.CameraID_Left)
    assert camera.Open()
    return camera


@pytest.mark.parametrize("tail, loads", [(b"", True), (b" \n\t\r\n", True), (b"\0garbage", False), (b"\n\0", False),
                                         (b"\0", False)])  # fmt: skip
def test_a_setting_file_takes_only_whitespace_after_its_document(tmp_path, tail, loads):
    camera = open_x1()
    path = tmp_path / "settings.json"
    assert camera.SaveSettingToFile(str(path))
    path.write_bytes(path.read_bytes() + tail)
    assert camera.LoadSettingFromFile(str(path)) is loads
    if not loads:
        code, message = last_error()
        assert code == FILE_ERROR and "is a NUL byte" in message


# Saves


@pytest.fixture
def savers():
    """Every kind of save, each a function of the path giving the SDK's bool."""
    camera = open_x1()
    assert camera.Capture()
    image, point_map, depth = camera.GetImage(), camera.GetPointMap(), camera.GetDepthMap()
    return {
        "png": image.SaveImage,
        "ply": lambda path: point_map.Save(path, PointMapUnitEnum.Millimeter, False),
        "tiff": lambda path: depth.SaveDepthMap(path, True),
        "depth text": lambda path: depth.SaveDepthMap(path, False),
        "settings": camera.SaveSettingToFile,
    }


KINDS = ["png", "ply", "tiff", "depth text", "settings"]


def only_names(directory):
    return sorted(os.listdir(directory))


@pytest.mark.parametrize("kind", KINDS)
def test_a_save_follows_a_symbolic_link_keeping_the_link(tmp_path, savers, kind):
    (tmp_path / "real").mkdir()
    target = tmp_path / "real" / "file"
    target.write_bytes(b"earlier")
    link = tmp_path / "link"
    link.symlink_to("real/file")
    dangling = tmp_path / "dangling"
    dangling.symlink_to("real/new")
    assert savers[kind](str(link)) and savers[kind](str(dangling)), PyZOX.GetLastErrorMessage()
    assert link.is_symlink() and dangling.is_symlink()
    assert target.read_bytes() != b"earlier" and target.read_bytes() == (tmp_path / "real" / "new").read_bytes()
    assert only_names(tmp_path) == ["dangling", "link", "real"] and only_names(tmp_path / "real") == ["file", "new"]


@pytest.mark.parametrize("kind", KINDS)
@pytest.mark.parametrize("target, problem", [("fifo", "not a regular file"), ("folder", "a directory"),
                                             ("/dev/null", "not a regular file"), ("read-only", "read-only")])  # fmt: skip
def test_a_save_refuses_what_it_may_not_replace_and_leaves_it(tmp_path, savers, kind, target, problem):
    path = tmp_path / target if not target.startswith("/") else target
    if target == "fifo":
        os.mkfifo(path)
    elif target == "folder":
        path.mkdir()
    elif target == "read-only":
        path.write_bytes(b"earlier")
        path.chmod(0o444)
    before, descriptors = os.lstat(path), len(os.listdir("/proc/self/fd"))
    assert savers[kind](str(path)) is False
    code, message = last_error()
    assert len(os.listdir("/proc/self/fd")) == descriptors  # nothing left open by the failure
    assert code == FILE_ERROR and problem in message and "left as it is" in message, message
    after = os.lstat(path)
    assert (after.st_mode, after.st_ino, after.st_size) == (before.st_mode, before.st_ino, before.st_size)
    if target == "read-only":
        assert path.read_bytes() == b"earlier"
    assert only_names(tmp_path) == ([] if target.startswith("/") else [target])


@pytest.mark.parametrize("kind", KINDS)
def test_a_replaced_file_keeps_its_mode_and_owner_and_hard_links_stay_one_file(tmp_path, savers, kind):
    path, other = tmp_path / "file", tmp_path / "other name"
    path.write_bytes(b"earlier")
    path.chmod(0o640)
    owner = (12345, 23456) if os.geteuid() == 0 else (os.getuid(), os.getgid())
    os.chown(path, *owner)
    assert savers[kind](str(path)), PyZOX.GetLastErrorMessage()
    info = os.stat(path)
    assert stat.S_IMODE(info.st_mode) == 0o640 and (info.st_uid, info.st_gid) == owner
    saved = path.read_bytes()
    os.link(path, other)
    other.chmod(0o600)
    path.write_bytes(b"earlier")
    assert savers[kind](str(other)), PyZOX.GetLastErrorMessage()
    assert os.stat(path).st_ino == os.stat(other).st_ino and os.stat(path).st_nlink == 2
    assert path.read_bytes() == saved and only_names(tmp_path) == ["file", "other name"]


@pytest.mark.parametrize("kind", KINDS)
def test_any_name_the_file_system_takes_can_be_saved(tmp_path, savers, kind):
    for name in ["n" * 255, "é" * 127, "x" * 241]:
        assert savers[kind](str(tmp_path / name)), PyZOX.GetLastErrorMessage()
        assert savers[kind](str(tmp_path / name)), PyZOX.GetLastErrorMessage()  # replacing it
    assert only_names(tmp_path) == sorted(["n" * 255, "é" * 127, "x" * 241])


def leftover_prefix(name):
    """The prefix of the temporary files of a save of `name` (a 64-bit FNV-1a hash in it), which
    end in a two-digit slot."""
    value = 0xCBF29CE484222325
    for byte in name.encode():
        value = ((value ^ byte) * 0x100000001B3) & (2**64 - 1)
    return f".{name}~{value:016x}.zoxsave-"


def test_leftovers_of_a_killed_save_are_removed_by_the_next_save_of_the_file(tmp_path, savers):
    prefix = leftover_prefix("file.png")
    abandoned = [tmp_path / (prefix + slot) for slot in ("00", "07", "63")]
    busy, unrelated = tmp_path / (prefix + "01"), tmp_path / (leftover_prefix("other.png") + "00")
    for path in (*abandoned, busy, unrelated):
        path.write_bytes(b"partial")
    with open(busy, "rb") as held:  # a save still writing holds its temporary locked
        fcntl.flock(held, fcntl.LOCK_EX)
        assert savers["png"](str(tmp_path / "file.png")), PyZOX.GetLastErrorMessage()
        assert only_names(tmp_path) == sorted(["file.png", busy.name, unrelated.name])


def test_saves_of_one_file_from_many_threads_each_replace_it_whole(tmp_path, savers):
    target = str(tmp_path / "shared.png")
    with ThreadPoolExecutor(8) as pool:
        assert all(pool.map(lambda _: savers["png"](target), range(32)))
    assert only_names(tmp_path) == ["shared.png"] and PyZOX.Image.CreateFromFile(target).IsValid()


def test_a_save_killed_while_it_writes_leaves_a_file_the_next_save_removes(tmp_path):
    script = """
        import sys, numpy, PyZOX
        point_map = PyZOX.PointMapCreate(PyZOX.PointMapTypeEnum.PointsOnly, PyZOX.Size(2048, 1536))
        numpy.asarray(point_map)[...] = numpy.random.default_rng(0).uniform(size=(1536, 2048, 3))
        print("ready", flush=True)
        while True:
            point_map.Save(sys.argv[1], PyZOX.PointMapUnitEnum.Millimeter, False)
    """
    target = tmp_path / "points.ply"
    child = subprocess.Popen([sys.executable, "-c", textwrap.dedent(script), str(target)], stdout=subprocess.PIPE)
    try:
        assert child.stdout.readline() == b"ready\n"
        deadline = time.monotonic() + 60
        while not any(n.startswith(leftover_prefix(target.name)) for n in os.listdir(tmp_path)):
            assert time.monotonic() < deadline, "no temporary file appeared"
            time.sleep(0.001)
    finally:
        child.send_signal(signal.SIGKILL)
        child.wait()
    assert [n for n in only_names(tmp_path) if n != target.name][0].startswith(leftover_prefix(target.name))
    point_map = PyZOX.PointMapCreate(PyZOX.PointMapTypeEnum.PointsOnly, Size(4, 3))
    assert point_map.Save(str(target))
    assert only_names(tmp_path) == [target.name]


def test_a_png_save_on_a_full_disk_names_the_systems_reason_and_keeps_the_earlier_file(tmp_path):
    # A file-size limit stands in for a full disk: the kernel refuses the write with its reason.
    script = """
        import resource, signal, sys, numpy, PyZOX
        signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
        image = PyZOX.ImageCreate(PyZOX.ImageTypeEnum.BGR8, PyZOX.Size(640, 480))
        numpy.asarray(image)[...] = numpy.random.default_rng(0).integers(0, 256, size=(480, 640, 3))
        resource.setrlimit(resource.RLIMIT_FSIZE, (100000, 100000))
        print(image.SaveImage(sys.argv[1]), PyZOX.GetLastError(), PyZOX.GetLastErrorMessage())
    """
    target = tmp_path / "image.png"
    target.write_bytes(b"earlier")
    done = run_script(script, target)
    assert done.stdout.startswith("False 6 ") and "File too large" in done.stdout, done.stdout + done.stderr
    assert target.read_bytes() == b"earlier" and only_names(tmp_path) == ["image.png"]


@pytest.mark.skipif(os.geteuid() != 0, reason="needs a second user to take away the right to write")
def test_a_file_the_caller_may_not_write_is_refused(tmp_path):
    script = """
        import os, sys, PyZOX
        os.setgid(65534)
        os.setuid(65534)
        image = PyZOX.ImageCreate(PyZOX.ImageTypeEnum.Mono8, PyZOX.Size(8, 8))
        print(image.SaveImage(sys.argv[1]), PyZOX.GetLastError(), PyZOX.GetLastErrorMessage())
    """
    with tempfile.TemporaryDirectory() as directory:  # beside no directory closed to other users
        os.chmod(directory, 0o777)
        target = os.path.join(directory, "root's.png")
        with open(target, "wb") as file:
            file.write(b"earlier")
        done = run_script(script, target)
        assert done.stdout.startswith("False 6 ") and "Permission denied" in done.stdout, done.stdout + done.stderr
        with open(target, "rb") as file:
            assert file.read() == b"earlier" and only_names(directory) == ["root's.png"]
