"""Recordings: captures kept in an open format, to replay as a virtual device or read with any tool.

A recording is a folder (or one uncompressed tar of it) holding ``manifest.json`` and, per
capture, ``captures/NNNNNN/`` with PNG images and float64 ``.npy`` maps; the README describes the
layout. `Recorder` writes one from a zox camera, `record` runs a whole session (the command
``python -m zox record``), `open_recording` reads one back without any SDK.
"""

from __future__ import annotations

import io
import json
import os
import pathlib
import tarfile
import tempfile
import time
from collections.abc import Callable, Iterator, Mapping
from concurrent.futures import Future, ThreadPoolExecutor, wait
from dataclasses import dataclass, field
from types import TracebackType
from typing import Any, Literal, Self

import numpy
import numpy.typing

import PyZOX

from . import _png
from ._sdk import StrPath, logger
from .camera import X1Camera, X2Camera, open_camera
from .frame import Frame
from .options import X1Options, X2Options

__all__ = ["FORMAT", "VERSION", "Recorder", "record", "RecordSummary", "Recording", "RecordedCapture",
           "RecordingFormatError", "open_recording"]

FORMAT = "zox recording"
VERSION = "1.0"
"""MAJOR.MINOR: readers take every minor version of their major one and refuse newer majors."""
MANIFEST = "manifest.json"
_MAPS = ("points", "normals", "depth", "confidence", "correspondence")
_IMAGES = ("image", "image_right")
_INFO_FIELDS = ("name", "sn", "factroydate", "port", "type", "cameraid", "boardmodel", "support_x2", "support_color",
                "workingdist_near_mm", "workingdist_far_mm", "support_capture_mode", "support_x1",
                "support_protective_cover")


class RecordingFormatError(ValueError):
    """A recording that cannot be read: the message names the file and the problem."""


# Writing -------------------------------------------------------------------------------------


def _device_info(camera: X1Camera | X2Camera) -> dict[str, Any]:
    _, info = camera._device.GetDeviceInfo()
    values: dict[str, Any] = {}
    for name in _INFO_FIELDS:
        value = getattr(info, name)
        values[name] = value if isinstance(value, (str, bool, int)) else int(value)
    return values


def _calibration(camera: X1Camera | X2Camera) -> dict[str, Any]:
    """What the SDK reports; a value it refuses is left out (the replay then says it lacks it)."""
    cameras: dict[str, Any] = {}
    calibration: dict[str, Any] = {"cameras": cameras}

    def attempt(what: str, read: Callable[[], Any]) -> Any:
        try:
            return read()
        except Exception as error:  # a vendor SDK may not report every value
            logger.warning("%s: the %s is not recorded: %s", camera.serial, what, error)
            return None

    def intrinsics(name: str, read: Callable[[], Any]) -> None:
        got = attempt(f"{name} camera's calibration", read)
        if got is not None:
            cameras[name] = {"camera_matrix": got[0].reshape(-1).tolist(), "distortion": got[1].tolist()}

    if isinstance(camera, X2Camera):
        for name in ("left", "right"):
            intrinsics(name, lambda name=name: camera.intrinsics(name))  # type: ignore[misc]
        extrinsic = attempt("left-to-right calibration", lambda: camera.extrinsics("right"))
        if extrinsic is not None:
            calibration["left_to_right"] = extrinsic.reshape(-1).tolist()
    else:
        intrinsics(camera.camera_name, camera.intrinsics)
        extrinsic = attempt("camera-to-projector calibration", camera.extrinsics)
        if extrinsic is not None:
            calibration["camera_to_projector"] = extrinsic.reshape(-1).tolist()
    return calibration


def _custom_transformation(camera: X1Camera | X2Camera) -> dict[str, Any] | None:
    """The custom transformation in force, as the SDK's setting file holds it (PyZOX has no getter
    for its matrix); None where the SDK's setting file does not say."""
    try:
        with tempfile.TemporaryDirectory(prefix="zox-") as folder:
            path = pathlib.Path(folder) / "settings.json"
            camera.save_settings(path)
            transform = json.loads(path.read_text(encoding="utf-8"))["settings"]["custom_transformation"]
        return {"coordinate_select": int(transform["coordinate_select"]),
                "transform": [float(v) for v in transform["transform"]]}
    except Exception as error:  # a best effort, as for the options in force
        logger.warning("%s: the custom transformation is not recorded: %s", camera.serial, error)
        return None


