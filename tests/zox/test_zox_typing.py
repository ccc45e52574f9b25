"""zox is typed: it ships py.typed, passes mypy --strict, and gives scripts precise types."""

import pathlib
import re

import pytest

from installed_package import require_installed_pyzox

SITE = require_installed_pyzox()
TOP = pathlib.Path(__file__).parents[2]



def test_zox_is_installed_with_py_typed_and_type_checks_strictly(run_mypy):
    assert (SITE / "zox" / "py.typed").is_file()
    result = run_mypy(TOP / "python" / "zox")
    assert result.returncode == 0, result.stdout


def test_scripts_get_precise_types_and_mistakes_are_found(run_mypy, tmp_path):
    script = tmp_path / "script.py"
    script.write_text(
        "import zox\n\n"
        "with zox.open_camera('SN', 'x2') as camera:\n"
        "    reveal_type(camera)\n"
        "    frame = camera.capture(zox.X2Options(exposure_time_3d=5))\n"
        "    reveal_type(frame.points)\n"
        "    camera.capture(zox.X1Options())\n"
        "with zox.open_camera() as single:\n"
        "    reveal_type(single)\n"
        "options: zox.X1Options = zox.X1Options().replace(gain_3d=1.0)\n"
        "wrong: int = options.gain_3d\n"
    )
    result = run_mypy(script, cwd=tmp_path)
    revealed = re.findall(r'Revealed type is "([^"]+)"', result.stdout)
    assert revealed[0] == "zox.camera.X2Camera" and revealed[2] == "zox.camera.X1Camera", result.stdout
    assert "numpy.ndarray" in revealed[1] and "None" in revealed[1], result.stdout
    errors = [line for line in result.stdout.splitlines() if ": error:" in line]
    assert len(errors) == 2, result.stdout
    assert 'script.py:7: error: Argument 1 to "capture" of "Camera" has incompatible type "X1Options"' in errors[0]
    assert "script.py:11: error: Incompatible types in assignment" in errors[1]
