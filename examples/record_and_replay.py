"""Record a few captures of a camera once, then test a measurement against the recording.

On a cell this records real parts and light; here it records the first virtual X1 device. The
replayed device hands the recorded captures out again, so the measurement is the same every run,
and options that act after acquisition (here a z truncation) still apply.

    python examples/record_and_replay.py [recording folder]   (cell-recording; recorded if it is not there yet)
"""

import pathlib
import sys

import numpy

import zox
import zoxsim


def table_height_mm(frame: zox.Frame) -> float:
    """The median depth of the valid points: the table, which fills most of the view."""
    assert frame.depth is not None, "a 3-D capture has its depth"
    return float(numpy.nanmedian(frame.depth) * 1000.0)


def main() -> None:
    folder = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else "cell-recording")
    if not (folder / "manifest.json").exists():
        print(zox.record(folder, kind="x1", count=3, options=zox.X1Options(calc_normal=True)))
    recorded = [table_height_mm(capture.frame()) for capture in zox.open_recording(folder)]

    zoxsim.set_devices([{"recording": folder}])
    with zox.open_camera(kind="x1") as camera:
        replayed = [table_height_mm(camera.capture(zox.X1Options(calc_normal=True))) for _ in recorded]
        assert replayed == recorded, (replayed, recorded)
        zoxsim.set_devices([{"recording": folder}])  # from the first capture again
    with zox.open_camera(kind="x1") as camera:
        near = camera.capture(zox.X1Options(truncate_z_max=recorded[0] - 20.0))
    assert near.depth is not None
    print(f"table at {recorded[0]:.1f} mm in each replay; "
          f"{numpy.isfinite(near.depth).mean():.1%} of the pixels lie 20 mm or more nearer")


if __name__ == "__main__":
    main()
