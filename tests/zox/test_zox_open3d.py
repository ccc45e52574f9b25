"""zox frames handed to Open3D (in a file of its own: importing Open3D takes seconds)."""

import numpy as np
import zoxsim

import zox


def capture_and_close(**changes):
    with zox.open_camera() as camera:
        return camera.capture(zox.X1Options(**changes))


def test_to_open3d_gives_the_valid_points_with_normals_and_colours():
    zoxsim.set_devices([{"image_size": {"width": 320, "height": 256}}])
    frame = capture_and_close(calc_normal=True)
    cloud = frame.to_open3d()
    assert np.array_equal(np.asarray(cloud.points), frame.valid_points())
    assert np.asarray(cloud.normals).shape == np.asarray(cloud.points).shape
    colours = np.asarray(cloud.colors)
    assert colours.shape == np.asarray(cloud.points).shape and (colours[:, 0] == colours[:, 2]).all()
