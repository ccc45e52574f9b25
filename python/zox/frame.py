"""Frames: the results of one capture as NumPy arrays."""

from __future__ import annotations

import contextlib
import importlib
import os
import pathlib
from collections.abc import Callable
from dataclasses import dataclass, field
from typing import TYPE_CHECKING, Any

import numpy
import numpy.typing

import PyZOX

from . import _sdk
from ._objects import Pixels, Values, sdk_image, sdk_point_map
from ._sdk import StrPath, logger
from .errors import InvalidStateError

if TYPE_CHECKING:
    from .options import X1Options, X2Options

__all__ = ["Frame"]



@dataclass(frozen=True, eq=False)
class Frame:
    """One capture's results.

    Arrays are None where the capture has no such result: `normals` without ``calc_normal``,
    `image_right` and `correspondence` on X1 cameras, everything but the images after a 2-D
    capture. Points, normals and depth are metres; invalid points and depths are NaN, confidence
    is 0 there.

    A frame owns its arrays: they stay valid and unchanged whatever happens to the camera
    afterwards. A frame captured with ``zero_copy=True`` holds views on the SDK's memory
    instead (see `zero_copy`).
    """

    kind: str
    """"x1" or "x2"."""
    serial: str
    counter: int
    """The camera's capture count: 1 for the first capture of an opened camera."""
    timestamp: float
    """When the capture started, in seconds since the epoch (`time.time`)."""
    options: X1Options | X2Options | None
    """The options used; None when the SDK's own settings were used and zox cannot read them."""
    image_format: str
    """"Mono8", "BGR8" or "RGB8": the channels of `image` (and of `image_right`)."""
    image: Pixels | None = None
    image_right: Pixels | None = None
    points: Values | None = None
    normals: Values | None = None
    depth: Values | None = None
    confidence: Values | None = None
    correspondence: Values | None = None
    zero_copy: bool = False
    """True when the arrays are views on the SDK's memory. The camera's next capture rewrites
    them in place (or moves them, when the size or layout changes: another ROI, ``calc_normal``
    switched), and closing the camera frees them: a view must not be used after either. Copy what
    must outlive the next capture."""
    _depth_map: Callable[[], contextlib.AbstractContextManager[PyZOX.DepthMap | None]] | None = field(
        default=None, repr=False)
    _is_latest: Callable[[], bool] = field(default=lambda: False, repr=False)
    """Whether the camera is open and still holds this capture."""

    def __repr__(self) -> str:
        parts = [f"{name} {value.shape}" for name, value in self.arrays().items()]
        return (f"<zox.Frame {self.kind.upper()} {self.serial} #{self.counter}"
                f"{' zero-copy' if self.zero_copy else ''}: {', '.join(parts) or 'no result'}>")

    def arrays(self) -> dict[str, numpy.typing.NDArray[Any]]:
        """The results present, by name."""
        names = ("image", "image_right", "points", "normals", "depth", "confidence", "correspondence")
        return {name: value for name in names if (value := getattr(self, name)) is not None}

    def _check_views(self) -> None:
        """Refuses to read the views of a zero-copy frame whose memory the camera has moved on from."""
        if self.zero_copy and not self._is_latest():
            raise InvalidStateError("zox.Frame", 5, f"the views of zero-copy capture {self.counter} are no longer "
                                    "valid: the camera captured again or was closed")

    def valid_points(self) -> Values:
        """The valid points as an (n, 3) array, in row order."""
        self._check_views()
        if self.points is None:
            return numpy.empty((0, 3))
        points = self.points.reshape(-1, 3)
        return points[numpy.isfinite(points[:, 2])]

    def to_open3d(self) -> Any:
        """An `open3d.geometry.PointCloud` of the valid points, with colours and normals where present."""
        try:
            open3d = importlib.import_module("open3d")
        except ImportError:
            raise ImportError("Frame.to_open3d needs Open3D: pip install open3d") from None
        self._check_views()
        cloud = open3d.geometry.PointCloud()
        if self.points is None:
            return cloud
        valid = numpy.isfinite(self.points[..., 2])
        cloud.points = open3d.utility.Vector3dVector(self.points[valid])
        if self.normals is not None:
            cloud.normals = open3d.utility.Vector3dVector(self.normals[valid])
        rgb = self._rgb()
        if rgb is not None and rgb.shape[:2] == valid.shape:
            cloud.colors = open3d.utility.Vector3dVector(rgb[valid] / 255.0)
        return cloud

    def _rgb(self) -> Pixels | None:
        if self.image is None:
            return None
        if self.image.ndim == 2:
            return numpy.repeat(self.image[..., None], 3, axis=2)
        return self.image[..., ::-1] if self.image_format == "BGR8" else self.image

    def save(self, folder: StrPath) -> list[pathlib.Path]:
        """Writes the standard files through the SDK and returns their paths.

        ``image.png`` (and ``image_right.png``), ``points.ply`` (binary, millimetres, coloured
        from the image when it has the points' size) and ``depth.tiff`` (32-bit float metres).
        The SDK writes a depth map only from its own, so the TIFF is written while the camera is
        open and this frame is still its latest capture; otherwise it is left out, with a
        warning on the ``zox`` logger.
        """
        self._check_views()
        target = pathlib.Path(os.fsdecode(folder))
        target.mkdir(parents=True, exist_ok=True)
        written = []
        with contextlib.ExitStack() as stack:
            image = None
            if self.image is not None:
                image = stack.enter_context(sdk_image(self.image, self.image_format))
                written.append(_save_image(image, target / "image.png"))
            if self.image_right is not None:
                with sdk_image(self.image_right, self.image_format) as right:
                    written.append(_save_image(right, target / "image_right.png"))
            if self.points is not None:
                written.append(_save_points(self.points, image, target / "points.ply"))
        if self.depth is not None:
            written.extend(self._save_depth(target / "depth.tiff"))
        return written

    def _save_depth(self, path: pathlib.Path) -> list[pathlib.Path]:
        if self._depth_map is not None:
            with self._depth_map() as depth_map:
                if depth_map is not None:
                    _sdk.call("ZOX::DepthMap::SaveDepthMap", depth_map.SaveDepthMap, _sdk.sdk_path(path), True)
                    return [path]
        logger.warning("%s capture %d: depth.tiff not written, the camera no longer holds this capture's depth map",
                       self.serial, self.counter)
        return []


def _save_image(image: PyZOX.Image, path: pathlib.Path) -> pathlib.Path:
    _sdk.call("ZOX::Image::SaveImage", image.SaveImage, _sdk.sdk_path(path))
    return path


def _save_points(points: Values, image: PyZOX.Image | None, path: pathlib.Path) -> pathlib.Path:
    """Binary PLY in millimetres, coloured by the image when it has the points' size."""
    with sdk_point_map(points) as point_map:
        size = image.GetSize() if image is not None else None
        if image is not None and size is not None and (size.height, size.width) == points.shape[:2]:
            _sdk.call("ZOX::PointMap::SaveWithImage", point_map.SaveWithImage, _sdk.sdk_path(path), image)
        else:
            _sdk.call("ZOX::PointMap::Save", point_map.Save, _sdk.sdk_path(path))
    return path
