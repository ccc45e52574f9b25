"""Peak memory of a capture against the memory of its results: the growth of the peak resident
set over a device's first X1 and X2 captures at 2048 x 1536 (the results are made then), over
later captures (which write into the same results), and the page faults a later capture takes.
Each kind runs in a fresh process. Goal: peak at most 1.3 x the results.

    python bench/capture_peak_memory.py [captures]
"""

import os
import resource
import subprocess
import sys

import numpy

import PyZOX
import zoxsim

SN = "ZXD2C2401002"  # the GigE colour unit, 2048 x 1536


def resident(field: str) -> int:
    with open("/proc/self/status") as status:
        for line in status:
            if line.startswith(field + ":"):
                return int(line.split()[1]) * 1024
    raise RuntimeError(f"no {field} in /proc/self/status")


def reset_peak() -> int:
    """Starts the peak afresh at the current resident set, which it returns."""
    with open("/proc/self/clear_refs", "w") as clear:
        clear.write("5")
    return resident("VmRSS")


def result_bytes(camera, kind) -> int:
    maps = [camera.GetPointMap(), camera.GetDepthMap(), camera.GetConfidenceMap()]
    if kind is PyZOX.X2:
        maps += [camera.GetCorrespondMap(), camera.GetImage(PyZOX.CameraID.CameraID_Left),
                 camera.GetImage(PyZOX.CameraID.CameraID_Right)]
    else:
        maps.append(camera.GetImage())
    return sum(numpy.asarray(m).nbytes for m in maps)


def measure(name: str, captures: int) -> None:
    kind = getattr(PyZOX, name)
    zoxsim.reset()
    PyZOX.SystemInit()
    camera = kind.Create(PyZOX.SystemFindDevice(SN))
    assert camera.Open(), PyZOX.GetLastErrorMessage()
    # The unit starts with its protective cover closed, and captures only once it is open.
    assert camera.OpenProtectiveCover(), PyZOX.GetLastErrorMessage()
    before = reset_peak()
    assert camera.Capture(), PyZOX.GetLastErrorMessage()
    first_peak = resident("VmHWM") - before
    results = result_bytes(camera, kind)
    before = reset_peak()
    faults = resource.getrusage(resource.RUSAGE_SELF).ru_minflt
    for _ in range(captures):
        assert camera.Capture(), PyZOX.GetLastErrorMessage()
    faults = (resource.getrusage(resource.RUSAGE_SELF).ru_minflt - faults) / captures
    later_peak = resident("VmHWM") - before
    camera.Close()
    kind.Destroy(camera)
    mib = 2**20
    print(f"{name}: results {results / mib:.0f} MiB; first capture peak +{first_peak / mib:.0f} MiB "
          f"= {first_peak / results:.2f} x the results (goal: at most 1.3); later captures peak "
          f"+{later_peak / mib:.0f} MiB, {faults:.0f} page faults per capture")


def main() -> None:
    if len(sys.argv) > 2 and sys.argv[1] == "--kind":
        measure(sys.argv[2], int(sys.argv[3]))
        return
    captures = sys.argv[1] if len(sys.argv) > 1 else "3"
    for name in ("X1", "X2"):
        subprocess.run([sys.executable, __file__, "--kind", name, captures], check=True)


if __name__ == "__main__":
    main()
