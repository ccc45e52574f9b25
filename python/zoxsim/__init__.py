"""Control of the virtual camera SDK behind PyZOX.

zoxsim drives the virtual ``libZOX.so.1`` that PyZOX has loaded: it resets its state, shows the
journal of SDK calls and scripts the results of the next calls of a function::

    import zoxsim
    zoxsim.reset()
    zoxsim.script("ZOX::GetLastError", returns=-1)
    PyZOX.GetLastError()                      # -1
    zoxsim.calls("ZOX::GetLastError")         # [Call(name='ZOX::GetLastError', args=())]

Importing zoxsim raises ImportError when the loaded ``libZOX.so.1`` is not the virtual SDK
(a vendor installation under /opt/ZOX/lib, for example).
"""

from __future__ import annotations

import ctypes
import os
from typing import Any, NamedTuple

import PyZOX  # noqa: F401  (loads libZOX.so.1 exactly as a user's script does)

__all__ = ["Call", "reset", "calls", "clear_calls", "script", "hold", "release", "held", "functions", "live_objects",
           "capture_threads", "set_capture_threads"]


def _loaded_sdk_path() -> str:
    with open("/proc/self/maps", encoding="utf-8", errors="replace") as maps:
        for line in maps:
            path = line.split(maxsplit=5)[-1].strip()
            if os.path.basename(path).startswith("libZOX.so"):
                return path
    return "libZOX.so.1"


def _require_virtual_sdk() -> None:
    try:
        sdk = ctypes.CDLL("libZOX.so.1", mode=os.RTLD_NOLOAD | os.RTLD_NOW)
    except OSError as error:  # pragma: no cover - PyZOX itself cannot load without it
        raise ImportError(f"zoxsim: libZOX.so.1 is not loaded: {error}") from None
    if not hasattr(sdk, "zoxsim_control_abi"):
        raise ImportError(
            f"zoxsim controls only the virtual camera SDK, but PyZOX has loaded "
            f"{_loaded_sdk_path()}, which is not it (a vendor SDK?)"
        )


_require_virtual_sdk()

from . import _native  # noqa: E402  (only importable once the virtual SDK is known loaded)

_native.enable_journal()

from . import _devices, _maps, _scenes, _targets  # noqa: E402
from ._devices import *  # noqa: E402,F401,F403
from ._maps import *  # noqa: E402,F401,F403
from ._scenes import *  # noqa: E402,F401,F403
from ._targets import *  # noqa: E402,F401,F403

__all__ += _devices.__all__ + _maps.__all__ + _scenes.__all__ + _targets.__all__


class Call(NamedTuple):
    """One journalled SDK call: the qualified function name and every argument in order."""

    name: str
    args: tuple[Any, ...]


_OMITTED: Any = object()


def reset() -> None:
    """Fresh state: default devices, system not initialised, empty journal, no scripts, no error."""
    _native.reset()
    _scenes.forget()


def calls(name: str | None = None) -> list[Call]:
    """The journal of SDK calls since the last reset or clear, oldest first; only `name`'s if given."""
    return [Call(*call) for call in _native.calls(name)]


def clear_calls() -> None:
    """Empties the journal."""
    _native.clear_calls()


def script(name: str, *, returns: Any = _OMITTED, out: list[Any] | tuple[Any, ...] | None = None, times: int = 1) -> None:
    """Makes the next `times` calls of SDK function `name` return `returns` and write `out`.

    `out` holds one value per out-parameter, in parameter order; a None item (or out=None)
    leaves that storage untouched. Raises ValueError when the function is unknown or a value
    does not fit it.
    """
    if not isinstance(name, str):
        raise ValueError(f"zoxsim.script: the function name must be a str, not {type(name).__name__}")
    if isinstance(times, bool) or not isinstance(times, int):
        raise ValueError(f"zoxsim.script({name!r}): times must be an int, not {type(times).__name__}")
    if not 1 <= times < 2**63:
        raise ValueError(f"zoxsim.script({name!r}): times must be at least 1, not {times}")
    has_returns = returns is not _OMITTED
    try:
        _native.script(name, returns if has_returns else None, has_returns, out, times)
    except ValueError as error:
        raise ValueError(f"zoxsim.script({name!r}): {error}") from None


def hold(name: str, *, timeout: float = 10.0) -> None:
    """Holds SDK function `name`: each of its calls waits on entry (after it is journalled, before
    a script or the simulation) until release(name), or for `timeout` seconds at most.

    While a call waits it is inside the SDK, so a test can look at what the caller does meanwhile
    (PyZOX releases the interpreter lock: other threads run). Raises ValueError for an unknown
    name or a timeout outside 0 < timeout <= 3600.
    """
    try:
        _native.hold(name, float(timeout))
    except (ValueError, TypeError) as error:
        raise ValueError(f"zoxsim.hold({name!r}): {error}") from None


def release(name: str) -> None:
    """Ends the hold on `name` and lets every waiting call of it go on. Does nothing if not held."""
    _native.release(name)


def held(name: str) -> int:
    """How many calls of `name` wait at its hold right now."""
    return _native.held(name)


def functions() -> list[str]:
    """The qualified names of every SDK function the virtual SDK defines."""
    return list(_native.functions())


def live_objects() -> dict[str, int]:
    """The number of live objects in the virtual SDK, per kind.

    Keys: ``images``, ``point_maps``, ``depth_maps``, ``confidence_maps`` and
    ``correspond_maps`` (objects holding memory, a camera's results included; an object stays
    counted while a call still uses it after its Destroy), ``devices`` (live Device handles),
    ``x1_cameras`` and ``x2_cameras``, ``compensators`` (Compensator_FixedMarkers objects) and
    ``pooled_blocks`` (memory kept by Destroy with no_reuse=False for a later object of the same
    size). zoxsim.reset() returns every count to 0 except ``compensators``, which their Python
    objects own.
    """
    return dict(_native.live_objects())


_MAX_CAPTURE_THREADS = 1024


def set_capture_threads(threads: int | None) -> None:
    """Sets the most threads one capture of the virtual devices uses, its calling thread included.

    None restores the default, every core the process may run on (``zoxsim.reset()`` does too).
    Captures running at once share one pool of helper threads, one fewer than the cores, so
    devices capturing in parallel threads divide the cores between them rather than
    oversubscribe them. The results are the same whatever the number. Raises ValueError for
    anything but None or an int from 1 to 1024.
    """
    if threads is None:
        _native.set_capture_threads(0)
        return
    if isinstance(threads, bool) or not isinstance(threads, int):
        raise ValueError(f"zoxsim.set_capture_threads: threads must be an int or None, not {type(threads).__name__}")
    if not 1 <= threads <= _MAX_CAPTURE_THREADS:
        raise ValueError(f"zoxsim.set_capture_threads: threads must be from 1 to {_MAX_CAPTURE_THREADS}, not {threads}")
    _native.set_capture_threads(threads)


def capture_threads() -> int:
    """The most threads one capture uses: the number set, or the default (every usable core)."""
    return _native.capture_threads()
