"""The virtual SDK's X1 cameras: creation, opening, wrong-state calls, results kept in place,
parameters, white balance, custom transformation and bandwidth."""

import math

import numpy
import pytest
import PyZOX
import zoxsim
from PyZOX import BalanceSelector, CameraID, CameraTempSelector

INVALID_ARGUMENT, INVALID_HANDLE, NOT_INITIALIZED, NOT_FOUND, INVALID_STATE, NOT_SUPPORTED = 1, 2, 3, 4, 5, 7

SMALL = {"image_size": {"width": 160, "height": 128}}
# A bare table without noise: captures repeat exactly, so transformations can be compared.
EXACT = {**SMALL, "scene": {"kind": b"plane"}, "disparity_noise_px": 0.0}
pytestmark = pytest.mark.zox_devices([SMALL])


def failed_with(code, text):
    assert PyZOX.GetLastError() == code, PyZOX.GetLastErrorMessage()
    assert text in PyZOX.GetLastErrorMessage()


def points_of(camera):
    return numpy.asarray(camera.GetPointMap()).copy()


@pytest.mark.parametrize(
    "properties, camid, code, text",
    [
        ({"support_x1": False}, CameraID.CameraID_Left, NOT_SUPPORTED, "cannot open as X1"),
        ({"cameraid": int(CameraID.CameraID_Left)}, CameraID.CameraID_Right, NOT_FOUND, "has no Right camera"),
        ({}, CameraID.CameraID_Both, INVALID_ARGUMENT, "Left or Right"),
        ({}, CameraID.CameraID_NONE, INVALID_ARGUMENT, "Left or Right"),
    ],
    ids=["no X1 support", "camera it lacks", "Both", "NONE"],
)
def test_create_refuses_what_the_device_cannot_open(virtual_device, properties, camid, code, text):
    camera = PyZOX.X1.Create(virtual_device(**properties), camid)
    failed_with(code, text)
    assert camera.IsValid() is False
    failed_with(INVALID_HANDLE, "empty camera handle")


def test_create_refuses_stale_devices_and_an_idle_system(virtual_device):
    device = virtual_device()
    PyZOX.Device.Destroy(device)
    assert PyZOX.X1.Create(device).IsValid() is False
    PyZOX.X1.Create(device)
    failed_with(INVALID_HANDLE, "X1::Create")
    device = PyZOX.SystemFindDevice("SIM0001")
    PyZOX.SystemShutdown()
    PyZOX.X1.Create(device)
    failed_with(NOT_INITIALIZED, "X1::Create")


def test_one_opening_per_camera_and_calls_in_the_wrong_state(virtual_device):
    device = virtual_device()
    camera = PyZOX.X1.Create(device)
    assert camera.IsValid() and camera.IsOpen() is False
    assert camera.Capture() is False
    failed_with(INVALID_STATE, "X1::Capture: the camera is not open; call Open first")
    assert camera.Open() and camera.Open() and camera.IsOpen()

    rival = PyZOX.X1.Create(device, CameraID.CameraID_Left)
    assert rival.Open() is False
    failed_with(INVALID_STATE, "already open")
    assert PyZOX.X2.Create(device).Open() is False  # needs the left camera too
    assert PyZOX.X1.Create(device, CameraID.CameraID_Right).Open()

    camera.Close()
    assert camera.IsOpen() is False and camera.Capture2D() is False
    failed_with(INVALID_STATE, "not open")
    assert rival.Open()

    opened = zoxsim.calls("ZOX::X1::Open")[0].args[0]
    PyZOX.X1.Destroy(camera)
    assert camera.IsValid() is False  # Destroy cleared the caller's handle
    zoxsim.script("ZOX::X1::Create", returns=opened)
    stale = PyZOX.X1.Create(device)
    for call in (stale.Open, stale.Capture, stale.IsOpen, stale.GetPointMap):
        call()
        failed_with(INVALID_HANDLE, "destroyed or never made")
    PyZOX.X1.Destroy(stale)
    failed_with(INVALID_HANDLE, "X1::Destroy")


def test_physical_connection_follows_the_device_set(open_camera):
    camera = open_camera("X1")
    assert camera.IsPhysicallyConnected() is True
    zoxsim.set_devices([SMALL])  # a new device under the same serial number
    assert camera.IsPhysicallyConnected() is False
    failed_with(NOT_FOUND, "no longer connected")
    assert camera.Capture() is False
    failed_with(NOT_FOUND, "no longer connected")
    camera = open_camera("X1")
    PyZOX.SystemShutdown()
    assert camera.IsPhysicallyConnected() is False
    failed_with(NOT_INITIALIZED, "SystemInit")


