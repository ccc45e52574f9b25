"""Quick start: PyZOX on the virtual camera SDK.

Starts the device system, lists the virtual devices with their descriptions, round-trips an
image and a point map through files, then opens a virtual device as an X1 and as an X2 camera,
captures, and writes a PLY point cloud, a PNG image and a colour-mapped depth preview. Run with ./scripts/demo, or with any Python 3.12 that has
PyZOX installed.
"""

import pathlib
import tempfile

import numpy

import PyZOX
import zoxsim


def show_versions_and_values() -> None:
    print("SDK version:", PyZOX.GetVersion())
    # SDK failures come back as status values; the last error says why.
    print("last error:", PyZOX.GetLastError(), repr(PyZOX.GetLastErrorMessage()))
    size = PyZOX.Size(1280, 1024)
    print(f"size {size.width} x {size.height} ({size.cols} columns, {size.rows} rows)")
    print("CameraID_Left is", repr(PyZOX.CameraID.CameraID_Left), "=", int(PyZOX.CameraID_Left))


def list_devices() -> None:
    print("system started:", PyZOX.SystemInit(), "/ inited:", PyZOX.SystemIsInited())
    status, devices = PyZOX.SystemListDevices(PyZOX.SystemListDeviceTypeEnum.All)
    print(f"SystemListDevices: status {status}, {len(devices)} devices")
    for device in devices:
        ok, info = device.GetDeviceInfo()
        modes = [name for name, mode in PyZOX.CaptureMode.__members__.items()
                 if int(info.support_capture_mode) & int(mode)]
        print(f"  {info.name} (sn {info.sn}, made {info.factroydate}) on {info.port}: "
              f"{info.type.name}, X1 {info.support_x1}, X2 {info.support_x2}, "
              f"{info.workingdist_near_mm}-{info.workingdist_far_mm} mm, "
              f"cover {info.support_protective_cover}, modes {', '.join(modes)}")
        if info.type == PyZOX.PortType.PortType_GIGE:
            mode, address, mask, gateway, mtu = device.GetNetworkConfig(PyZOX.NetworkDevice_LightMachine)
            print(f"    light machine: {mode.name} {address.decode()} / {mask.decode()} via {gateway.decode()}, MTU {mtu}")
    found = PyZOX.SystemFindDevice(devices[0].GetDeviceInfo()[1].sn) if devices else None
    print("found again by serial number:", found is not None and found.IsValid())


def round_trip_image(folder: pathlib.Path) -> None:
    image = PyZOX.ImageCreate(PyZOX.ImageTypeEnum.BGR8, PyZOX.Size(320, 240))
    pixels = numpy.asarray(image)  # lies on the SDK's memory: writing here changes the image
    rows, cols = numpy.mgrid[0:240, 0:320]
    pixels[..., 0] = cols * 255 // 319  # blue grows to the right
    pixels[..., 2] = rows * 255 // 239  # red grows downwards
    path = folder / "gradient.png"
    print("image saved:", image.SaveImage(str(path)), path.name)
    loaded = PyZOX.Image.CreateFromFile(str(path))
    same = numpy.array_equal(numpy.asarray(loaded), pixels)
    print(f"image loaded: {loaded.GetType().name} {loaded.GetSize().width} x {loaded.GetSize().height}, same pixels: {same}")
    for img in (image, loaded):
        PyZOX.Image.Destroy(img)


def round_trip_point_map(folder: pathlib.Path) -> None:
    size = PyZOX.Size(64, 48)
    pm = PyZOX.PointMapCreate(PyZOX.PointMapTypeEnum.PointsOnly, size)
    points = numpy.asarray(pm)  # float64, (rows, columns, 3), metres; NaN marks invalid points
    rows, cols = numpy.mgrid[0:48, 0:64]
    points[..., 0] = (cols - 32) * 0.001
    points[..., 1] = (rows - 24) * 0.001
    points[..., 2] = 0.5
    points[0, 0] = numpy.nan  # an invalid point stays in place, so the map stays organised
    path = folder / "plane.ply"
    print("point map saved:", pm.Save(str(path)), path.name, "(binary PLY, millimetres)")
    loaded = PyZOX.PointMap.CreateFromFile(str(path), size, PyZOX.PointMapUnitEnum.Millimeter)
    back = numpy.asarray(loaded)
    print("point map loaded:", loaded.IsValid(), "largest difference:",
          f"{numpy.nanmax(numpy.abs(back - points)):.2e} m,", "invalid kept:", bool(numpy.isnan(back[0, 0]).all()))
    for m in (pm, loaded):
        PyZOX.PointMap.Destroy(m)


