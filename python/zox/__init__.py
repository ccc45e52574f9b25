"""zox: writing scripts for ZOX 3-D cameras.

A thin, typed layer over PyZOX (the SDK's own interface) for everyday scripts::

    import zox

    with zox.open_camera(kind="x1") as camera:                 # the first device that opens as X1
        frame = camera.capture(zox.X1Options(exposure_time_3d=8))
        print(frame.points.shape, frame.depth.dtype)           # arrays that belong to the frame

- Failing SDK calls raise `ZoxError` subclasses (`NotFoundError`, `InvalidStateError`, ...)
  carrying the SDK's error code, its message and the call's name.
- Frames own their arrays; ``zero_copy=True`` gives views on the SDK's memory instead.
- Options are frozen dataclasses with the SDK's defaults, checked when made.
- Everything logs to the ``zox`` logger (calls and timings at DEBUG).

zox uses PyZOX alone, so it runs on the vendor SDK as on the virtual one.
"""

from . import tools
from ._sdk import logger
from .camera import Camera, X1Camera, X2Camera, open_camera
from .errors import (
    FileError, InternalError, InvalidArgumentError, InvalidHandleError, InvalidStateError, NotFoundError,
    NotInitializedError, NotSupportedError, OptionError, OutOfMemoryError, ZoxError,
)
from .frame import Frame
from .options import RANGES, CaptureOptions, Range, Roi, X1Options, X2Options
from .recording import Recorder, RecordedCapture, Recording, RecordingFormatError, RecordSummary, open_recording, record
from .system import DeviceDescription, NetworkUnit, devices, system

__all__ = [
    "open_camera", "Camera", "X1Camera", "X2Camera", "devices", "system", "DeviceDescription", "NetworkUnit", "Frame",
    "CaptureOptions", "X1Options", "X2Options", "Roi", "Range", "RANGES", "tools", "logger",
    "record", "Recorder", "RecordSummary", "open_recording", "Recording", "RecordedCapture", "RecordingFormatError",
    "ZoxError", "InvalidArgumentError", "InvalidHandleError", "NotInitializedError", "NotFoundError",
    "InvalidStateError", "FileError", "NotSupportedError", "OutOfMemoryError", "InternalError", "OptionError",
]
