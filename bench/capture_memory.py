"""Resident memory over repeated captures of one camera: the results are written into the same
objects while their size is unchanged, so memory must not grow. Prints the growth measured in
one run.

    python bench/capture_memory.py [captures]
"""

import os
import sys

import numpy

import PyZOX
import zoxsim


def resident_mib() -> float:
    with open("/proc/self/statm") as statm:
        return int(statm.read().split()[1]) * os.sysconf("SC_PAGE_SIZE") / 2**20


def main() -> None:
    captures = int(sys.argv[1]) if len(sys.argv) > 1 else 500
    zoxsim.reset()
    PyZOX.SystemInit()
    camera = PyZOX.X1.Create(PyZOX.SystemFindDevice("ZXD2M2304001"))
    assert camera.Open(), PyZOX.GetLastErrorMessage()
    for _ in range(10):  # results, pools and caches settle
        camera.Capture()
    before = resident_mib()
    for _ in range(captures):
        assert camera.Capture(), PyZOX.GetLastErrorMessage()
        numpy.asarray(camera.GetPointMap())
        camera.GetImage(), camera.GetDepthMap(), camera.GetConfidenceMap()
    after = resident_mib()
    camera.Close()
    PyZOX.X1.Destroy(camera)
    print(f"resident memory: {before:.1f} MiB after 10 captures, {after:.1f} MiB after {captures} more")
    print(f"growth over {captures} captures: {after - before:+.1f} MiB")


if __name__ == "__main__":
    main()
