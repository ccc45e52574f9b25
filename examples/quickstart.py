"""Quick start: PyZOX on the virtual camera SDK.

Starts the device system, lists the virtual devices with their descriptions, round-trips an
image and a point map through files, then opens a virtual device as an X1 and as an X2 camera,
captures, and writes a PLY point cloud, PNG images, a colour-mapped depth preview and one
contact sheet of them all (contact_sheet.png) into a folder: demo-output/ in the current folder,
or the folder given as the first argument. Run with ./scripts/demo, or with any Python 3.12 that
has PyZOX installed.
"""

import pathlib
import sys

import numpy

import PyZOX
import zoxsim


def require(succeeded: bool, what: str) -> None:
    """Stops with the SDK's reason when a call reports failure.

    SDK failures come back as status values; the last error says why. A successful call leaves
    the last error as it was (like errno), so it is read only after a status said failure.
    """
    if not succeeded:
        raise SystemExit(f"{what} failed: {PyZOX.GetLastErrorMessage()} (error {PyZOX.GetLastError()})")


def show_versions_and_values() -> None:
    print("SDK version:", PyZOX.GetVersion())
    size = PyZOX.Size(1280, 1024)
    print(f"size {size.width} x {size.height} ({size.cols} columns, {size.rows} rows)")
    print("CameraID_Left is", repr(PyZOX.CameraID.CameraID_Left), "=", int(PyZOX.CameraID_Left))


def list_devices() -> None:
    require(PyZOX.SystemInit(), "SystemInit")
    print("system started, inited:", PyZOX.SystemIsInited())
    status, devices = PyZOX.SystemListDevices(PyZOX.SystemListDeviceTypeEnum.All)
    require(status == 0, "SystemListDevices")
    print(f"SystemListDevices: {len(devices)} devices")
    for device in devices:
        ok, info = device.GetDeviceInfo()
        require(ok, "GetDeviceInfo")
        modes = [name for name, mode in PyZOX.CaptureMode.__members__.items()
                 if int(info.support_capture_mode) & int(mode)]
        print(f"  {info.name} (sn {info.sn}, made {info.factroydate}) on {info.port}: "
              f"{info.type.name}, X1 {info.support_x1}, X2 {info.support_x2}, "
              f"{info.workingdist_near_mm}-{info.workingdist_far_mm} mm, "
              f"cover {info.support_protective_cover}, modes {', '.join(modes)}")
        if info.type == PyZOX.PortType.PortType_GIGE:
            mode, address, mask, gateway, mtu = device.GetNetworkConfig(PyZOX.NetworkDevice_LightMachine)
            print(f"    light machine: {mode.name} {address.decode()} / {mask.decode()} via {gateway.decode()}, MTU {mtu}")
    if devices:
        found = PyZOX.SystemFindDevice(devices[0].GetDeviceInfo()[1].sn)
        require(found.IsValid(), "SystemFindDevice")
        print("found again by serial number")


def round_trip_image(folder: pathlib.Path) -> None:
    image = PyZOX.ImageCreate(PyZOX.ImageTypeEnum.BGR8, PyZOX.Size(320, 240))
    pixels = numpy.asarray(image)  # lies on the SDK's memory: writing here changes the image
    rows, cols = numpy.mgrid[0:240, 0:320]
    pixels[..., 0] = cols * 255 // 319  # blue grows to the right
    pixels[..., 2] = rows * 255 // 239  # red grows downwards
    path = folder / "gradient.png"
    require(image.SaveImage(str(path)), "SaveImage")
    print("image saved:", path.name)
    loaded = PyZOX.Image.CreateFromFile(str(path))
    require(loaded.IsValid(), "Image.CreateFromFile")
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
    require(pm.Save(str(path)), "PointMap.Save")
    print("point map saved:", path.name, "(binary PLY, millimetres)")
    loaded = PyZOX.PointMap.CreateFromFile(str(path), size, PyZOX.PointMapUnitEnum.Millimeter)
    require(loaded.IsValid(), "PointMap.CreateFromFile")
    back = numpy.asarray(loaded)
    print("point map loaded, largest difference:",
          f"{numpy.nanmax(numpy.abs(back - points)):.2e} m,", "invalid kept:", bool(numpy.isnan(back[0, 0]).all()))
    for m in (pm, loaded):
        PyZOX.PointMap.Destroy(m)


