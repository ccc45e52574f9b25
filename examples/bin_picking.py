"""A bin of parts in front of a virtual device, with the ground truth drawn on the capture.

Makes a part (a ring, 40 mm across) and writes it as an STL file in millimetres, as CAD exports
are; writes a scene file beside it: the table and a bin into which fourteen copies of the part are
dropped and settled by a physics engine (pybullet; the same seed gives the same bin). A virtual
device looks at the scene (zoxsim.set_devices takes the file), captures it as an X1 camera, and
the ground-truth pose of each part (zoxsim.scene) is drawn onto the image as its three axes: x red,
y green, z blue. Saves the drawing as a PNG and prints each part's pose in the camera frame and
how much of it the camera saw. Needs PyZOX with its scenes extra (trimesh, pybullet).

    python examples/bin_picking.py [output.png]      # bin.png by default; part.stl, cell.json beside it
"""

import math
import pathlib
import sys

import numpy
import trimesh

import PyZOX
import zoxsim

SERIAL = "BIN1"
AXIS_MM = 25.0
Colour = tuple[int, int, int]  # blue, green, red, as BGR8 images hold them
AXIS_COLOURS: list[Colour] = [(0, 0, 255), (0, 200, 0), (255, 64, 0)]


def write_part_and_scene(folder: pathlib.Path) -> pathlib.Path:
    """part.stl (a ring in millimetres) and cell.json, whose mesh path is relative to it."""
    ring = trimesh.creation.annulus(r_min=10.0, r_max=20.0, height=12.0)
    ring.export(folder / "part.stl")
    scene = {
        "objects": [
            {"name": "table", "shape": "plane", "albedo": 0.45},
            {"name": "bin", "shape": "bin", "size": [200, 150, 80], "wall": 6, "unit": "mm", "albedo": 0.25,
             "parts": {"name": "ring", "mesh": str(folder / "part.stl"), "unit": "mm", "albedo": 0.75,
                       "count": 14, "seed": 7}},
        ],
    }
    path = folder / "cell.json"
    zoxsim.save_scene(scene, path)
    return path


def capture() -> PyZOX.X1:
    camera = PyZOX.X1.Create(PyZOX.SystemFindDevice(SERIAL))
    camera.Open()
    camera.Capture()
    return camera


def project(points: numpy.ndarray, matrix: list[float], distortion: list[float]) -> numpy.ndarray:
    """Pixels of camera-frame points through the reported calibration (k1 k2 p1 p2 k3)."""
    x, y = points[:, 0] / points[:, 2], points[:, 1] / points[:, 2]
    k1, k2, p1, p2, k3 = distortion
    r2 = x * x + y * y
    radial = 1 + k1 * r2 + k2 * r2 * r2 + k3 * r2 * r2 * r2
    xd = x * radial + 2 * p1 * x * y + p2 * (r2 + 2 * x * x)
    yd = y * radial + p1 * (r2 + 2 * y * y) + 2 * p2 * x * y
    return numpy.stack([matrix[0] * xd + matrix[1] * yd + matrix[2], matrix[4] * yd + matrix[5]], axis=1)


def draw_line(pixels: numpy.ndarray, start: numpy.ndarray, end: numpy.ndarray, colour: Colour) -> None:
    steps = int(numpy.abs(end - start).max()) + 1
    for width in (-1, 0, 1):
        t = numpy.linspace(0.0, 1.0, steps)
        cols = numpy.round(start[0] + t * (end[0] - start[0])).astype(int) + width
        rows = numpy.round(start[1] + t * (end[1] - start[1])).astype(int)
        inside = (rows >= 0) & (rows < pixels.shape[0]) & (cols >= 0) & (cols < pixels.shape[1])
        pixels[rows[inside], cols[inside]] = colour


def main() -> None:
    output = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else "bin.png").resolve()
    zoxsim.reset()
    scene_file = write_part_and_scene(output.parent)
    zoxsim.set_devices([{"sn": SERIAL, "image_size": {"width": 1280, "height": 1024}, "scene": str(scene_file)}])
    PyZOX.SystemInit()
    camera = capture()
    image = camera.GetImage()
    ok, matrix, distortion = camera.GetIntrinsicParameters()
    truth = zoxsim.scene(SERIAL)

    size = image.GetSize()
    grey = numpy.asarray(image).reshape(size.height, size.width)
    drawing = PyZOX.ImageCreate(PyZOX.ImageTypeEnum.BGR8, size)
    pixels = numpy.asarray(drawing)  # the SDK image's own memory
    pixels[:] = grey[..., None]
    parts = [o for o in truth["objects"] if o["name"].startswith("ring ")]
    for part in parts:
        # The mesh's frame is in millimetres: its axes, AXIS_MM long, in metres in the camera frame.
        ends = numpy.vstack([numpy.zeros(3), numpy.eye(3) * AXIS_MM]) * part["scale"]
        in_camera = (part["left_from_object"] @ numpy.hstack([ends, numpy.ones((4, 1))]).T).T[:, :3]
        at = project(in_camera, list(matrix), list(distortion))
        for axis, colour in enumerate(AXIS_COLOURS):
            draw_line(pixels, at[0], at[axis + 1], colour)
    saved = drawing.SaveImage(str(output))
    PyZOX.Image.Destroy(drawing)

    print(f"{len(parts)} parts in the bin, calibration read: {ok}")
    for part in parts:
        x, y, z = part["left_from_object"][:3, 3] * 1000
        tilt = math.degrees(math.acos(max(-1.0, min(1.0, part["world_from_object"][2, 2]))))
        print(f"  {part['name']:8s} at ({x:+7.1f}, {y:+7.1f}, {z:6.1f}) mm in the camera frame, "
              f"axis tilted {tilt:5.1f} deg, {100 * part['visible_fraction']:5.1f} % visible")
    print("scene file:", scene_file)
    print("image saved:", saved, output)
    camera.Close()
    PyZOX.SystemShutdown()


if __name__ == "__main__":
    main()
