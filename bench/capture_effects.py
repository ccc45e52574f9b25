"""What the capture's physical effects cost: an X2 capture at 2048 x 1536 of the tabletop with
the device's defaults, against the same capture with each effect turned off by its device
property, and with all of them off (an ideal decoder, disparity_noise_px 0). Measured in one run
and printed as ratios to the defaults.

    python bench/capture_effects.py [captures]
"""

import sys

import PyZOX
import zoxsim
from timing import best_time

SIZE = {"width": 2048, "height": 1536}
VARIANTS = [
    ("defaults", {}),
    ("no inter-reflection", {"inter_reflection": False}),
    ("no defocus", {"projector_defocus_px": 0.0}),
    ("no wrong orders", {"decoding_outliers": False}),
    ("no calibration error or drift", {"trueness_error_mm": 0.0, "thermal_drift_mm": 0.0}),
    ("an ideal decoder (all of them off)", {"disparity_noise_px": 0.0}),
]


def capture_time(properties: dict, captures: int) -> float:
    zoxsim.reset()
    zoxsim.set_devices([{"sn": "BENCH", "image_size": SIZE, **properties}])
    PyZOX.SystemInit()
    camera = PyZOX.X2.Create(PyZOX.SystemFindDevice("BENCH"))
    assert camera.Open(), PyZOX.GetLastErrorMessage()
    best = best_time(lambda: camera.Capture(), rounds=captures)
    camera.Close()
    PyZOX.X2.Destroy(camera)
    return best


def main() -> None:
    captures = int(sys.argv[1]) if len(sys.argv) > 1 else 3
    times = {label: capture_time(properties, captures) for label, properties in VARIANTS}
    defaults = times["defaults"]
    print(f"X2 capture of the tabletop at 2048 x 1536 with the defaults: {defaults * 1e3:.0f} ms")
    for label, _ in VARIANTS[1:]:
        print(f"{label}: {times[label] * 1e3:.0f} ms, ratio to the defaults {times[label] / defaults:.2f}")


if __name__ == "__main__":
    main()
