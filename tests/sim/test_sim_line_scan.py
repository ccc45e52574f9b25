"""Fixed line scanning on virtual X2 cameras: a worker adds one profile of a moving object per
scan period, readable while it runs and stopped from any thread."""

import threading
import time

import numpy
import pytest
import PyZOX

INVALID_ARGUMENT, INVALID_STATE, NOT_SUPPORTED = 1, 5, 7
WIDTH, HEIGHT = 160, 120
NEAR_MM, FAR_MM = 300, 900
LINE_SCANNING = int(PyZOX.CaptureMode.CaptureMode_Normal) | int(PyZOX.CaptureMode.CaptureMode_FixedLineScan)


def failed_with(code, text):
    assert PyZOX.GetLastError() == code, PyZOX.GetLastErrorMessage()
    assert text in PyZOX.GetLastErrorMessage()


pytestmark = pytest.mark.zox_devices(
    [{"image_size": {"width": WIDTH, "height": HEIGHT}, "support_capture_mode": LINE_SCANNING}]
)


def scan_options(period_ms, **fields):
    options = PyZOX.X2_CaptureOptions()
    options.line_scanner_scan_time_ms = period_ms
    for name, value in fields.items():
        setattr(options, name, value)
    return options


def scanned_rows(points):
    return int(numpy.isfinite(points[..., 2]).any(axis=1).sum())


def wait_for_rows(points, rows, timeout=10.0):
    deadline = time.monotonic() + timeout
    while scanned_rows(points) < rows and time.monotonic() < deadline:
        time.sleep(0.005)
    return scanned_rows(points)


def test_devices_without_fixed_line_scanning_refuse(open_camera):
    camera = open_camera("X2", support_capture_mode=int(PyZOX.CaptureMode.CaptureMode_Normal))
    assert camera.StartFixedLineScan(scan_options(2)) is False
    failed_with(NOT_SUPPORTED, "does not support fixed line scanning")
    camera.Close()
    camera = open_camera("X2")
    camera.Close()
    assert camera.StartFixedLineScan() is False
    failed_with(INVALID_STATE, "not open")


def test_the_map_fills_row_by_row_while_the_scan_runs(zox_x2):
    camera = zox_x2
    result = camera.GetFixedLineScanPointMap()
    failed_with(INVALID_STATE, "start one first")
    assert result.IsValid() is False
    assert camera.StartFixedLineScan(scan_options(3))
    points = numpy.asarray(camera.GetFixedLineScanPointMap())
    assert points.shape == (HEIGHT, WIDTH, 3)
    assert 0 < wait_for_rows(points, 10) < HEIGHT  # readable while it runs
    assert camera.StartFixedLineScan(scan_options(3)) is False
    failed_with(INVALID_STATE, "a line scan is running")
    assert wait_for_rows(points, HEIGHT) == HEIGHT  # one line per row, then done
    assert camera.StopFixedLineScan()
    assert camera.StopFixedLineScan() is False
    failed_with(INVALID_STATE, "no line scan is running")

    valid = numpy.isfinite(points[..., 2])
    assert valid.mean() > 0.3
    assert NEAR_MM / 1000 <= points[valid][:, 2].min() and points[valid][:, 2].max() <= FAR_MM / 1000
    # Each row is a profile further along the moving object: the rows step steadily across it.
    centres = numpy.array([numpy.median(points[row][valid[row]][:, 1]) for row in range(HEIGHT) if valid[row].any()])
    steps = numpy.diff(centres)
    assert (steps > 0).all() or (steps < 0).all()


def test_a_scan_is_stopped_from_another_thread(zox_x2):
    camera = zox_x2
    assert camera.StartFixedLineScan(scan_options(20))
    points = numpy.asarray(camera.GetFixedLineScanPointMap())
    wait_for_rows(points, 2)
    outcome = []
    stopper = threading.Thread(target=lambda: outcome.append(camera.StopFixedLineScan()))
    stopper.start()
    stopper.join(timeout=5)
    assert outcome == [True]
    rows = scanned_rows(points)
    time.sleep(0.06)
    assert 2 <= rows == scanned_rows(points) < HEIGHT


