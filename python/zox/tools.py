"""The SDK's calibration and measurement tools with NumPy arrays in and out, and exceptions on failure.

Images are uint8 arrays of shape (rows, columns) for grey or (rows, columns, 3) for BGR colour,
as `Frame.image` holds them; points are float64 arrays of shape (rows, columns, 3) in metres,
NaN where invalid, as `Frame.points` holds them. The tools copy them into temporary SDK objects
for the call, so the arrays are never changed.
"""

from __future__ import annotations

from dataclasses import dataclass
from typing import Any, NamedTuple

import numpy
import numpy.typing

import PyZOX

from . import _sdk
from ._objects import Pixels, Values, sdk_image, sdk_point_map
from .errors import InvalidArgumentError

__all__ = ["MarkerType", "Markers", "detect_markers", "two_camera_transform", "Compensator", "Accuracy",
           "measure_accuracy", "transform_points"]

_DEFAULT_TYPE = PyZOX.CodedCircleMarkerType()


@dataclass(frozen=True)
class MarkerType:
    """The coded circle markers searched for: N code sectors, ring radii relative to the disc's."""

    N: int = _DEFAULT_TYPE.N
    r1_to_r0_ratio: float = _DEFAULT_TYPE.r1_to_r0_ratio
    r2_to_r0_ratio: float = _DEFAULT_TYPE.r2_to_r0_ratio

    def to_sdk(self) -> PyZOX.CodedCircleMarkerType:
        record = PyZOX.CodedCircleMarkerType()
        record.N, record.r1_to_r0_ratio, record.r2_to_r0_ratio = self.N, self.r1_to_r0_ratio, self.r2_to_r0_ratio
        return record


class Markers(NamedTuple):
    """Markers found in an image: their codes and their centres (x, y) in pixels, in the same order."""

    codes: numpy.typing.NDArray[numpy.int32]
    centres: Values


def _format(image: Pixels) -> str:
    return "BGR8" if image.ndim == 3 and image.shape[2] == 3 else "Mono8"


def _pixels(image: numpy.typing.ArrayLike, what: str) -> Pixels:
    pixels = numpy.ascontiguousarray(image, dtype=numpy.uint8)
    if pixels.ndim == 3 and pixels.shape[2] == 1:
        pixels = pixels[..., 0]
    if not (pixels.ndim == 2 or (pixels.ndim == 3 and pixels.shape[2] == 3)) or 0 in pixels.shape:
        raise InvalidArgumentError(what, 1, f"an image must be (rows, columns) or (rows, columns, 3), got {pixels.shape}")
    return pixels


def _points(points: numpy.typing.ArrayLike, what: str) -> Values:
    values = numpy.asarray(points, dtype=numpy.float64)
    if values.ndim != 3 or values.shape[2] != 3 or 0 in values.shape:
        raise InvalidArgumentError(what, 1, f"points must be (rows, columns, 3), got {values.shape}")
    return values


def detect_markers(image: numpy.typing.ArrayLike, marker_type: MarkerType = MarkerType()) -> Markers:
    """The coded circle markers in a grey or BGR image (at most 1000)."""
    found = PyZOX.DetectCodedCircleMarker(_pixels(image, "zox.tools.detect_markers"), marker_type.to_sdk())
    codes = numpy.array([marker.code for marker in found], dtype=numpy.int32)
    centres = numpy.array([(marker.x, marker.y) for marker in found], dtype=numpy.float64).reshape(-1, 2)
    return Markers(codes, centres)


def two_camera_transform(points_1: numpy.typing.ArrayLike, image_1: numpy.typing.ArrayLike,
                         points_2: numpy.typing.ArrayLike, image_2: numpy.typing.ArrayLike,
                         marker_type: MarkerType = MarkerType()) -> tuple[Values, Values]:
    """(R, t) with p1 = R p2 + t (metres) from the markers both cameras see."""
    name = "ZOX::GetTwoCameraTransformByCodedCircleMarker"
    pixels_1, pixels_2 = _pixels(image_1, name), _pixels(image_2, name)
    with sdk_point_map(_points(points_1, name)) as map_1, sdk_image(pixels_1, _format(pixels_1)) as sdk_1, \
            sdk_point_map(_points(points_2, name)) as map_2, sdk_image(pixels_2, _format(pixels_2)) as sdk_2:
        _, rotation, translation = _sdk.call(name, PyZOX.GetTwoCameraTransformByCodedCircleMarker, map_1, sdk_1,
                                             map_2, sdk_2, marker_type.to_sdk(), ok=lambda result: result[0] == 0)
    return rotation, translation


