"""The SDK's device system as a shared session, and plain descriptions of the devices."""

from __future__ import annotations

import contextlib
import threading
from collections.abc import Iterator
from dataclasses import dataclass
from typing import Any

import PyZOX

from . import _sdk
from .errors import NotFoundError

__all__ = ["system", "devices", "DeviceDescription", "NetworkUnit", "find_device"]


class _Session:
    """Starts the SDK's system for the first user and shuts it down after the last one.

    A system that was already running when zox first needed it (started by the script itself
    through PyZOX) belongs to the script: zox never shuts it down.
    """

    def __init__(self) -> None:
        self._lock = threading.Lock()
        self._users = 0
        self._started_here = False

    def enter(self) -> None:
        with self._lock:
            if not PyZOX.SystemIsInited():
                _sdk.call("ZOX::SystemInit", PyZOX.SystemInit)
                self._started_here = True
            self._users += 1

    def leave(self) -> None:
        with self._lock:
            self._users -= 1
            if self._users == 0 and self._started_here:
                self._started_here = False
                _sdk.call("ZOX::SystemShutdown", PyZOX.SystemShutdown, ok=lambda _: True)


_session = _Session()


@contextlib.contextmanager
def system() -> Iterator[None]:
    """The device system for the duration of a ``with`` block, started if it is not running.

    Blocks nest and may overlap across threads: the system zox started is shut down when the
    last block (or camera) using it ends.
    """
    _session.enter()
    try:
        yield
    finally:
        _session.leave()


def _names(enumeration: Any, bits: int) -> tuple[str, ...]:
    """The single-bit members of a bit-set enumeration set in `bits`, a spelled-out alias preferred
    to a numbered one (Left to 0)."""
    chosen: dict[int, str] = {}
    for name, member in enumeration.__members__.items():
        value, short = int(member), name.split("_", 1)[-1]
        if value & (value - 1) == 0 and value & bits and (value not in chosen or chosen[value].isdigit()):
            chosen[value] = short
    return tuple(chosen[value] for value in sorted(chosen))


@dataclass(frozen=True)
class NetworkUnit:
    """The network settings of one unit of a GigE device (its light machine or one of its cameras)."""

    unit: str
    mode: str
    address: str
    mask: str
    gateway: str
    mtu: int

    def __str__(self) -> str:
        return f"{self.unit}: {self.mode} {self.address} / {self.mask} via {self.gateway}, MTU {self.mtu}"


@dataclass(frozen=True)
class DeviceDescription:
    """What the SDK says of one device, as plain Python values."""

    name: str
    serial: str
    factory_date: str
    port: str
    port_type: str
    cameras: tuple[str, ...]
    board_model: int
    supports_x1: bool
    supports_x2: bool
    colours: tuple[str, ...]
    capture_modes: tuple[str, ...]
    working_distance_mm: tuple[int, int]
    protective_cover: bool
    network: tuple[NetworkUnit, ...] = ()
    """The units' network settings; empty for USB devices."""

    @classmethod
    def from_info(cls, info: PyZOX.DeviceInfo, network: tuple[NetworkUnit, ...] = ()) -> DeviceDescription:
        return cls(
            name=info.name, serial=info.sn, factory_date=info.factroydate, port=info.port,
            port_type=info.type.name.split("_", 1)[-1], cameras=_names(PyZOX.CameraID, int(info.cameraid)),
            board_model=info.boardmodel, supports_x1=info.support_x1, supports_x2=info.support_x2,
            colours=_names(PyZOX.ProjectorColor, int(info.support_color)),
            capture_modes=_names(PyZOX.CaptureMode, int(info.support_capture_mode)),
            working_distance_mm=(info.workingdist_near_mm, info.workingdist_far_mm),
            protective_cover=info.support_protective_cover, network=network,
        )

    def kinds(self) -> tuple[str, ...]:
        """The camera kinds the device opens as: "x1", "x2"."""
        return tuple(kind for kind, ok in (("x1", self.supports_x1), ("x2", self.supports_x2)) if ok)

    def summary(self) -> str:
        """A few lines of text describing the device."""
        near, far = self.working_distance_mm
        lines = [
            f"{self.name} (serial {self.serial}, made {self.factory_date})",
            f"  port: {self.port_type} {self.port}",
            f"  cameras: {', '.join(self.cameras) or 'none'}; opens as {', '.join(self.kinds()).upper() or 'nothing'}",
            f"  projector colours: {', '.join(self.colours) or 'none'}",
            f"  capture modes: {', '.join(self.capture_modes) or 'none'}",
            f"  working distance: {near} to {far} mm",
            f"  protective cover: {'yes' if self.protective_cover else 'no'}",
            *(f"  network {unit}" for unit in self.network),
        ]
        return "\n".join(lines)

    def __str__(self) -> str:
        return self.summary()


def _describe(device: PyZOX.Device) -> DeviceDescription:
    _, info = _sdk.call("ZOX::Device::GetDeviceInfo", device.GetDeviceInfo, ok=lambda result: result[0])
    gige = info.type == PyZOX.PortType.PortType_GIGE
    return DeviceDescription.from_info(info, _network(device) if gige else ())


def _network(device: PyZOX.Device) -> tuple[NetworkUnit, ...]:
    """The settings of the units the device has: the SDK reports no status, and for a unit the
    device lacks it writes nothing (no address, MTU 0)."""
    units = []
    for name, unit in PyZOX.NetworkDevice.__members__.items():
        mode, address, mask, gateway, mtu = device.GetNetworkConfig(unit)
        if address or mtu:
            units.append(NetworkUnit(name.split("_", 1)[-1], mode.name.split("_", 1)[-1], address.decode(),
                                     mask.decode(), gateway.decode(), mtu))
    return tuple(units)


def _listed() -> list[tuple[PyZOX.Device, DeviceDescription]]:
    _, listed = _sdk.call("ZOX::SystemListDevices", PyZOX.SystemListDevices, PyZOX.SystemListDeviceTypeEnum.All,
                          ok=lambda result: result[0] == 0)
    return [(device, _describe(device)) for device in listed if device.IsValid()]


def devices() -> list[DeviceDescription]:
    """Every device the SDK lists, starting the system for the call if it is not running."""
    with system():
        return [description for _, description in _listed()]


def find_device(serial: str | None, kind: str) -> tuple[PyZOX.Device, DeviceDescription]:
    """The device of that serial number, or the first one that opens as `kind`; the system must run."""
    if serial is not None:
        device = _sdk.handle("ZOX::SystemFindDevice", PyZOX.SystemFindDevice, serial)
        return device, _describe(device)
    for device, description in _listed():
        if kind in description.kinds():
            return device, description
    raise NotFoundError("zox.find_device", 4, f"no device opens as {kind.upper()}")