@pytest.mark.parametrize("getter", ["GetImage", "GetPointMap", "GetDepthMap", "GetConfidenceMap"])
def test_getters_before_any_capture_give_empty_handles(zox_x1, getter):
    camera = zox_x1
    result = getattr(camera, getter)()
    failed_with(INVALID_STATE, "capture first")
    assert result.IsValid() is False


def test_a_2d_capture_gives_only_the_image_and_destroyed_results_are_remade(zox_x1):
    camera = zox_x1
    assert camera.Capture2D()
    image = camera.GetImage()
    assert image.IsValid() and camera.GetPointMap().IsValid() is False
    PyZOX.Image.Destroy(image)
    image = camera.GetImage()
    failed_with(INVALID_STATE, "has been destroyed; capture again")
    assert image.IsValid() is False
    assert camera.Capture() and camera.GetImage().IsValid()


def test_results_stay_in_place_across_captures(zox_x1):
    camera = zox_x1
    assert camera.Capture()
    views = [numpy.asarray(camera.GetPointMap()), numpy.asarray(camera.GetDepthMap()),
             numpy.asarray(camera.GetConfidenceMap()), numpy.asarray(camera.GetImage())]
    before = [view.copy() for view in views]
    assert camera.Capture()  # new noise, same memory
    again = [numpy.asarray(camera.GetPointMap()), numpy.asarray(camera.GetDepthMap()),
             numpy.asarray(camera.GetConfidenceMap()), numpy.asarray(camera.GetImage())]
    for view, old, new in zip(views, before, again):
        assert view.ctypes.data == new.ctypes.data
        assert not numpy.array_equal(view, old, equal_nan=True)  # the early view shows the new capture
    # Normals need a point map of another layout: new memory, points followed by normals.
    options = PyZOX.X1_CaptureOptions()
    options.calc_normal = True
    assert camera.Capture(options)
    point_map = camera.GetPointMap()
    assert numpy.asarray(point_map).ctypes.data != views[0].ctypes.data
    assert point_map.GetNormalDataPtr().IsValid()


def resident_bytes():
    with open("/proc/self/statm") as statm:
        return int(statm.read().split()[1]) * 4096


def test_memory_does_not_grow_over_repeated_captures(open_camera):
    camera = open_camera("X1", image_size={"width": 320, "height": 256})
    options = PyZOX.X1_CaptureOptions()
    for _ in range(5):
        assert camera.Capture(options)
    settled = resident_bytes()
    for _ in range(50):
        assert camera.Capture(options)
        numpy.asarray(camera.GetPointMap())
    # One capture's results are about 4 MB; a leak of any of them would show many times over.
    assert resident_bytes() - settled < 2 << 20


@pytest.mark.parametrize(
    "range_getter, field, step",
    [
        ("GetExposureTimeRange", "exposure_time_3d", 1),
        ("GetExposureTimeRange", "exposure_time_2d", 1),
        ("GetGainRange", "gain_3d", 0.5),
        ("GetGainRange", "gain_2d", 0.5),
        ("GetGammaRange", "gamma_3d", 0.05),
        ("GetGammaRange", "gamma_2d", 0.05),
    ],
)
def test_reported_ranges_are_what_captures_accept(zox_x1, range_getter, field, step):
    camera = zox_x1
    status, low, high = getattr(camera, range_getter)()
    assert status is True and 0 <= low < high
    for value, accepted in [(low, True), (high, True), (low - step, False), (high + step, False)]:
        options = PyZOX.X1_CaptureOptions()
        setattr(options, field, value)
        assert camera.Capture(options) is accepted, (value, PyZOX.GetLastErrorMessage())
        if not accepted:
            failed_with(INVALID_ARGUMENT, field)


def test_parameters_describe_the_device(open_camera):
    camera = open_camera("X1", image_size={"width": 200, "height": 150})
    status, size = camera.GetCameraResolution()
    assert status and (size.width, size.height) == (200, 150)
    status, matrix, distortion = camera.GetIntrinsicParameters()
    assert status and len(matrix) == 9 and len(distortion) == 5
    assert matrix[6:] == [0.0, 0.0, 1.0] and matrix[3] == 0.0 and 0 < matrix[2] < 200 and 0 < matrix[5] < 150
    status, extrinsic = camera.GetExtrinsicMatrix()
    motion = numpy.array(extrinsic).reshape(4, 4)
    assert status and numpy.allclose(motion[:3, :3] @ motion[:3, :3].T, numpy.eye(3), atol=1e-6)
    # The projector stands half the camera baseline away, within the working range's scale.
    assert 0.01 < numpy.linalg.norm(motion[:3, 3]) < 0.5 and motion[3].tolist() == [0, 0, 0, 1]