def depth_preview(depth: numpy.ndarray) -> PyZOX.Image:
    """A BGR8 image of the depth map: near is red, far is blue, no depth is black."""
    valid = numpy.isfinite(depth)
    near, far = (numpy.percentile(depth[valid], [1, 99]) if valid.any() else (0.0, 1.0))
    t = numpy.clip((numpy.where(valid, depth, far) - near) / max(far - near, 1e-9), 0.0, 1.0)
    height, width = depth.shape
    preview = PyZOX.ImageCreate(PyZOX.ImageTypeEnum.BGR8, PyZOX.Size(width, height))
    pixels = numpy.asarray(preview)
    pixels[..., 0] = (255 * t).astype(numpy.uint8)                              # blue: far
    pixels[..., 1] = (255 * (1 - numpy.abs(2 * t - 1))).astype(numpy.uint8)     # green: middle
    pixels[..., 2] = (255 * (1 - t)).astype(numpy.uint8)                        # red: near
    pixels[~valid] = 0
    return preview


def summarise(what: str, points: numpy.ndarray) -> None:
    valid = numpy.isfinite(points[..., 2])
    z = points[..., 2][valid]
    print(f"{what}: {points.shape[1]} x {points.shape[0]} points, {valid.mean():.0%} valid, "
          f"depth {z.min() * 1e3:.0f} to {z.max() * 1e3:.0f} mm" if valid.any() else f"{what}: no valid point")


def capture_with_cameras(folder: pathlib.Path) -> None:
    device = PyZOX.SystemFindDevice("ZXD2M2304001")

    x1 = PyZOX.X1.Create(device, PyZOX.CameraID.CameraID_Left)
    print("X1 opened:", x1.Open())
    options = PyZOX.X1_CaptureOptions()
    options.calc_normal = True
    print("X1 captured:", x1.Capture(options))
    point_map, image, depth = x1.GetPointMap(), x1.GetImage(), x1.GetDepthMap()
    summarise("X1 point map", numpy.asarray(point_map))
    print("  normals:", point_map.GetNormalDataPtr().IsValid(), "/ image:", image.GetType().name,
          image.GetSize().width, "x", image.GetSize().height)
    print("  saved", point_map.SaveWithImage(str(folder / "x1.ply"), image), "x1.ply,",
          image.SaveImage(str(folder / "x1.png")), "x1.png,", end=" ")
    preview = depth_preview(numpy.asarray(depth))
    print(preview.SaveImage(str(folder / "x1_depth.png")), "x1_depth.png")
    PyZOX.Image.Destroy(preview)
    x1.Close()
    PyZOX.X1.Destroy(x1)

    x2 = PyZOX.X2.Create(device)
    print("X2 opened:", x2.Open(), "/ captured:", x2.Capture())
    summarise("X2 point map (left camera frame)", numpy.asarray(x2.GetPointMap()))
    correspondence = numpy.asarray(x2.GetCorrespondMap())
    print(f"  correspondence map {correspondence.shape}, left image "
          f"{x2.GetImage(PyZOX.CameraID.CameraID_Left).GetType().name}, right image "
          f"{x2.GetImage(PyZOX.CameraID.CameraID_Right).GetType().name}")
    x2.Close()
    PyZOX.X2.Destroy(x2)
    print("files written:", ", ".join(sorted(path.name for path in folder.iterdir())))


def main() -> None:
    zoxsim.reset()
    show_versions_and_values()
    list_devices()
    with tempfile.TemporaryDirectory() as folder:
        round_trip_image(pathlib.Path(folder))
        round_trip_point_map(pathlib.Path(folder))
        capture_folder = pathlib.Path(folder) / "captures"
        capture_folder.mkdir()
        capture_with_cameras(capture_folder)
    PyZOX.SystemShutdown()
    print("system inited after shutdown:", PyZOX.SystemIsInited())


if __name__ == "__main__":
    main()
