"""How zox calls the SDK: every call timed and logged, every failure raised at once."""

from __future__ import annotations

import logging
import os
import time
from collections.abc import Callable
from typing import Any, Protocol, TypeVar

import PyZOX

from .errors import error_class, last_error

logger = logging.getLogger("zox")

T = TypeVar("T")


class _Checkable(Protocol):
    def IsValid(self) -> bool: ...


Handle = TypeVar("Handle", bound=_Checkable)
StrPath = str | bytes | os.PathLike[str] | os.PathLike[bytes]


def call(name: str, function: Callable[..., T], *args: Any, ok: Callable[[T], bool] = bool) -> T:
    """Runs one SDK call; raises the exception of its error code when `ok` says it failed."""
    start = time.perf_counter()
    result = function(*args)
    if not ok(result):
        error = last_error(name)  # read before anything else can reach the SDK
        logger.debug("%s failed after %.3f ms: %s", name, _ms(start), error.message)
        raise error
    logger.debug("%s took %.3f ms", name, _ms(start))
    return result


def status(name: str, function: Callable[..., int], *args: Any) -> int:
    """An SDK call whose int result is 0 on success and the error code otherwise."""
    return call(name, function, *args, ok=lambda result: result == 0)


def handle(name: str, function: Callable[..., Handle], *args: Any, reason_first: bool = True) -> Handle:
    """An SDK call that returns a handle, failing when the handle is not valid.

    With `reason_first` the last error is read before IsValid, which on a failed handle leaves a
    reason of its own: right for lookups and cameras, whose reasons (not found, not supported)
    matter. zox's own temporary images and maps read it only on failure.
    """
    start = time.perf_counter()
    result = function(*args)
    reason = (PyZOX.GetLastError(), PyZOX.GetLastErrorMessage() or "") if reason_first else None
    if not result.IsValid():
        code, message = reason if reason is not None else (PyZOX.GetLastError(), PyZOX.GetLastErrorMessage() or "")
        logger.debug("%s failed after %.3f ms: %s", name, _ms(start), message)
        raise error_class(code)(name, code, message)
    logger.debug("%s took %.3f ms", name, _ms(start))
    return result


def sdk_path(path: StrPath) -> Any:
    """A file argument as the SDK takes it: the file system's bytes, so any name reaches it unchanged."""
    return os.fsencode(path)


def _ms(start: float) -> float:
    return (time.perf_counter() - start) * 1e3
