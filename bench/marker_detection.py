"""Coded circle marker detection on a full-resolution image (2048 x 1536, 40 markers on a noisy
ground) beside OpenCV's blob detection (cv2.SimpleBlobDetector, default settings) on the same
image, as a reference for the cost of finding the candidates. Measured in one run and printed as
a ratio.

    python bench/marker_detection.py [rounds]
"""

import sys

import cv2
import numpy

import PyZOX
from timing import best_time


def draw(width: int, height: int, count: int, r0: float = 9.0) -> numpy.ndarray:
    """Dark markers (disc r0, ring of 12 sectors from 2 r0 to 3 r0) on a bright, noisy ground."""
    rng = numpy.random.default_rng(2)
    ys, xs = numpy.mgrid[0:height, 0:width].astype(float)
    grey = numpy.full((height, width), 210.0)
    columns = 8
    for k in range(count):
        cx = (k % columns + 0.5) * width / columns + rng.uniform(-20, 20)
        cy = (k // columns + 0.5) * height / (count // columns) + rng.uniform(-20, 20)
        bits = int(rng.integers(1, 4095))
        box = (slice(int(cy - 4 * r0), int(cy + 4 * r0)), slice(int(cx - 4 * r0), int(cx + 4 * r0)))
        dx, dy = xs[box] - cx, ys[box] - cy
        radius = numpy.hypot(dx, dy) / r0
        sector = (numpy.mod(numpy.arctan2(dy, dx), 2 * numpy.pi) / (2 * numpy.pi) * 12).astype(int) % 12
        dark = (radius <= 1) | ((radius >= 2) & (radius <= 3) & ((bits >> sector) & 1 == 1))
        grey[box][dark] = 30.0
    grey += rng.normal(0.0, 4.0, grey.shape)
    return numpy.clip(numpy.round(grey), 0, 255).astype(numpy.uint8)


def main() -> None:
    rounds = int(sys.argv[1]) if len(sys.argv) > 1 else 5
    pixels = draw(2048, 1536, 40)
    marker_type = PyZOX.CodedCircleMarkerType()
    detector = cv2.SimpleBlobDetector_create()
    markers = PyZOX.DetectCodedCircleMarker(pixels, marker_type)
    blobs = detector.detect(pixels)
    ours = best_time(lambda: PyZOX.DetectCodedCircleMarker(pixels, marker_type), rounds)
    opencv = best_time(lambda: detector.detect(pixels), rounds)
    print(f"DetectCodedCircleMarker, 2048 x 1536 Mono8: {ours * 1e3:.1f} ms, {len(markers)} markers")
    print(f"cv2.SimpleBlobDetector.detect on the same image: {opencv * 1e3:.1f} ms, {len(blobs)} blobs")
    print(f"DetectCodedCircleMarker / SimpleBlobDetector: {ours / opencv:.2f}")


if __name__ == "__main__":
    main()
