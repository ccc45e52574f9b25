"""Two-camera calibration with the coded marker card, written with zox.

Two devices look at one card of coded circle markers from different places. Both capture at
once (one thread per camera), the SDK's marker tool works out the second camera's pose in the
first one's frame, and the result is written as JSON: p_first = R p_second + t, in metres.

On the virtual SDK the script first places the card (zoxsim), in view of both devices, and
compares the result with that placement.

    python examples/two_camera_calibration.py [calibration.json]
"""

import json
import math
import sys
from concurrent.futures import ThreadPoolExecutor

import numpy
import numpy.typing

import zox
import zoxsim
from zox import tools

Matrix = numpy.typing.NDArray[numpy.float64]
FIRST, SECOND = "CAL-A", "CAL-B"
CARD = {"count": 9, "r0_mm": 8.0, "spacing_mm": 60.0}


def motion(rotation_vector: tuple[float, float, float], translation: tuple[float, float, float]) -> Matrix:
    """The 4 x 4 rigid motion of a rotation vector (radians, axis times angle) and a translation (metres)."""
    axis = numpy.asarray(rotation_vector, dtype=float)
    angle = float(numpy.linalg.norm(axis))
    k = numpy.zeros((3, 3)) if angle == 0 else numpy.cross(numpy.eye(3), axis / angle)
    m = numpy.eye(4)
    m[:3, :3] = numpy.eye(3) + math.sin(angle) * k + (1 - math.cos(angle)) * k @ k
    m[:3, 3] = translation
    return m


def rotation_vector(m: Matrix) -> list[float]:
    angle = math.acos(max(-1.0, min(1.0, (numpy.trace(m[:3, :3]) - 1) / 2)))
    if angle < 1e-12:
        return [0.0, 0.0, 0.0]
    axis = numpy.array([m[2, 1] - m[1, 2], m[0, 2] - m[2, 0], m[1, 0] - m[0, 1]]) / (2 * math.sin(angle))
    return [float(v) for v in axis * angle]


def place_card(first_from_second: Matrix) -> None:
    """Virtual set-up: the card 0.6 m in front of the first device, so the second one sees it too."""
    card_in_first = motion((0.1, 0.25, 0.0), (0.03, 0.0, 0.6))
    card_in_second = numpy.linalg.inv(first_from_second) @ card_in_first
    devices = []
    for serial, card in ((FIRST, card_in_first), (SECOND, card_in_second)):
        pose = {"rotation": rotation_vector(card), "translation": [float(v) for v in card[:3, 3]]}
        devices.append({"sn": serial, "image_size": {"width": 640, "height": 512}, "scene": {"kind": b"empty"},
                        "targets": {"markers": {**CARD, "pose": pose}}})
    zoxsim.set_devices(devices)


def capture(serial: str) -> zox.Frame:
    with zox.open_camera(serial, "x1") as camera:
        # A lower 2-D exposure keeps the light-grey card below saturation at 0.6 m.
        return camera.capture(zox.X1Options(exposure_time_2d=6))


def main() -> None:
    output = sys.argv[1] if len(sys.argv) > 1 else "two_camera_calibration.json"
    zoxsim.reset()
    placed = motion((0.05, -0.2, 0.03), (0.12, 0.01, -0.02))  # the second device's pose in the first's frame
    place_card(placed)

    try:
        with zox.system(), ThreadPoolExecutor(max_workers=2) as pool:  # both devices capture at the same time
            first, second = pool.map(capture, (FIRST, SECOND))
        assert first.points is not None and first.image is not None  # a 3-D capture has both
        assert second.points is not None and second.image is not None
        for serial, image in ((first.serial, first.image), (second.serial, second.image)):
            markers = tools.detect_markers(image)
            print(f"{serial}: {len(markers.codes)} markers, codes {sorted(markers.codes.tolist())}")
        rotation, translation = tools.two_camera_transform(first.points, first.image, second.points, second.image)
    except zox.ZoxError as error:
        sys.exit(f"calibration failed: {error}")

    with open(output, "w", encoding="utf-8") as file:
        json.dump({"first": FIRST, "second": SECOND, "rotation": rotation.tolist(),
                   "translation_m": translation.tolist()}, file, indent=2)
    angle_error = math.degrees(math.acos(max(-1.0, min(1.0, (numpy.trace(rotation.T @ placed[:3, :3]) - 1) / 2))))
    print("R =", numpy.array2string(rotation, precision=5, suppress_small=True).replace("\n", "\n    "))
    print("t =", numpy.array2string(translation * 1000, precision=2), "mm")
    print(f"against the placement: {angle_error:.4f} degrees, "
          f"{numpy.linalg.norm(translation - placed[:3, 3]) * 1000:.3f} mm")
    print("written:", output)


if __name__ == "__main__":
    main()
