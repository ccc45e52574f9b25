"""The type stub of PyZOX: current, complete, valid, and good enough for mypy --strict users."""

import ast
import difflib
import itertools
import pathlib
import re
import shutil
import subprocess
import sys

import PyZOX
import pytest

from installed_package import require_installed_pyzox

SITE = require_installed_pyzox()
TOP = pathlib.Path(__file__).parents[2]
REFERENCE = TOP / "stubs" / "PyZOX.pyi"
REFRESH = "run scripts/stubs (ZOX_VENV=... scripts/stubs for another environment) and review git diff stubs/"
# Python cannot spell these names; typed code reaches them with getattr(PyZOX.ImageTypeEnum, "None").
UNSPELLABLE = "None"


def installed_stubs():
    return SITE / "PyZOX.pyi", SITE / "PyZOX-stubs" / "__init__.pyi"



@pytest.fixture(scope="module")
def fresh_stub(tmp_path_factory):
    """The stub generated now from the installed module."""
    folder = tmp_path_factory.mktemp("stub")
    result = subprocess.run([sys.executable, str(TOP / "stubs" / "generate.py"), str(folder)],
                            capture_output=True, text=True, timeout=300)
    assert result.returncode == 0, result.stderr
    return (folder / "PyZOX.pyi").read_text()


@pytest.fixture(scope="module")
def stub_tree():
    return ast.parse(REFERENCE.read_text(), filename=str(REFERENCE))


def difference(path, fresh):
    lines = difflib.unified_diff(path.read_text().splitlines(True), fresh.splitlines(True), str(path), "fresh stub")
    return "".join(itertools.islice(lines, 80))


def test_the_installed_stubs_and_the_reference_are_the_fresh_stub(fresh_stub):
    for installed in installed_stubs():
        assert installed.is_file(), f"{installed} is missing: PyZOX was built without pybind11-stubgen"
        assert not difference(installed, fresh_stub), f"reinstall PyZOX:\n{difference(installed, fresh_stub)}"
    assert not difference(REFERENCE, fresh_stub), (
        f"stubs/PyZOX.pyi is not the stub of the bindings: {REFRESH}\n{difference(REFERENCE, fresh_stub)}")


def defined_names(body):
    names = set()
    for node in body:
        if isinstance(node, (ast.ClassDef, ast.FunctionDef)):
            names.add(node.name)
        elif isinstance(node, ast.AnnAssign) and isinstance(node.target, ast.Name):
            names.add(node.target.id)
    return names


def public_names(namespace):
    return {name for name in vars(namespace) if not name.startswith("_")} - {UNSPELLABLE}


def test_the_stub_names_every_public_member_of_the_module(stub_tree):
    assert public_names(PyZOX) <= defined_names(stub_tree.body)
    assert UNSPELLABLE not in defined_names(stub_tree.body)


def test_the_stub_names_every_public_member_of_every_class(stub_tree):
    classes = {node.name: node for node in stub_tree.body if isinstance(node, ast.ClassDef)}
    missing = {
        name: public_names(value) - defined_names(classes[name].body)
        for name, value in vars(PyZOX).items()
        if isinstance(value, type) and public_names(value) - defined_names(classes[name].body)
    }
    assert missing == {}


def test_the_stub_has_no_cxx_names_or_pybind11_array_spellings():
    text = REFERENCE.read_text()
    assert re.findall(r"ZOX::\w+|numpy\.ndarray\[[^]]*\]|object at 0x", text) == []


def test_the_stub_type_checks_strictly(run_mypy, tmp_path):
    # Checked as a file of its own: mypy reports nothing about stubs inside site-packages.
    shutil.copy(REFERENCE, tmp_path / "PyZOX.pyi")
    result = run_mypy("PyZOX.pyi", cwd=tmp_path)
    assert result.returncode == 0, result.stdout


# What the stub cannot say: pybind11's metaclass; the constructor of classes that have none,
# which raises TypeError; and the members named None.
STUBTEST_ACCEPTED = [
    r"PyZOX\.\w+ is inconsistent, metaclass differs",
    r"PyZOX\.(Device|DeviceInfo)\.__init__ is inconsistent, stub does not have \*args parameter \"args\"",
    r"PyZOX\.(\w+\.)?None is not present in stub",
]


def test_the_stubs_match_the_runtime_signatures():
    result = subprocess.run([sys.executable, "-m", "mypy.stubtest", "--concise", "PyZOX", "zoxsim._native"],
                            capture_output=True, text=True, timeout=300)
    problems = [line for line in result.stdout.splitlines()
                if line and not any(re.fullmatch(accepted, line) for accepted in STUBTEST_ACCEPTED)]
    assert problems == [], result.stdout + result.stderr


def test_typed_code_uses_the_module_and_zoxsim_strictly(run_mypy, tmp_path):
    user_code = tmp_path / "user_code.py"
    user_code.write_text(
        "import numpy\nimport numpy.typing\nimport PyZOX\nimport zoxsim\n\n"
        "def points(pm: PyZOX.PointMap) -> numpy.typing.NDArray[numpy.float64]:\n"
        "    return numpy.asarray(pm, dtype=numpy.float64)\n\n"
        "def no_image_type() -> PyZOX.ImageTypeEnum:\n"
        "    none: PyZOX.ImageTypeEnum = getattr(PyZOX.ImageTypeEnum, 'None')\n"
        "    return none\n\n"
        "def first_call() -> str:\n"
        "    return zoxsim.calls()[0].name\n\n"
        "x1: PyZOX.X1 = PyZOX.X1.Create(PyZOX.SystemFindDevice('SIM0001'))\n"
        "ok: bool = x1.Capture2D()\n"
        "depth: PyZOX.DepthMap = zoxsim.depth_map(numpy.zeros((2, 2)))\n"
        "rotation = PyZOX.GetTwoCameraTransformByCodedCircleMarker(\n"
        "    PyZOX.PointMap(), PyZOX.Image(), PyZOX.PointMap(), PyZOX.Image(), PyZOX.CodedCircleMarkerType())[1]\n"
        "reveal_type(rotation)\n"
        "wrong: int = PyZOX.GetVersion()\n"
    )
    result = run_mypy(user_code, cwd=tmp_path)
    assert re.search(r'Revealed type is "numpy.ndarray\[.*numpy.dtype\[numpy.float64\]\]"', result.stdout), result.stdout
    # The one deliberate mistake is the only error: the stubs are found and precise.
    errors = [line for line in result.stdout.splitlines() if ": error:" in line]
    assert len(errors) == 1 and "user_code.py:22: error: Incompatible types in assignment" in errors[0], result.stdout


def test_the_examples_and_zoxsim_type_check_strictly(run_mypy):
    result = run_mypy(TOP / "examples", TOP / "python" / "zoxsim")
    assert result.returncode == 0, result.stdout
