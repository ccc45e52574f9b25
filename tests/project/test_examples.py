"""The example scripts run to the end on the virtual SDK."""

import ast
import contextlib
import io
import json
import pathlib
import re
import subprocess
import sys

import numpy as np
import pytest
import PyZOX
from PIL import Image

TOP = pathlib.Path(__file__).parents[2]
EXAMPLES = sorted((TOP / "examples").glob("*.py"))


def run(script, *arguments, folder):
    return subprocess.run([sys.executable, str(script), *arguments], capture_output=True, text=True, timeout=300,
                          cwd=folder)


@pytest.mark.parametrize("script", EXAMPLES, ids=[path.name for path in EXAMPLES])
def test_example_runs(script, tmp_path):
    result = run(script, folder=tmp_path)
    assert result.returncode == 0, result.stderr


def test_the_marker_example_draws_every_marker_it_finds_into_a_png(tmp_path):
    script = pathlib.Path(__file__).parents[2] / "examples" / "markers.py"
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


def test_the_quick_start_leaves_its_files_and_a_labelled_contact_sheet(tmp_path):
    script = pathlib.Path(__file__).parents[2] / "examples" / "quickstart.py"
    result = run(script, "out", folder=tmp_path)
    assert result.returncode == 0, result.stderr
    folder = tmp_path / "out"
    listed = [pathlib.Path(line.strip()) for line in result.stdout.splitlines() if line.startswith(f"  {folder}")]
    assert sorted(listed) == sorted(folder.iterdir())  # every file, by its full path
    assert {"x1.ply", "x1.png", "x1_depth.png", "x2_left.png", "x2_right.png"} <= {path.name for path in listed}
    with Image.open(folder / "contact_sheet.png") as png:
        assert png.mode == "RGB"
        sheet = np.asarray(png)
    # Three tiles a row, each a 33-pixel label band over a 640 x 512 picture (1280 x 1024 scaled).
    assert sheet.shape == (2 * (33 + 512), 3 * 640, 3)
    for index in range(5):
        top, left = (index // 3) * (33 + 512), (index % 3) * 640
        label, picture = sheet[top : top + 33, left : left + 640], sheet[top + 33 : top + 545, left : left + 640]
        assert (label == 255).any() and (label[label != 0] == 255).all()  # white text on black
        assert picture.std() > 5  # a picture, not an empty cell
    assert not sheet[545:, 1280:].any()  # the sixth cell stays empty

def first_readme_script():
    readme = (TOP / "README.md").read_text()
    section = readme[readme.index("## A first script"):]
    return re.search(r"```python\n(.*?)```", section, re.S).group(1)


def last_error_reads_outside_failure_branches(source):
    """Lines that read the last error anywhere but inside `if not <status>:`."""
    tree = ast.parse(source)
    parent = {child: node for node in ast.walk(tree) for child in ast.iter_child_nodes(node)}

    def in_failure_branch(node):
        while node in parent:
            above = parent[node]
            if isinstance(above, ast.If) and node in above.body and isinstance(above.test, ast.UnaryOp) \
                    and isinstance(above.test.op, ast.Not):
                return True
            node = above
        return False

    return [node.lineno for node in ast.walk(tree) if isinstance(node, ast.Attribute)
            and node.attr in ("GetLastError", "GetLastErrorMessage") and not in_failure_branch(node)]


@pytest.mark.parametrize("name, source", [("README", first_readme_script())]
                         + [(path.name, path.read_text()) for path in EXAMPLES])
def test_scripts_read_the_last_error_only_when_a_status_says_failure(name, source):
    assert last_error_reads_outside_failure_branches(source) == []
    # Scripts on zox learn why from its exceptions, which carry the last error read at once.
    assert "GetLastErrorMessage" in source or "import zox" in source, "the script never says why a call failed"


def test_the_first_readme_script_shows_no_stale_error():
    PyZOX.SystemFindDevice(None)  # fails, leaving its error behind
    stale = PyZOX.GetLastErrorMessage()
    printed = io.StringIO()
    with contextlib.redirect_stdout(printed):
        exec(first_readme_script(), {})
    assert "3 devices" in printed.getvalue()
    assert stale not in printed.getvalue()
    assert PyZOX.GetLastErrorMessage() == stale  # successes kept it, as errno does


def test_an_example_stops_with_the_sdk_reason_when_a_call_fails(tmp_path):
    result = run(TOP / "examples" / "markers.py", str(tmp_path / "missing" / "found.png"), folder=tmp_path)
    assert result.returncode != 0
    assert re.search(r"SaveImage\(.*found\.png'\) failed: .+ \(error 6\)", result.stderr), result.stderr

def test_the_bin_example_draws_the_ground_truth_poses_of_its_parts(tmp_path):
    script = pathlib.Path(__file__).parents[2] / "examples" / "bin_picking.py"
    result = run(script, "bin.png", folder=tmp_path)
    assert result.returncode == 0, result.stderr
    assert "14 parts in the bin, calibration read: True" in result.stdout
    assert (tmp_path / "part.stl").is_file()
    assert json.loads((tmp_path / "cell.json").read_text())["objects"][1]["parts"]["mesh"] == "part.stl"
    parts = [line for line in result.stdout.splitlines() if line.strip().startswith("ring ")]
    assert len(parts) == 14
    with Image.open(tmp_path / "bin.png") as png:
        assert (png.format, png.mode, png.size) == ("PNG", "RGB", (1280, 1024))
        pixels = np.asarray(png)
    # The capture is grey; each part's three axes are drawn in red, green and blue.
    for colour in [(255, 0, 0), (0, 200, 0), (0, 64, 255)]:
        assert (pixels == colour).all(axis=-1).sum() > 14 * 10
