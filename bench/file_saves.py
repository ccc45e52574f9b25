"""Saving a 2048 x 1536 colour image as PNG beside OpenCV's imwrite of the same pixels (the same
libpng underneath), and a depth map of that size as TIFF beside tifffile's imwrite of the same
values as float32, measured in one run and printed as ratios, with the files' sizes.

    python bench/file_saves.py [directory]
"""

import os
import sys
import tempfile

import numpy

import PyZOX
import zoxsim
from timing import best_time

WIDTH, HEIGHT = 2048, 1536


def captured_maps() -> tuple[PyZOX.Image, PyZOX.DepthMap]:
    """A camera's colour image (noisy, as a capture gives it) and its depth map."""
    zoxsim.reset()
    zoxsim.set_devices([{"image_size": {"width": WIDTH, "height": HEIGHT}, "color_camera": True}])
    PyZOX.SystemInit()
    device = PyZOX.SystemListDevices(PyZOX.SystemListDeviceTypeEnum.All)[1][0]
    camera = PyZOX.X1.Create(device, PyZOX.CameraID.CameraID_Left)
    assert camera.Open() and camera.Capture(), PyZOX.GetLastErrorMessage()
    return camera.GetImage(), camera.GetDepthMap()


def main() -> None:
    import cv2  # imported here so that their start-up is not measured
    import tifffile

    directory = sys.argv[1] if len(sys.argv) > 1 else tempfile.mkdtemp()
    png, cv_png, tiff, tf_tiff = (os.path.join(directory, n) for n in ("a.png", "cv.png", "a.tiff", "tf.tiff"))
    image, depth = captured_maps()
    pixels, values = numpy.asarray(image).copy(), numpy.asarray(depth).copy()
    assert pixels.shape == (HEIGHT, WIDTH, 3)

    # Every writer makes a new file: the one before is removed outside the timing.
    png_time = best_time(lambda: image.SaveImage(png), after=lambda _: os.remove(png))
    cv_time = best_time(lambda: cv2.imwrite(cv_png, pixels), after=lambda _: os.remove(cv_png))
    tiff_time = best_time(lambda: depth.SaveDepthMap(tiff, True), after=lambda _: os.remove(tiff))
    # A script saving the map itself converts it to float32 first, as the SDK's file holds.
    tf_time = best_time(lambda: tifffile.imwrite(tf_tiff, values.astype(numpy.float32)), after=lambda _: os.remove(tf_tiff))
    for action in (lambda: image.SaveImage(png), lambda: cv2.imwrite(cv_png, pixels),
                   lambda: depth.SaveDepthMap(tiff, True), lambda: tifffile.imwrite(tf_tiff, values.astype(numpy.float32))):
        action()
    assert numpy.array_equal(cv2.imread(png), pixels)
    sizes = {path: os.path.getsize(path) / 2**20 for path in (png, cv_png, tiff, tf_tiff)}
    print(f"PNG save: SDK {png_time * 1e3:.0f} ms ({sizes[png]:.2f} MiB), OpenCV {cv_time * 1e3:.0f} ms ({sizes[cv_png]:.2f} MiB)")
    print(f"TIFF save: SDK {tiff_time * 1e3:.1f} ms ({sizes[tiff]:.2f} MiB), tifffile {tf_time * 1e3:.1f} ms ({sizes[tf_tiff]:.2f} MiB)")
    print(f"PNG save / OpenCV: {png_time / cv_time:.2f} (goal: within 1.5), file size / OpenCV's: {sizes[png] / sizes[cv_png]:.3f} (goal: at most 1)")
    print(f"TIFF save / tifffile: {tiff_time / tf_time:.2f} (goal: within 2)")


if __name__ == "__main__":
    main()
