"""For tests of the installed distribution (its stubs, its pytest plugin): they are skipped when
PyZOX is imported from elsewhere, e.g. a staged build put first on PYTHONPATH."""

import importlib.metadata
import pathlib

import PyZOX
import pytest


def require_installed_pyzox() -> pathlib.Path:
    """The folder PyZOX is installed in (site-packages); skips the module when it is not imported from there."""
    installed = pathlib.Path(importlib.metadata.distribution("PyZOX").locate_file("")).resolve()
    imported = pathlib.Path(PyZOX.__file__).resolve().parent
    if imported != installed:
        pytest.skip(f"PyZOX is imported from {imported}, not from its installed distribution in {installed}",
                    allow_module_level=True)
    return installed
