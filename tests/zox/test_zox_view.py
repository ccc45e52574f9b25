"""python -m zox view: a self-contained page, looked at in headless Chromium: the screenshot shows
the capture's image pixel for pixel and a 3-D view full of points."""

import os
import pathlib
import shutil
import subprocess

import numpy as np
import pytest
import zoxsim
from PIL import Image

import zox
import zox.__main__
import zox.view

pytest.importorskip("plotly")
CHROMIUM = shutil.which("chromium") or shutil.which("chromium-browser")
needs_chromium = pytest.mark.skipif(CHROMIUM is None, reason="Debian's chromium is not installed")
SIZE = (320, 256)


def browser_environment():
    """This process's environment without the sanitizer runtimes that a sanitized test run
    preloads into every process it starts: the browser is not the code under test, and under
    them it runs far too slowly to draw the page."""
    environment = dict(os.environ)
    for name in ("LD_PRELOAD", "ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS", "TSAN_OPTIONS"):
        environment.pop(name, None)
    return environment


def screenshot(page, tmp_path):
    """The page as headless Chromium draws it (software WebGL, no network), as an RGB array."""
    shot = tmp_path / "shot.png"
    subprocess.run([CHROMIUM, "--headless", "--no-sandbox", "--disable-gpu", "--enable-unsafe-swiftshader",
                    "--use-angle=swiftshader", "--hide-scrollbars", "--force-device-scale-factor=1",
                    "--window-size=1400,1200", "--virtual-time-budget=20000", f"--user-data-dir={tmp_path / 'profile'}",
                    f"--screenshot={shot}", page.as_uri()], check=True, capture_output=True, timeout=240,
                   env=browser_environment())
    with Image.open(shot) as image:
        return np.asarray(image.convert("RGB")).astype(int)


def cloud_pixels(shot, top):
    """Pixels of the 3-D view's plotting area (below its title, inside its margins) that are not white."""
    width, height = zox.view.CLOUD_SIZE
    area = shot[top + 60:top + height - 40, 40:width - 40]
    return int((area.min(axis=2) < 235).sum()), area.shape[0] * area.shape[1]


@needs_chromium
def test_the_page_shows_the_image_and_a_full_three_d_view(tmp_path):
    zoxsim.set_devices([{"image_size": {"width": SIZE[0], "height": SIZE[1]}, "color_camera": True}])
    zox.record(tmp_path / "rec", count=2)
    assert zox.__main__.main(["view", str(tmp_path / "rec"), "--out", str(tmp_path / "page.html")]) == 0
    page = tmp_path / "page.html"
    text = page.read_text()
    assert "<script src" not in text and 'src="http' not in text and "<link" not in text  # nothing fetched
    shot = screenshot(page, tmp_path)
    image = zox.open_recording(tmp_path / "rec")[0].read("image")[..., ::-1]  # BGR -> RGB
    top = zox.view.IMAGE_TOP
    drawn = shot[top:top + SIZE[1], :SIZE[0]]
    assert np.abs(drawn - image).mean() < 2.0
    filled, area = cloud_pixels(shot, top + SIZE[1] + 18)
    assert filled > 0.3 * area


@needs_chromium
def test_a_ply_file_shows_its_points(tmp_path):
    zoxsim.set_devices([{"image_size": {"width": SIZE[0], "height": SIZE[1]}}])
    with zox.open_camera(kind="x1") as camera:
        camera.capture().save(tmp_path / "capture")
    page = zox.view.write_view(tmp_path / "capture" / "points.ply", tmp_path / "ply.html")
    filled, area = cloud_pixels(screenshot(page, tmp_path), 0)
    assert filled > 0.3 * area


def test_a_capture_folder_of_frame_save(tmp_path):
    zoxsim.set_devices([{"image_size": {"width": SIZE[0], "height": SIZE[1]}, "color_camera": True}])
    with zox.open_camera(kind="x2") as camera:
        frame = camera.capture()
        frame.save(tmp_path / "capture")
    name, captures = zox.view._captures(tmp_path / "capture")
    (capture,) = captures
    assert len(capture.images) == 2 and np.array_equal(capture.images[0], frame.image)
    valid = frame.valid_points()
    read = capture.points[np.isfinite(capture.points[:, 2])]
    assert read.shape == valid.shape
    np.testing.assert_allclose(read, valid, atol=1e-6)  # the PLY holds millimetres in single precision
    assert zox.view.write_view(tmp_path / "capture").name == "capture.html"
