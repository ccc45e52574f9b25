"""Resident memory over create/destroy cycles of the main kinds of objects, each through PyZOX:
images and point maps (made, cloned, destroyed; also destroyed into the pool), device handles,
X1 and X2 cameras (made, opened, destroyed), compensators, and maps from zoxsim. A leak of a
few bytes per cycle shows as growth that rises with the number of cycles; prints the growth of
each kind after the first tenth of the cycles and after all of them, the bytes per cycle over the
last nine tenths, and the ratio of the two growths, measured in one run. The journal of calls
(bounded, but up to 100 000 calls) is cleared every 1000 cycles so that it is not what grows.

    python bench/leak_cycles.py [cycles]        # default 100000
"""

import os
import sys
import time

import numpy

import PyZOX
import zoxsim
from PyZOX import CameraID, ImageTypeEnum, PointMapTypeEnum, Size

SMALL = {"image_size": {"width": 32, "height": 24}}


def resident_kib() -> float:
    with open("/proc/self/statm") as statm:
        return int(statm.read().split()[1]) * os.sysconf("SC_PAGE_SIZE") / 1024


def image_cycle() -> None:
    image = PyZOX.ImageCreate(ImageTypeEnum.Mono8, Size(64, 48))
    PyZOX.Image.Destroy(image.Clone())
    PyZOX.Image.Destroy(image)


def pooled_image_cycle() -> None:
    PyZOX.ImageDestroy(PyZOX.ImageCreate(ImageTypeEnum.BGR8, Size(64, 48)), no_reuse=False)


def point_map_cycle() -> None:
    points = PyZOX.PointMapCreate(PointMapTypeEnum.PointsNormals, Size(64, 48))
    numpy.asarray(points)
    PyZOX.PointMap.Destroy(points.Clone())
    PyZOX.PointMap.Destroy(points)


def device_cycle() -> None:
    PyZOX.Device.Destroy(PyZOX.SystemFindDevice("SIM0001"))


def x1_cycle() -> None:
    camera = PyZOX.X1.Create(PyZOX.SystemFindDevice("SIM0001"), CameraID.CameraID_Left)
    camera.Open()
    PyZOX.X1.Destroy(camera)


def x2_cycle() -> None:
    camera = PyZOX.X2.Create(PyZOX.SystemFindDevice("SIM0001"))
    camera.Open()
    PyZOX.X2.Destroy(camera)


def compensator_cycle() -> None:
    PyZOX.Compensator_FixedMarkers()


def zoxsim_maps_cycle() -> None:
    zoxsim.depth_map(numpy.ones((4, 4)))
    zoxsim.correspond_map(numpy.ones((4, 4, 2)))
    zoxsim.reset()  # the only way these maps end


CYCLES = [
    ("image + clone", image_cycle),
    ("pooled image", pooled_image_cycle),
    ("point map + clone", point_map_cycle),
    ("device handle", device_cycle),
    ("X1 open/destroy", x1_cycle),
    ("X2 open/destroy", x2_cycle),
    ("compensator", compensator_cycle),
    ("zoxsim maps + reset", zoxsim_maps_cycle),
]


def prepare() -> None:
    zoxsim.reset()
    zoxsim.set_devices([SMALL])
    PyZOX.SystemInit()


def run(cycle, cycles: int) -> None:
    for done in range(cycles):
        cycle()
        if done % 1000 == 999:
            zoxsim.clear_calls()


def measure(cycle, cycles: int) -> tuple[float, float, float]:
    """Growth in KiB after the first and after all `cycles`, and the seconds taken."""
    prepare()
    for _ in range(1000):  # pools, caches and the allocator settle
        cycle()
    prepare()
    start, began = resident_kib(), time.perf_counter()
    tenth = max(cycles // 10, 1)
    run(cycle, tenth)
    first = resident_kib() - start
    run(cycle, cycles - tenth)
    last = resident_kib() - start
    return first, last, time.perf_counter() - began


def main() -> None:
    cycles = int(sys.argv[1]) if len(sys.argv) > 1 else 100_000
    print(f"resident memory growth over {cycles} create/destroy cycles of each kind")
    print(f"{'kind':<22}{'first 10% (KiB)':>17}{'all (KiB)':>12}{'bytes/cycle':>13}{'all/first':>11}{'s':>7}")
    for name, cycle in CYCLES:
        first, last, seconds = measure(cycle, cycles)
        later = (last - first) * 1024 / (cycles - max(cycles // 10, 1))
        ratio = f"{last / first:.2f}" if first > 0 else "-"
        print(f"{name:<22}{first:>17.0f}{last:>12.0f}{later:>13.2f}{ratio:>11}{seconds:>7.1f}")
        leftover = {kind: count for kind, count in zoxsim.live_objects().items() if count and kind != "devices"}
        if leftover and name != "pooled image":
            print(f"  still live after the cycles: {leftover}")
    zoxsim.reset()
    print(f"live objects after the reset: {sum(zoxsim.live_objects().values())}")


if __name__ == "__main__":
    main()
