"""Generated calls on every binding of PyZOX, each case run in a forked worker.

The bindings are found in the module itself: module functions, classes with their constructors,
methods (every overload, parsed from the signature texts pybind11 writes into `__doc__`), static
methods and properties. A case is a short program: a fresh virtual SDK, then calls whose
arguments are drawn from the signature types (well typed, wrong, extreme, empty, huge) and from
the objects earlier calls returned (live, destroyed, closed). Each case runs in a child process,
so a crash, an abort, a sanitizer report or a hang is caught and reported with the program that
caused it; so is an exception that no argument of the failing call can explain.

Used by tests/hardening/test_no_crash.py (a bounded run) and scripts/fuzz (a long one).
"""

from __future__ import annotations

import dataclasses
import faulthandler
import keyword
import os
import re
import resource
import select
import shutil
import signal
import tempfile
import time
import traceback

import hypothesis.strategies as st
import numpy
from hypothesis import HealthCheck, settings

import PyZOX
import zoxsim

MODULE = "PyZOX"

# pybind11's own plumbing, present in every class, takes internal capsules and has no signature.
PLUMBING = {"_pybind11_conduit_v1_"}
CLASS_DATA = {"__doc__", "__module__", "__dict__", "__weakref__", "__entries"}
SLOT_WRAPPER = type(object.__init__)

# ---------------------------------------------------------------------------------------------
# Discovery


@dataclasses.dataclass(frozen=True)
class Param:
    name: str
    type: str
    has_default: bool


@dataclasses.dataclass(frozen=True)
class Signature:
    params: tuple[Param, ...]
    returns: str


@dataclasses.dataclass(frozen=True)
class Target:
    """One callable of the module: kind is function, constructor, method, static, get or set."""

    kind: str
    owner: str | None
    name: str
    signatures: tuple[Signature, ...]
    raises: frozenset = frozenset()    # what every call may raise (a class without constructor)

    @property
    def label(self) -> str:
        return f"{self.owner}.{self.name} ({self.kind})" if self.owner else self.name


_SIGNATURE_LINE = re.compile(r"^(?:\d+\. )?(\w*)\((.*)\) -> (.+)$")


def split_top_level(text: str) -> list[str]:
    """Splits a parameter list at the commas outside brackets and `<...>` default reprs."""
    parts, depth, current = [], 0, []
    for char in text:
        if char in "[(<":
            depth += 1
        elif char in "])>":
            depth -= 1
        if char == "," and depth == 0:
            parts.append("".join(current).strip())
            current = []
        else:
            current.append(char)
    if "".join(current).strip():
        parts.append("".join(current).strip())
    return parts


def normalise_type(text: str) -> str:
    """`PyZOX.Size`, `ZOX::Size` and a bare registered class name all become `Size`."""
    text = text.strip()
    for prefix in (MODULE + ".", "ZOX::"):
        if text.startswith(prefix):
            return text[len(prefix):]
    return text


def parse_param(text: str) -> Param:
    name, _, rest = text.partition(": ")
    type_text, equals, _default = rest.partition(" = ")
    return Param(name.strip(), normalise_type(type_text), bool(equals))


def parse_signatures(doc: str | None) -> tuple[Signature, ...]:
    """Every overload pybind11 lists in a docstring (one line for a single signature)."""
    signatures = []
    for line in (doc or "").splitlines():
        match = _SIGNATURE_LINE.match(line.strip())
        if not match or match.group(2) == "*args, **kwargs":
            continue
        params = tuple(parse_param(p) for p in split_top_level(match.group(2)))
        signatures.append(Signature(params, normalise_type(match.group(3))))
    return tuple(signatures)


def without_self(signatures):
    return tuple(Signature(s.params[1:], s.returns) for s in signatures)


def class_targets(name: str, cls: type) -> list[Target]:
    targets = []
    for key, attr in vars(cls).items():
        if key in CLASS_DATA or key in PLUMBING:
            continue
        if isinstance(attr, SLOT_WRAPPER):
            # CPython's own slots: the buffer protocol (exercised through array views) and the
            # __init__ of a class without constructor, which must refuse every call.
            if key == "__init__":
                targets.append(Target("constructor", name, key, (Signature((), name),), frozenset({"TypeError"})))
            continue
        if isinstance(attr, staticmethod):
            targets.append(Target("static", name, key, parse_signatures(attr.__func__.__doc__)))
        elif isinstance(attr, property):
            getter = without_self(parse_signatures(attr.fget.__doc__))
            targets.append(Target("get", name, key, getter))
            if attr.fset is not None:
                value_type = getter[0].returns if getter else "object"
                targets.append(Target("set", name, key, (Signature((Param("value", value_type, False),), "None"),)))
        elif callable(attr) and not isinstance(attr, cls):
            kind = "constructor" if key == "__init__" else "method"
            targets.append(Target(kind, name, key, without_self(parse_signatures(attr.__doc__))))
    return targets


