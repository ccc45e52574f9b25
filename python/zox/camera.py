"""Cameras as context managers: open, capture into frames, close and destroy."""

from __future__ import annotations

import asyncio
import contextlib
import json
import pathlib
import tempfile
import threading
import time
import warnings
from collections.abc import Iterator
from types import TracebackType
from typing import Any, ClassVar, Generic, Literal, Self, TypeVar, overload

import numpy
import numpy.typing

import PyZOX

from . import _sdk
from ._sdk import StrPath, logger
from .errors import InvalidStateError
from .frame import Frame
from .options import CaptureOptions, Roi, X1Options, X2Options
from .system import DeviceDescription, _session, find_device

__all__ = ["Camera", "X1Camera", "X2Camera", "open_camera"]

Options = TypeVar("Options", X1Options, X2Options)
_CAMERAS = {"left": PyZOX.CameraID.CameraID_Left, "right": PyZOX.CameraID.CameraID_Right}


class Camera(Generic[Options]):
    """An opened camera. Made by `open_camera`; `close()` (or the end of the ``with`` block) closes
    and destroys it.

    Calls on one camera from several threads are taken one at a time: a capture and the reading
    of its results are never interleaved with another capture. Cameras on different devices
    capture in parallel, since the SDK runs without the interpreter lock.
    """

    kind: ClassVar[Literal["x1", "x2"]]
    options_type: type[Options]
    _sdk_class: ClassVar[Any]

    def __init__(self, handle: Any, device: PyZOX.Device, description: DeviceDescription) -> None:
        self._handle = handle
        self._device = device
        self.description = description
        self._lock = threading.RLock()
        self._open = True
        self._counter = 0
        self._in_force: Options | None = self._readable_options_in_force()

    # Lifecycle --------------------------------------------------------------------------------

    @property
    def serial(self) -> str:
        return self.description.serial

    @property
    def is_open(self) -> bool:
        return self._open

    @property
    def raw(self) -> Any:
        """The PyZOX camera, for what zox does not wrap. Never Close or Destroy it yourself; captures
        made through it are not counted, so save the frames of zox's own captures before using it."""
        self._require_open()
        return self._handle

    def close(self) -> None:
        """Closes and destroys the camera; frames captured with zero_copy=True become invalid. Idempotent."""
        with self._lock:
            if not self._open:
                return
            self._open = False
            name = self._name()
            try:
                _sdk.call(f"{name}::Close", self._handle.Close, ok=lambda _: True)
            finally:
                try:
                    _sdk.call(f"{name}::Destroy", self._sdk_class.Destroy, self._handle, ok=lambda _: True)
                finally:
                    _session.leave()

    def __del__(self) -> None:
        # As for files: a camera dropped without close() is closed, with a ResourceWarning.
        if getattr(self, "_open", False):
            warnings.warn(f"unclosed {self!r}: use it in a with block or call close()", ResourceWarning, source=self)
            with contextlib.suppress(Exception):
                self.close()

    def __enter__(self) -> Self:
        return self

    def __exit__(self, kind: type[BaseException] | None, error: BaseException | None,
                 traceback: TracebackType | None) -> None:
        self.close()

    def __repr__(self) -> str:
        return f"<zox.{type(self).__name__} {self.serial} {'open' if self._open else 'closed'}>"

    def _name(self) -> str:
        return f"ZOX::{self.kind.upper()}"

    def _require_open(self) -> None:
        if not self._open:
            raise InvalidStateError(f"zox.{type(self).__name__}", 5, "the camera is closed")

    def _check(self, options: Options | None) -> None:
        if options is not None and not isinstance(options, self.options_type):
            raise TypeError(f"{type(self).__name__} takes {self.options_type.__name__}, got {type(options).__name__}")

    # Capture ----------------------------------------------------------------------------------

    def capture(self, options: Options | None = None, *, zero_copy: bool = False) -> Frame:
        """A 3-D capture with these options (the options in force when None) and all its results."""
        return self._capture("Capture", options, zero_copy, three_d=True)

    def capture_2d(self, options: Options | None = None, *, zero_copy: bool = False) -> Frame:
        """A 2-D capture: the frame holds the image(s) only."""
        return self._capture("Capture2D", options, zero_copy, three_d=False)

    async def capture_async(self, options: Options | None = None, *, zero_copy: bool = False) -> Frame:
        """`capture` in a worker thread, so the event loop runs on while the SDK captures."""
        return await asyncio.to_thread(self.capture, options, zero_copy=zero_copy)

    async def capture_2d_async(self, options: Options | None = None, *, zero_copy: bool = False) -> Frame:
        return await asyncio.to_thread(self.capture_2d, options, zero_copy=zero_copy)

    def _capture(self, call: str, options: Options | None, zero_copy: bool, three_d: bool) -> Frame:
        self._check(options)
        with self._lock:
            self._require_open()
            started = time.time()
            self._run_capture(call, options)
            if options is not None:
                self._in_force = options
            self._counter += 1
            frame = self._frame(started, zero_copy, three_d)
        if three_d:
            _warn_if_empty(frame)
        return frame

    def _run_capture(self, call: str, options: Options | None) -> None:
        if call == "Capture":
            # Without options the SDK captures with the options in force (a loaded setting file's).
            arguments = () if options is None else (options.to_record(),)
            _sdk.call(f"{self._name()}::Capture", self._handle.Capture, *arguments)
        else:
            # PyZOX's Capture2D() passes the record's defaults, so the options in force are passed.
            chosen = options if options is not None else self._in_force
            self._capture_2d((chosen if chosen is not None else self.options_type()).to_record())

    def _capture_2d(self, record: Any) -> None:
        raise NotImplementedError

    def _frame(self, started: float, zero_copy: bool, three_d: bool) -> Frame:
        images = self._images()
        take = _view if zero_copy else _copy
        results: dict[str, Any] = {}
        if three_d:
            point_map = self._handle.GetPointMap()
            results["points"] = take(point_map)
            if point_map.IsValid():
                normals = point_map.GetNormalDataPtr()
                results["normals"] = take(normals)
            results["depth"] = take(self._handle.GetDepthMap())
            results["confidence"] = take(self._handle.GetConfidenceMap())
            results.update(self._extra_results(take))
        image_type = images[0].GetType() if images and images[0].IsValid() else None
        counter = self._counter
        return Frame(
            kind=self.kind, serial=self.serial, counter=counter, timestamp=started, options=self._in_force,
            image_format=image_type.name if image_type is not None else "",
            image=take(images[0]) if images else None,
            image_right=take(images[1]) if len(images) > 1 else None,
            zero_copy=zero_copy, _depth_map=(lambda: self._latest_depth_map(counter)) if three_d else None,
            _is_latest=lambda: self._open and self._counter == counter,
            **results,
        )

    @contextlib.contextmanager
    def _latest_depth_map(self, counter: int) -> Iterator[PyZOX.DepthMap | None]:
        """The SDK's depth map while it still holds capture `counter`, with the camera held."""
        with self._lock:
            depth = self._handle.GetDepthMap() if self._open and self._counter == counter else None
            yield depth if depth is not None and depth.IsValid() else None

    def _images(self) -> list[PyZOX.Image]:
        raise NotImplementedError

    def _extra_results(self, take: Any) -> dict[str, Any]:
        return {}

    # Settings ---------------------------------------------------------------------------------

    def options_in_force(self) -> Options:
        """The capture options the SDK holds now (those of a loaded setting file, or of the latest capture)."""
        with tempfile.TemporaryDirectory(prefix="zox-") as folder:
            path = pathlib.Path(folder) / "settings.json"
            self.save_settings(path)
            with open(path, encoding="utf-8") as file:
                return self.options_type.from_settings(json.load(file))

    def load_settings(self, path: StrPath) -> Options | None:
        """Loads a setting file into the camera; returns the options now in force (None if unreadable)."""
        with self._lock:
            self._require_open()
            _sdk.call(f"{self._name()}::LoadSettingFromFile", self._handle.LoadSettingFromFile, _sdk.sdk_path(path))
            self._in_force = self._readable_options_in_force()
            return self._in_force

    def _readable_options_in_force(self) -> Options | None:
        """The options in force, or None (with a warning) where the SDK's setting file cannot be read."""
        try:
            return self.options_in_force()
        except Exception as error:  # a best effort: a vendor SDK may write another format, or none
            logger.warning("%s: the options in force cannot be read: %s", self.serial, error)
            return None

    def save_settings(self, path: StrPath) -> None:
        with self._lock:
            self._require_open()
            _sdk.call(f"{self._name()}::SaveSettingToFile", self._handle.SaveSettingToFile, _sdk.sdk_path(path))

    def auto_capture_settings(self, options: Options | None = None, roi: Roi | None = None) -> Options:
        """Options the SDK proposes for the scene, starting from `options` (its defaults when None)."""
        self._check(options)
        start = options if options is not None else self.options_type()
        with self._lock:
            self._require_open()
            _, proposed = _sdk.call(f"{self._name()}::GetAutoCaptureSetting", self._handle.GetAutoCaptureSetting,
                                    start.to_record(), (roi or Roi()).to_sdk(), ok=lambda result: result[0])
        return self.options_type.from_record(proposed)

    # Queries ----------------------------------------------------------------------------------

    def resolution(self) -> tuple[int, int]:
        """(width, height) of the camera's images."""
        with self._lock:
            self._require_open()
            _, size = _sdk.call(f"{self._name()}::GetCameraResolution", self._handle.GetCameraResolution,
                                ok=lambda result: result[0])
        return size.width, size.height

    def summary(self) -> str:
        """The device's description, the camera's kind and resolution, as text."""
        width, height = self.resolution()
        return f"{self.description.summary()}\n  opened as {self.kind.upper()}: {width} x {height} pixels"

    def _intrinsics(self, *camera: Any) -> tuple[numpy.typing.NDArray[numpy.float64], numpy.typing.NDArray[numpy.float64]]:
        with self._lock:
            self._require_open()
            _, matrix, distortion = _sdk.call(f"{self._name()}::GetIntrinsicParameters",
                                              self._handle.GetIntrinsicParameters, *camera, ok=lambda result: result[0])
        return numpy.array(matrix, dtype=numpy.float64).reshape(3, 3), numpy.array(distortion, dtype=numpy.float64)

    def _extrinsics(self, *camera: Any) -> numpy.typing.NDArray[numpy.float64]:
        with self._lock:
            self._require_open()
            _, matrix = _sdk.call(f"{self._name()}::GetExtrinsicMatrix", self._handle.GetExtrinsicMatrix, *camera,
                                  ok=lambda result: result[0])
        return numpy.array(matrix, dtype=numpy.float64).reshape(4, 4)


