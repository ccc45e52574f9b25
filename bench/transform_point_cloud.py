"""TransformPointCloud on a full-resolution point map (2048 x 1536, a tenth of the points invalid)
beside NumPy doing the same arithmetic (points @ R.T + t), measured in one run and printed as a
ratio.

    python bench/transform_point_cloud.py [rounds]
"""

import sys

import numpy

import PyZOX
from timing import best_time


def rotation(axis, radians):
    axis = numpy.asarray(axis, float) / numpy.linalg.norm(axis)
    k = numpy.array([[0, -axis[2], axis[1]], [axis[2], 0, -axis[0]], [-axis[1], axis[0], 0]])
    return numpy.eye(3) + numpy.sin(radians) * k + (1 - numpy.cos(radians)) * k @ k


def main() -> None:
    rounds = int(sys.argv[1]) if len(sys.argv) > 1 else 10
    width, height = 2048, 1536
    point_map = PyZOX.PointMapCreate(PyZOX.PointMapTypeEnum.PointsOnly, PyZOX.Size(width, height))
    points = numpy.asarray(point_map)
    rng = numpy.random.default_rng(1)
    points[:] = rng.uniform(-1.0, 1.0, points.shape)
    points[rng.random((height, width)) < 0.1] = numpy.nan
    r, t = rotation([0.3, -1.0, 0.5], 0.2), numpy.array([0.01, -0.02, 0.03])
    copy = points.copy()

    sdk = best_time(lambda: PyZOX.TransformPointCloud(r, t, point_map), rounds)
    numpy_time = best_time(lambda: copy @ r.T + t, rounds)
    print(f"TransformPointCloud, {width} x {height} points in place: {sdk * 1e3:.1f} ms")
    print(f"NumPy points @ R.T + t on the same points: {numpy_time * 1e3:.1f} ms")
    print(f"NumPy / TransformPointCloud: {numpy_time / sdk:.1f}")
    PyZOX.PointMapDestroy(point_map)


if __name__ == "__main__":
    main()