def _write_npy(path: pathlib.Path, values: numpy.typing.NDArray[Any]) -> None:
    with open(path, "wb") as file:
        numpy.lib.format.write_array(file, numpy.ascontiguousarray(values, dtype=numpy.float64), allow_pickle=False)


class Recorder:
    """Writes the frames of one camera into a recording folder.

    ``add(frame)`` writes the frame's files at once; the manifest is written by ``close()`` (or at
    the end of the ``with`` block, also after an exception or Ctrl-C), so a recording always ends
    readable with every capture added so far.
    """

    def __init__(self, camera: X1Camera | X2Camera, folder: StrPath) -> None:
        self.folder = pathlib.Path(os.fsdecode(folder))
        if (self.folder / MANIFEST).exists():
            raise FileExistsError(f"{self.folder} already holds a recording")
        self.folder.mkdir(parents=True, exist_ok=True)
        size = camera.resolution()
        self._manifest: dict[str, Any] = {
            "format": FORMAT, "version": VERSION, "created": time.time(), "kind": camera.kind,
            "camera": "both" if isinstance(camera, X2Camera) else camera.camera_name,
            "device": _device_info(camera), "image": {"width": size[0], "height": size[1], "format": ""},
            "calibration": _calibration(camera),
        }
        transform = _custom_transformation(camera)
        if transform is not None:
            self._manifest["custom_transformation"] = transform
        self._captures: list[dict[str, Any]] = []
        self._options_type = camera.options_type
        self.bytes_written = 0
        self._closed = False
        # Images are encoded and written beside the maps' writes: zlib's checksums and NumPy's
        # copies and writes leave the GIL, so a capture costs about what its maps' writes cost.
        self._images = ThreadPoolExecutor(max_workers=1, thread_name_prefix="zox-recorder")

    @property
    def count(self) -> int:
        return len(self._captures)

    def add(self, frame: Frame) -> None:
        """Writes the frame's results as the next capture."""
        index = len(self._captures)
        relative = pathlib.PurePosixPath("captures", f"{index:06d}")
        target = self.folder / relative
        target.mkdir(parents=True, exist_ok=True)
        files: dict[str, str] = {}
        if frame.image_format:
            self._manifest["image"]["format"] = frame.image_format
        images: list[Future[int]] = []
        try:
            for name, values in frame.arrays().items():  # the images first
                if name in _IMAGES:
                    # Stored without compression: the maps are twenty times larger, so compressing
                    # the image would save little space and cost most of a capture's recording time.
                    images.append(self._images.submit(_png.write_png, target / f"{name}.png", values,
                                                      frame.image_format == "BGR8", 0))
                    files[name] = str(relative / f"{name}.png")
                else:
                    _write_npy(target / f"{name}.npy", values)
                    files[name] = str(relative / f"{name}.npy")
                    self.bytes_written += values.nbytes
        finally:
            wait(images)  # no write outlives the call, whatever failed
        self.bytes_written += sum(image.result() for image in images)
        if frame.options is None:
            logger.warning("%s capture %d: the options in force are unknown; the defaults are recorded",
                           frame.serial, frame.counter)
        options = frame.options if frame.options is not None else self._options_type()
        self._captures.append({
            "type": "3d" if frame.points is not None else "2d", "timestamp": frame.timestamp,
            "counter": frame.counter, "options": options.to_dict(), "files": files,
        })

    def close(self) -> pathlib.Path:
        """Writes the manifest (replacing it only once complete) and returns its path."""
        path = self.folder / MANIFEST
        if not self._closed:
            self._closed = True
            self._images.shutdown()
            if not self._manifest["image"]["format"]:
                self._manifest["image"]["format"] = "Mono8"
            text = json.dumps({**self._manifest, "captures": self._captures}, indent=1)
            partial = path.with_suffix(".json.partial")
            partial.write_text(text + "\n", encoding="utf-8")
            partial.replace(path)
        return path

    def __enter__(self) -> Self:
        return self

    def __exit__(self, kind: type[BaseException] | None, error: BaseException | None,
                 traceback: TracebackType | None) -> None:
        self.close()


