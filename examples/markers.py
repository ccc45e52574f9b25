"""Coded circle markers on a virtual device.

Places a card of twelve coded markers in front of a virtual device (zoxsim.set_devices), captures
it as an X1 camera, finds the markers with PyZOX.DetectCodedCircleMarker, and saves the image with
each marker drawn on it (a circle, a cross at its centre and its code) as a PNG. Compares what was
found with what was placed (zoxsim.targets). Needs only PyZOX and NumPy.

    python examples/markers.py [output.png]      # markers.png by default
"""

import math
import sys

import numpy

import PyZOX
import zoxsim

SERIAL = "MARKERS1"
Colour = tuple[int, int, int]  # blue, green, red
RED: Colour = (0, 0, 255)
GREEN: Colour = (0, 200, 0)

# 3 x 5 pixel digits, one string of rows per digit.
DIGITS = {
    "0": "111101101101111", "1": "010110010010111", "2": "111001111100111", "3": "111001111001111",
    "4": "101101111001001", "5": "111100111001111", "6": "111100111101111", "7": "111001010010010",
    "8": "111101111101111", "9": "111101111001111",
}


def require(succeeded: bool, what: str) -> None:
    """Stops with the SDK's reason when a call reports failure; a successful call leaves the last
    error as it was, so it is read only after a status said failure."""
    if not succeeded:
        raise SystemExit(f"{what} failed: {PyZOX.GetLastErrorMessage()} (error {PyZOX.GetLastError()})")


def place_card() -> None:
    """One device looking at the tabletop with a marker card 0.55 m in front, tilted 25 degrees."""
    tilt = math.radians(25)
    zoxsim.set_devices([{
        "sn": SERIAL,
        "image_size": {"width": 1280, "height": 1024},
        "targets": {"markers": {"count": 12, "r0_mm": 6.0, "spacing_mm": 45.0,
                                "pose": {"rotation": [tilt, 0.0, 0.0], "translation": [0.0, 0.0, 0.55]}}},
    }])


def capture() -> PyZOX.Image:
    camera = PyZOX.X1.Create(PyZOX.SystemFindDevice(SERIAL))
    require(camera.IsValid(), "X1.Create")
    require(camera.Open(), "X1.Open")
    options = PyZOX.X1_CaptureOptions()
    options.exposure_time_2d = 6  # the light-grey card stays below saturation
    require(camera.Capture2D(options), "X1.Capture2D")
    image = camera.GetImage()
    require(image.IsValid(), "X1.GetImage")
    camera.Close()
    return image


def paint(pixels: numpy.ndarray, rows: numpy.ndarray, cols: numpy.ndarray, colour: Colour) -> None:
    inside = (rows >= 0) & (rows < pixels.shape[0]) & (cols >= 0) & (cols < pixels.shape[1])
    pixels[rows[inside], cols[inside]] = colour


def draw_marker(pixels: numpy.ndarray, x: float, y: float, code: int, radius: int = 48) -> None:
    angles = numpy.linspace(0, 2 * math.pi, 8 * radius)
    paint(pixels, numpy.round(y + radius * numpy.sin(angles)).astype(int),
          numpy.round(x + radius * numpy.cos(angles)).astype(int), RED)
    arm = numpy.arange(-8, 9)
    row, col = int(round(y)), int(round(x))
    paint(pixels, numpy.full_like(arm, row), col + arm, RED)
    paint(pixels, row + arm, numpy.full_like(arm, col), RED)
    draw_text(pixels, str(code), col + radius + 4, row - 7, GREEN)


def draw_text(pixels: numpy.ndarray, text: str, left: int, top: int, colour: Colour, scale: int = 3) -> None:
    for k, digit in enumerate(text):
        glyph = numpy.array([int(bit) for bit in DIGITS[digit]]).reshape(5, 3)
        rows, cols = numpy.nonzero(numpy.kron(glyph, numpy.ones((scale, scale), int)))
        paint(pixels, top + rows, left + k * 4 * scale + cols, colour)


def main() -> None:
    output = sys.argv[1] if len(sys.argv) > 1 else "markers.png"
    zoxsim.reset()
    place_card()
    require(PyZOX.SystemInit(), "SystemInit")
    image = capture()
    found = PyZOX.DetectCodedCircleMarker(image, PyZOX.CodedCircleMarkerType())

    grey = numpy.asarray(image).reshape(image.GetSize().height, image.GetSize().width)
    drawing = PyZOX.ImageCreate(PyZOX.ImageTypeEnum.BGR8, image.GetSize())
    pixels = numpy.asarray(drawing)  # the SDK image's own memory
    pixels[:] = grey[..., None]
    for marker in found:
        draw_marker(pixels, marker.x, marker.y, marker.code)
    saved = drawing.SaveImage(output)
    PyZOX.Image.Destroy(drawing)
    require(saved, f"SaveImage({output!r})")

    placed = {code: centre for code, centre in zoxsim.targets(SERIAL)["markers"]}
    print(f"{len(found)} markers found, {len(placed)} placed")
    for marker in found:
        where = placed.get(marker.code)
        truth = f"placed at ({where[0]:+.3f}, {where[1]:+.3f}, {where[2]:.3f}) m" if where else "not placed"
        print(f"  code {marker.code:4d} at pixel ({marker.x:7.2f}, {marker.y:7.2f}), {truth}")
    print("every placed code found:", sorted(placed) == sorted(m.code for m in found))
    print("image saved:", output)
    PyZOX.SystemShutdown()


if __name__ == "__main__":
    main()
