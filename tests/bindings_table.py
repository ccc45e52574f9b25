"""Every binding of PyZOX with well-typed, harmless arguments, for tests that go over all of them.

The bindings are found in the module itself (fuzzing.discover: functions, methods, static methods
and constructors, every overload), so a binding added to the module is in the table at once.
"""

from __future__ import annotations

import dataclasses
import keyword
from collections.abc import Callable

import numpy

import PyZOX
import fuzzing

FOUND = fuzzing.discover()
CLASSES = FOUND["classes"]
CALLABLE_KINDS = ("function", "method", "static", "constructor")


@dataclasses.dataclass(frozen=True)
class Row:
    target: fuzzing.Target
    signature: fuzzing.Signature

    @property
    def label(self) -> str:
        params = ", ".join(p.type for p in self.signature.params)
        return f"{self.target.owner}.{self.target.name}({params})" if self.target.owner else f"{self.target.name}({params})"

    @property
    def qualified_name(self) -> str:
        return f"{self.target.owner}.{self.target.name}" if self.target.owner else self.target.name


def rows() -> list[Row]:
    """One row per overload of every function, method, static method and constructor of the
    module's classes (the enumerations' own methods, which pybind11 provides, excepted)."""
    found = []
    for target in FOUND["targets"]:
        if target.kind not in CALLABLE_KINDS:
            continue
        if target.owner and fuzzing.is_enumeration(CLASSES[target.owner]):
            continue
        found.extend(Row(target, signature) for signature in target.signatures)
    return found


def a_device() -> PyZOX.Device:
    PyZOX.SystemInit()
    return PyZOX.SystemListDevices(PyZOX.SystemListDeviceTypeEnum.All)[1][0]


def value_of(type_text: str, path: str):
    """A plain value of a signature type; `path` names a file in a scratch folder."""
    if type_text == "int":
        return 1
    if type_text == "float":
        return 1.0
    if type_text == "bool":
        return True
    if type_text in ("str", "bytes"):
        return path
    if type_text.startswith("numpy.ndarray"):
        return numpy.zeros((4, 4), numpy.uint8) if "uint8" in type_text else numpy.eye(4)
    if type_text.startswith(("list[", "tuple[")):
        return [0.0] * 16
    if type_text == "Device":
        return a_device()
    if type_text == "DeviceInfo":
        return a_device().GetDeviceInfo()[1]
    cls = CLASSES[type_text]
    if fuzzing.is_enumeration(cls):
        member = sorted(cls.__members__)[0]
        return getattr(cls, member) if not keyword.iskeyword(member) else cls.__members__[member]
    return cls()


def call_of(row: Row, path: str) -> Callable[[], object]:
    """The row's binding, ready to call with plain arguments (made now, before the call)."""
    target = row.target
    args = [value_of(p.type, path) for p in row.signature.params]
    if target.kind == "function":
        function = getattr(PyZOX, target.name)
        return lambda: function(*args)
    cls = CLASSES[target.owner]
    if target.kind == "static":
        return lambda: getattr(cls, target.name)(*args)
    if target.kind == "constructor":
        return lambda: cls(*args)
    self = value_of(target.owner, path)
    return lambda: getattr(self, target.name)(*args)


# -- the same values as source text, for programs run in forked workers ----------------------

DEVICE_PRELUDE = ("PyZOX.SystemInit()", "device = PyZOX.SystemListDevices(PyZOX.SystemListDeviceTypeEnum.All)[1][0]")


def source_of(type_text: str) -> str:
    """Source text of value_of(type_text); `device` comes from DEVICE_PRELUDE."""
    if type_text in ("int", "float", "bool"):
        return repr(value_of(type_text, ""))
    if type_text in ("str", "bytes"):
        return "'file'"
    if type_text.startswith("numpy.ndarray"):
        return "numpy.zeros((4, 4), numpy.uint8)" if "uint8" in type_text else "numpy.eye(4)"
    if type_text.startswith(("list[", "tuple[")):
        return "[0.0] * 16"
    if type_text == "Device":
        return "device"
    if type_text == "DeviceInfo":
        return "device.GetDeviceInfo()[1]"
    cls = CLASSES[type_text]
    if fuzzing.is_enumeration(cls):
        return f"PyZOX.{type_text}.__members__[{sorted(cls.__members__)[0]!r}]"
    return f"PyZOX.{type_text}()"


def uninitialised_source(type_text: str) -> str:
    return f"PyZOX.{type_text}.__new__(PyZOX.{type_text})"


def callee_and_args(row: Row, args: list[str], self_source: str | None = None) -> tuple[str, list[str]]:
    """Source text of the row's binding and of its arguments (`self` first for a method)."""
    target = row.target
    if target.kind == "function":
        return f"PyZOX.{target.name}", args
    if target.kind == "static":
        return f"PyZOX.{target.owner}.{target.name}", args
    if target.kind == "constructor":
        return f"PyZOX.{target.owner}", args
    return f"PyZOX.{target.owner}.{target.name}", [self_source or source_of(target.owner)] + args