def colour_mapped_depth(depth: numpy.ndarray) -> numpy.ndarray:
    """BGR pixels of the depth map: near is red, far is blue, no depth is black."""
    valid = numpy.isfinite(depth)
    near, far = (numpy.percentile(depth[valid], [1, 99]) if valid.any() else (0.0, 1.0))
    t = numpy.clip((numpy.where(valid, depth, far) - near) / max(far - near, 1e-9), 0.0, 1.0)
    pixels = numpy.zeros(depth.shape + (3,), numpy.uint8)
    pixels[..., 0] = (255 * t).astype(numpy.uint8)                              # blue: far
    pixels[..., 1] = (255 * (1 - numpy.abs(2 * t - 1))).astype(numpy.uint8)     # green: middle
    pixels[..., 2] = (255 * (1 - t)).astype(numpy.uint8)                        # red: near
    pixels[~valid] = 0
    return pixels


def save_bgr(pixels: numpy.ndarray, path: pathlib.Path) -> bool:
    """Writes BGR pixels as a PNG file through an SDK image."""
    height, width = pixels.shape[:2]
    image = PyZOX.ImageCreate(PyZOX.ImageTypeEnum.BGR8, PyZOX.Size(width, height))
    numpy.asarray(image)[...] = pixels
    saved = image.SaveImage(str(path))
    PyZOX.Image.Destroy(image)
    return saved


# A 5 x 7 pixel font for the contact sheet's labels: each glyph is seven rows of five bits.
GLYPHS = {
    " ": "00000 00000 00000 00000 00000 00000 00000", "(": "00010 00100 01000 01000 01000 00100 00010",
    ")": "01000 00100 00010 00010 00010 00100 01000", ",": "00000 00000 00000 00000 00110 00100 01000",
    "-": "00000 00000 00000 11111 00000 00000 00000", "1": "00100 01100 00100 00100 00100 00100 01110",
    "2": "01110 10001 00001 00010 00100 01000 11111", "A": "01110 10001 10001 11111 10001 10001 10001",
    "B": "11110 10001 10001 11110 10001 10001 11110", "C": "01110 10001 10000 10000 10000 10001 01110",
    "D": "11110 10001 10001 10001 10001 10001 11110", "E": "11111 10000 10000 11110 10000 10000 11111",
    "F": "11111 10000 10000 11110 10000 10000 10000", "G": "01110 10001 10000 10111 10001 10001 01111",
    "H": "10001 10001 10001 11111 10001 10001 10001", "I": "01110 00100 00100 00100 00100 00100 01110",
    "K": "10001 10010 10100 11000 10100 10010 10001", "L": "10000 10000 10000 10000 10000 10000 11111",
    "M": "10001 11011 10101 10101 10001 10001 10001", "N": "10001 11001 10101 10011 10001 10001 10001",
    "O": "01110 10001 10001 10001 10001 10001 01110", "P": "11110 10001 10001 11110 10000 10000 10000",
    "R": "11110 10001 10001 11110 10100 10010 10001", "S": "01111 10000 10000 01110 00001 00001 11110",
    "T": "11111 00100 00100 00100 00100 00100 00100", "U": "10001 10001 10001 10001 10001 10001 01110",
    "W": "10001 10001 10001 10101 10101 10101 01010", "X": "10001 10001 01010 00100 01010 10001 10001",
}


def labelled(pixels: numpy.ndarray, text: str, scale: int = 3) -> numpy.ndarray:
    """BGR pixels below a black band that names them in white."""
    band = numpy.zeros(((7 + 4) * scale, pixels.shape[1], 3), numpy.uint8)
    for index, character in enumerate(text.upper()):
        rows = GLYPHS.get(character, GLYPHS[" "]).split()
        glyph = numpy.array([[bit == "1" for bit in row] for row in rows])
        glyph = glyph.repeat(scale, axis=0).repeat(scale, axis=1)
        top, left = 2 * scale, (2 + 6 * index) * scale
        if left + glyph.shape[1] > band.shape[1]:
            break
        band[top : top + glyph.shape[0], left : left + glyph.shape[1]][glyph] = 255
    return numpy.concatenate([band, pixels])


def tile(pixels: numpy.ndarray, label: str, width: int = 640) -> numpy.ndarray:
    """Pixels (grey or BGR) scaled to `width` columns by nearest neighbour, as BGR, labelled."""
    if pixels.ndim == 2:
        pixels = numpy.repeat(pixels[..., None], 3, axis=2)
    height = round(pixels.shape[0] * width / pixels.shape[1])
    rows = numpy.arange(height) * pixels.shape[0] // height
    columns = numpy.arange(width) * pixels.shape[1] // width
    return labelled(pixels[rows][:, columns], label)