def test_temperatures_depend_on_the_part_and_rise_slowly_with_use(zox_x1):
    camera = zox_x1
    selectors = [getattr(CameraTempSelector, name) for name in CameraTempSelector.__members__]
    readings = {s: camera.GetCameraTemperature(s) for s in selectors}
    assert all(status for status, _ in readings.values())
    assert all(20.0 < t < 90.0 for _, t in readings.values())
    assert len({t for _, t in readings.values()}) >= 4
    sensor = CameraTempSelector.CameraTempSelector_Sensor
    for _ in range(20):
        camera.Capture()
    warmer = camera.GetCameraTemperature(sensor)[1]
    assert readings[sensor][1] < warmer < readings[sensor][1] + 3.0


CHANNELS = [BalanceSelector.BalanceSelector_Red, BalanceSelector.BalanceSelector_Green, BalanceSelector.BalanceSelector_Blue]


def test_balance_ratios_of_a_colour_camera(open_camera):
    camera = open_camera("X1", color_camera=True)
    for channel in CHANNELS:
        assert camera.GetBalanceRange(channel) == (True, 0.25, 4.0)
        assert camera.GetBalanceRatio(channel) == (True, 1.0)
        assert camera.SetBalanceRatio(channel, 1.7) and camera.GetBalanceRatio(channel)[1] == pytest.approx(1.7)
        assert camera.SetBalanceRatio(channel, 4.5) is False
        failed_with(INVALID_ARGUMENT, "ratio must lie between 0.25 and 4")
    assert camera.SetBalanceRatio(BalanceSelector.BalanceSelector_None, 1.0) is False
    failed_with(INVALID_ARGUMENT, "names no colour channel")


def channel_means(camera):
    image = numpy.asarray(camera.GetImage()).astype(float)
    return image.reshape(-1, 3).mean(axis=0)  # blue, green, red


def test_auto_white_balance_makes_the_grey_table_grey(open_camera):
    camera = open_camera("X1", color_camera=True, scene={"kind": b"plane"})
    assert camera.Capture2D()
    blue, green, red = channel_means(camera)
    assert abs(red / green - 1) > 0.1 and abs(blue / green - 1) > 0.1  # the sensor's raw response
    options, everywhere = PyZOX.X1_CaptureOptions(), PyZOX.ROI()
    assert camera.AutoWhiteBalance(3, options, everywhere), PyZOX.GetLastErrorMessage()
    assert camera.Capture2D()
    blue, green, red = channel_means(camera)
    assert red / green == pytest.approx(1.0, abs=0.03) and blue / green == pytest.approx(1.0, abs=0.03)
    assert camera.GetBalanceRatio(BalanceSelector.BalanceSelector_Red)[1] > 1.1
    assert camera.AutoWhiteBalance(0, options, everywhere) is False
    failed_with(INVALID_ARGUMENT, "iterations")


def test_monochrome_cameras_have_no_white_balance(zox_x1):
    camera = zox_x1
    red = BalanceSelector.BalanceSelector_Red
    for call in (lambda: camera.SetBalanceRatio(red, 1.0), lambda: camera.GetBalanceRatio(red)[0],
                 lambda: camera.GetBalanceRange(red)[0],
                 lambda: camera.AutoWhiteBalance(1, PyZOX.X1_CaptureOptions(), PyZOX.ROI())):
        assert call() is False
        failed_with(NOT_SUPPORTED, "has monochrome cameras: no white balance")


def transform_options(coordinate, matrix):
    options = PyZOX.X1_CustomTransformOptions()
    options.coordinate_select = coordinate
    options.SetTransform(numpy.asarray(matrix, dtype=float))
    return options


def in_frame(matrix, points):
    return points @ numpy.asarray(matrix)[:3, :3].T + numpy.asarray(matrix)[:3, 3]


def test_custom_transformation_and_output_frames(open_camera):
    camera = open_camera("X1", **EXACT)
    assert camera.Capture()
    camera_frame = points_of(camera)
    valid = numpy.isfinite(camera_frame[..., 2])
    assert valid.mean() > 0.9

    turn = numpy.array([[0.0, -1.0, 0.0, 0.1], [1.0, 0.0, 0.0, -0.2], [0.0, 0.0, 1.0, 0.3], [0, 0, 0, 1]])
    coordinate = PyZOX.X1CustomTransformCoordinate
    assert camera.SetCustomTransformation(transform_options(coordinate.CoordinateSelect_Camera, turn))
    status, held = camera.GetCustomTransformation()
    assert status and held.coordinate_select == coordinate.CoordinateSelect_Camera
    assert camera.Capture()
    numpy.testing.assert_allclose(points_of(camera)[valid], in_frame(turn, camera_frame[valid]), atol=1e-9)

    # The calibration board's frame is the table's: the bare table lies at z = 0.
    assert camera.SetCustomTransformation(transform_options(coordinate.CoordinateSelect_CaliBoard, numpy.eye(4)))
    assert camera.Capture()
    assert numpy.abs(points_of(camera)[valid][:, 2]).max() < 1e-9

    assert camera.SetCustomTransformation(transform_options(coordinate.CoordinateSelect_Camera, numpy.zeros((4, 4)))) is False
    failed_with(INVALID_ARGUMENT, "last row must be 0 0 0 1")

    assert camera.SetCustomTransformation(PyZOX.X1_CustomTransformOptions())  # disabled again
    options = PyZOX.X1_CaptureOptions()
    options.transform_to_camera = False
    assert camera.Capture(options)
    projector = numpy.array(camera.GetExtrinsicMatrix()[1]).reshape(4, 4)
    numpy.testing.assert_allclose(points_of(camera)[valid], in_frame(projector, camera_frame[valid]), atol=1e-6)
    numpy.testing.assert_array_equal(numpy.asarray(camera.GetDepthMap()), points_of(camera)[..., 2])


