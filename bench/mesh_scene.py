"""What a scene of a million triangles costs a capture, beside the same view of the tabletop: an X2
capture at 2048 x 1536 of (a) the default tabletop, (b) a bin holding twelve copies of an
82 k-triangle part (one mesh, instanced: 0.98 M triangles) and (c) one wavy surface of 1.0 M
triangles over the whole view. Measured in one run, the scenes' captures taking turns, and
printed as ratios to (a), in wall time and in processor time; the goal is at most 1.5. Also prints
how long setting each scene took (reading, settling, building the ray caster's hierarchy).

    python bench/mesh_scene.py [captures]
"""

import os
import resource
import sys
import time

import numpy
import trimesh

import PyZOX
import zoxsim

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


def cpu_seconds() -> float:
    usage = resource.getrusage(resource.RUSAGE_SELF)
    return usage.ru_utime + usage.ru_stime


def main() -> None:
    captures = int(sys.argv[1]) if len(sys.argv) > 1 else 5
    scenes = [("the tabletop", None), ("bin of 12 instanced parts, 0.98 M triangles", bin_of_parts()),
              ("one surface of 1.0 M triangles", wavy_surface())]
    zoxsim.reset()
    setting = []
    devices = []
    for k, (_, scene) in enumerate(scenes):
        device = {"sn": f"BENCH{k}", "image_size": SIZE}
        if scene is not None:
            device["scene"] = scene
        start = time.perf_counter()
        zoxsim.set_devices(devices + [device])  # each scene's own cost: the earlier ones are kept
        setting.append(time.perf_counter() - start)
        devices.append(device)
    PyZOX.SystemInit()
    cameras = [PyZOX.X2.Create(PyZOX.SystemFindDevice(f"BENCH{k}")) for k in range(len(scenes))]
    for camera in cameras:
        assert camera.Open() and camera.Capture(), PyZOX.GetLastErrorMessage()
    # Round after round over the scenes, so that a load changing on a shared machine meets each.
    wall = [float("inf")] * len(scenes)
    cpu = [float("inf")] * len(scenes)
    for _ in range(captures):
        for k, camera in enumerate(cameras):
            start, start_cpu = time.perf_counter(), cpu_seconds()
            assert camera.Capture(), PyZOX.GetLastErrorMessage()
            wall[k] = min(wall[k], time.perf_counter() - start)
            cpu[k] = min(cpu[k], cpu_seconds() - start_cpu)
    for camera in cameras:
        camera.Close()
        PyZOX.X2.Destroy(camera)
    print(f"X2 capture at {SIZE['width']} x {SIZE['height']}, best of {captures}, on "
          f"{len(os.sched_getaffinity(0))} cores:")
    for k, (label, _) in enumerate(scenes):
        ratio = "" if k == 0 else (f"; ratio to the tabletop: {wall[k] / wall[0]:.2f} (goal: at most 1.5), "
                                   f"in processor time {cpu[k] / cpu[0]:.2f}")
        print(f"  {label}: {wall[k] * 1e3:.0f} ms ({cpu[k] * 1e3:.0f} ms of processor time), "
              f"setting the scene {setting[k]:.2f} s{ratio}")


if __name__ == "__main__":
    main()
