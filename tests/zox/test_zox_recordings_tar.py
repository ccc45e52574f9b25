"""A recording packed as one uncompressed tar replays in place, exactly as its folder, and a
damaged archive is refused with error 6 naming the archive and the member."""

import json
import os
import tarfile

import PyZOX
import pytest
import zoxsim

import zox
from test_zox_recordings import assert_same_arrays, record, replay

LONG = "captures/" + "long-" * 24 + "000001"  # beyond ustar's 100 bytes: a pax (or GNU) long name


def pack(folder, target, format=tarfile.PAX_FORMAT, prefix="", skip=()):
    with tarfile.open(target, "w", format=format) as archive:
        for path in [folder / "manifest.json", *sorted((folder / "captures").rglob("*"))]:
            name = path.relative_to(folder).as_posix()
            if path.is_file() and name not in skip:
                archive.add(path, arcname=prefix + name)
    return target


def lengthen_a_name(folder):
    """Moves capture 1 to a folder of a long name, as its manifest says."""
    (folder / "captures" / "000001").rename(folder / LONG)
    manifest = json.loads((folder / "manifest.json").read_text())
    files = manifest["captures"][1]["files"]
    for part, name in files.items():
        files[part] = name.replace("captures/000001", LONG)
    (folder / "manifest.json").write_text(json.dumps(manifest))


def replayed(path, kind, options, into):
    """Four captures of the replay (one past the end of the loop), recorded again."""
    replay(path, loop=True)
    zox.record(into, kind=kind, count=4, options=options)
    return zox.open_recording(into)


@pytest.mark.parametrize("kind, options, properties, layout", [
    ("x1", zox.X1Options(calc_normal=True), {}, "pax"),
    ("x1", zox.X1Options(roi=zox.Roi(16, 8, 96, 64), truncate_z_max=900.0, transform_to_camera=False), {}, "gnu"),
    ("x2", zox.X2Options(transform_to_camera=PyZOX.CameraID.CameraID_Right), {"color_camera": True}, "pax"),
    ("x2", zox.X2Options(), {}, "dot-slash"),
])
def test_the_tar_replays_exactly_as_its_folder(tmp_path, kind, options, properties, layout):
    folder = tmp_path / "rec"
    record(folder, kind, options=options, **properties)
    lengthen_a_name(folder)
    archive = pack(folder, tmp_path / "rec.tar", tarfile.GNU_FORMAT if layout == "gnu" else tarfile.PAX_FORMAT,
                   "./" if layout == "dot-slash" else "")
    with replayed(folder, kind, options, tmp_path / "from-folder") as a, \
            replayed(archive, kind, options, tmp_path / "from-tar") as b:
        assert len(a) == len(b) == 4
        for one, other in zip(a, b):
            assert_same_arrays(one.arrays(), other.arrays())
    assert zoxsim.devices()[0]["recording"] == os.fsencode(archive)


def test_the_recorders_own_tar_replays_its_2d_captures_per_camera(tmp_path):
    zoxsim.set_devices([{"image_size": {"width": 160, "height": 128}, "color_camera": True}])
    with zox.open_camera(kind="x2") as camera, zox.Recorder(camera, tmp_path / "rec") as recorder:
        frames = [camera.capture_2d() for _ in range(2)]
        for frame in frames:
            recorder.add(frame)
    replay(pack(tmp_path / "rec", tmp_path / "rec.tar"))
    with zox.open_camera(kind="x2") as camera:
        for frame in frames:
            again = camera.capture_2d()
            assert (again.image == frame.image).all() and (again.image_right == frame.image_right).all()


def _header(archive, member):
    """Where the member's own ustar header starts, after any pax header of it."""
    with tarfile.open(archive) as tar:
        return tar.getmember(member).offset_data - 512


def _patch_header(archive, member, at, value, mend=True):
    data = bytearray(archive.read_bytes())
    start = _header(archive, member)
    data[start + at:start + at + len(value)] = value
    if mend:
        data[start + 148:start + 156] = b" " * 8
        data[start + 148:start + 156] = b"%06o\0 " % sum(data[start:start + 512])
    archive.write_bytes(bytes(data))


def _truncate_in(archive, member):
    with tarfile.open(archive) as tar:
        info = tar.getmember(member)
    archive.write_bytes(archive.read_bytes()[:info.offset_data + info.size // 2])


def _add(archive, name):
    with tarfile.open(archive, "a") as tar:
        info = tarfile.TarInfo(name)
        tar.addfile(info)


POINTS = "captures/000002/points.npy"


@pytest.mark.parametrize("damage, member, message", [
    (lambda a: _truncate_in(a, POINTS), POINTS, "runs beyond the archive's end"),
    (lambda a: _patch_header(a, POINTS, 124, b"77777777777\0"), POINTS, "runs beyond the archive's end"),
    (lambda a: _patch_header(a, POINTS, 0, b"captures/000002/pointz.npy", mend=False), "pointz.npy",
     "checksum is wrong"),
    (lambda a: _patch_header(a, POINTS, 0, b"../../points.npy\0"), "../../points.npy", "leaves the archive"),
    (lambda a: _add(a, "/etc/zox-recording"), "/etc/zox-recording", "absolute"),
    (lambda a: pack(a.parent / "rec", a, skip={"captures/000001/image.png"}), "captures/000001/image.png",
     "holds no such member"),
    (lambda a: pack(a.parent / "rec", a, skip={"manifest.json"}), "manifest.json", "holds no such member"),
    (lambda a: a.write_bytes(a.read_bytes()[:_header(a, POINTS) + 100]), "captures/000002/image.png",
     "truncated after member"),
])
def test_a_damaged_archive_is_refused_naming_it_and_the_member(tmp_path, damage, member, message):
    record(tmp_path / "rec")
    archive = pack(tmp_path / "rec", tmp_path / "rec.tar")
    damage(archive)
    with pytest.raises(ValueError, match=message) as error:
        replay(archive)
    assert str(archive) in str(error.value) and member in str(error.value)
    assert PyZOX.GetLastError() == 6 and str(archive) in PyZOX.GetLastErrorMessage()


def test_an_archive_cut_after_set_devices_fails_the_capture_that_needs_it(tmp_path):
    record(tmp_path / "rec")
    archive = pack(tmp_path / "rec", tmp_path / "rec.tar")
    replay(archive)
    archive.write_bytes(archive.read_bytes()[:_header(archive, "captures/000002/confidence.npy")])
    with zox.open_camera(kind="x1") as camera:
        camera.capture(), camera.capture()
        with pytest.raises(zox.FileError, match="the archive ends before this member does") as error:
            camera.capture()
        assert f"{archive}:captures/000002/" in str(error.value)
        with pytest.raises(zox.FileError):  # not handed out: the same capture fails again
            camera.capture()
