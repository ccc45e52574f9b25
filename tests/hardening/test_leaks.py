"""Live objects of the virtual SDK balance exactly after create/destroy cycles through PyZOX:
images and maps, the results of captures and of the tools, devices, cameras and compensators,
on the failure paths too; zoxsim.reset() ends them all."""

import gc
import os

import numpy
import pytest
import PyZOX
import zoxsim
from PyZOX import CameraID, ImageTypeEnum, PointMapTypeEnum, PointMapUnitEnum, Size

KINDS = [
    "images", "point_maps", "depth_maps", "confidence_maps", "correspond_maps", "devices", "x1_cameras",
    "x2_cameras", "compensators", "pooled_blocks",
]  # fmt: skip
SMALL = {"image_size": {"width": 64, "height": 48}}
MONO8, POINTS_ONLY = ImageTypeEnum.Mono8, PointMapTypeEnum.PointsOnly


def live(**expected):
    """Asserts that exactly `expected` objects are live, none of any other kind."""
    assert zoxsim.live_objects() == {kind: expected.get(kind, 0) for kind in KINDS}


@pytest.fixture(autouse=True)
def balanced():
    """Every test starts with nothing live; what it leaves, the next reset must end."""
    gc.collect()
    live()
    yield
    gc.collect()
    zoxsim.reset()
    live()


def test_every_kind_is_reported_by_name():
    assert list(zoxsim.live_objects()) == KINDS


@pytest.mark.parametrize(
    "make, kind",
    [
        (lambda: PyZOX.ImageCreate(MONO8, Size(32, 16)), "images"),
        (lambda: PyZOX.PointMapCreate(POINTS_ONLY, Size(32, 16)), "point_maps"),
        (lambda: PyZOX.PointMapCreate(PointMapTypeEnum.PointsNormals, Size(32, 16)), "point_maps"),
        (lambda: zoxsim.depth_map(numpy.ones((4, 5))), "depth_maps"),
        (lambda: zoxsim.confidence_map(numpy.ones((4, 5))), "confidence_maps"),
        (lambda: zoxsim.correspond_map(numpy.ones((4, 5, 2))), "correspond_maps"),
    ],
    ids=["image", "point map", "point map with normals", "depth", "confidence", "correspond"],
)
def test_each_object_made_is_counted_until_its_destroy(make, kind):
    made = [make() for _ in range(3)]
    live(**{kind: 3})
    destroy = {"images": PyZOX.Image.Destroy, "point_maps": PyZOX.PointMap.Destroy}.get(kind)
    if destroy is None:  # maps without a Destroy of their own end with the reset
        zoxsim.reset()
    else:
        for handle in made:
            destroy(handle)
            destroy(handle)  # a second Destroy of the same handle ends nothing more
    live()


def test_clones_are_objects_of_their_own():
    image = PyZOX.ImageCreate(MONO8, Size(32, 16))
    clones = [image.Clone() for _ in range(4)]
    live(images=5)
    PyZOX.Image.Destroy(image)
    live(images=4)
    for clone in clones:
        PyZOX.Image.Destroy(clone)
    live()


@pytest.mark.parametrize(
    "make",
    [
        lambda: PyZOX.ImageCreate(MONO8, Size(0, 16)),
        lambda: PyZOX.ImageCreate(MONO8, Size(-1, 1)),
        lambda: PyZOX.PointMapCreate(POINTS_ONLY, Size(1 << 20, 1 << 20)),
        lambda: PyZOX.Image().Clone(),
        lambda: PyZOX.PointMap().Clone(),
        lambda: PyZOX.Image.CreateFromFile("/nonexistent/picture.png"),
        lambda: PyZOX.PointMap.CreateFromFile("/nonexistent/cloud.ply", Size(4, 4), PointMapUnitEnum.Millimeter),
    ],
    ids=["empty size", "negative size", "too large", "clone of empty image", "clone of empty map",
         "missing image file", "missing point map file"],
)  # fmt: skip
def test_failed_creations_leave_nothing(make):
    assert make().IsValid() is False
    live()


