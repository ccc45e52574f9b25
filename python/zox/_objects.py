"""Temporary SDK images and point maps holding copies of NumPy arrays, for calls that need them."""

from __future__ import annotations

import contextlib
from collections.abc import Iterator
from typing import TypeAlias

import numpy
import numpy.typing

import PyZOX

from . import _sdk

Pixels: TypeAlias = numpy.typing.NDArray[numpy.uint8]
Values: TypeAlias = numpy.typing.NDArray[numpy.float64]
_IMAGE_TYPES = {"Mono8": PyZOX.ImageTypeEnum.Mono8, "BGR8": PyZOX.ImageTypeEnum.BGR8, "RGB8": PyZOX.ImageTypeEnum.RGB8}


@contextlib.contextmanager
def sdk_image(pixels: Pixels, image_format: str) -> Iterator[PyZOX.Image]:
    """A temporary SDK image holding a copy of the pixels."""
    height, width = pixels.shape[:2]
    kind = _IMAGE_TYPES.get(image_format if pixels.ndim == 3 else "Mono8", PyZOX.ImageTypeEnum.Mono8)
    image = _sdk.handle("ZOX::ImageCreate", PyZOX.ImageCreate, kind, PyZOX.Size(width, height), reason_first=False)
    try:
        numpy.asarray(image)[...] = pixels.reshape(numpy.asarray(image).shape)
        yield image
    finally:
        PyZOX.Image.Destroy(image)


@contextlib.contextmanager
def sdk_point_map(points: Values) -> Iterator[PyZOX.PointMap]:
    """A temporary SDK point map holding a copy of the points."""
    height, width = points.shape[:2]
    point_map = _sdk.handle("ZOX::PointMapCreate", PyZOX.PointMapCreate, PyZOX.PointMapTypeEnum.PointsOnly,
                            PyZOX.Size(width, height), reason_first=False)
    try:
        numpy.asarray(point_map)[...] = points
        yield point_map
    finally:
        PyZOX.PointMap.Destroy(point_map)
