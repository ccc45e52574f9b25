"""Objects whose __init__ never ran (`Class.__new__(Class)`) are refused everywhere.

Such an object holds no C++ value. For every class and enumeration of the module, a forked worker
passes one in every place a binding takes that class: as `self` of each method and property, as
each argument of that class of every function, method and constructor, as a property value, and
to the buffer protocol. Each use must raise TypeError and reach no SDK function; a crash, a hang
or an accepted object fails the class with a reproducer.
"""

import pytest

import bindings_table
import fuzzing

pytestmark = pytest.mark.filterwarnings("ignore:This process .* is multi-threaded:DeprecationWarning")

PRELUDE = bindings_table.DEVICE_PRELUDE + (
    "def refused(use, *args):\n"
    "    zoxsim.clear_calls()\n"
    "    try:\n"
    "        use(*args)\n"
    "    except TypeError:\n"
    "        pass\n"
    "    except BufferError as error:\n"
    "        assert isinstance(error.__cause__, TypeError), repr(error.__cause__)\n"
    "    else:\n"
    "        raise AssertionError('an uninitialised object was accepted')\n"
    "    assert zoxsim.calls() == [], f'SDK calls made: {zoxsim.calls()}'\n",
)


def uses_of(class_name: str) -> list[tuple[str, list[str]]]:
    """Every use of an uninitialised `class_name` object: the callee and its arguments as source
    text, the arguments made before the journal is cleared (an enumeration's
    `__members__` belongs to its class, not to its objects)."""
    cls = bindings_table.CLASSES[class_name]
    blank = bindings_table.uninitialised_source(class_name)
    uses = []
    for row in bindings_table.rows():
        params = [p.type for p in row.signature.params]
        args = [bindings_table.source_of(t) for t in params]
        if row.target.owner == class_name and row.target.kind == "method":
            uses.append(bindings_table.callee_and_args(row, args, self_source=blank))
        for k, type_text in enumerate(params):
            if type_text == class_name:
                uses.append(bindings_table.callee_and_args(row, args[:k] + [blank] + args[k + 1:]))
    for target in bindings_table.FOUND["targets"]:
        if target.kind == "get" and target.owner == class_name and target.name != "__members__":
            uses.append(("getattr", [blank, repr(target.name)]))
        if target.kind == "set" and target.owner == class_name:
            value = bindings_table.source_of(target.signatures[0].params[0].type)
            uses.append(("setattr", [blank, repr(target.name), value]))
        if target.kind == "set" and target.signatures[0].params[0].type == class_name:
            uses.append(("setattr", [bindings_table.source_of(target.owner), repr(target.name), blank]))
    if fuzzing.is_enumeration(cls):
        uses.append(("int", [blank]))
    if fuzzing.has_buffer(cls):
        uses.append(("memoryview", [blank]))
    return uses


@pytest.mark.parametrize("class_name", sorted(bindings_table.CLASSES))
def test_every_use_of_an_uninitialised_object_raises_type_error(class_name):
    uses = uses_of(class_name)
    assert uses, f"no binding takes a {class_name}"
    steps = tuple(fuzzing.Step(f"refused({', '.join([callee] + args)})", frozenset(), frozenset())
                  for callee, args in uses)
    fuzzing.check_batch([fuzzing.Case(PRELUDE, steps)])