def test_argument_free_captures_use_the_settings_of_the_latest_capture(open_camera):
    camera = open_camera("X1", **EXACT)
    options = PyZOX.X1_CaptureOptions()
    options.truncate_z_max = 500.0  # the table lies farther: nothing valid
    assert camera.Capture(options)
    assert camera.Capture()
    assert numpy.isnan(points_of(camera)[..., 2]).all()


@pytest.mark.parametrize("port, most", [(1, 5000.0), (2, 1000.0)], ids=["USB", "GigE"])
def test_bandwidth_is_checked_against_the_link(open_camera, port, most):
    camera = open_camera("X1", type=port)
    assert camera.SetBandwidth(10.0) and camera.SetBandwidth(most)
    for refused in (most + 1.0, 9.0, math.nan):
        assert camera.SetBandwidth(refused) is False
        failed_with(INVALID_ARGUMENT, "bandwidth must lie between 10 and")


@pytest.mark.parametrize(
    "mode, accepted, text",
    [
        (PyZOX.CaptureMode.CaptureMode_Fast, True, ""),
        (PyZOX.CaptureMode.CaptureMode_Ultra, False, "does not support capture mode Ultra"),
        (PyZOX.CaptureMode.CaptureMode_FixedLineScan, False, "use the fixed line scan"),
    ],
)
def test_capture_modes_the_device_lacks_are_refused(open_camera, mode, accepted, text):
    modes = int(PyZOX.CaptureMode.CaptureMode_Fast) | int(PyZOX.CaptureMode.CaptureMode_Normal)
    camera = open_camera("X1", support_capture_mode=modes)
    options = PyZOX.X1_CaptureOptions()
    options.capture_mode = mode
    assert camera.Capture(options) is accepted
    if not accepted:
        failed_with(NOT_SUPPORTED, text)


@pytest.mark.parametrize(
    "properties, text",
    [
        ({"scene": {"kind": b"cave"}}, "field 'scene': field 'kind'"),
        ({"disparity_noise_px": 1.5}, "field 'disparity_noise_px'"),
        ({"calibration": {"left": {"camera_matrix": [100, 0, 80, 1, 100, 64, 0, 0, 1]}}}, "camera_matrix must be"),
        ({"calibration": {"left_to_right": [2, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1]}}, "a rotation and a translation"),
    ],
)
def test_camera_properties_of_devices_are_checked(zox_sdk, properties, text):
    with pytest.raises(ValueError, match=text):
        zoxsim.set_devices([properties])


def test_a_given_calibration_is_reported_and_rendered(virtual_device, open_camera):
    camera_matrix = [150.0, 0.0, 81.5, 0.0, 150.0, 62.25, 0.0, 0.0, 1.0]
    distortion = [0.01, 0.0, 0.0, 0.0, 0.0]
    camera = open_camera("X1", calibration={"left": {"camera_matrix": camera_matrix, "distortion": distortion}})
    status, reported, reported_distortion = camera.GetIntrinsicParameters()
    assert status and reported == camera_matrix
    assert reported_distortion == pytest.approx(distortion)
    assert camera.Capture()
    points = points_of(camera)
    valid = numpy.isfinite(points[..., 2])
    x, y = points[..., 0] / points[..., 2], points[..., 1] / points[..., 2]
    radial = 1 + 0.01 * (x * x + y * y)
    cols = 150.0 * x * radial + 81.5
    assert valid.mean() > 0.9 and numpy.abs(cols - numpy.indices(valid.shape)[1])[valid].max() < 0.5
    # Cameras standing in one place make no rig.
    camera = PyZOX.X1.Create(virtual_device(calibration={"left_to_right": numpy.eye(4).ravel().tolist()}))
    failed_with(NOT_SUPPORTED, "gives no usable rig")