def discover(module=PyZOX) -> dict:
    """Everything the module registers: {"targets": [Target], "classes": {name: type}}."""
    targets, classes = [], {}
    for name in dir(module):
        if name.startswith("__"):
            continue
        obj = getattr(module, name)
        if isinstance(obj, type):
            classes[name] = obj
            targets.extend(class_targets(name, obj))
        elif callable(obj) and not isinstance(type(obj), type(PyZOX.CameraID)):
            targets.append(Target("function", None, name, parse_signatures(obj.__doc__)))
    return {"targets": targets, "classes": classes}


def registered_callables(module=PyZOX) -> set[tuple[str | None, str]]:
    """(owner, name) of every function, method, static method and property the module's objects
    show through dir(), found without reading any signature: the yardstick for discover()."""
    found = set()
    for name in dir(module):
        obj = getattr(module, name)
        if name.startswith("__"):
            continue
        if isinstance(obj, type):
            for key in dir(obj):
                definer = next((c for c in obj.__mro__ if key in vars(c)), object)
                if definer is object or definer.__module__ == "pybind11_builtins" or definer is not obj:
                    continue
                attr = vars(obj)[key]
                if key in PLUMBING or key in CLASS_DATA or isinstance(attr, obj):
                    continue
                if isinstance(attr, SLOT_WRAPPER) and key != "__init__":
                    continue
                if isinstance(attr, (staticmethod, property)) or callable(attr):
                    found.add((name, key))
        elif callable(obj) and not isinstance(type(obj), type(PyZOX.CameraID)):
            found.add((None, name))
    return found


def takes_arrays(target: Target) -> bool:
    return any(p.type.startswith(("numpy.ndarray", "list[")) for s in target.signatures for p in s.params)


def is_enumeration(cls: type) -> bool:
    return "__members__" in vars(cls)


def has_buffer(cls: type) -> bool:
    return hasattr(cls, "__buffer__")


# ---------------------------------------------------------------------------------------------
# Values: each is Python source text plus the exceptions its kind may rightly cause.

NONE = frozenset()
WRONG = frozenset({"TypeError"})
EDGE = frozenset({"TypeError", "MemoryError"})        # out of the C type, or a size nobody can hold
OBJECT = frozenset({"TypeError", "AttributeError", "ValueError"})
ARRAY = frozenset({"TypeError", "ValueError", "MemoryError"})


@dataclasses.dataclass(frozen=True)
class Value:
    source: str
    allows: frozenset = NONE
    uses: frozenset = frozenset()   # pool variables the source reads


def value(source, allows=NONE, uses=frozenset()):
    return Value(source, frozenset(allows), frozenset(uses))


EXTREME_INTS = [-1, -2, 2**31 - 1, -(2**31), 2**31, 2**32 - 1, 2**32, 2**63 - 1, 2**63, -(2**63) - 1,
                -(2**64), 2**64, 10**30]
SMALL_INTS = st.one_of(st.integers(0, 70), st.sampled_from([1, 2, 3, 4, 16, 32, 64, 100, 240, 1000]))
SERIALS = ["ZXD2M2304001", "ZXD2C2401002", "ZXS1M2211003"]

ints = st.one_of(
    SMALL_INTS.map(lambda i: value(repr(i))),
    st.sampled_from(EXTREME_INTS).map(lambda i: value(repr(i), EDGE)),
)
floats = st.one_of(
    st.floats(-1e4, 1e4, allow_nan=False).map(lambda f: value(repr(f))),
    st.sampled_from(["float('nan')", "float('inf')", "-float('inf')", "1e308", "-1e308", "5e-324",
                     "-0.0", "3.5e38", "2**64"]).map(value),
)
bools = st.sampled_from(["True", "False"]).map(value)

texts = st.one_of(
    st.sampled_from(["'a.png'", "'p.ply'", "'d.tif'", "'d.txt'", "'s.json'", "'e.tif'", "''",
                     "'missing/none.ply'", "'.'", "'a\\x00b.png'", "'\\u00e9t\\u00e9.png'",
                     "b'a.png'", "bytearray(b'p.ply')", "None", "'x' * (1 << 20)"]
                    + [repr(s) for s in SERIALS]).map(value),
    st.sampled_from(["b'\\xff\\xfe.png'", "b'\\xc3'", "'\\udcff'", "'\\ud800.png'"]).map(
        lambda s: value(s, WRONG)),
    st.text(max_size=12).map(lambda s: value(repr(s), WRONG)),
)

_DTYPES = ["float64", "float32", "int64", "uint8", "int8", "bool", "complex128", "object", "<U3",
           "uint16", ">f8"]
_SHAPES = [(16,), (4, 4), (9,), (3, 3), (3,), (5,), (8,), (17,), (0,), (), (1, 2, 1, 2, 1),
           (6, 8), (6, 8, 3), (6, 8, 1), (6, 8, 4), (0, 0), (64, 64), (2, 8), (32, 32, 3)]