class Compensator:
    """Follows a drift of the camera against markers fixed in the scene.

    Made from a reference capture that shows at least `min_markers` of the markers; `update`
    measures a later capture against it and `apply` corrects points by the latest update.
    """

    def __init__(self, points: numpy.typing.ArrayLike, image: numpy.typing.ArrayLike, min_markers: int = 3) -> None:
        self._sdk = PyZOX.Compensator_FixedMarkers()
        pixels = _pixels(image, "ZOX::Compensator_FixedMarkers::Initialize")
        with sdk_point_map(_points(points, "ZOX::Compensator_FixedMarkers::Initialize")) as point_map, \
                sdk_image(pixels, _format(pixels)) as sdk:
            _sdk.status("ZOX::Compensator_FixedMarkers::Initialize", self._sdk.Initialize, point_map, sdk, min_markers)

    def update(self, points: numpy.typing.ArrayLike, image: numpy.typing.ArrayLike) -> float:
        """Measures the drift in a new capture; returns the residual in millimetres."""
        name = "ZOX::Compensator_FixedMarkers::Update"
        pixels = _pixels(image, name)
        with sdk_point_map(_points(points, name)) as point_map, sdk_image(pixels, _format(pixels)) as sdk:
            _, residual = _sdk.call(name, self._sdk.Update, point_map, sdk, ok=lambda result: result[0])
        return residual

    def apply(self, points: numpy.typing.ArrayLike) -> Values:
        """New points: these corrected by the latest update."""
        name = "ZOX::Compensator_FixedMarkers::Apply"
        with sdk_point_map(_points(points, name)) as point_map:
            _sdk.call(name, self._sdk.Apply, point_map, ok=lambda result: result[0])
            return numpy.array(point_map, copy=True)


class Accuracy(NamedTuple):
    """An accuracy test on a circle board: circle centres found and the board's length errors."""

    image_points: Values
    """(rows × columns, 2): circle centres in the image, pixels."""
    board_points: Values
    """(rows × columns, 3): circle centres in space, as the SDK reports them."""
    mean_error_mm: float
    max_error_mm: float


def measure_accuracy(image: numpy.typing.ArrayLike, points: numpy.typing.ArrayLike, rows: int, columns: int,
                     spacing_mm: float, *, intrinsic: numpy.typing.ArrayLike | None = None,
                     distortion: numpy.typing.ArrayLike | None = None) -> Accuracy:
    """The SDK's accuracy test on a board of rows × columns circles `spacing_mm` apart.

    Uses the camera's own calibration unless an intrinsic matrix (3 x 3) and distortion
    (k1 k2 p1 p2 k3) are given.
    """
    name = "ZOX::TestAccuracy"
    if rows < 0 or columns < 0:
        raise InvalidArgumentError(name, 1, f"a board of {rows} x {columns} circles")
    calibration: tuple[Any, ...] = ()
    if intrinsic is not None or distortion is not None:
        if intrinsic is None or distortion is None:
            raise InvalidArgumentError(name, 1, "give both intrinsic and distortion, or neither")
        calibration = ([float(v) for v in numpy.ravel(intrinsic)], [float(v) for v in numpy.ravel(distortion)])
    pixels = _pixels(image, name)
    with sdk_image(pixels, _format(pixels)) as sdk, sdk_point_map(_points(points, name)) as point_map:
        _, found, board, mean, largest = _sdk.call(name, PyZOX.TestAccuracy, sdk, point_map, *calibration, rows,
                                                   columns, spacing_mm, ok=lambda result: result[0] == 0)
    return Accuracy(numpy.array(found).reshape(-1, 2), numpy.array(board).reshape(-1, 3), mean, largest)


def transform_points(points: numpy.typing.ArrayLike, rotation: numpy.typing.ArrayLike,
                     translation: numpy.typing.ArrayLike) -> Values:
    """New points p' = R p + t for points of any shape (..., 3); NaN points stay NaN."""
    values = numpy.asarray(points, dtype=numpy.float64)
    if values.shape[-1:] != (3,) or values.size == 0:
        raise InvalidArgumentError("ZOX::TransformPointCloud", 1, f"points must be (..., 3), got {values.shape}")
    flat = values.reshape(1, -1, 3)
    with sdk_point_map(flat) as point_map:
        PyZOX.TransformPointCloud(rotation, translation, point_map)
        return numpy.array(point_map, copy=True).reshape(values.shape)
