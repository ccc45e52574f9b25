"""Placing printed targets in front of a virtual camera: rigid motions and the poses the device
property takes."""

import cv2
import numpy as np


def motion(rvec=(0.0, 0.0, 0.0), t=(0.0, 0.0, 0.0)):
    """The 4 x 4 rigid motion of a rotation vector (radians) and a translation (metres)."""
    m = np.eye(4)
    m[:3, :3] = cv2.Rodrigues(np.asarray(rvec, float))[0]
    m[:3, 3] = t
    return m


def pose(m):
    """A target pose as the device property takes it."""
    return {"rotation": cv2.Rodrigues(m[:3, :3])[0].ravel().tolist(), "translation": m[:3, 3].tolist()}