@dataclass(frozen=True)
class RecordSummary:
    """What a recording session wrote."""

    path: pathlib.Path
    captures: int
    seconds: float
    bytes: int
    interrupted: bool

    def __str__(self) -> str:
        rate = self.captures / self.seconds if self.seconds > 0 else 0.0
        megabytes = self.bytes / 1e6
        ending = ", interrupted by Ctrl-C" if self.interrupted else ""
        return (f"recorded {self.captures} capture{'s' if self.captures != 1 else ''} into {self.path} in "
                f"{self.seconds:.1f} s ({rate:.2f} captures/s, {megabytes:.1f} MB, "
                f"{megabytes / self.seconds if self.seconds > 0 else 0.0:.1f} MB/s){ending}")


def record(out: StrPath, *, serial: str | None = None, kind: Literal["x1", "x2"] = "x1", count: int = 1,
           interval: float = 0.0, options: X1Options | X2Options | None = None, settings: StrPath | None = None,
           progress: Callable[[int], None] | None = None, tar: bool = False) -> RecordSummary:
    """Opens a camera and records `count` captures, `interval` seconds apart (start to start).

    `settings` loads a setting file first; `options` (else the options in force) go with every
    capture. `progress(n)` is called after each capture. Ctrl-C ends the session cleanly: the
    recording then holds the captures made so far. With `tar` the folder becomes one
    uncompressed tar file `out`.
    """
    if count < 1:
        raise ValueError(f"count must be at least 1, got {count}")
    if interval < 0:
        raise ValueError(f"interval must not be negative, got {interval}")
    target = pathlib.Path(os.fsdecode(out))
    folder = pathlib.Path(tempfile.mkdtemp(prefix="zox-recording-", dir=target.parent)) if tar else target
    started, interrupted = time.perf_counter(), False
    with open_camera(serial, kind) as camera:
        if settings is not None:
            camera.load_settings(settings)
        with Recorder(camera, folder) as recorder:
            try:
                for index in range(count):
                    due = started + index * interval
                    if (wait := due - time.perf_counter()) > 0:
                        time.sleep(wait)
                    recorder.add(_capture(camera, options))
                    if progress is not None:
                        progress(index + 1)
            except KeyboardInterrupt:
                interrupted = True
    seconds = time.perf_counter() - started
    if tar:
        _pack(folder, target)
    return RecordSummary(target, recorder.count, seconds, recorder.bytes_written, interrupted)


def _capture(camera: X1Camera | X2Camera, options: X1Options | X2Options | None) -> Frame:
    if isinstance(camera, X2Camera):
        if options is not None and not isinstance(options, X2Options):
            raise TypeError(f"an X2 camera takes X2Options, got {type(options).__name__}")
        return camera.capture(options)
    if options is not None and not isinstance(options, X1Options):
        raise TypeError(f"an X1 camera takes X1Options, got {type(options).__name__}")
    return camera.capture(options)


def _pack(folder: pathlib.Path, target: pathlib.Path) -> None:
    """One uncompressed tar of the folder's files, the manifest first, then the folder removed."""
    with tarfile.open(target, "w", format=tarfile.PAX_FORMAT) as archive:
        archive.add(folder / MANIFEST, arcname=MANIFEST)
        for path in sorted((folder / "captures").rglob("*")):
            if path.is_file():
                archive.add(path, arcname=str(path.relative_to(folder).as_posix()))
    for path in sorted(folder.rglob("*"), reverse=True):
        path.unlink() if path.is_file() else path.rmdir()
    folder.rmdir()


# Reading -------------------------------------------------------------------------------------


class _Source:
    """The files of a recording: a folder, or an uncompressed tar of one."""

    def __init__(self, path: pathlib.Path) -> None:
        self.path = path
        self._tar: tarfile.TarFile | None = None
        if path.is_file() and path.name != MANIFEST:
            try:
                self._tar = tarfile.open(path, "r:")
            except tarfile.TarError as error:
                raise RecordingFormatError(f"recording {str(path)!r}: not a folder nor an uncompressed tar: {error}")
        elif path.name == MANIFEST:
            self.path = path.parent

    def read(self, name: str) -> bytes:
        if self._tar is None:
            try:
                return (self.path / name).read_bytes()
            except OSError as error:
                raise RecordingFormatError(f"recording file {str(self.path / name)!r}: {error.strerror or error}")
        try:
            member = self._tar.extractfile(name)
        except KeyError:
            member = None
        if member is None:
            raise RecordingFormatError(f"recording {str(self.path)!r}: it holds no file {name!r}")
        return member.read()

    def where(self, name: str) -> str:
        return str(self.path / name) if self._tar is None else f"{self.path}:{name}"

    def close(self) -> None:
        if self._tar is not None:
            self._tar.close()


