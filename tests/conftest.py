import pathlib
import subprocess
import sys

import PyZOX
import pytest
import zoxsim

TOP = pathlib.Path(__file__).parent.parent


@pytest.fixture(autouse=True)
def fresh_sdk():
    """Every test starts from the virtual SDK's fresh state, journal empty."""
    zoxsim.reset()
    yield


@pytest.fixture
def device():
    """A Device holding the handle (3, 9), as a scripted SDK returned it; the journal is empty."""
    zoxsim.script("ZOX::SystemFindDevice", returns=(3, 9))
    found = PyZOX.SystemFindDevice("ZX-0042")
    zoxsim.clear_calls()
    return found


@pytest.fixture
def virtual_device(request, zox_sdk):
    """virtual_device(**properties): the one device of a new virtual device set, the system started.

    The device is the first of the test's ``zox_devices`` marker (the plugin's; a module sets its
    template with ``pytestmark``) with `properties` laid over it; each call replaces the set.
    """
    marker = request.node.get_closest_marker("zox_devices")
    template = marker.args[0][0] if marker else {}

    def make(**properties):
        zox_sdk.set_devices([{**template, **properties}])
        assert PyZOX.SystemInit(), PyZOX.GetLastErrorMessage()
        return PyZOX.SystemListDevices(PyZOX.SystemListDeviceTypeEnum.All)[1][0]

    return make


@pytest.fixture
def open_camera(virtual_device):
    """open_camera(kind, camid=CameraID_Left, **properties): an opened "X1" or "X2" on a new
    `virtual_device(**properties)`; the reset after the test ends it."""

    def open_camera(kind, camid=PyZOX.CameraID.CameraID_Left, **properties):
        create = {"X1": lambda device: PyZOX.X1.Create(device, camid), "X2": PyZOX.X2.Create}[kind]
        camera = create(virtual_device(**properties))
        assert camera.Open(), f"{kind}.Open failed: {PyZOX.GetLastErrorMessage()}"
        return camera

    return open_camera


@pytest.fixture(scope="module")
def run_mypy(tmp_path_factory):
    """run_mypy(*arguments, cwd=top of the project): mypy --strict; the runs of a module share a
    cache, so NumPy's stubs are read once."""
    cache = tmp_path_factory.mktemp("mypy-cache")

    def run(*arguments, cwd=TOP):
        command = [sys.executable, "-m", "mypy", "--strict", "--cache-dir", str(cache), *map(str, arguments)]
        return subprocess.run(command, capture_output=True, text=True, cwd=cwd, timeout=300)

    return run
