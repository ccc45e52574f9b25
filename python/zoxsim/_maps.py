"""Result maps made from arrays.

The virtual SDK makes its depth, confidence and correspondence maps during a capture; these
functions make one directly from a test's values, so that code reading maps can be tested
without a camera::

    dm = zoxsim.depth_map(numpy.full((480, 640), 0.5))   # a PyZOX.DepthMap, 0.5 m everywhere
    numpy.asarray(dm)                                    # the SDK's copy of the values

The values are copied; the map lives in the virtual SDK until ``zoxsim.reset()``.
"""

from __future__ import annotations

from typing import TYPE_CHECKING, Any, Callable, TypeVar

from . import _native

if TYPE_CHECKING:
    import numpy
    import numpy.typing

    import PyZOX

_Map = TypeVar("_Map")

__all__ = ["depth_map", "confidence_map", "correspond_map"]


def _values(function: str, values: Any, shape_text: str, channels: int) -> numpy.typing.NDArray[numpy.float64]:
    import numpy  # not at import: PyZOX and zoxsim load NumPy only when it is used

    array = numpy.asarray(values)
    if not numpy.can_cast(array.dtype, numpy.float64, casting="safe"):
        raise ValueError(f"zoxsim.{function}: the values must be float64 (or convert to it safely), not {array.dtype}")
    dimensions = 2 if channels == 1 else 3
    if array.ndim != dimensions or (channels != 1 and array.shape[2] != channels) or 0 in array.shape[:2]:
        raise ValueError(f"zoxsim.{function}: the values must have shape {shape_text} with h, w >= 1, not {array.shape}")
    return numpy.ascontiguousarray(array, dtype=numpy.float64)


def _made(
    function: str, maker: Callable[[numpy.typing.NDArray[numpy.float64]], _Map], values: numpy.typing.NDArray[numpy.float64]
) -> _Map:
    try:
        return maker(values)
    except ValueError as error:
        raise ValueError(f"zoxsim.{function}: {error}") from None


def depth_map(values: Any) -> PyZOX.DepthMap:
    """A new PyZOX.DepthMap holding a copy of `values`, depths in metres of shape (h, w); NaN where there is no point."""
    return _made("depth_map", _native.make_depth_map, _values("depth_map", values, "(h, w)", 1))


def confidence_map(values: Any) -> PyZOX.ConfidenceMap:
    """A new PyZOX.ConfidenceMap holding a copy of `values`, of shape (h, w); 0 where there is no point."""
    return _made("confidence_map", _native.make_confidence_map, _values("confidence_map", values, "(h, w)", 1))


def correspond_map(values: Any) -> PyZOX.CorrespondMap:
    """A new PyZOX.CorrespondMap holding a copy of `values`, of shape (h, w, 2)."""
    return _made("correspond_map", _native.make_correspond_map, _values("correspond_map", values, "(h, w, 2)", 2))