class X1Camera(Camera[X1Options]):
    """One of the device's cameras with the projector."""

    kind = "x1"
    options_type = X1Options
    _sdk_class = PyZOX.X1
    camera_name: Literal["left", "right"] = "left"
    """Which of the device's cameras this is."""

    def _images(self) -> list[PyZOX.Image]:
        return [self._handle.GetImage()]

    def _capture_2d(self, record: Any) -> None:
        _sdk.call("ZOX::X1::Capture2D", self._handle.Capture2D, record)

    def intrinsics(self) -> tuple[numpy.typing.NDArray[numpy.float64], numpy.typing.NDArray[numpy.float64]]:
        """The 3 x 3 camera matrix and the distortion (k1 k2 p1 p2 k3)."""
        return self._intrinsics()

    def extrinsics(self) -> numpy.typing.NDArray[numpy.float64]:
        """The 4 x 4 camera-to-projector transform (metres)."""
        return self._extrinsics()


class X2Camera(Camera[X2Options]):
    """Both of the device's cameras with the projector; points in the left camera's frame."""

    kind = "x2"
    options_type = X2Options
    _sdk_class = PyZOX.X2

    def _images(self) -> list[PyZOX.Image]:
        return [self._handle.GetImage(PyZOX.CameraID.CameraID_Left), self._handle.GetImage(PyZOX.CameraID.CameraID_Right)]

    def _capture_2d(self, record: Any) -> None:
        # The SDK's 2-D capture of an X2 takes one camera at a time.
        for camera in _CAMERAS.values():
            _sdk.call("ZOX::X2::Capture2D", self._handle.Capture2D, camera, record)

    def _extra_results(self, take: Any) -> dict[str, Any]:
        return {"correspondence": take(self._handle.GetCorrespondMap())}

    def intrinsics(self, camera: Literal["left", "right"] = "left") -> tuple[
            numpy.typing.NDArray[numpy.float64], numpy.typing.NDArray[numpy.float64]]:
        return self._intrinsics(_CAMERAS[camera])

    def extrinsics(self, camera: Literal["left", "right"] = "right") -> numpy.typing.NDArray[numpy.float64]:
        """The 4 x 4 left-to-`camera` transform (metres): the identity for the left camera."""
        return self._extrinsics(_CAMERAS[camera])