def _count(shape):
    n = 1
    for side in shape:
        n *= side
    return n


@st.composite
def arrays(draw, dtype_hint: str):
    """Array-likes of every kind: dtypes, orders, negative and zero strides, 0-d, empty, 5-d,
    read-only, huge broadcast views, lists and tuples."""
    shape = draw(st.sampled_from(_SHAPES))
    dtype = draw(st.sampled_from([dtype_hint] * 4 + _DTYPES))
    base = f"numpy.arange({_count(shape)}).astype({dtype!r}).reshape({shape!r})"
    form = draw(st.sampled_from(["plain"] * 4 + ["fortran", "reversed", "strided", "zero_stride",
                                                 "read_only", "huge", "list", "tuple", "nan"]))
    source = {
        "plain": base,
        "fortran": f"numpy.asfortranarray({base})",
        "reversed": f"numpy.arange({_count(shape)}).astype({dtype!r})[::-1]",
        "strided": f"numpy.arange({2 * _count(shape)}).astype({dtype!r})[::2]",
        "zero_stride": f"numpy.broadcast_to(numpy.array(1, dtype={dtype!r}), {shape!r})",
        "read_only": f"numpy.lib.stride_tricks.as_strided({base}, writeable=False)",
        "huge": f"numpy.broadcast_to(numpy.array(1, dtype={dtype!r}), (1 << 20, 1 << 20))",
        "list": f"[1.0] * {_count(shape)}",
        "tuple": f"tuple(range({_count(shape)}))",
        "nan": f"numpy.full({shape!r}, numpy.nan)",
    }[form]
    return value(source, ARRAY)


@st.composite
def float_lists(draw):
    length = draw(st.sampled_from([0, 1, 3, 5, 8, 9, 15, 16, 17, 100]))
    item = draw(st.sampled_from(["0.5", "1.0", "float('nan')", "float('inf')", "-1e308", "2"]))
    form = draw(st.sampled_from(["list"] * 3 + ["tuple", "array", "strings", "nested"]))
    source = {
        "list": f"[{item}] * {length}",
        "tuple": f"({item},) * {length}",
        "array": f"numpy.full({length}, {item})",
        "strings": f"['a'] * {length}",
        "nested": f"[[{item}]] * {length}",
    }[form]
    return value(source, ARRAY)


WRONG_VALUES = st.sampled_from([
    "None", "0", "-1", "1.5", "'x'", "b'x'", "[]", "{}", "object()", "PyZOX.Size(1, 1)",
    "PyZOX.CameraID_0", "PyZOX.ImageTypeEnum.Mono8", "numpy.float64(1)", "numpy.zeros(3)",
    "PyZOX.X1_CaptureOptions()", "PyZOX.Image()", "PyZOX",
]).map(lambda s: value(s, WRONG))