def contact_sheet(tiles: list[numpy.ndarray], columns: int = 3) -> numpy.ndarray:
    """The tiles in rows of `columns`, each cell as large as the largest tile, on black."""
    height = max(t.shape[0] for t in tiles)
    width = max(t.shape[1] for t in tiles)
    rows = -(-len(tiles) // columns)
    sheet = numpy.zeros((rows * height, columns * width, 3), numpy.uint8)
    for index, pixels in enumerate(tiles):
        top, left = (index // columns) * height, (index % columns) * width
        sheet[top : top + pixels.shape[0], left : left + pixels.shape[1]] = pixels
    return sheet


def summarise(what: str, points: numpy.ndarray) -> None:
    valid = numpy.isfinite(points[..., 2])
    z = points[..., 2][valid]
    print(f"{what}: {points.shape[1]} x {points.shape[0]} points, {valid.mean():.0%} valid, "
          f"depth {z.min() * 1e3:.0f} to {z.max() * 1e3:.0f} mm" if valid.any() else f"{what}: no valid point")


def capture_with_cameras(folder: pathlib.Path) -> list[numpy.ndarray]:
    """Captures with both cameras, saves their files, and returns the contact sheet's tiles."""
    device = PyZOX.SystemFindDevice("ZXD2M2304001")
    tiles = []

    x1 = PyZOX.X1.Create(device, PyZOX.CameraID.CameraID_Left)
    require(x1.IsValid(), "X1.Create")
    require(x1.Open(), "X1.Open")
    options = PyZOX.X1_CaptureOptions()
    options.calc_normal = True
    require(x1.Capture(options), "X1.Capture")
    point_map, image, depth = x1.GetPointMap(), x1.GetImage(), x1.GetDepthMap()
    summarise("X1 point map", numpy.asarray(point_map))
    print("  normals:", point_map.GetNormalDataPtr().IsValid(), "/ image:", image.GetType().name,
          image.GetSize().width, "x", image.GetSize().height)
    require(point_map.SaveWithImage(str(folder / "x1.ply"), image), "SaveWithImage")
    require(image.SaveImage(str(folder / "x1.png")), "SaveImage")
    require(save_bgr(colour_mapped_depth(numpy.asarray(depth)), folder / "x1_depth.png"), "SaveImage")
    confidence = numpy.asarray(x1.GetConfidenceMap())
    tiles += [tile(numpy.asarray(image), "X1 image"),
              tile(colour_mapped_depth(numpy.asarray(depth)), "X1 depth (near red, far blue)"),
              tile((255 * numpy.clip(confidence, 0.0, 1.0)).astype(numpy.uint8), "X1 confidence")]
    x1.Close()
    PyZOX.X1.Destroy(x1)

    x2 = PyZOX.X2.Create(device)
    require(x2.IsValid(), "X2.Create")
    require(x2.Open(), "X2.Open")
    require(x2.Capture(), "X2.Capture")
    summarise("X2 point map (left camera frame)", numpy.asarray(x2.GetPointMap()))
    correspondence = numpy.asarray(x2.GetCorrespondMap())
    left, right = x2.GetImage(PyZOX.CameraID.CameraID_Left), x2.GetImage(PyZOX.CameraID.CameraID_Right)
    print(f"  correspondence map {correspondence.shape}, left image {left.GetType().name}, "
          f"right image {right.GetType().name}")
    require(left.SaveImage(str(folder / "x2_left.png")), "SaveImage")
    require(right.SaveImage(str(folder / "x2_right.png")), "SaveImage")
    tiles += [tile(numpy.asarray(left), "X2 left"), tile(numpy.asarray(right), "X2 right")]
    x2.Close()
    PyZOX.X2.Destroy(x2)
    return tiles


def main() -> None:
    folder = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else "demo-output").resolve()
    folder.mkdir(parents=True, exist_ok=True)
    zoxsim.reset()
    show_versions_and_values()
    list_devices()
    round_trip_image(folder)
    round_trip_point_map(folder)
    tiles = capture_with_cameras(folder)
    require(save_bgr(contact_sheet(tiles), folder / "contact_sheet.png"), "SaveImage")
    PyZOX.SystemShutdown()
    print("system inited after shutdown:", PyZOX.SystemIsInited())
    print(f"\nFiles written to {folder}:")
    for path in sorted(folder.iterdir()):
        print(f"  {path}")
    print(f"Open {folder / 'contact_sheet.png'} to see the captures side by side.")


if __name__ == "__main__":
    main()
