"""pytest fixtures for testing camera code on the virtual SDK, without hardware.

pytest loads this plugin by itself once PyZOX is installed. It only registers the
``zox_devices`` marker and offers fixtures; a test that asks for none of them is not touched.

- ``zox_sdk``: the zoxsim module, with the virtual SDK reset before the test (default devices,
  or those of the test's ``zox_devices`` marker; empty journal, no scripts) and after it.
- ``zox_system``: the device system initialised; the listed devices; shut down afterwards.
- ``zox_x1``, ``zox_x2``: an opened X1 / X2 camera on the first virtual device that supports it;
  closed and destroyed afterwards.

``@pytest.mark.zox_devices([{"sn": "LEFT"}, {"sn": "RIGHT", "color_camera": True}])`` gives one
test its own device set (dicts as ``zoxsim.set_devices`` takes them).
"""

from __future__ import annotations

from collections.abc import Iterator
from typing import TYPE_CHECKING, Any, TypeVar

import pytest

if TYPE_CHECKING:
    from types import ModuleType

    import PyZOX

MARKER = "zox_devices"
# X1 or X2: both open, close and destroy alike.
Camera = TypeVar("Camera", "PyZOX.X1", "PyZOX.X2")


def pytest_configure(config: pytest.Config) -> None:
    config.addinivalue_line(
        "markers",
        f"{MARKER}(devices): the virtual devices for this test, as zoxsim.set_devices takes them "
        "(needs the zox_sdk fixture or one that uses it)",
    )


def pytest_runtest_setup(item: pytest.Item) -> None:
    # A marker nothing applies would silently test the default devices.
    if item.get_closest_marker(MARKER) is not None and "zox_sdk" not in getattr(item, "fixturenames", ()):
        pytest.fail(f"@pytest.mark.{MARKER} needs the zox_sdk fixture (or zox_system, zox_x1, zox_x2)", pytrace=False)


def _marked_devices(request: pytest.FixtureRequest) -> list[dict[str, Any]] | None:
    marker = request.node.get_closest_marker(MARKER)
    if marker is None:
        return None
    if len(marker.args) != 1 or marker.kwargs:
        pytest.fail(f"@pytest.mark.{MARKER} takes one argument, the list of device dicts", pytrace=False)
    devices: list[dict[str, Any]] = list(marker.args[0])
    return devices


@pytest.fixture
def zox_sdk(request: pytest.FixtureRequest) -> Iterator[ModuleType]:
    """The zoxsim module, the virtual SDK fresh (reset, the marked devices) and reset again after."""
    # Imported here: importing zoxsim on a machine whose PyZOX loads a vendor SDK fails, and
    # that must not break test runs that never use these fixtures.
    import zoxsim

    zoxsim.reset()
    devices = _marked_devices(request)
    if devices is not None:
        zoxsim.set_devices(devices)
    yield zoxsim
    zoxsim.reset()


@pytest.fixture
def zox_system(zox_sdk: ModuleType) -> Iterator[list[PyZOX.Device]]:
    """The initialised device system's devices, as SystemListDevices lists them; shut down afterwards."""
    import PyZOX

    if not PyZOX.SystemInit():
        pytest.fail(f"SystemInit failed: {PyZOX.GetLastErrorMessage()}", pytrace=False)
    try:
        status, devices = PyZOX.SystemListDevices(PyZOX.SystemListDeviceTypeEnum.All)
        if status < 0:
            pytest.fail(f"SystemListDevices failed: {PyZOX.GetLastErrorMessage()}", pytrace=False)
        yield devices
    finally:
        PyZOX.SystemShutdown()


def _first_device_for(devices: list[PyZOX.Device], camera: str) -> PyZOX.Device:
    for device in devices:
        ok, info = device.GetDeviceInfo()
        if ok and getattr(info, f"support_{camera.lower()}"):
            return device
    pytest.fail(f"no virtual device supports {camera}", pytrace=False)


def _opened(kind: str, camera: Camera) -> Iterator[Camera]:
    """Opens a created camera for one test; closes and destroys it afterwards."""
    import PyZOX

    try:
        if not camera.Open():
            pytest.fail(f"{kind}.Open failed: {PyZOX.GetLastErrorMessage()}", pytrace=False)
        yield camera
        camera.Close()
    finally:
        type(camera).Destroy(camera)


@pytest.fixture
def zox_x1(zox_system: list[PyZOX.Device]) -> Iterator[PyZOX.X1]:
    """An opened X1 camera (left camera) on the first device that supports X1; closed and destroyed after."""
    import PyZOX

    device = _first_device_for(zox_system, "X1")
    yield from _opened("X1", PyZOX.X1.Create(device, PyZOX.CameraID.CameraID_Left))


@pytest.fixture
def zox_x2(zox_system: list[PyZOX.Device]) -> Iterator[PyZOX.X2]:
    """An opened X2 camera on the first device that supports X2; closed and destroyed afterwards."""
    import PyZOX

    yield from _opened("X2", PyZOX.X2.Create(_first_device_for(zox_system, "X2")))