class Generator:
    """Draws values for the signature types, using the pool of objects earlier steps made."""

    def __init__(self, found: dict):
        self.targets = found["targets"]
        self.classes = found["classes"]
        self.producers = {}      # class name -> targets whose result is of that class
        for target in self.targets:
            if target.kind in ("function", "static"):
                for signature in target.signatures:
                    if signature.returns in self.classes:
                        self.producers.setdefault(signature.returns, []).append((target, signature))
        self.callable_targets = [t for t in self.targets if t.signatures]
        self.settable = {}       # class name -> its property setters
        for target in self.targets:
            if target.kind == "set":
                self.settable.setdefault(target.owner, []).append(target)

    # -- values of a type -------------------------------------------------------------------

    def for_type(self, draw, type_text: str, pool, depth: int) -> Value:
        if type_text == "object":
            return self.for_object(draw)
        if draw(st.integers(0, 15)) == 0:
            wrong = draw(WRONG_VALUES)
            if type_text.startswith(("numpy.ndarray", "list[")):
                # NumPy turns almost anything into an array: a badly shaped one is a ValueError.
                return value(wrong.source, wrong.allows | ARRAY, wrong.uses)
            return wrong
        if type_text == "int":
            return draw(ints)
        if type_text == "float":
            return draw(st.one_of(floats, ints))
        if type_text == "bool":
            return draw(bools)
        if type_text in ("str", "bytes"):
            return draw(texts)
        if type_text.startswith("numpy.ndarray"):
            hint = "uint8" if "uint8" in type_text else "float64"
            return draw(arrays(hint))
        if type_text.startswith("list[") or type_text.startswith("tuple["):
            return draw(float_lists())
        if type_text in self.classes:
            return self.for_class(draw, type_text, pool, depth)
        return self.for_object(draw)

    def for_object(self, draw) -> Value:
        # `object`: the enumerations' own methods, which pybind11 writes to take anything: they read
        # the enumeration's entries from it (AttributeError) and call int() on it (TypeError, or
        # ValueError for a bytes-like object such as an image, or from an array compared by __eq__).
        item = draw(st.one_of(WRONG_VALUES, ints, texts))
        return value(item.source, item.allows | OBJECT, item.uses)

    def for_class(self, draw, name: str, pool, depth: int) -> Value:
        live = [v for v, t in pool if t == name]
        if live and draw(st.integers(0, 2)) > 0:
            var = draw(st.sampled_from(live))
            return value(var, uses={var})
        cls = self.classes[name]
        choices = ["construct"]
        if is_enumeration(cls):
            choices += ["member"] * 4
        if name in LIVE_RECIPES:
            choices += ["live"] * 3
        if depth < 2 and name in self.producers:
            choices += ["produce"]
        if depth < 2 and "Destroy" in vars(cls):
            choices += ["destroyed"]
        if depth < 2 and "Close" in vars(cls):
            choices += ["closed"]
        fields = self.settable.get(name, [])
        if depth < 2 and fields and not is_enumeration(cls):
            choices += ["mutated"] * 3
        how = draw(st.sampled_from(choices))
        if how == "member":
            member = draw(st.sampled_from(sorted(cls.__members__)))
            if keyword.iskeyword(member):       # ImageTypeEnum.None
                return value(f"getattr({MODULE}.{name}, {member!r})")
            return value(f"{MODULE}.{name}.{member}")
        if how == "live":
            return self.expression(draw, draw(st.sampled_from(LIVE_RECIPES[name])), pool, depth)
        if how == "produce":
            target, signature = draw(st.sampled_from(self.producers[name]))
            return self.call_value(draw, target, signature, None, pool, depth + 1)
        if how == "mutated":
            # A record with some fields set to drawn values (options out of range, NaN, ...).
            temp = f"_t{draw(st.integers(0, 10**6))}"
            allows, uses, sets = set(), set(), []
            for setter in draw(st.lists(st.sampled_from(fields), min_size=1, max_size=4)):
                new = self.for_type(draw, setter.signatures[0].params[0].type, pool, depth + 1)
                allows |= new.allows
                uses |= new.uses
                sets.append(f"setattr({temp}, {setter.name!r}, {new.source})")
            return value(f"({temp} := {MODULE}.{name}(), {', '.join(sets)}, {temp})[-1]", allows, uses)
        if how in ("destroyed", "closed"):
            inner = self.for_class(draw, name, [], depth + 1)
            temp = f"_t{draw(st.integers(0, 10**6))}"
            action = f"{MODULE}.{name}.Destroy({temp})" if how == "destroyed" else f"{temp}.Close()"
            return value(f"({temp} := {inner.source}, {action}, {temp})[-1]", inner.allows, inner.uses)
        constructor = next((t for t in self.targets if t.owner == name and t.kind == "constructor"), None)
        if constructor is None:
            return value(f"{MODULE}.{name}()", WRONG)
        signature = draw(st.sampled_from(constructor.signatures))
        return self.call_value(draw, constructor, signature, None, pool, depth + 1)

    def expression(self, draw, recipe: str, pool, depth: int) -> Value:
        """A LIVE_RECIPES text whose `{Type}` slots are filled with drawn values."""
        allows, uses, parts = set(), set(), []
        for piece in re.split(r"(\{\w+\})", recipe):
            if piece.startswith("{"):
                slot = piece[1:-1]
                inner = (value(repr(draw(st.sampled_from(SERIALS)))) if slot == "serial"
                         else self.for_type(draw, slot, pool, depth + 1))
                allows |= inner.allows
                uses |= inner.uses
                parts.append(inner.source)
            else:
                parts.append(piece)
        return value("".join(parts), allows, uses)

    # -- calls --------------------------------------------------------------------------------

    def arguments(self, draw, signature: Signature, pool, depth: int):
        params = list(signature.params)
        # Trailing defaults are sometimes left out, and a few calls get the wrong arity.
        while params and params[-1].has_default and draw(st.booleans()):
            params.pop()
        values = [self.for_type(draw, p.type, pool, depth) for p in params]
        arity = draw(st.integers(0, 20))
        if arity == 0 and values:
            values.pop()
            values.append(value("", WRONG))
        elif arity == 1:
            values.append(value("0", WRONG))
        texts_, use_keyword = [], False
        for param, item in zip(params, values):
            # Once one argument goes by keyword, the rest must too.
            use_keyword = use_keyword or (param.has_default and not param.name.startswith("arg")
                                          and arity != 1 and draw(st.booleans()))
            texts_.append(f"{param.name}={item.source}" if use_keyword and item.source else item.source)
        texts_ += [v.source for v in values[len(params):]]
        allows = frozenset().union(*(v.allows for v in values)) if values else NONE
        uses = frozenset().union(*(v.uses for v in values)) if values else frozenset()
        return ", ".join(t for t in texts_ if t), allows, uses

    def call_value(self, draw, target: Target, signature: Signature, receiver, pool, depth: int) -> Value:
        args, allows, uses = self.arguments(draw, signature, pool, depth)
        if allows and takes_arrays(target):
            # A value wrong for this overload may be one NumPy converts for another.
            allows |= ARRAY
        allows |= target.raises
        if "str" in signature.returns:
            allows |= {"UnicodeDecodeError"}
        if target.kind == "constructor":
            return value(f"{MODULE}.{target.owner}({args})", allows, uses)
        if target.kind in ("function",):
            return value(f"{MODULE}.{target.name}({args})", allows, uses)
        if target.kind == "static":
            return value(f"{MODULE}.{target.owner}.{target.name}({args})", allows, uses)
        return value(f"{receiver.source}.{target.name}({args})", allows | receiver.allows, uses | receiver.uses)

    def step(self, draw, target: Target, pool) -> tuple[Value, str | None]:
        """One statement calling `target`, and the class of what it returns (for the pool)."""
        if target.kind in ("get", "set"):
            receiver = self.for_class(draw, target.owner, pool, 0)
            if target.kind == "get":
                returns = target.signatures[0].returns if target.signatures else "object"
                allows = receiver.allows | ({"UnicodeDecodeError"} if returns == "str" else set())
                return value(f"{receiver.source}.{target.name}", allows, receiver.uses), returns
            new = self.for_type(draw, target.signatures[0].params[0].type, pool, 0)
            return (value(f"setattr({receiver.source}, {target.name!r}, {new.source})",
                          receiver.allows | new.allows, receiver.uses | new.uses), None)
        signature = draw(st.sampled_from(target.signatures))
        receiver = None
        if target.kind == "method":
            receiver = self.for_class(draw, target.owner, pool, 0)
            if target.name.startswith("__") and draw(st.integers(0, 4)) == 0:
                bad = draw(WRONG_VALUES)
                args, allows, uses = self.arguments(draw, signature, pool, 0)
                source = f"{MODULE}.{target.owner}.{target.name}({', '.join(x for x in (bad.source, args) if x)})"
                return value(source, allows | OBJECT, uses), None
        returns = signature.returns
        if target.kind == "constructor":
            returns = target.owner
        return self.call_value(draw, target, signature, receiver, pool, 0), returns

    def view_step(self, draw, pool) -> Value | None:
        """Reads and writes an array view of a pooled image or map within one statement: a view is
        valid only while its SDK object lives, so none is kept across statements."""
        viewable = [(v, t) for v, t in pool if has_buffer(self.classes[t])]
        if not viewable:
            return None
        var, _ = draw(st.sampled_from(viewable))
        action = draw(st.sampled_from([
            "numpy.asarray({v}).sum()", "memoryview({v}).nbytes", "numpy.asarray({v}).fill(1)",
            "bytes(memoryview({v}))[:16]", "numpy.asarray({v}).copy().shape",
        ]))
        # An image without pixels exports the empty description (no dimensions, empty format):
        # NumPy makes a 0-d array of an empty dtype of it, on which its ufuncs raise TypeError.
        return value(action.format(v=var), WRONG, uses={var})


