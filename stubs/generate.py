"""Writes the type stub PyZOX.pyi of a built PyZOX module with pybind11-stubgen.

    python stubs/generate.py OUTPUT_DIR [--module-dir DIR]

The module is imported from DIR when given (the build tree), else from the environment. On top
of what pybind11-stubgen does, the stub is made valid and precise for this module:

- the enumeration members named ``None`` (ImageTypeEnum.None, PointMapTypeEnum.None and their
  module-level export) cannot be written in Python, so they are left out; typed code reaches
  them with ``getattr(PyZOX.ImageTypeEnum, "None")``;
- C++ names that pybind11 shows for classes registered after a function (``ZOX::Image``)
  become the Python classes;
- array arguments (converted by NumPy, any array-like accepted) are ``numpy.typing.ArrayLike``,
  array results ``numpy.typing.NDArray[dtype]``;
- the buffer protocol methods get their signatures, so that the map classes are
  ``collections.abc.Buffer`` for type checkers (``numpy.asarray(point_map)`` checks);
- overloads that pybind11 never reaches (an earlier one with defaults takes the same calls)
  are left out;
- enumeration defaults are written as members (``CameraID.CameraID_0``); object defaults, which
  have no expression, as ``...``.

Any other problem pybind11-stubgen reports fails the generation, so that a binding change that
the stub cannot express is seen at build time.
"""

from __future__ import annotations

import argparse
import importlib
import logging
import pathlib
import re
import sys
from typing import Any

from pybind11_stubgen import CLIArgs, Printer, Writer, arg_parser, run, stub_parser_from_args
from pybind11_stubgen.structs import Argument, Function, Method, QualifiedName, ResolvedType

MODULE = "PyZOX"
CXX_NAME = re.compile(r"\bZOX::(\w+)\b")
ARRAY = QualifiedName.from_str("numpy.ndarray")
# Positional-only, as the interpreter defines them; the leading "__" says so to type checkers.
BUFFER_SIGNATURES = {
    "__buffer__": ([("__flags", "int")], "memoryview"),
    "__release_buffer__": ([("__buffer", "memoryview")], "None"),
}
# Defaults that are objects print as `<PyZOX.ROI object at 0x...>`: no expression, so `...`.
OBJECT_DEFAULT = r"<PyZOX\.\w+ object at 0x[0-9a-fA-F]+>"


class PyZOXFixes:
    """Parser mixin, placed before pybind11-stubgen's own: fixes this module's signatures."""

    module: Any

    def handle_module(self, path: QualifiedName, module: Any) -> Any:
        result = super().handle_module(path, module)
        # The module has no __all__: `from PyZOX import *` takes every public name.
        result.attributes = [attribute for attribute in result.attributes if attribute.name != "__all__"]
        return result

    def handle_module_member(self, path: QualifiedName, module: Any, member: Any) -> Any:
        if path[-1] == "None":
            return None
        return super().handle_module_member(path, module, member)

    def handle_class_member(self, path: QualifiedName, class_: type, member: Any) -> Any:
        if path[-1] == "None":
            return None
        result = super().handle_class_member(path, class_, member)
        if isinstance(result, list):
            result = without_unreachable_overloads(result)
            if path[-1] in BUFFER_SIGNATURES:
                for method in result:
                    self._type_buffer_method(method)
        return result

    def parse_annotation_str(self, annotation_str: str) -> Any:
        annotation_str = CXX_NAME.sub(self._python_class_name, annotation_str)
        result = super().parse_annotation_str(annotation_str)
        if isinstance(result, ResolvedType) and result.name == ARRAY:
            return self._array_result(result)
        return result

    def parse_args_str(self, args_str: str) -> list[Argument]:
        arguments: list[Argument] = super().parse_args_str(args_str)
        for argument in arguments:
            if self._is_array_result(argument.annotation):
                argument.annotation = super().parse_annotation_str("numpy.typing.ArrayLike")
        return arguments

    def _python_class_name(self, match: re.Match[str]) -> str:
        name = match.group(1)
        # Unknown names stay as they are; pybind11-stubgen then reports them and fails.
        return f"{MODULE}.{name}" if isinstance(getattr(self.module, name, None), type) else match.group(0)

    def _array_result(self, array: ResolvedType) -> ResolvedType:
        dtype = array.parameters[0] if array.parameters else super().parse_annotation_str("typing.Any")
        if isinstance(dtype, ResolvedType):
            dtype = ResolvedType(dtype.name)  # drops pybind11's shape and flags
        nd_array: ResolvedType = super().parse_annotation_str("numpy.typing.NDArray")
        return ResolvedType(nd_array.name, [dtype])

    @staticmethod
    def _is_array_result(annotation: Any) -> bool:
        return isinstance(annotation, ResolvedType) and str(annotation.name) == "numpy.typing.NDArray"

    def _type_buffer_method(self, method: Method) -> None:
        parameters, returns = BUFFER_SIGNATURES[str(method.function.name)]
        function: Function = method.function
        self_argument = function.args[0] if function.args else Argument(name=None)
        typed = [
            Argument(name=parameter, annotation=self.parse_annotation_str(annotation), pos_only=True)
            for parameter, annotation in parameters
        ]
        self_argument.pos_only = True
        function.args = [self_argument, *typed]
        function.returns = self.parse_annotation_str(returns)


