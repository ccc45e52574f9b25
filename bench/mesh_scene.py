"""What a scene of a million triangles costs a capture, beside the same view of the tabletop: an X2
capture at 2048 x 1536 of (a) the default tabletop, (b) a bin holding twelve copies of an
82 k-triangle part (one mesh, instanced: 0.98 M triangles) and (c) one wavy surface of 1.0 M
triangles over the whole view. Measured in one run and printed as ratios to (a); the goal is at
most 1.5. Also prints how long setting each scene took (reading, settling, building the ray
caster's hierarchy).

    python bench/mesh_scene.py [captures]
"""

import sys
import time

import numpy
import trimesh

import PyZOX
import zoxsim
from timing import best_time

SIZE = {"width": 2048, "height": 1536}
TABLE = {"name": "table", "shape": "plane", "albedo": 0.45}


def bin_of_parts() -> dict:
    ball = trimesh.creation.icosphere(subdivisions=6, radius=25.0)  # 81 920 triangles, millimetres
    return {"objects": [TABLE, {"name": "bin", "shape": "bin", "size": [300, 220, 100], "wall": 6, "unit": "mm",
                                "parts": {"name": "ball", "mesh": (ball.vertices, ball.faces), "unit": "mm",
                                          "count": 12, "seed": 1}}]}


def wavy_surface(side: int = 708) -> dict:
    """A height field of side x side vertices, 2 (side - 1)^2 triangles, 1.2 m across."""
    u, v = numpy.meshgrid(numpy.linspace(-0.6, 0.6, side), numpy.linspace(-0.45, 0.45, side))
    w = 0.03 * numpy.sin(u * 40) * numpy.cos(v * 30) + 0.04
    vertices = numpy.stack([u, v, w], axis=-1).reshape(-1, 3)
    k = numpy.arange(side * side).reshape(side, side)[:-1, :-1].ravel()
    triangles = numpy.concatenate([numpy.stack([k, k + 1, k + side], 1), numpy.stack([k + 1, k + side + 1, k + side], 1)])
    return {"objects": [TABLE, {"name": "surface", "mesh": (vertices, triangles)}]}


def capture_time(scene, captures: int) -> tuple[float, float]:
    zoxsim.reset()
    device = {"sn": "BENCH", "image_size": SIZE}
    if scene is not None:
        device["scene"] = scene
    start = time.perf_counter()
    zoxsim.set_devices([device])
    setting = time.perf_counter() - start
    PyZOX.SystemInit()
    camera = PyZOX.X2.Create(PyZOX.SystemFindDevice("BENCH"))
    assert camera.Open(), PyZOX.GetLastErrorMessage()
    best = best_time(lambda: camera.Capture(), rounds=captures, after=lambda ok: None)
    camera.Close()
    PyZOX.X2.Destroy(camera)
    return best, setting


def main() -> None:
    captures = int(sys.argv[1]) if len(sys.argv) > 1 else 3
    tabletop, _ = capture_time(None, captures)
    print(f"X2 capture of the tabletop at 2048 x 1536: {tabletop * 1e3:.0f} ms")
    for label, scene in [("bin of 12 instanced parts, 0.98 M triangles", bin_of_parts()),
                         ("one surface of 1.0 M triangles", wavy_surface())]:
        best, setting = capture_time(scene, captures)
        print(f"{label}: {best * 1e3:.0f} ms, setting the scene {setting:.2f} s; "
              f"ratio to the tabletop: {best / tabletop:.2f}")


if __name__ == "__main__":
    main()