# Ways to make live SDK objects that random calls rarely reach: a device of the system, an open
# camera, a captured one, maps with data. `{Type}` slots are drawn like arguments.
LIVE_RECIPES = {
    "Device": ["PyZOX.SystemFindDevice({serial})"],
    "X1": ["(_c := PyZOX.X1.Create(PyZOX.SystemFindDevice({serial}), {CameraID}), _c.Open(), _c)[-1]",
           "(_c := PyZOX.X1.Create(PyZOX.SystemFindDevice({serial})), _c.Open(), _c.Capture(), _c)[-1]",
           "PyZOX.X1.Create({Device}, {CameraID})"],
    "X2": ["(_c := PyZOX.X2.Create(PyZOX.SystemFindDevice({serial})), _c.Open(), _c)[-1]",
           "(_c := PyZOX.X2.Create(PyZOX.SystemFindDevice({serial})), _c.Open(), _c.Capture(), _c)[-1]",
           "PyZOX.X2.Create({Device})"],
    "Image": ["PyZOX.ImageCreate({ImageTypeEnum}, PyZOX.Size(8, 6))", "PyZOX.ImageCreate({ImageTypeEnum}, {Size})",
              "(_c := PyZOX.X1.Create(PyZOX.SystemFindDevice({serial})), _c.Open(), _c.Capture(), _c.GetImage())[-1]"],
    "PointMap": ["PyZOX.PointMapCreate({PointMapTypeEnum}, PyZOX.Size(8, 6))",
                 "PyZOX.PointMapCreate({PointMapTypeEnum}, {Size})",
                 "(_c := PyZOX.X1.Create(PyZOX.SystemFindDevice({serial})), _c.Open(), _c.Capture(), _c.GetPointMap())[-1]"],
    "DepthMap": ["zoxsim.depth_map(numpy.ones((6, 8)))"],
    "ConfidenceMap": ["zoxsim.confidence_map(numpy.ones((6, 8)))"],
    "CorrespondMap": ["zoxsim.correspond_map(numpy.ones((6, 8, 2)))"],
    "Size": ["PyZOX.Size(2**31 - 1, 2**31 - 1)", "PyZOX.Size(65536, 65536)", "PyZOX.Size(46341, 46341)",
             "PyZOX.Size(-1, 8)", "PyZOX.Size(0, 0)", "PyZOX.Size(2**31 - 1, 2)", "PyZOX.Size(-2**31, -2**31)",
             "PyZOX.Size(8, 6)", "PyZOX.Size(128, 96)"],
    "ROI": ["PyZOX.ROI(0, 0, 64, 32)", "PyZOX.ROI(-4, -2, 2**31 - 1, 2**31 - 1)", "PyZOX.ROI(2**31 - 16, 0, 64, 32)"],
}