def test_failed_loads_of_broken_files_leave_nothing(tmp_path):
    image = PyZOX.ImageCreate(MONO8, Size(32, 16))
    points = PyZOX.PointMapCreate(POINTS_ONLY, Size(8, 4))
    numpy.asarray(points)[:] = 0.5
    assert image.SaveImage(str(tmp_path / "picture.png")) and points.Save(str(tmp_path / "cloud.ply"))
    for name in ("picture.png", "cloud.ply"):  # cut short in the middle of their pixels
        data = (tmp_path / name).read_bytes()
        (tmp_path / name).write_bytes(data[: len(data) // 2])
    assert PyZOX.Image.CreateFromFile(str(tmp_path / "picture.png")).IsValid() is False
    assert not PyZOX.PointMap.CreateFromFile(str(tmp_path / "cloud.ply"), Size(8, 4), PointMapUnitEnum.Millimeter).IsValid()
    wrong_size = PyZOX.PointMap.CreateFromFile(str(tmp_path / "cloud.ply"), Size(3, 3), PointMapUnitEnum.Millimeter)
    assert wrong_size.IsValid() is False
    live(images=1, point_maps=1)


def test_loaded_files_are_counted_until_destroyed(tmp_path):
    image = PyZOX.ImageCreate(MONO8, Size(32, 16))
    points = PyZOX.PointMapCreate(POINTS_ONLY, Size(8, 4))
    numpy.asarray(points)[:] = 0.5
    assert image.SaveImage(str(tmp_path / "picture.png")) and points.Save(str(tmp_path / "cloud.ply"))
    loaded = [PyZOX.Image.CreateFromFile(str(tmp_path / "picture.png")) for _ in range(3)]
    clouds = [PyZOX.PointMap.CreateFromFile(str(tmp_path / "cloud.ply"), Size(8, 4), PointMapUnitEnum.Millimeter)]
    live(images=4, point_maps=2)
    for handle in [image, *loaded]:
        PyZOX.Image.Destroy(handle)
    for handle in [points, *clouds]:
        PyZOX.PointMap.Destroy(handle)
    live()


def test_destroy_without_no_reuse_pools_a_bounded_number_of_blocks():
    images = [PyZOX.ImageCreate(MONO8, Size(32, 16)) for _ in range(6)]
    for image in images:
        PyZOX.ImageDestroy(image, no_reuse=False)
    live(pooled_blocks=4)  # the pool keeps at most 4 blocks
    again = PyZOX.ImageCreate(MONO8, Size(16, 32))  # the same byte count takes a pooled block
    live(images=1, pooled_blocks=3)
    PyZOX.ImageDestroy(again, no_reuse=False)
    PyZOX.ImageDestroy(again, no_reuse=False)  # already destroyed: gives nothing back twice
    live(pooled_blocks=4)
    zoxsim.reset()
    live()


def test_device_handles_are_counted_once_until_destroyed_or_shut_down():
    zoxsim.set_devices([SMALL, SMALL | {"sn": "SIM0002"}])
    PyZOX.SystemInit()
    for _ in range(3):
        PyZOX.SystemListDevices(PyZOX.SystemListDeviceTypeEnum.All)
        PyZOX.SystemFindDevice("SIM0001")
    live(devices=2)
    device = PyZOX.SystemFindDevice("SIM0001")
    PyZOX.Device.Destroy(device)
    PyZOX.Device.Destroy(device)
    live(devices=1)
    assert PyZOX.SystemFindDevice("NO SUCH").IsValid() is False
    PyZOX.SystemShutdown()
    live()
    PyZOX.SystemInit()
    PyZOX.SystemListDevices(PyZOX.SystemListDeviceTypeEnum.All)
    zoxsim.set_devices([SMALL])  # replacing the devices ends their handles
    live()


@pytest.mark.parametrize(
    "kind, results",
    [
        ("x1", dict(images=1, point_maps=1, depth_maps=1, confidence_maps=1)),
        ("x2", dict(images=2, point_maps=1, depth_maps=1, confidence_maps=1, correspond_maps=1)),
    ],
)
def test_captures_write_their_results_in_place_and_the_camera_ends_them(open_camera, kind, results):
    camera = open_camera(kind.upper(), **SMALL)
    cameras = {f"{kind}_cameras": 1}
    live(devices=1, **cameras)
    for _ in range(3):
        assert camera.Capture(), PyZOX.GetLastErrorMessage()
    live(devices=1, **cameras, **results)
    getters = [camera.GetPointMap, camera.GetDepthMap, camera.GetConfidenceMap]
    for getter in getters * 2:
        assert getter().IsValid()
    live(devices=1, **cameras, **results)
    camera.Close()
    assert camera.IsOpen() is False
    live(devices=1, **cameras, **results)  # closing keeps the latest results
    destroy = PyZOX.X1.Destroy if kind == "x1" else PyZOX.X2.Destroy
    destroy(camera)
    destroy(camera)
    live(devices=1)


def test_a_destroyed_result_is_replaced_by_the_next_capture(open_camera):
    camera = open_camera("X1", **SMALL)
    assert camera.Capture()
    for _ in range(3):
        PyZOX.Image.Destroy(camera.GetImage())
        PyZOX.PointMap.Destroy(camera.GetPointMap())
        assert camera.Capture()
    live(devices=1, x1_cameras=1, images=1, point_maps=1, depth_maps=1, confidence_maps=1)


def test_failed_captures_make_nothing(virtual_device):
    camera = PyZOX.X1.Create(virtual_device(**SMALL), CameraID.CameraID_Left)
    assert camera.Capture() is False  # not open
    assert camera.Capture2D() is False
    live(devices=1, x1_cameras=1)
    zoxsim.set_devices([SMALL])  # the device goes away under the open camera
    assert camera.Capture() is False
    live(x1_cameras=1)
    zoxsim.script("ZOX::X1::Capture", returns=False)
    assert PyZOX.X1().Capture() is False
    live(x1_cameras=1)


def test_failed_camera_creations_make_nothing(virtual_device):
    device = virtual_device(**SMALL)
    assert PyZOX.X1.Create(device, CameraID.CameraID_Both).IsValid() is False
    zoxsim.set_devices([SMALL | {"support_x2": False}])
    PyZOX.SystemInit()
    assert PyZOX.X2.Create(PyZOX.SystemFindDevice("SIM0001")).IsValid() is False
    assert PyZOX.X2.Create(device).IsValid() is False  # a stale device
    live(devices=1)


def test_a_shutdown_with_live_cameras_and_results_is_ended_by_the_reset(open_camera):
    camera = open_camera("X2", **SMALL)
    assert camera.Capture()
    PyZOX.SystemShutdown()
    live(x2_cameras=1, images=2, point_maps=1, depth_maps=1, confidence_maps=1, correspond_maps=1)


def test_tool_results_are_counted_and_failed_ones_leave_nothing():
    points = PyZOX.PointMapCreate(POINTS_ONLY, Size(4, 3))
    numpy.asarray(points)[:] = (0.0, 0.0, 0.5)
    intrinsic, pose = [60.0, 0, 32, 0, 60.0, 24, 0, 0, 1], list(numpy.eye(4).ravel())
    reprojected = PyZOX.GetExternalCameraPointMap(points, 64, 48, intrinsic, [], pose)
    assert reprojected.IsValid()
    live(point_maps=2)
    sheared = numpy.eye(4)
    sheared[0, 1] = 0.1
    assert not PyZOX.GetExternalCameraPointMap(points, 64, 48, intrinsic, [], list(sheared.ravel())).IsValid()
    assert not PyZOX.GetExternalCameraPointMap(PyZOX.PointMap(), 64, 48, intrinsic, [], pose).IsValid()
    live(point_maps=2)
    PyZOX.TransformPointCloud(list(numpy.eye(3).ravel()), [0.0, 0.0, 0.1], points)  # in place
    PyZOX.DetectCodedCircleMarker(PyZOX.ImageCreate(MONO8, Size(32, 16)), PyZOX.CodedCircleMarkerType())
    live(point_maps=2, images=1)
    PyZOX.PointMap.Destroy(reprojected)
    live(point_maps=1, images=1)


def test_compensators_live_as_long_as_their_python_objects():
    compensators = [PyZOX.Compensator_FixedMarkers() for _ in range(3)]
    live(compensators=3)
    image, points = PyZOX.ImageCreate(MONO8, Size(32, 16)), PyZOX.PointMapCreate(POINTS_ONLY, Size(32, 16))
    assert compensators[0].Initialize(points, image, 3) != 0  # no markers: fails
    assert compensators[1].Update(points, image) == (False, 0.0)
    assert compensators[2].Apply(points)[0] is False
    live(compensators=3, images=1, point_maps=1)
    zoxsim.reset()  # the SDK does not own them
    live(compensators=3)
    del compensators
    live()


def test_the_reset_ends_every_kind(open_camera):
    camera = open_camera("X1", **SMALL)
    assert camera.Capture()
    assert PyZOX.X2.Create(PyZOX.SystemFindDevice("SIM0001")).IsValid()
    PyZOX.ImageDestroy(PyZOX.ImageCreate(MONO8, Size(16, 16)), no_reuse=False)
    made = [PyZOX.ImageCreate(MONO8, Size(8, 8)).Clone(), PyZOX.PointMapCreate(POINTS_ONLY, Size(8, 8)),
            zoxsim.depth_map(numpy.ones((2, 2))), zoxsim.confidence_map(numpy.ones((2, 2))),
            zoxsim.correspond_map(numpy.ones((2, 2, 2)))]  # fmt: skip
    assert all(handle.IsValid() for handle in made)
    assert all(count > 0 for kind, count in zoxsim.live_objects().items() if kind != "compensators")
    zoxsim.reset()
    live()


def resident_bytes():
    with open("/proc/self/statm") as statm:
        return int(statm.read().split()[1]) * os.sysconf("SC_PAGE_SIZE")


def test_maps_made_and_destroyed_in_turn_reuse_their_memory():
    # Each round frees what it made, so the heap must serve the next round from the same memory
    # (aligned allocations of map sizes once left a freed map behind per round).
    def round_trip():
        points = PyZOX.PointMapCreate(PointMapTypeEnum.PointsNormals, Size(64, 48))  # 144 KiB
        numpy.asarray(points)
        PyZOX.PointMap.Destroy(points.Clone())
        PyZOX.PointMap.Destroy(points)

    for _ in range(100):
        round_trip()
    settled = resident_bytes()
    for _ in range(2000):
        round_trip()
    assert resident_bytes() - settled < 16 << 20
    live()
