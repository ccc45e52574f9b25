"""Exceptions of the zox layer: one class per SDK error code, all under ZoxError.

The SDK keeps one last error per process, not per thread. zox reads it immediately after the
failing call, so the message is the one that call left; but two threads failing at the same
instant can still see each other's message, because the SDK offers no way to read it atomically
with the call.
"""

from __future__ import annotations

from typing import ClassVar

import PyZOX

__all__ = [
    "ZoxError", "InvalidArgumentError", "InvalidHandleError", "NotInitializedError", "NotFoundError",
    "InvalidStateError", "FileError", "NotSupportedError", "OutOfMemoryError", "InternalError", "OptionError",
]


class ZoxError(Exception):
    """An SDK call failed: `call` names it, `code` and `message` are the SDK's last error."""

    default_code: ClassVar[int] = 0

    def __init__(self, call: str, code: int, message: str) -> None:
        super().__init__(call, code, message)
        self.call = call
        self.code = code
        self.message = message

    def __str__(self) -> str:
        return f"{self.call} failed with error {self.code}: {self.message or '(no message)'}"


class InvalidArgumentError(ZoxError, ValueError):
    default_code = 1


class InvalidHandleError(ZoxError):
    default_code = 2


class NotInitializedError(ZoxError):
    default_code = 3


class NotFoundError(ZoxError, LookupError):
    default_code = 4


class InvalidStateError(ZoxError):
    default_code = 5


class FileError(ZoxError):
    default_code = 6


class NotSupportedError(ZoxError):
    default_code = 7


class OutOfMemoryError(ZoxError):
    default_code = 8


class InternalError(ZoxError):
    default_code = 9


class OptionError(InvalidArgumentError):
    """An option outside its range, found before the SDK is called; `field` names it."""

    def __init__(self, owner: str, field: str, problem: str, index: str = "") -> None:
        super().__init__(f"{owner}.{field}", 1, f"{field}{index} {problem}")
        self.field = field

    def __str__(self) -> str:
        return f"{self.call}: {self.message}"


_BY_CODE: dict[int, type[ZoxError]] = {
    cls.default_code: cls
    for cls in (InvalidArgumentError, InvalidHandleError, NotInitializedError, NotFoundError, InvalidStateError,
                FileError, NotSupportedError, OutOfMemoryError, InternalError)
}


def error_class(code: int) -> type[ZoxError]:
    """The exception class of an SDK error code; ZoxError itself for codes it does not know."""
    return _BY_CODE.get(code, ZoxError)


def last_error(call: str) -> ZoxError:
    """The exception for `call`, made from the SDK's last error as it stands now."""
    code = PyZOX.GetLastError()
    message = PyZOX.GetLastErrorMessage() or ""
    return error_class(code)(call, code, message)
