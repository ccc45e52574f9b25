"""Ground truth of the printed targets placed in front of the virtual devices."""

from __future__ import annotations

import math
from typing import Any

from . import _devices

__all__: list[str] = ["targets", "marker_codes"]


def marker_codes(count: int, n: int = 12) -> list[int]:
    """The first `count` codes of markers with `n` sectors, ascending: the nonzero n-bit words
    that are their own smallest cyclic rotation (fewer when n bits have fewer)."""
    mask = (1 << n) - 1

    def smallest_rotation(bits: int) -> int:
        return min(((bits >> k) | (bits << (n - k))) & mask for k in range(n))

    codes: list[int] = []
    bits = 1
    while len(codes) < count and bits <= mask:
        if smallest_rotation(bits) == bits:
            codes.append(bits)
        bits += 1
    return codes


def _grid(count: int, cols: int, spacing: float) -> list[tuple[float, float]]:
    rows = -(-count // cols)
    return [((k % cols - (cols - 1) / 2) * spacing, (k // cols - (rows - 1) / 2) * spacing) for k in range(count)]


def _placed(pose: dict[str, list[float]], plane_points: list[tuple[float, float]]) -> list[tuple[float, float, float]]:
    """Card-plane points (metres) in the left camera's frame: Rodrigues' rotation, then the translation."""
    rx, ry, rz = pose["rotation"]
    angle = math.sqrt(rx * rx + ry * ry + rz * rz)
    kx, ky, kz = (rx / angle, ry / angle, rz / angle) if angle > 0 else (0.0, 0.0, 0.0)
    c, s, v = math.cos(angle), math.sin(angle), 1 - math.cos(angle)
    r = [
        [c + kx * kx * v, kx * ky * v - kz * s, kx * kz * v + ky * s],
        [ky * kx * v + kz * s, c + ky * ky * v, ky * kz * v - kx * s],
        [kz * kx * v - ky * s, kz * ky * v + kx * s, c + kz * kz * v],
    ]
    t = pose["translation"]
    def placed(x: float, y: float) -> tuple[float, float, float]:
        px, py, pz = (r[i][0] * x + r[i][1] * y + t[i] for i in range(3))
        return px, py, pz

    return [placed(x, y) for x, y in plane_points]


def targets(serial: str | bytes) -> dict[str, Any]:
    """Where the printed targets of device `serial` lie, in its left camera's frame (metres).

    Returns ``{"markers": [(code, (x, y, z)), ...], "board": [(x, y, z), ...]}``: the marker
    card's codes and centres in card order (row after row, ceil(sqrt(count)) to a row), and
    the board's circle centres row after row (circle (r, c) at index r * cols + c). Lists are
    empty for a card that is not placed. Raises ValueError for an unknown serial number. The
    virtual SDK's tools never read this: they work on pixels and points only.
    """
    wanted = serial.encode() if isinstance(serial, str) else bytes(serial)
    device = next((d for d in _devices.devices() if d["sn"] == wanted), None)
    if device is None:
        raise ValueError(f"zoxsim.targets: no virtual device has the serial number {serial!r}")
    card, board = device["targets"]["markers"], device["targets"]["board"]
    markers: list[tuple[int, tuple[float, float, float]]] = []
    if card["count"] > 0:
        cols = math.isqrt(card["count"] - 1) + 1
        centres = _placed(card["pose"], _grid(card["count"], cols, card["spacing_mm"] / 1000))
        markers = list(zip(marker_codes(card["count"], card["N"]), centres))
    circles: list[tuple[float, float, float]] = []
    if board["rows"] > 0:
        count, cols = board["rows"] * board["cols"], board["cols"]
        circles = _placed(board["pose"], _grid(count, cols, board["spacing_mm"] / 1000))
    return {"markers": markers, "board": circles}
