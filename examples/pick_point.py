"""Pick-point search on the tabletop, written with zox.

Captures the virtual tabletop with an X1 camera, fits the table's plane, and chooses a pick point
for a suction gripper: the middle of the highest flat top among the objects on the table, with
the approach along the table's normal. Optionally saves the capture (PNG, PLY, TIFF).

    python examples/pick_point.py [folder]
"""

import logging
import sys

import numpy
import numpy.typing

import zox
import zoxsim

Points = numpy.typing.NDArray[numpy.float64]
FLAT = numpy.cos(numpy.radians(10))  # a top within 10 degrees of level is flat enough to grip
ABOVE_TABLE_M = 0.01  # object points lie at least 1 cm above the table


def fit_table(points: Points, rng: numpy.random.Generator) -> tuple[Points, Points]:
    """The dominant plane (a point on it and its unit normal towards the camera), by RANSAC then least squares."""
    sample = points[rng.choice(len(points), size=min(len(points), 20000), replace=False)]
    best = numpy.zeros(len(sample), dtype=bool)
    for _ in range(200):
        a, b, c = sample[rng.choice(len(sample), size=3, replace=False)]
        normal = numpy.cross(b - a, c - a)
        if numpy.linalg.norm(normal) < 1e-12:
            continue
        normal /= numpy.linalg.norm(normal)
        inliers = numpy.abs((sample - a) @ normal) < 0.002
        if inliers.sum() > best.sum():
            best = inliers
    centre = sample[best].mean(axis=0)
    normal = numpy.linalg.svd(sample[best] - centre, full_matrices=False)[2][2]
    if normal @ centre > 0:  # face the camera, which sits at the origin
        normal = -normal
    return centre, normal


def pick(frame: zox.Frame) -> tuple[Points, Points, float] | None:
    """(pick point, approach direction, height above the table) or None when no top is flat enough."""
    assert frame.points is not None and frame.normals is not None
    valid = numpy.isfinite(frame.points[..., 2])
    points, normals = frame.points[valid], frame.normals[valid]
    centre, up = fit_table(points, numpy.random.default_rng(0))
    height = (points - centre) @ up
    candidates = (height > ABOVE_TABLE_M) & (numpy.abs(normals @ up) > FLAT)
    if not candidates.any():
        return None
    top = height[candidates].max()
    highest = candidates & (height > top - 0.003)  # the top surface, within 3 mm
    point = points[highest].mean(axis=0)
    return point, -up, float(height[highest].mean())


def main() -> None:
    logging.basicConfig(level=logging.WARNING, format="%(name)s: %(message)s")  # zox warns through logging
    zoxsim.reset()  # the virtual devices; on hardware, leave this out
    try:
        with zox.open_camera("ZXD2M2304001", "x1") as camera:
            print(camera.summary())
            frame = camera.capture(zox.X1Options(calc_normal=True, truncate_z_min=300.0, truncate_z_max=900.0))
            if len(sys.argv) > 1:
                print("saved:", ", ".join(path.name for path in frame.save(sys.argv[1])))
    except zox.ZoxError as error:  # an SDK failure, with the SDK's own message
        sys.exit(f"capture failed: {error}")
    print(f"capture {frame.counter}: {frame.valid_points().shape[0]} valid points")
    found = pick(frame)
    if found is None:
        sys.exit("no flat top to pick")
    point, approach, height = found
    x, y, z = point * 1000
    print(f"pick point: ({x:.1f}, {y:.1f}, {z:.1f}) mm in the camera frame, {height * 1000:.1f} mm above the table")
    print(f"approach direction: ({approach[0]:+.3f}, {approach[1]:+.3f}, {approach[2]:+.3f})")


if __name__ == "__main__":
    main()