def _view(result: Any) -> Any:
    return numpy.asarray(result) if result.IsValid() else None


def _copy(result: Any) -> Any:
    return numpy.array(result, copy=True) if result.IsValid() else None


def _warn_if_empty(frame: Frame) -> None:
    values = frame.depth if frame.depth is not None else frame.points
    if values is not None and values.size and not numpy.isfinite(values).any():
        truncation = ""
        if isinstance(frame.options, X1Options):
            truncation = (f"; truncate_z_min/max are {frame.options.truncate_z_min:g}/{frame.options.truncate_z_max:g}"
                          " (millimetres)")
        logger.warning("%s capture %d kept no point: every point is invalid%s", frame.serial, frame.counter,
                       truncation)


@overload
def open_camera(serial: str | None = None, kind: Literal["x1"] = "x1", *,
                camera: Literal["left", "right"] = "left") -> X1Camera: ...
@overload
def open_camera(serial: str | None, kind: Literal["x2"], *, camera: Literal["left", "right"] = "left") -> X2Camera: ...
@overload
def open_camera(serial: str | None = None, *, kind: Literal["x2"], camera: Literal["left", "right"] = "left") -> X2Camera: ...


def open_camera(serial: str | None = None, kind: Literal["x1", "x2"] = "x1", *,
                camera: Literal["left", "right"] = "left") -> X1Camera | X2Camera:
    """Opens a device as a camera, starting the device system if it is not running.

    `serial` picks the device (the first that opens as `kind` when None); `kind` is "x1" (one
    camera, `camera` "left" or "right", with the projector) or "x2" (both). Use it in a ``with``
    block, or call `close()`.
    """
    if kind not in ("x1", "x2"):
        raise ValueError(f"kind must be 'x1' or 'x2', got {kind!r}")
    if camera not in _CAMERAS:
        raise ValueError(f"camera must be 'left' or 'right', got {camera!r}")
    _session.enter()
    try:
        device, description = find_device(serial, kind)
        opened: X1Camera | X2Camera
        if kind == "x1":
            x1 = _sdk.handle("ZOX::X1::Create", PyZOX.X1.Create, device, _CAMERAS[camera])
            opened = _open(X1Camera, x1, device, description)
            opened.camera_name = camera
        else:
            x2 = _sdk.handle("ZOX::X2::Create", PyZOX.X2.Create, device)
            opened = _open(X2Camera, x2, device, description)
    except BaseException:
        _session.leave()
        raise
    logger.info("opened %s as %s", description.serial, kind.upper())
    return opened


CameraType = TypeVar("CameraType", X1Camera, X2Camera)


def _open(cls: type[CameraType], handle: Any, device: PyZOX.Device, description: DeviceDescription) -> CameraType:
    try:
        _sdk.call(f"ZOX::{cls.kind.upper()}::Open", handle.Open)
    except BaseException:
        cls._sdk_class.Destroy(handle)
        raise
    return cls(handle, device, description)