# ---------------------------------------------------------------------------------------------
# Cases


@dataclasses.dataclass(frozen=True)
class Step:
    source: str
    allows: frozenset
    uses: frozenset


@dataclasses.dataclass(frozen=True)
class Case:
    prelude: tuple[str, ...]
    steps: tuple[Step, ...]

    def __repr__(self) -> str:
        return "Case(" + "; ".join(self.prelude + tuple(s.source for s in self.steps)) + ")"


SMALL_DEVICES = ("zoxsim.set_devices([dict(d, image_size={'width': 128, 'height': 96}, cover_travel_ms=20) "
                 "for d in zoxsim.devices()])")


@st.composite
def cases(draw, generator: Generator, max_steps: int = 12, targets=None):
    """A fresh SDK (usually small virtual devices, usually initialised) and calls in random order
    over a pool of the objects they return."""
    prelude = []
    if draw(st.integers(0, 7)) > 0:
        prelude.append(SMALL_DEVICES)
    if draw(st.integers(0, 5)) > 0:
        prelude.append("PyZOX.SystemInit()")
    pool, steps = [], []
    chosen = targets or generator.callable_targets
    plain = [t for t in chosen if not t.name.startswith("__")]
    dunders = [t for t in chosen if t.name.startswith("__")]
    for _ in range(draw(st.integers(1, max_steps))):
        if pool and draw(st.integers(0, 6)) == 0:
            made, returns = generator.view_step(draw, pool), None
            if made is None:
                continue
        else:
            # Enumerations bring many dunder methods; most steps call the rest.
            group = dunders if dunders and (not plain or draw(st.integers(0, 7)) == 0) else plain
            target = draw(st.sampled_from(group))
            made, returns = generator.step(draw, target, pool)
        var = f"v{len(steps)}"
        keep = returns in generator.classes
        steps.append(Step(f"{var} = {made.source}" if keep else made.source, made.allows, made.uses))
        if keep:
            pool.append((var, returns))
    return Case(tuple(prelude), tuple(steps))


def single_call_cases(generator: Generator, target: Target):
    """Cases that call one target; every binding gets some in every run."""
    return cases(generator, max_steps=3, targets=[target])


# ---------------------------------------------------------------------------------------------
# Running a case in a child process

HEADER = ("import PyZOX, zoxsim; zoxsim.reset()", "import contextlib, os, tempfile, numpy",
          "os.chdir(tempfile.mkdtemp())")
SANITIZER_MARKS = ("Sanitizer", "runtime error:", "terminate called", "Fatal Python error")


@dataclasses.dataclass
class Outcome:
    ok: bool
    problem: str = ""
    reproducer: str = ""

    def message(self) -> str:
        return f"{self.problem}\nReproducer:\n\n{self.reproducer}\n"


def _allowed(exc: BaseException, names) -> bool:
    return any(cls.__name__ in names for cls in type(exc).__mro__)


def _child(case: Case, directory: str, report_fd: int) -> None:
    """Runs in the forked process: writes one line per step and never returns."""
    def report(text):
        os.write(report_fd, (text.replace("\n", "\\n") + "\n").encode("utf-8", "backslashreplace"))

    try:
        os.chdir(directory)
        log = os.open(os.path.join(directory, "output.log"), os.O_WRONLY | os.O_CREAT | os.O_TRUNC)
        os.dup2(log, 1)
        os.dup2(log, 2)
        # A fatal signal's Python traceback goes to the worker's log, not the runner's terminal.
        faulthandler.enable(file=os.fdopen(log, "w", closefd=False))
        soft = _address_limit()
        if soft:
            resource.setrlimit(resource.RLIMIT_AS, (soft, soft))
        zoxsim.reset()
        namespace = {"PyZOX": PyZOX, "zoxsim": zoxsim, "numpy": numpy}
        for line in case.prelude:
            exec(line, namespace)
        failed = set()
        for index, step in enumerate(case.steps):
            if step.uses & failed:
                failed.add(f"v{index}")
                report(f"skip {index}")
                continue
            report(f"start {index}")
            try:
                exec(step.source, namespace)
            except BaseException as exc:  # noqa: BLE001 - every exception is judged below
                failed.add(f"v{index}")
                if not _allowed(exc, step.allows):
                    report(f"bad {index} {type(exc).__name__}: {exc}\n{traceback.format_exc()}")
                    os._exit(3)
                report(f"raised {index} {type(exc).__name__}")
            else:
                report(f"done {index}")
        report("end")
        os._exit(0)
    except BaseException:  # noqa: BLE001
        report(f"harness {traceback.format_exc()}")
        os._exit(4)


