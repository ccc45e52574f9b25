"""The example scripts run to the end on the virtual SDK."""

import pathlib
import subprocess
import sys

import numpy as np
import pytest
from PIL import Image

EXAMPLES = sorted((pathlib.Path(__file__).parent.parent / "examples").glob("*.py"))


def run(script, *arguments, folder):
    return subprocess.run([sys.executable, str(script), *arguments], capture_output=True, text=True, timeout=300,
                          cwd=folder)


@pytest.mark.parametrize("script", EXAMPLES, ids=[path.name for path in EXAMPLES])
def test_example_runs(script, tmp_path):
    result = run(script, folder=tmp_path)
    assert result.returncode == 0, result.stderr


def test_the_marker_example_draws_every_marker_it_finds_into_a_png(tmp_path):
    script = pathlib.Path(__file__).parent.parent / "examples" / "markers.py"
    result = run(script, "found.png", folder=tmp_path)
    assert result.returncode == 0, result.stderr
    assert "12 markers found, 12 placed" in result.stdout
    assert "every placed code found: True" in result.stdout
    with Image.open(tmp_path / "found.png") as png:
        assert (png.format, png.mode, png.size) == ("PNG", "RGB", (1280, 1024))
        pixels = np.asarray(png)
    # The capture is grey; the drawing adds red marks at the markers and green codes beside them.
    red = (pixels[..., 0] == 255) & (pixels[..., 1] == 0) & (pixels[..., 2] == 0)
    green = (pixels[..., 0] == 0) & (pixels[..., 1] == 200) & (pixels[..., 2] == 0)
    for line in result.stdout.splitlines():
        if line.strip().startswith("code"):
            x, y = (float(v) for v in line.split("(")[1].split(")")[0].split(","))
            assert red[round(y), round(x) - 8 : round(x) + 9].all()  # the cross's arm
    assert green.sum() > 12 * 15
    grey = ~red & ~green
    assert (pixels[grey][:, 0] == pixels[grey][:, 2]).all()
