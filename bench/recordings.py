"""Recordings at 2048 x 1536 (X1 with normals): recording throughput beside plain numpy.save of
the same arrays (goal: at least 0.8 times its throughput), the cost of a replayed capture beside
a live virtual capture and beside reading its files with NumPy, and resident memory over a long
looping replay beside one capture's results. Measured in one run.

    python bench/recordings.py [captures] [replays]
"""

import pathlib
import shutil
import sys
import tempfile
import time

import numpy
import PIL.Image

import PyZOX
import zox
import zoxsim

SERIAL = "ZXD2C2401002"  # the GigE colour unit: 2048 x 1536
OPTIONS = zox.X1Options(calc_normal=True)


def resident_mib() -> float:
    with open("/proc/self/status") as status:
        for line in status:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) / 1024
    return 0.0


def timed(action) -> float:
    start = time.perf_counter()
    action()
    return time.perf_counter() - start


def save_with_numpy(frames: list[zox.Frame], folder: pathlib.Path) -> None:
    for index, frame in enumerate(frames):
        target = folder / f"{index:06d}"
        target.mkdir(parents=True)
        for name, values in frame.arrays().items():
            numpy.save(target / f"{name}.npy", values)


def record_with_zox(camera: zox.X1Camera, frames: list[zox.Frame], folder: pathlib.Path) -> None:
    with zox.Recorder(camera, folder) as recorder:
        for frame in frames:
            recorder.add(frame)


def raw_capture(camera: PyZOX.X1) -> None:
    assert camera.Capture(), PyZOX.GetLastErrorMessage()


def read_files(capture: zox.RecordedCapture) -> None:
    """NumPy's reading of the maps and Pillow's decoding of the images: what a replay must do."""
    for name, path in capture.files.items():
        if path.endswith(".npy"):
            numpy.load(capture._recording.path / path)
        else:
            with PIL.Image.open(capture._recording.path / path) as image:
                numpy.asarray(image)


def main() -> None:
    count = int(sys.argv[1]) if len(sys.argv) > 1 else 8
    replays = int(sys.argv[2]) if len(sys.argv) > 2 else 200
    work = pathlib.Path(tempfile.mkdtemp(prefix="zox-bench-recordings-", dir=pathlib.Path.cwd()))
    try:
        zoxsim.reset()
        with zox.open_camera(SERIAL, "x1") as camera:
            # The unit starts with its protective cover closed, and captures only once it is open.
            assert camera.raw.OpenProtectiveCover(), PyZOX.GetLastErrorMessage()
            frames = [camera.capture(OPTIONS) for _ in range(count)]
            megabytes = sum(a.nbytes for f in frames for a in f.arrays().values()) / 1e6
            numpy_seconds = recorder_seconds = float("inf")
            # Taking turns, each folder removed once timed, so that the page cache's write-back
            # treats both alike.
            for round in range(6):
                for which in ((0, 1) if round % 2 == 0 else (1, 0)):
                    if which == 0:
                        numpy_seconds = min(numpy_seconds, timed(lambda: save_with_numpy(frames, work / "numpy")))
                        shutil.rmtree(work / "numpy")
                    else:
                        recorder_seconds = min(recorder_seconds,
                                               timed(lambda: record_with_zox(camera, frames, work / "rec")))
                        shutil.rmtree(work / "rec")
            record_with_zox(camera, frames, work / "rec0")
            live = min(timed(lambda: raw_capture(camera.raw)) for _ in range(5))
        print(f"{count} X1 captures at 2048 x 1536 with normals, {megabytes / count:.0f} MB of results each")
        print(f"numpy.save:   {count / numpy_seconds:6.2f} captures/s, {megabytes / numpy_seconds:7.1f} MB/s")
        print(f"zox.Recorder: {count / recorder_seconds:6.2f} captures/s, {megabytes / recorder_seconds:7.1f} MB/s")
        print(f"recording throughput / numpy.save's: {numpy_seconds / recorder_seconds:.2f} (goal: at least 0.8)")

        del frames  # the memory figures below are the replay's
        recording = zox.open_recording(work / "rec0")
        zoxsim.set_devices([{"recording": work / "rec0", "loop": True}])
        with zox.open_camera(kind="x1") as camera:
            raw = camera.raw
            raw_capture(raw)  # the first capture allocates the results
            per_capture = min(timed(lambda: raw_capture(raw)) for _ in range(2 * count))
            reading = min(timed(lambda: read_files(recording[k % count])) for k in range(2 * count))
            print(f"live virtual capture: {live * 1e3:7.1f} ms; replayed capture: {per_capture * 1e3:7.1f} ms "
                  f"(replayed / live {per_capture / live:.2f}); reading its files with NumPy and Pillow: {reading * 1e3:7.1f} ms "
                  f"(replayed / reading {per_capture / reading:.2f})")
            start = resident_mib()
            peak = start
            for _ in range(replays):
                raw_capture(raw)
                peak = max(peak, resident_mib())
            end = resident_mib()
        print(f"resident memory over {replays} looping replays of {count} captures: {start:.0f} MiB after the first, "
              f"{end:.0f} MiB at the end, {peak:.0f} MiB at most; one capture's results "
              f"{megabytes / count * 1e6 / 2**20:.0f} MiB")
        zoxsim.set_devices([{"image_size": {"width": 64, "height": 48}}])
        zox.record(work / "long", count=1000)
        opening = min(timed(lambda: zoxsim.set_devices([{"recording": work / "long"}])) for _ in range(3))
        print(f"set_devices of a 1000-capture recording (its manifest and 4000 map headers): {opening * 1e3:.0f} ms")
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