def _address_limit() -> int:
    """An address-space cap for a worker: what it has now plus 3 GiB, so that no case can take
    the machine's memory even when a size slips through. None under a sanitizer, which reserves
    vast shadow regions."""
    try:
        with open("/proc/self/maps") as maps:
            if any(name in maps.read() for name in ("libasan", "libtsan", "libubsan")):
                return 0
        with open("/proc/self/status") as status:
            for line in status:
                if line.startswith("VmSize:"):
                    return int(line.split()[1]) * 1024 + (3 << 30)
    except OSError:
        pass
    return 0


@dataclasses.dataclass
class _Running:
    case: Case
    pid: int
    fd: int
    directory: str
    started: float
    lines: list
    # The longest time each of its threads has waited for a processor, by thread id (seconds).
    waits: dict = dataclasses.field(default_factory=dict)


def start(case: Case) -> _Running:
    directory = tempfile.mkdtemp(prefix="zox-fuzz-")
    read_fd, write_fd = os.pipe()
    pid = os.fork()
    if pid == 0:
        os.close(read_fd)
        _child(case, directory, write_fd)
    os.close(write_fd)
    return _Running(case, pid, read_fd, directory, time.monotonic(), [])


def _drain(running: _Running) -> bool:
    """Reads what the child wrote; False at end of file."""
    chunk = os.read(running.fd, 1 << 16)
    if not chunk:
        return False
    text = (running.lines.pop() if running.lines and not running.lines[-1].endswith("\n") else "")
    text += chunk.decode("utf-8", "replace")
    running.lines.extend(text.splitlines(keepends=True))
    return True


def reproducer(case: Case, lines: list[str]) -> str:
    """The calls the child made, as a script: steps that raised are wrapped in a suppress of
    their exception, skipped ones left out, and the last one is the step that failed."""
    status = {}
    last = None
    for line in lines:
        parts = line.strip().split(" ", 3)
        if len(parts) >= 2 and parts[0] in ("start", "done", "raised", "skip", "bad"):
            index = int(parts[1])
            status[index] = (parts[0], parts[2] if len(parts) > 2 else "")
            last = index
    out = list(HEADER) + list(case.prelude)
    for index, step in enumerate(case.steps):
        if last is not None and index > last:
            break
        kind, name = status.get(index, ("start", ""))
        if kind == "skip":
            continue
        if kind == "raised":
            out.append(f"with contextlib.suppress({name.rstrip(':')}):\n    {step.source}")
        else:
            out.append(step.source)
    return "\n".join(out)


def _runqueue_wait(running: _Running) -> float:
    """The longest time any thread of the child has waited for a processor so far, in seconds:
    time a loaded machine took from the case, not time the case spent itself. 0 where the kernel
    keeps no scheduler statistics."""
    try:
        threads = os.listdir(f"/proc/{running.pid}/task")
    except OSError:
        threads = []
    for thread in threads:
        try:
            with open(f"/proc/{running.pid}/task/{thread}/schedstat") as stat:
                running.waits[thread] = int(stat.read().split()[1]) / 1e9
        except (OSError, IndexError, ValueError):
            pass
    return max(running.waits.values(), default=0.0)


def _own_time(running: _Running) -> float:
    """Seconds since the child started, less what waiting for a processor took: a case that
    sleeps or deadlocks uses this up as fast as the clock, one starved by other processes does
    not, so a hang is told apart from a slow machine."""
    return time.monotonic() - running.started - _runqueue_wait(running)


def finish(running: _Running, timeout: float) -> Outcome:
    while True:
        remaining = timeout - _own_time(running)
        if remaining <= 0:
            os.kill(running.pid, signal.SIGKILL)
            os.waitpid(running.pid, 0)
            return _verdict(running, f"hang: no end after {timeout:.0f} s")
        ready, _, _ = select.select([running.fd], [], [], min(remaining, 0.5))
        if ready and not _drain(running):
            break
    _, status = os.waitpid(running.pid, 0)
    if os.WIFSIGNALED(status):
        return _verdict(running, f"crash: signal {signal.Signals(os.WTERMSIG(status)).name}")
    code = os.WEXITSTATUS(status)
    bad = [line for line in running.lines if line.startswith(("bad ", "harness "))]
    if bad:
        return _verdict(running, "undocumented exception: " + bad[0].split(" ", 2)[-1].replace("\\n", "\n"))
    if code != 0:
        return _verdict(running, f"exit status {code}")
    # An allocation AddressSanitizer refuses (it then fails as it would without the sanitizer)
    # is announced by a warning, not a report.
    log = "\n".join(line for line in _read_log(running).splitlines()
                    if "WARNING: AddressSanitizer failed to allocate" not in line)
    if any(mark in log for mark in SANITIZER_MARKS):
        return _verdict(running, "sanitizer or runtime report:\n" + log[-4000:])
    _cleanup(running)
    return Outcome(True)


