"""zoxsim: the journal and scripted results of the virtual SDK that PyZOX has loaded."""

import glob
import os
import subprocess
import sys
import threading

import numpy
import pytest
import PyZOX
import zoxsim


def test_journal_lists_calls_oldest_first_and_filters_by_name():
    PyZOX.GetLastError()
    PyZOX.GetVersion()
    PyZOX.GetLastError()
    assert zoxsim.calls() == [
        ("ZOX::GetLastError", ()),
        ("ZOX::GetVersion", ()),
        ("ZOX::GetLastError", ()),
    ]
    assert [call.name for call in zoxsim.calls("ZOX::GetLastError")] == ["ZOX::GetLastError"] * 2
    assert zoxsim.calls("ZOX::NoSuchFunction") == []
    call = zoxsim.calls()[0]
    assert (call.name, call.args) == ("ZOX::GetLastError", ())

    zoxsim.clear_calls()
    assert zoxsim.calls() == []


def test_journal_keeps_only_the_newest_calls():
    for _ in range(100_003):
        PyZOX.GetLastError()
    assert len(zoxsim.calls()) == 100_000


def test_scripts_are_used_in_order_for_the_given_number_of_calls_and_journalled():
    zoxsim.script("ZOX::GetLastError", returns=-1, times=2)
    zoxsim.script("ZOX::GetLastError", returns=7)
    assert [PyZOX.GetLastError() for _ in range(4)] == [-1, -1, 7, 0]
    assert len(zoxsim.calls("ZOX::GetLastError")) == 4


def test_reset_drops_scripts_and_the_journal():
    zoxsim.script("ZOX::GetVersion", returns=b"scripted", times=5)
    PyZOX.GetVersion()
    zoxsim.reset()
    assert zoxsim.calls() == []
    assert PyZOX.GetVersion() != "scripted"


def test_functions_lists_the_sdk_functions_defined():
    assert {"ZOX::GetVersion", "ZOX::GetLastError", "ZOX::GetLastErrorMessage"} <= set(zoxsim.functions())


@pytest.mark.parametrize(
    "name, options, problem",
    [
        ("ZOX::NoSuchFunction", {"returns": 1}, "no SDK function is named 'ZOX::NoSuchFunction'"),
        (b"ZOX::GetLastError", {"returns": 1}, "must be a str"),
        ("ZOX::GetLastError", {}, "returns= is needed"),
        ("ZOX::GetLastError", {"returns": b"1"}, "expected an int from -2147483648 to 2147483647, got bytes"),
        ("ZOX::GetLastError", {"returns": 2**31}, "out of that range"),
        ("ZOX::GetLastError", {"returns": 1.0}, "got float"),
        ("ZOX::GetLastError", {"returns": True}, "got bool"),
        ("ZOX::GetLastError", {"returns": 2**64}, "does not fit 64 bits"),
        ("ZOX::GetVersion", {"returns": 3}, "expected bytes, str or None, got int"),
        ("ZOX::GetVersion", {"returns": object()}, "cannot use a value of type object"),
        ("ZOX::GetVersion", {"returns": b"1", "out": [b"x"]}, "0 out-parameter(s), but out= holds 1"),
        ("ZOX::GetVersion", {"returns": b"1", "out": b"x"}, "out= must be a list"),
        ("ZOX::GetVersion", {"returns": b"1", "times": 0}, "at least 1"),
        ("ZOX::GetVersion", {"returns": b"1", "times": 2**63}, "at least 1"),
        ("ZOX::GetVersion", {"returns": b"1", "times": 1.5}, "must be an int"),
        ("ZOX::GetVersion", {"returns": b"1", "times": True}, "must be an int"),
    ],
)
def test_scripts_that_fit_no_function_are_refused(name, options, problem):
    with pytest.raises(ValueError) as raised:
        zoxsim.script(name, **options)
    assert problem in str(raised.value)
    if isinstance(name, str):
        assert str(raised.value).startswith(f"zoxsim.script({name!r}): ")
    assert PyZOX.GetLastError() == 0  # nothing was queued


@pytest.mark.parametrize(
    "function, returns, result",
    [
        ("GetVersion", "v\u00e9", "v\u00e9"),  # str goes as UTF-8
        ("GetVersion", bytearray(b"v2"), "v2"),
        ("GetLastError", numpy.int32(-3), -3),
        ("GetLastError", numpy.uint8(200), 200),
    ],
)
def test_scripts_take_equivalent_python_values(function, returns, result):
    zoxsim.script(f"ZOX::{function}", returns=returns)
    assert getattr(PyZOX, function)() == result


def test_concurrent_callers_share_one_queue_of_scripted_results():
    threads, calls_each = 8, 500
    zoxsim.script("ZOX::GetLastError", returns=-7, times=threads * calls_each // 2)
    results = []
    lock = threading.Lock()

    def caller():
        mine = [PyZOX.GetLastError() for _ in range(calls_each)]
        with lock:
            results.extend(mine)

    workers = [threading.Thread(target=caller) for _ in range(threads)]
    for worker in workers:
        worker.start()
    for worker in workers:
        worker.join()
    assert sorted(set(results)) == [-7, 0]
    assert results.count(-7) == threads * calls_each // 2
    assert len(zoxsim.calls("ZOX::GetLastError")) == threads * calls_each


def test_import_is_refused_when_the_loaded_sdk_is_not_the_virtual_one(tmp_path):
    # A copy of the virtual SDK whose control marker is renamed stands in for a vendor library;
    # LD_LIBRARY_PATH makes PyZOX load it instead of the bundled one.
    bundled = os.path.join(os.path.dirname(PyZOX.__file__), "PyZOX.libs", "libZOX.so.1")
    with open(bundled, "rb") as library:
        image = library.read()
    assert b"zoxsim_control_abi" in image
    (tmp_path / "libZOX.so.1").write_bytes(image.replace(b"zoxsim_control_abi", b"vendors_other_name"))
    # The libraries a repaired wheel bundles beside it (libpng under auditwheel's name) stay
    # reachable for the copy.
    bundled_folders = sorted(glob.glob(os.path.join(os.path.dirname(PyZOX.__file__), "*.libs")))
    env = dict(os.environ, LD_LIBRARY_PATH=os.pathsep.join([str(tmp_path), *bundled_folders]))

    def run(code):
        return subprocess.run([sys.executable, "-c", code], env=env, capture_output=True, text=True)

    loaded = run("import PyZOX; print(open('/proc/self/maps').read())")
    assert loaded.returncode == 0 and str(tmp_path / "libZOX.so.1") in loaded.stdout

    refused = run("import zoxsim")
    assert refused.returncode != 0
    assert "ImportError: zoxsim controls only the virtual camera SDK" in refused.stderr
    assert str(tmp_path / "libZOX.so.1") in refused.stderr
