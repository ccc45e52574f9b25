"""The zox examples do what they say (tests/project/test_examples.py runs every example to its end)."""

import json
import pathlib
import subprocess
import sys

import numpy as np
from PIL import Image

EXAMPLES = pathlib.Path(__file__).parents[2] / "examples"


def run(script, *arguments, folder):
    result = subprocess.run([sys.executable, str(EXAMPLES / script), *map(str, arguments)], capture_output=True,
                            text=True, timeout=300, cwd=folder)
    assert result.returncode == 0, result.stderr
    return result.stdout


def numbers_after(text, label):
    line = next(line for line in text.splitlines() if line.startswith(label))
    inside = line.split("(", 1)[1].split(")", 1)[0]
    return [float(v) for v in inside.split(",")]


def test_the_pick_point_lies_on_a_flat_top_above_the_table_and_the_capture_is_saved(tmp_path):
    out = run("pick_point.py", tmp_path / "capture", folder=tmp_path)
    assert "saved: image.png, points.ply, depth.tiff" in out
    x, y, z = numbers_after(out, "pick point:")
    height = float(out.split("mm in the camera frame, ")[1].split(" mm above")[0])
    approach = np.array(numbers_after(out, "approach direction:"))
    assert 300 < z < 900 and 10 < height < 500 and abs(np.linalg.norm(approach) - 1) < 1e-3
    assert approach[2] > 0.5  # down onto the table, away from the camera
    with Image.open(tmp_path / "capture" / "image.png") as png:
        assert png.size == (1280, 1024)


def test_the_calibration_recovers_the_placed_pose_and_writes_it(tmp_path):
    out = run("two_camera_calibration.py", "calibration.json", folder=tmp_path)
    assert out.count("9 markers, codes [1, 3, 5, 7, 9, 11, 13, 15, 17]") == 2
    degrees, mm = out.split("against the placement: ")[1].split(" degrees, ")
    assert float(degrees) < 0.1 and float(mm.split(" mm")[0]) < 1.0
    written = json.loads((tmp_path / "calibration.json").read_text())
    rotation = np.array(written["rotation"])
    assert np.allclose(rotation @ rotation.T, np.eye(3), atol=1e-9) and len(written["translation_m"]) == 3
