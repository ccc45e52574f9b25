"""GetVersion, GetLastError and GetLastErrorMessage: what the SDK answers reaches Python as is."""

import pytest
import PyZOX
import zoxsim


def test_virtual_sdk_reports_its_version_and_no_error_after_reset():
    assert PyZOX.GetVersion().endswith("(virtual camera SDK)")
    assert PyZOX.GetLastError() == 0
    assert PyZOX.GetLastErrorMessage() == ""
    assert [call.name for call in zoxsim.calls()] == [
        "ZOX::GetVersion",
        "ZOX::GetLastError",
        "ZOX::GetLastErrorMessage",
    ]


@pytest.mark.parametrize(
    "function, sdk_answer, result",
    [
        ("GetVersion", b"2.4.1", "2.4.1"),
        ("GetVersion", b"", ""),
        ("GetVersion", None, None),
        ("GetVersion", "caf\u00e9".encode(), "caf\u00e9"),
        ("GetLastError", -1, -1),
        ("GetLastError", -2147483648, -2147483648),
        ("GetLastError", 2147483647, 2147483647),
        ("GetLastErrorMessage", b"", ""),
        ("GetLastErrorMessage", b"device not found", "device not found"),
    ],
)
def test_sdk_answers_are_returned_unchanged(function, sdk_answer, result):
    zoxsim.script(f"ZOX::{function}", returns=sdk_answer)
    assert getattr(PyZOX, function)() == result


def test_null_error_message_raises_runtime_error():
    zoxsim.script("ZOX::GetLastErrorMessage", returns=None)
    with pytest.raises(RuntimeError) as raised:
        PyZOX.GetLastErrorMessage()
    assert str(raised.value) == "basic_string::_M_construct null not valid"


@pytest.mark.parametrize("function", ["GetVersion", "GetLastErrorMessage"])
def test_text_that_is_not_utf8_raises_unicode_decode_error(function):
    zoxsim.script(f"ZOX::{function}", returns=b"ok\xff")
    with pytest.raises(UnicodeDecodeError):
        getattr(PyZOX, function)()


@pytest.mark.parametrize("function", ["GetVersion", "GetLastError", "GetLastErrorMessage"])
def test_arguments_are_refused_before_the_sdk(function):
    with pytest.raises(TypeError, match="incompatible function arguments"):
        getattr(PyZOX, function)(1)
    assert zoxsim.calls() == []


@pytest.mark.parametrize(
    "function, signature",
    [
        ("GetVersion", "GetVersion() -> str\n"),
        ("GetLastError", "GetLastError() -> int\n"),
        ("GetLastErrorMessage", "GetLastErrorMessage() -> str\n"),
    ],
)
def test_signatures_have_no_docstring(function, signature):
    assert getattr(PyZOX, function).__doc__ == signature

