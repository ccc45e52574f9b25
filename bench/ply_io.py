"""Binary PLY save and load of a 2048 x 1536 point map, beside NumPy's tofile/fromfile of the same
bytes (the floor for writing and reading that much data) and beside Open3D's own PLY writer and
reader on the same points, measured in one run and printed as ratios.

    python bench/ply_io.py [directory]
"""

import os
import sys
import tempfile

import numpy

import PyZOX
from timing import best_time

WIDTH, HEIGHT = 2048, 1536


def filled_point_map() -> PyZOX.PointMap:
    pm = PyZOX.PointMapCreate(PyZOX.PointMapTypeEnum.PointsOnly, PyZOX.Size(WIDTH, HEIGHT))
    assert pm.IsValid(), PyZOX.GetLastErrorMessage()
    rows, cols = numpy.mgrid[0:HEIGHT, 0:WIDTH]
    points = numpy.asarray(pm)
    points[..., 0] = (cols - WIDTH / 2) * 2e-4
    points[..., 1] = (rows - HEIGHT / 2) * 2e-4
    points[..., 2] = 0.5 + 0.01 * numpy.sin(cols / 50.0)
    return pm


def main() -> None:
    import open3d  # imported here so that its start-up is not measured

    directory = sys.argv[1] if len(sys.argv) > 1 else tempfile.mkdtemp()
    ply, raw, o3d_ply = (os.path.join(directory, name) for name in ("pm.ply", "pm.raw", "o3d.ply"))
    pm = filled_point_map()
    size = PyZOX.Size(WIDTH, HEIGHT)
    # The same bytes as the PLY's vertex data: three float32 per point.
    same_bytes = numpy.asarray(pm).astype(numpy.float32).reshape(-1, 3)
    cloud = open3d.geometry.PointCloud(open3d.utility.Vector3dVector(numpy.asarray(pm).reshape(-1, 3)))
    def load():
        loaded = PyZOX.PointMap.CreateFromFile(ply, size, PyZOX.PointMapUnitEnum.Meter)
        assert loaded.IsValid(), PyZOX.GetLastErrorMessage()
        return loaded

    try:
        # Every writer makes a new file: the one before is removed outside the timing.
        save = best_time(lambda: pm.Save(ply, PyZOX.PointMapUnitEnum.Meter, True), after=lambda _: os.remove(ply))
        tofile = best_time(lambda: same_bytes.tofile(raw), after=lambda _: os.remove(raw))
        o3d_write = best_time(lambda: open3d.io.write_point_cloud(o3d_ply, cloud, write_ascii=False),
                              after=lambda _: os.remove(o3d_ply))
        pm.Save(ply, PyZOX.PointMapUnitEnum.Meter, True)
        same_bytes.tofile(raw)
        open3d.io.write_point_cloud(o3d_ply, cloud, write_ascii=False)
        # Each loaded map is destroyed (and NumPy's array freed) before the next load, as a
        # script that loads one map after another would.
        load_time = best_time(load, after=PyZOX.PointMap.Destroy)
        fromfile = best_time(lambda: numpy.fromfile(raw, dtype=numpy.float32))
        o3d_read = best_time(lambda: open3d.io.read_point_cloud(o3d_ply))
    finally:
        PyZOX.PointMapDestroy(pm)
    print(f"save: PLY {save * 1e3:.1f} ms, tofile {tofile * 1e3:.1f} ms, Open3D {o3d_write * 1e3:.1f} ms")
    print(f"load: PLY {load_time * 1e3:.1f} ms, fromfile {fromfile * 1e3:.1f} ms, Open3D {o3d_read * 1e3:.1f} ms")
    print(f"PLY save / tofile: {save / tofile:.2f} (goal: within 2); PLY save / Open3D: {save / o3d_write:.2f} (goal: below 1)")
    print(f"PLY load / fromfile: {load_time / fromfile:.2f} (goal: within 2); PLY load / Open3D: {load_time / o3d_read:.2f} (goal: below 1)")


if __name__ == "__main__":
    main()