def _read_log(running: _Running) -> str:
    try:
        with open(os.path.join(running.directory, "output.log"), errors="replace") as log:
            return log.read()[-20000:]
    except OSError:
        return ""


def _verdict(running: _Running, problem: str) -> Outcome:
    log = _read_log(running)
    if log.strip() and "sanitizer" not in problem:
        problem += "\nworker output (end):\n" + log[-3000:]
    outcome = Outcome(False, problem, reproducer(running.case, running.lines))
    _cleanup(running)
    return outcome


def _cleanup(running: _Running) -> None:
    os.close(running.fd)
    shutil.rmtree(running.directory, ignore_errors=True)


def run_cases(batch, timeout: float = 30.0, workers: int | None = None):
    """Runs the cases side by side, `workers` children at a time; yields their outcomes."""
    workers = workers or WORKERS
    for first in range(0, len(batch), workers):
        running = [start(case) for case in batch[first:first + workers]]
        for child in running:
            yield finish(child, timeout)


def first_failure(batch, timeout: float = 30.0) -> Outcome | None:
    failure = None
    for outcome in run_cases(batch, timeout):
        failure = failure or (None if outcome.ok else outcome)
    return failure


# ---------------------------------------------------------------------------------------------
# Profiles

WORKERS = max(1, min(14, (os.cpu_count() or 2) - 1))

settings.register_profile(
    "no-crash-ci", max_examples=30, deadline=None, derandomize=True, print_blob=False,
    suppress_health_check=[HealthCheck.too_slow, HealthCheck.data_too_large, HealthCheck.large_base_example],
)
settings.register_profile(
    "no-crash-long", max_examples=2000, deadline=None,
    suppress_health_check=[HealthCheck.too_slow, HealthCheck.data_too_large, HealthCheck.large_base_example],
)


def target_groups(generator: Generator):
    """The bindings in groups of WORKERS, one worker each."""
    targets = generator.callable_targets
    return [targets[i:i + WORKERS] for i in range(0, len(targets), WORKERS)]


def group_check(generator: Generator, group, profile, timeout: float = 30.0) -> None:
    """Short cases calling each binding of the group, run side by side."""
    from hypothesis import given

    @profile
    @given(st.tuples(*(single_call_cases(generator, t) for t in group)))
    def check(batch):
        check_batch(batch, timeout)

    check()


def check_batch(batch, timeout: float = 30.0) -> None:
    """Fails with the first failing case's problem and reproducer."""
    failure = first_failure(list(batch), timeout)
    assert failure is None, failure.message()


def main(argv=None) -> int:
    """The long run of scripts/fuzz: short cases of every binding, then random call sequences."""
    import argparse

    from hypothesis import given, seed

    parser = argparse.ArgumentParser(prog="scripts/fuzz", description=__doc__.splitlines()[0])
    parser.add_argument("--examples", type=int, default=2000, help="batches of random sequences")
    parser.add_argument("--steps", type=int, default=16, help="longest call sequence")
    parser.add_argument("--timeout", type=float, default=60.0, help="seconds before a case is a hang")
    parser.add_argument("--seed", type=int, help="hypothesis seed of the random sequences")
    args = parser.parse_args(argv)

    generator = Generator(discover())
    long_run = settings(settings.get_profile("no-crash-long"), max_examples=args.examples)

    @long_run
    @given(st.lists(cases(generator, args.steps), min_size=WORKERS, max_size=WORKERS))
    def random_sequences(batch):
        check_batch(batch, args.timeout)
        progress["batches"] += 1
        if progress["batches"] % 100 == 0:
            print(f"{progress['batches']} batches of random sequences", flush=True)

    progress = {"batches": 0}

    def every_binding():
        for group in target_groups(generator):
            print(f"bindings from {group[0].label}", flush=True)
            group_check(generator, group, settings(long_run, max_examples=max(2, args.examples // 100)), args.timeout)

    every_binding()
    (seed(args.seed)(random_sequences) if args.seed is not None else random_sequences)()
    print(f"no crash: {args.examples} batches of {WORKERS} random sequences over "
          f"{len(generator.callable_targets)} bindings")
    return 0


if __name__ == "__main__":
    raise SystemExit(main())
