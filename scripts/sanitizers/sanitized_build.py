"""pytest plugin of scripts/sanitizers/pytest-sanitized: refuses to run the tests unless PyZOX,
zoxsim._native and libZOX.so.1 are the sanitized builds staged in $ZOX_SANITIZED_STAGE and the
sanitizer runtimes are loaded, so that a stray install can never pass for a sanitized run; and
skips the few tests that cannot hold under the sanitizers (NOT_UNDER_SANITIZERS says why)."""

from __future__ import annotations

import os
import subprocess

import pytest


# Test node ids (a prefix names every case of a parametrized test) and why each is skipped.
NOT_UNDER_SANITIZERS = {
    "tests/sim/test_sim_x1.py::test_memory_does_not_grow_over_repeated_captures":
        "measures resident memory, which AddressSanitizer's quarantine of freed blocks grows",
    "tests/hardening/test_leaks.py::test_maps_made_and_destroyed_in_turn_reuse_their_memory":
        "measures resident memory, which AddressSanitizer's quarantine of freed blocks grows",
    "tests/module/test_system.py::test_list_devices_refuses_a_count_no_memory_can_hold":
        "AddressSanitizer's operator new aborts on a size it cannot serve instead of throwing bad_alloc",
    "tests/sim/test_zoxsim.py::test_import_is_refused_when_the_loaded_sdk_is_not_the_virtual_one":
        "renames a symbol in a copy of libZOX.so.1, which breaks AddressSanitizer's indicator symbol of the same name",
    "tests/hardening/test_no_crash.py::test_the_harness_reports_crashes_hangs_and_exceptions_with_a_reproducer"
    "[__import__('ctypes').string_at(0)-crash: signal SIGSEGV]":
        "expects a plain SIGSEGV, which AddressSanitizer reports and turns into SIGABRT",
}  # fmt: skip


def _loaded_paths() -> set[str]:
    with open("/proc/self/maps", encoding="utf-8", errors="replace") as maps:
        return {line.split(maxsplit=5)[5].strip() for line in maps if len(line.split(maxsplit=5)) == 6}


def _needed(path: str) -> list[str]:
    dynamic = subprocess.run(["readelf", "-d", path], check=True, capture_output=True, text=True).stdout
    return [line.split("[", 1)[1].rstrip("]") for line in dynamic.splitlines() if "(NEEDED)" in line]


def _problems(stage: str) -> list[str]:
    import PyZOX
    import zoxsim
    import zoxsim._native

    problems = []
    libraries = {
        "PyZOX": PyZOX.__file__,
        "zoxsim._native": zoxsim._native.__file__,
        "zoxsim": zoxsim.__file__,
    }
    for name, path in libraries.items():
        # Not resolved: the staged zoxsim/*.py are links to the sources.
        if not os.path.abspath(path).startswith(os.path.abspath(stage) + os.sep):
            problems.append(f"{name} was imported from {path}, not from the sanitized build in {stage}")
    loaded = _loaded_paths()
    sdk = [path for path in loaded if os.path.basename(path) == "libZOX.so.1"]
    if [os.path.realpath(path) for path in sdk] != [os.path.realpath(os.path.join(stage, "PyZOX.libs", "libZOX.so.1"))]:
        problems.append(f"the loaded libZOX.so.1 is {sdk}, not the sanitized build in {stage}")
    for runtime in ("libasan.so", "libubsan.so"):
        if not any(os.path.basename(path).startswith(runtime) for path in loaded):
            problems.append(f"the sanitizer runtime {runtime} is not loaded")
    for path in [PyZOX.__file__, zoxsim._native.__file__, *sdk]:
        needed = _needed(path)
        for runtime in ("libasan.so", "libubsan.so"):
            if not any(name.startswith(runtime) for name in needed):
                problems.append(f"{path} is not instrumented: it does not need {runtime}")
    return problems


def pytest_configure(config: pytest.Config) -> None:
    stage = os.environ.get("ZOX_SANITIZED_STAGE", "")
    problems = _problems(stage) if stage else ["ZOX_SANITIZED_STAGE is not set"]
    if problems:
        raise pytest.UsageError("not a sanitized run:\n  " + "\n  ".join(problems))


def pytest_collection_modifyitems(config: pytest.Config, items: list[pytest.Item]) -> None:
    for item in items:
        for prefix, reason in NOT_UNDER_SANITIZERS.items():
            if item.nodeid == prefix or item.nodeid.startswith((prefix + "[", prefix + "::")):
                item.add_marker(pytest.mark.skip(reason=f"under the sanitizers: {reason}"))
