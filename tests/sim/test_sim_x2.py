"""The virtual SDK's X2 cameras: creation, opening, both images, the correspondence map, the
output frames, per-camera calibration and temperatures."""

import numpy
import pytest
import PyZOX
from PyZOX import CameraID, CameraTempSelector

INVALID_ARGUMENT, INVALID_HANDLE, INVALID_STATE, NOT_SUPPORTED = 1, 2, 5, 7

SMALL = {"image_size": {"width": 160, "height": 128}}
EXACT = {**SMALL, "scene": {"kind": b"plane"}, "disparity_noise_px": 0.0}
LEFT, RIGHT, BOTH = CameraID.CameraID_Left, CameraID.CameraID_Right, CameraID.CameraID_Both
pytestmark = pytest.mark.zox_devices([SMALL])


def failed_with(code, text):
    assert PyZOX.GetLastError() == code, PyZOX.GetLastErrorMessage()
    assert text in PyZOX.GetLastErrorMessage()


def matrix(values):
    return numpy.array(values).reshape(4, 4)


def in_frame(motion, points):
    return points @ motion[:3, :3].T + motion[:3, 3]


def test_create_needs_a_device_that_opens_as_x2(virtual_device):
    camera = PyZOX.X2.Create(virtual_device(support_x2=False))
    failed_with(NOT_SUPPORTED, "X2::Create: device SIM0001 cannot open as X2")
    assert camera.IsValid() is False
    camera = PyZOX.X2.Create(virtual_device(cameraid=int(LEFT)))
    failed_with(4, "has no Both camera")


def test_an_x2_occupies_both_cameras(virtual_device):
    device = virtual_device()
    camera = PyZOX.X2.Create(device)
    assert camera.Capture() is False
    failed_with(INVALID_STATE, "X2::Capture: the camera is not open")
    assert camera.Open()
    for rival in (PyZOX.X1.Create(device, LEFT), PyZOX.X1.Create(device, RIGHT), PyZOX.X2.Create(device)):
        assert rival.Open() is False
        failed_with(INVALID_STATE, "already open in another X1 or X2")
    PyZOX.X2.Destroy(camera)
    assert camera.IsValid() is False
    assert PyZOX.X1.Create(device, RIGHT).Open()


def test_a_capture_gives_both_images_and_maps_over_the_left_pixels(zox_x2):
    camera = zox_x2
    assert camera.Capture()
    left, right = numpy.asarray(camera.GetImage(LEFT)), numpy.asarray(camera.GetImage(RIGHT))
    assert left.shape == right.shape == (128, 160) and not numpy.array_equal(left, right)
    for result, shape in [(camera.GetPointMap(), (128, 160, 3)), (camera.GetDepthMap(), (128, 160)),
                          (camera.GetConfidenceMap(), (128, 160)), (camera.GetCorrespondMap(), (128, 160, 2))]:
        assert numpy.asarray(result).shape == shape
    image = camera.GetImage(BOTH)
    failed_with(INVALID_ARGUMENT, "X2::GetImage: camera id Both")
    assert image.IsValid() is False


def test_2d_captures_take_one_camera(zox_x2):
    camera = zox_x2
    assert camera.Capture2D(RIGHT)
    assert camera.GetImage(RIGHT).IsValid()
    camera.GetImage(LEFT)
    failed_with(INVALID_STATE, "no left image yet")
    assert camera.Capture2D(LEFT) and camera.GetImage(LEFT).IsValid() and camera.GetCorrespondMap().IsValid() is False
    assert camera.Capture2D(BOTH) is False
    failed_with(INVALID_ARGUMENT, "Left or Right")


def test_calibration_per_camera(zox_x2):
    camera = zox_x2
    status, left = camera.GetExtrinsicMatrix(LEFT)
    assert status and matrix(left).tolist() == numpy.eye(4).tolist()
    status, left_to_right = camera.GetExtrinsicMatrix(RIGHT)
    baseline = numpy.linalg.norm(matrix(left_to_right)[:3, 3])
    assert status and 0.02 < baseline < 1.0
    intrinsics = {cid: camera.GetIntrinsicParameters(cid) for cid in (LEFT, RIGHT)}
    assert all(status for status, _, _ in intrinsics.values())
    assert intrinsics[LEFT][1] != intrinsics[RIGHT][1]  # each camera has its own calibration
    for call in (lambda: camera.GetExtrinsicMatrix(BOTH), lambda: camera.GetIntrinsicParameters(BOTH)):
        assert call()[0] is False
        failed_with(INVALID_ARGUMENT, "expected CameraID_Left or CameraID_Right")