def test_close_ends_a_running_scan(zox_x2):
    camera = zox_x2
    assert camera.StartFixedLineScan(scan_options(20))
    points = numpy.asarray(camera.GetFixedLineScanPointMap())
    wait_for_rows(points, 1)
    camera.Close()
    rows = scanned_rows(points)
    time.sleep(0.06)
    assert rows == scanned_rows(points)


def test_both_forms_of_reading_the_map(zox_x2):
    camera = zox_x2
    assert camera.StartFixedLineScan(scan_options(1))
    scan = numpy.asarray(camera.GetFixedLineScanPointMap())
    wait_for_rows(scan, HEIGHT)
    assert camera.StopFixedLineScan()
    assert numpy.asarray(camera.GetFixedLineScanPointMap()).ctypes.data == scan.ctypes.data

    fresh = PyZOX.PointMap()
    assert camera.GetFixedLineScanPointMap(fresh) and fresh.IsValid()  # the SDK made a map there
    numpy.testing.assert_array_equal(numpy.asarray(fresh), scan)
    mine = PyZOX.PointMapCreate(PyZOX.PointMapTypeEnum.PointsOnly, PyZOX.Size(WIDTH, HEIGHT))
    memory = numpy.asarray(mine)
    assert camera.GetFixedLineScanPointMap(mine)
    numpy.testing.assert_array_equal(memory, scan)  # filled in place
    other = PyZOX.PointMapCreate(PyZOX.PointMapTypeEnum.PointsOnly, PyZOX.Size(WIDTH, HEIGHT - 1))
    assert camera.GetFixedLineScanPointMap(other) is False
    failed_with(INVALID_ARGUMENT, "the scan's is 160 x 120")


def test_the_scan_keeps_its_rows_when_a_caller_destroys_its_map(zox_x2):
    camera = zox_x2
    assert camera.StartFixedLineScan(scan_options(2))
    first = camera.GetFixedLineScanPointMap()
    points = numpy.asarray(first)
    before = wait_for_rows(points, 10)
    del points  # a view must not outlive its map
    PyZOX.PointMap.Destroy(first)
    again = camera.GetFixedLineScanPointMap()  # a new map with every row so far
    assert again.IsValid()
    points = numpy.asarray(again)
    assert scanned_rows(points) >= before >= 10
    assert wait_for_rows(points, HEIGHT) == HEIGHT
    assert camera.StopFixedLineScan()
    scanned = points.copy()
    del points
    PyZOX.PointMap.Destroy(again)  # after the scan, too
    numpy.testing.assert_array_equal(numpy.asarray(camera.GetFixedLineScanPointMap()), scanned)
    copy = PyZOX.PointMap()
    assert camera.GetFixedLineScanPointMap(copy)
    numpy.testing.assert_array_equal(numpy.asarray(copy), scanned)


@pytest.mark.parametrize(
    "fields, text",
    [
        ({"line_scanner_scan_time_ms": 0}, "line_scanner_scan_time_ms must lie between 1 and"),
        ({"line_scanner_exposure_time_us": 0}, "line_scanner_exposure_time_us must lie between 1 and"),
        ({"line_scanner_min_distance": 600, "line_scanner_max_distance": 500}, "0 <= min < max"),
    ],
)
def test_scan_settings_are_checked(zox_x2, fields, text):
    camera = zox_x2
    options = scan_options(2)
    for name, value in fields.items():
        setattr(options, name, value)
    assert camera.StartFixedLineScan(options) is False
    failed_with(INVALID_ARGUMENT, text)


def test_distance_limits_and_the_held_settings(zox_x2):
    camera = zox_x2
    assert camera.StartFixedLineScan(scan_options(1, line_scanner_min_distance=600, line_scanner_max_distance=680))
    points = numpy.asarray(camera.GetFixedLineScanPointMap())
    wait_for_rows(points, HEIGHT)
    assert camera.StopFixedLineScan()
    depth = points[..., 2][numpy.isfinite(points[..., 2])]
    assert depth.size and depth.min() >= 0.6 and depth.max() <= 0.68
    # The argument-free form scans with the settings of the latest scan: 1 ms lines again.
    assert camera.StartFixedLineScan()
    assert wait_for_rows(points, HEIGHT, timeout=5.0) == HEIGHT
    assert camera.StopFixedLineScan()
