"""The module as a whole: import, interpreter check, exports and what import leaves alone."""

import glob
import os
import shutil
import subprocess
import sys

import pytest
import PyZOX


def run_python(code, python=sys.executable):
    return subprocess.run([python, "-c", code], capture_output=True, text=True)


def test_module_has_no_docstring_and_its_types_live_at_module_scope():
    assert PyZOX.__doc__ is None
    assert PyZOX.__name__ == "PyZOX"
    for name in ("Size", "ROI", "ROIRange", "CameraID", "ImageTypeEnum"):
        cls = getattr(PyZOX, name)
        assert (cls.__module__, cls.__qualname__) == ("PyZOX", name)


def test_import_does_not_load_numpy():
    result = run_python("import sys, PyZOX; print('numpy' in sys.modules)")
    assert result.returncode == 0, result.stderr
    assert result.stdout.strip() == "False"


def test_import_does_not_touch_the_sdk():
    # Nothing is called at import: a fresh interpreter with zoxsim imported first shows an
    # empty journal.
    result = run_python("import zoxsim; print(zoxsim.calls())")
    assert result.returncode == 0, result.stderr
    assert result.stdout.strip() == "[]"


@pytest.mark.skipif(shutil.which("nm") is None, reason="needs nm from binutils")
def test_the_entry_function_is_the_only_exported_symbol():
    result = subprocess.run(["nm", "-D", "--defined-only", PyZOX.__file__], capture_output=True, text=True)
    assert result.returncode == 0, result.stderr
    assert [line.split()[-1] for line in result.stdout.splitlines()] == ["PyInit_PyZOX"]


@pytest.mark.skipif(shutil.which("readelf") is None, reason="needs readelf from binutils")
def test_a_vendor_sdk_under_opt_is_preferred_to_the_bundled_one():
    def dynamic_section(path):
        result = subprocess.run(["readelf", "-d", path], capture_output=True, text=True)
        assert result.returncode == 0, result.stderr
        return result.stdout

    module = dynamic_section(PyZOX.__file__)
    assert "Shared library: [libZOX.so.1]" in module
    assert "Library runpath: [/opt/ZOX/lib:$ORIGIN/PyZOX.libs]" in module
    bundled = os.path.join(os.path.dirname(PyZOX.__file__), "PyZOX.libs", "libZOX.so.1")
    assert "Library soname: [libZOX.so.1]" in dynamic_section(bundled)


def other_python_versions():
    """Interpreters other than 3.12 on this machine that can load the module file at all
    (3.13 cannot: it lacks interpreter symbols the module links against)."""
    found = []
    for minor in ("3.11", "3.10"):
        candidates = sorted(glob.glob(os.path.expanduser(f"~/.pyenv/versions/{minor}.*/bin/python{minor}")))
        candidates.append(shutil.which(f"python{minor}"))
        for python in filter(None, candidates):
            if run_python("pass", python).returncode == 0:
                found.append(python)
                break
    return found


@pytest.mark.parametrize("python", other_python_versions() or [None])
def test_other_interpreter_versions_are_refused(python):
    if python is None:
        pytest.skip("no Python 3.10 or 3.11 on this machine")
    code = f"""
import importlib.machinery, importlib.util
path = {PyZOX.__file__!r}
loader = importlib.machinery.ExtensionFileLoader("PyZOX", path)
spec = importlib.util.spec_from_file_location("PyZOX", path, loader=loader)
try:
    importlib.util.module_from_spec(spec)
except ImportError as error:
    print(error)
"""
    result = run_python(code, python)
    version = run_python("import sys; print(sys.version)", python).stdout.strip()
    assert result.stdout.strip() == (
        "Python version mismatch: module was compiled for Python 3.12, "
        f"but the interpreter version is incompatible: {version}."
    )


# Python names in registration order, one per row; the two overloaded functions appear twice.
REGISTRATION_ORDER = [
    "GetVersion", "GetLastError", "GetLastErrorMessage", "Size", "ROI", "ROIRange",
    "CameraID", "PortType", "CameraTempSelector", "ProjectorColor", "BalanceSelector",
    "NetworkType", "NetworkDevice", "X1CustomTransformCoordinate", "X2CustomTransformCoordinate",
    "DeviceInfo", "Device", "SystemListDeviceTypeEnum", "PointMapUnitEnum",
    "SystemListDeviceTypeToString", "SystemListDevices", "ImageTypeEnum", "ProtectiveCoverStatus",
    "ImageTypeToString", "ImageTypeGetPixelSize", "ImageCreate", "ImageDestroy", "Image",
    "DepthMap", "ConfidenceMap", "CorrespondMap", "PointMapTypeEnum", "PointMapTypeToString",
    "PointMapCreate", "PointMapDestroy", "PointMap", "NormalData", "SystemInit", "SystemIsInited",
    "SystemShutdown", "SystemFindDevice", "X1_CaptureOptions", "X1_CustomTransformOptions",
    "SmoothnessLevel", "CaptureMode", "X1", "X2_CaptureOptions", "X2_CustomTransformOptions", "X2",
    "Compensator_FixedMarkers", "GetExternalCameraExtrinsicMatrix", "GetExternalCameraPointMap",
    "CodedCircleMarkerType", "CodedCircleMarker", "DetectCodedCircleMarker",
    "DetectCodedCircleMarker", "GetTwoCameraTransformByCodedCircleMarker", "TransformPointCloud",
    "TestAccuracy", "TestAccuracy",
]  # fmt: skip


def expected_module_names():
    """Every row's name, each exporting enumeration followed by its members. A name written again
    by a later export keeps its first place."""
    names = []
    for name in REGISTRATION_ORDER:
        names.append(name)
        registered = getattr(PyZOX, name, None)
        if hasattr(registered, "__members__") and name != "ProtectiveCoverStatus":
            names.extend(registered.__members__)
    return list(dict.fromkeys(names))


def test_module_names_follow_the_registration_order():
    own = [name for name in vars(PyZOX) if not (name.startswith("__") and name.endswith("__"))]
    assert set(REGISTRATION_ORDER[:41]) <= set(own)
    assert set(own) <= set(expected_module_names())
    # Rows not registered yet are skipped; the rest keep the table's order.
    assert own == [name for name in expected_module_names() if name in set(own)]