def test_temperatures_per_camera(zox_x2):
    camera = zox_x2
    sensor = CameraTempSelector.CameraTempSelector_Sensor
    left, right = camera.GetCameraTemperature(LEFT, sensor), camera.GetCameraTemperature(RIGHT, sensor)
    assert left[0] and right[0] and left[1] != right[1]
    assert camera.GetCameraTemperature(BOTH, sensor)[0] is False
    failed_with(INVALID_ARGUMENT, "camera id Both")


def test_points_in_the_frame_the_options_and_the_custom_transformation_choose(open_camera):
    camera = open_camera("X2", **EXACT)
    assert camera.Capture()
    left = numpy.asarray(camera.GetPointMap()).copy()
    valid = numpy.isfinite(left[..., 2])
    assert valid.mean() > 0.8
    left_to_right = matrix(camera.GetExtrinsicMatrix(RIGHT)[1])

    options = PyZOX.X2_CaptureOptions()
    options.transform_to_camera = RIGHT
    assert camera.Capture(options)
    right = numpy.asarray(camera.GetPointMap())
    numpy.testing.assert_allclose(right[valid], in_frame(left_to_right, left[valid]), atol=1e-6)
    numpy.testing.assert_array_equal(numpy.asarray(camera.GetDepthMap()), right[..., 2])

    options.transform_to_camera = BOTH
    assert camera.Capture(options) is False
    failed_with(INVALID_ARGUMENT, "transform_to_camera must be CameraID_Left or CameraID_Right")

    shift = numpy.eye(4)
    shift[:3, 3] = (0.5, -0.25, 1.0)
    coordinate = PyZOX.X2CustomTransformCoordinate
    for select, expected in [(coordinate.CoordinateSelect_CameraLeft, in_frame(shift, left[valid])),
                             (coordinate.CoordinateSelect_CameraRight, in_frame(shift @ left_to_right, left[valid]))]:
        transform = PyZOX.X2_CustomTransformOptions()
        transform.coordinate_select = select
        transform.SetTransform(shift)
        assert camera.SetCustomTransformation(transform)
        assert camera.GetCustomTransformation()[1].coordinate_select == select
        assert camera.Capture()  # the custom transformation wins over transform_to_camera
        numpy.testing.assert_allclose(numpy.asarray(camera.GetPointMap())[valid], expected, atol=1e-6)
    transform.coordinate_select = coordinate.CoordinateSelect_CaliBoard
    assert camera.SetCustomTransformation(transform) and camera.Capture()
    numpy.testing.assert_allclose(numpy.asarray(camera.GetPointMap())[valid][:, 2], 1.0, atol=1e-9)


def test_auto_white_balance_needs_a_colour_camera(open_camera):
    camera = open_camera("X2")
    assert camera.AutoWhiteBalance(1, PyZOX.X2_CaptureOptions(), PyZOX.ROI()) is False
    failed_with(NOT_SUPPORTED, "monochrome")
    camera = open_camera("X2", color_camera=True, scene={"kind": b"plane"})
    white = PyZOX.X2_CaptureOptions()
    white.projector_color = PyZOX.ProjectorColor.ProjectorColor_White  # blue light leaves nothing to balance
    assert camera.AutoWhiteBalance(2, white, PyZOX.ROI(10, 10, 50, 40))
    assert camera.Capture2D(RIGHT, white)
    blue, green, red = numpy.asarray(camera.GetImage(RIGHT)).reshape(-1, 3).astype(float).mean(axis=0)
    assert red / green == pytest.approx(1.0, abs=0.03) and blue / green == pytest.approx(1.0, abs=0.03)


def test_projector_colours_the_device_offers(zox_x2):
    camera = zox_x2
    options = PyZOX.X2_CaptureOptions()
    options.projector_color = PyZOX.ProjectorColor.ProjectorColor_None
    assert camera.Capture(options) is False
    failed_with(INVALID_ARGUMENT, "projector_color")