def _check_version(version: Any, where: str) -> None:
    try:
        major, minor = (int(part) for part in str(version).split("."))
    except ValueError:
        raise RecordingFormatError(f"{where}: version {version!r} is not MAJOR.MINOR") from None
    supported = int(VERSION.split(".")[0])
    if major > supported:
        raise RecordingFormatError(f"{where}: the recording is of format version {version}, newer than this "
                                   f"reader's {VERSION}: a newer PyZOX is needed to read it")


@dataclass(frozen=True)
class RecordedCapture:
    """One capture of a recording; its arrays are read when asked for."""

    index: int
    type: str
    """"3d" or "2d"."""
    timestamp: float
    counter: int
    options: dict[str, Any]
    files: Mapping[str, str]
    _recording: Recording = field(repr=False)

    def read(self, name: str) -> numpy.typing.NDArray[Any]:
        """One result by name ("image", "points", ...): uint8 images, float64 maps."""
        if name not in self.files:
            raise KeyError(f"capture {self.index} holds no {name}")
        return self._recording._load(self.files[name], name)

    def arrays(self) -> dict[str, numpy.typing.NDArray[Any]]:
        return {name: self.read(name) for name in self.files}

    def frame(self) -> Frame:
        """The capture as a zox Frame (its arrays read now)."""
        recording = self._recording
        options_type = X2Options if recording.kind == "x2" else X1Options
        arrays = self.arrays()
        return Frame(kind=recording.kind, serial=recording.serial, counter=self.counter, timestamp=self.timestamp,
                     options=options_type.from_dict(self.options), image_format=recording.image_format,
                     image=arrays.get("image"), image_right=arrays.get("image_right"), points=arrays.get("points"),
                     normals=arrays.get("normals"), depth=arrays.get("depth"), confidence=arrays.get("confidence"),
                     correspondence=arrays.get("correspondence"))


class Recording:
    """A recording read back without PyZOX's SDK: the manifest now, each capture's files when asked."""

    def __init__(self, path: StrPath) -> None:
        self.path = pathlib.Path(os.fsdecode(path))
        self._source = _Source(self.path)
        where = self._source.where(MANIFEST)
        try:
            manifest = json.loads(self._source.read(MANIFEST))
        except (json.JSONDecodeError, UnicodeDecodeError) as error:
            raise RecordingFormatError(f"{where}: not valid JSON: {error}") from None
        if not isinstance(manifest, dict) or manifest.get("format") != FORMAT:
            raise RecordingFormatError(f"{where}: not a zox recording's manifest")
        _check_version(manifest.get("version"), where)
        self.manifest: dict[str, Any] = manifest
        self.kind: str = manifest["kind"]
        self.device: dict[str, Any] = manifest["device"]
        self.serial: str = str(self.device.get("sn", ""))
        self.image_format: str = manifest["image"]["format"]
        self.size: tuple[int, int] = (manifest["image"]["width"], manifest["image"]["height"])
        self.calibration: dict[str, Any] = manifest["calibration"]
        self.captures = [RecordedCapture(index, item["type"], item["timestamp"], item.get("counter", index + 1),
                                         item["options"], item["files"], self)
                         for index, item in enumerate(manifest["captures"])]

    def __len__(self) -> int:
        return len(self.captures)

    def __getitem__(self, index: int) -> RecordedCapture:
        return self.captures[index]

    def __iter__(self) -> Iterator[RecordedCapture]:
        return iter(self.captures)

    def close(self) -> None:
        self._source.close()

    def __enter__(self) -> Self:
        return self

    def __exit__(self, kind: type[BaseException] | None, error: BaseException | None,
                 traceback: TracebackType | None) -> None:
        self.close()

    def _load(self, name: str, part: str) -> numpy.typing.NDArray[Any]:
        data = self._source.read(name)
        try:
            if part in _IMAGES:
                return _png.decode_png(data, bgr=self.image_format == "BGR8")
            values: numpy.typing.NDArray[Any] = numpy.load(io.BytesIO(data), allow_pickle=False)
        except ValueError as error:
            raise RecordingFormatError(f"recording file {self._source.where(name)!r}: {error}") from None
        if values.dtype != numpy.float64:
            raise RecordingFormatError(f"recording file {self._source.where(name)!r}: {values.dtype} values, "
                                       "not float64")
        return values


def open_recording(path: StrPath) -> Recording:
    """A recording folder, its manifest, or an uncompressed tar of the folder."""
    return Recording(path)