def without_unreachable_overloads(methods: list[Method]) -> list[Method]:
    """Drops an overload that an earlier one always takes first (`f(opts=...)` before `f()`).

    pybind11 tries overloads in order, so such an overload is never called; type checkers
    refuse it in a stub.
    """
    kept: list[Method] = []
    for method in methods:
        if not any(shadows(earlier.function, method.function) for earlier in kept):
            kept.append(method)
    if len(kept) == 1:
        kept[0].function.decorators = [d for d in kept[0].function.decorators if str(d) != "typing.overload"]
    return kept


def shadows(earlier: Function, later: Function) -> bool:
    """True when every call that matches `later` matches `earlier` too."""
    common = len(later.args)
    if len(earlier.args) < common or any(arg.default is None for arg in earlier.args[common:]):
        return False
    return all(str(a) == str(b) for a, b in zip(earlier.args[:common], later.args))


def enum_locations(module: Any) -> dict[re.Pattern[str], str]:
    """Every pybind11 enumeration of the module, so that defaults print as its members."""
    return {
        re.compile(f"^{name}$"): MODULE
        for name, value in vars(module).items()
        if isinstance(value, type) and hasattr(value, "__members__")
    }


def stub_parser(module: Any) -> Any:
    args = arg_parser().parse_args(
        [MODULE, "--exit-code", "--ignore-invalid-expressions", OBJECT_DEFAULT], namespace=CLIArgs()
    )
    # pybind11-stubgen composes its parser class from the options; the fixes go in front of it.
    parser_class = type(stub_parser_from_args(args))
    parser = type("PyZOXStubParser", (PyZOXFixes, parser_class), {})()
    parser.module = module
    parser.set_pybind11_enum_locations(enum_locations(module))
    parser.set_ignored_invalid_expressions(args.ignore_invalid_expressions)
    return parser


def import_module(module_dir: pathlib.Path | None) -> Any:
    if module_dir is not None:
        sys.path.insert(0, str(module_dir.resolve()))
    module = importlib.import_module(MODULE)
    if module_dir is not None and pathlib.Path(module.__file__).parent != module_dir.resolve():
        raise SystemExit(f"generate.py: imported {module.__file__}, not the module in {module_dir}")
    return module


def main(argv: list[str] | None = None) -> None:
    options = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    options.add_argument("output_dir", type=pathlib.Path)
    options.add_argument("--module-dir", type=pathlib.Path, help="import PyZOX from here (a build tree)")
    arguments = options.parse_args(argv)
    module = import_module(arguments.module_dir)
    logging.basicConfig(level=logging.INFO, format="pybind11-stubgen: %(levelname)s %(message)s")
    run(
        stub_parser(module),
        Printer(invalid_expr_as_ellipses=True),
        [MODULE],
        str(arguments.output_dir),
        root_suffix=None,
        dry_run=False,
        writer=Writer(),
    )


if __name__ == "__main__":
    main()
