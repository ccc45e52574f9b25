"""The pytest plugin shipped with zoxsim, used by a test project outside the repository.

Each project runs in a subprocess of its own (a temporary directory, the installed packages,
the plugin loaded through its entry point), as a user's CI would run it.
"""

import json
import textwrap

import pytest

from installed_package import require_installed_pyzox

pytest_plugins = ["pytester"]
require_installed_pyzox()

# Journals what each test's SDK calls were after the fixtures' teardown and before the final
# reset: requested first, so its teardown runs after the camera's and the system's.
JOURNAL_AT_TEARDOWN = """
import json, pathlib, pytest

@pytest.fixture
def journal_at_teardown(zox_sdk, request):
    yield
    names = [call.name for call in zox_sdk.calls()]
    with open(pathlib.Path(__file__).parent / "journal.jsonl", "a") as log:
        log.write(json.dumps({"test": request.node.name, "calls": names}) + "\\n")
"""


def run_project(pytester, tests, conftest=JOURNAL_AT_TEARDOWN):
    pytester.makeconftest(conftest)
    pytester.makepyfile(test_camera_code=textwrap.dedent(tests))
    return pytester.runpytest_subprocess("-p", "no:cacheprovider")


def journals(pytester):
    lines = (pytester.path / "journal.jsonl").read_text().splitlines()
    return {entry["test"]: entry["calls"] for entry in map(json.loads, lines)}


def test_the_camera_fixtures_give_opened_cameras_and_clean_up(pytester):
    result = run_project(pytester, """
        import numpy, PyZOX

        def test_x1_captures(journal_at_teardown, zox_x1, zox_sdk):
            assert zox_x1.IsOpen()
            assert zox_x1.Capture(PyZOX.X1_CaptureOptions())
            points = numpy.asarray(zox_x1.GetPointMap())
            assert points.ndim == 3 and numpy.isfinite(points[..., 2]).any()
            assert "ZOX::X1::Capture" in [call.name for call in zox_sdk.calls()]

        def test_x2_captures(journal_at_teardown, zox_x2):
            assert zox_x2.IsOpen() and zox_x2.Capture()

        def test_the_system_is_initialised(journal_at_teardown, zox_system):
            assert PyZOX.SystemIsInited()
            assert [device.GetDeviceInfo()[1].sn for device in zox_system] == [
                "ZXD2M2304001", "ZXD2C2401002", "ZXS1M2211003"]
    """)
    result.assert_outcomes(passed=3)
    calls = journals(pytester)
    assert calls["test_x1_captures"][-3:] == ["ZOX::X1::Close", "ZOX::X1::Destroy", "ZOX::SystemShutdown"]
    assert calls["test_x2_captures"][-3:] == ["ZOX::X2::Close", "ZOX::X2::Destroy", "ZOX::SystemShutdown"]
    assert calls["test_the_system_is_initialised"][-1] == "ZOX::SystemShutdown"


def test_each_test_starts_from_a_fresh_sdk(pytester):
    result = run_project(pytester, """
        import PyZOX

        def test_scripts_an_error(zox_sdk):
            zox_sdk.script("ZOX::GetLastError", returns=-5, times=3)
            PyZOX.GetLastError()

        def test_sees_no_script_and_an_empty_journal(zox_sdk):
            assert zox_sdk.calls() == []
            assert PyZOX.GetLastError() == 0
    """)
    result.assert_outcomes(passed=2)


def test_the_marker_shapes_the_device_set_of_one_test(pytester):
    result = run_project(pytester, """
        import pytest, PyZOX

        @pytest.mark.zox_devices([{"sn": "LINE-A"}, {"sn": "LINE-B", "color_camera": True}])
        def test_two_marked_devices(zox_system):
            assert [device.GetDeviceInfo()[1].sn for device in zox_system] == ["LINE-A", "LINE-B"]

        @pytest.mark.zox_devices([{"sn": "ONLY"}])
        def test_the_camera_opens_on_the_marked_device(zox_x1, zox_sdk):
            assert zox_sdk.devices()[0]["sn"] == b"ONLY"
            assert zox_x1.IsOpen()

        def test_unmarked_tests_get_the_default_devices(zox_sdk):
            assert len(zox_sdk.devices()) == 3
    """)
    result.assert_outcomes(passed=3)


@pytest.mark.parametrize(
    "test_code, message",
    [
        ("@pytest.mark.zox_devices([{'sn': 'A'}])\ndef test_marker_alone():\n    pass\n",
         "*@pytest.mark.zox_devices needs the zox_sdk fixture*"),
        ("@pytest.mark.zox_devices([{'sn': ''}])\ndef test_bad_device(zox_sdk):\n    pass\n",
         "*ValueError: zoxsim.set_devices: *sn*"),
        ("@pytest.mark.zox_devices([{'sn': 'X', 'support_x1': False, 'support_x2': False}])\n"
         "def test_no_camera(zox_x1):\n    pass\n",
         "*no virtual device supports X1*"),
    ],
    ids=["marker-without-fixture", "invalid-device", "no-device-for-the-camera"],
)
def test_misuse_fails_the_test_with_a_clear_message(pytester, test_code, message):
    result = run_project(pytester, "import pytest\n\n" + test_code, conftest="")
    assert result.ret != 0
    result.stdout.fnmatch_lines([message])


def test_the_plugin_only_registers_its_marker(pytester):
    # Tests that use no fixture of the plugin see the SDK as the previous test left it.
    result = run_project(pytester, """
        import PyZOX, zoxsim

        def test_first():
            zoxsim.reset()
            zoxsim.script("ZOX::GetLastError", returns=-5)

        def test_second_sees_the_script():
            assert PyZOX.GetLastError() == -5
    """, conftest="")
    result.assert_outcomes(passed=2)
    markers = pytester.runpytest_subprocess("--markers")
    markers.stdout.fnmatch_lines(["@pytest.mark.zox_devices(devices):*"])
