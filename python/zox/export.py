"""Recordings exported to MCAP (the container of ROS 2 bags) with the Foxglove schemas, so that
Foxglove and any MCAP reader open them. Needs ``pip install "PyZOX[export]"``.

Channels, one message per capture on each (log time the capture's timestamp):

- ``/<camera>/image`` (``foxglove.RawImage``): ``mono8`` or ``bgr8``, one per camera.
- ``/<camera>/calibration`` (``foxglove.CameraCalibration``): the recorded intrinsics
  (``plumb_bob`` distortion k1 k2 p1 p2 k3).
- ``/points`` (``foxglove.PointCloud``): the valid points, float64 x y z in metres, with the
  image's grey level or colour as float32 ``red green blue`` in 0..1, in the frame the capture
  gave them in (``left``, ``right``, ``projector``, or ``custom`` for a custom transformation).
- ``/tf`` (``foxglove.FrameTransform``): the recorded extrinsics once at the start: X1 the
  projector frame from the camera's, X2 the right camera's frame from the left one's.
"""

from __future__ import annotations

import importlib
import os
from collections.abc import Iterator
from typing import Any

import numpy
import numpy.typing

from ._sdk import StrPath
from .recording import Recording, open_recording

__all__ = ["export_mcap", "point_cloud_fields", "points_frame", "rotation_quaternion"]

# Each point of a PointCloud message: x, y, z as float64, then red, green, blue as float32.
POINT_STRIDE = 3 * 8 + 3 * 4


def _need(module: str) -> Any:
    try:
        return importlib.import_module(module)
    except ImportError:
        raise ImportError(f"zox's MCAP export needs {module.split('.')[0]}: pip install 'PyZOX[export]'") from None


def rotation_quaternion(matrix: numpy.typing.NDArray[numpy.float64]) -> tuple[float, float, float, float]:
    """(x, y, z, w) of the rotation part of a 4 x 4 (or 3 x 3) matrix."""
    r = matrix[:3, :3]
    w = numpy.sqrt(max(0.0, 1.0 + r[0, 0] + r[1, 1] + r[2, 2])) / 2
    x = numpy.copysign(numpy.sqrt(max(0.0, 1.0 + r[0, 0] - r[1, 1] - r[2, 2])) / 2, r[2, 1] - r[1, 2])
    y = numpy.copysign(numpy.sqrt(max(0.0, 1.0 - r[0, 0] + r[1, 1] - r[2, 2])) / 2, r[0, 2] - r[2, 0])
    z = numpy.copysign(numpy.sqrt(max(0.0, 1.0 - r[0, 0] - r[1, 1] + r[2, 2])) / 2, r[1, 0] - r[0, 1])
    return float(x), float(y), float(z), float(w)


def point_cloud_fields() -> list[tuple[str, int, int]]:
    """(name, byte offset, Foxglove numeric type) of each field of a point."""
    return [("x", 0, 8), ("y", 8, 8), ("z", 16, 8), ("red", 24, 7), ("green", 28, 7), ("blue", 32, 7)]


def _points_bytes(points: numpy.typing.NDArray[numpy.float64], rgb: numpy.typing.NDArray[numpy.uint8] | None) -> bytes:
    valid = numpy.isfinite(points[..., 2])
    layout = numpy.dtype([("xyz", "<f8", 3), ("rgb", "<f4", 3)])
    packed = numpy.zeros(int(valid.sum()), dtype=layout)
    packed["xyz"] = points[valid]
    packed["rgb"] = rgb[valid] / 255.0 if rgb is not None else 1.0
    return packed.tobytes()


def _rgb(image: numpy.typing.NDArray[numpy.uint8] | None, image_format: str) -> numpy.typing.NDArray[numpy.uint8] | None:
    if image is None:
        return None
    if image.ndim == 2:
        return numpy.repeat(image[..., None], 3, axis=2)
    return image[..., ::-1] if image_format == "BGR8" else image


class _Writer:
    def __init__(self, file: Any) -> None:
        mcap_writer = _need("mcap.writer")
        self._descriptors = _need("google.protobuf.descriptor_pb2")
        self.writer = mcap_writer.Writer(file)
        self.writer.start(profile="", library="zox")
        self._schemas: dict[str, int] = {}
        self._channels: dict[str, int] = {}
        self.count = 0

    def _schema(self, message: Any) -> int:
        name = message.DESCRIPTOR.full_name
        if name not in self._schemas:
            files = self._descriptors.FileDescriptorSet()
            seen: set[str] = set()

            def add(descriptor: Any) -> None:
                if descriptor.name in seen:
                    return
                seen.add(descriptor.name)
                for dependency in descriptor.dependencies:
                    add(dependency)
                proto = self._descriptors.FileDescriptorProto()
                descriptor.CopyToProto(proto)
                files.file.append(proto)

            add(message.DESCRIPTOR.file)
            self._schemas[name] = self.writer.register_schema(name=name, encoding="protobuf",
                                                              data=files.SerializeToString())
        return self._schemas[name]

    def write(self, topic: str, message: Any, nanoseconds: int) -> None:
        if topic not in self._channels:
            self._channels[topic] = self.writer.register_channel(topic=topic, message_encoding="protobuf",
                                                                 schema_id=self._schema(message))
        self.writer.add_message(channel_id=self._channels[topic], log_time=nanoseconds, publish_time=nanoseconds,
                                data=message.SerializeToString())
        self.count += 1

    def finish(self) -> None:
        self.writer.finish()


def points_frame(recording: Recording, options: dict[str, Any]) -> str:
    """The frame the capture's points are in: a camera's, the projector's, or "custom"."""
    if recording.manifest.get("custom_transformation", {}).get("coordinate_select", 0):
        return "custom"
    if recording.kind == "x2":
        return "right" if options.get("transform_to_camera", 1) == 2 else "left"
    return str(recording.manifest["camera"]) if options.get("transform_to_camera", True) else "projector"


def _messages(recording: Recording) -> Iterator[tuple[str, Any, int]]:
    schemas = {name: _need(f"foxglove_schemas_protobuf.{name}_pb2") for name in
               ("RawImage", "PointCloud", "CameraCalibration", "FrameTransform", "PackedElementField")}
    width, height = recording.size
    cameras = ("left", "right") if recording.kind == "x2" else (recording.manifest["camera"],)
    calibration = recording.calibration
    start = int(recording.captures[0].timestamp * 1e9) if recording.captures else 0
    extrinsic = calibration.get("left_to_right" if recording.kind == "x2" else "camera_to_projector")
    if extrinsic is not None:
        # The recorded matrix maps points of the camera's frame into the other frame; a
        # FrameTransform gives the child frame's pose in its parent, the inverse motion.
        matrix = numpy.linalg.inv(numpy.array(extrinsic, dtype=numpy.float64).reshape(4, 4))
        transform = schemas["FrameTransform"].FrameTransform(
            parent_frame_id=cameras[0], child_frame_id="right" if recording.kind == "x2" else "projector")
        transform.timestamp.FromNanoseconds(start)
        transform.translation.x, transform.translation.y, transform.translation.z = map(float, matrix[:3, 3])
        (transform.rotation.x, transform.rotation.y, transform.rotation.z,
         transform.rotation.w) = rotation_quaternion(matrix)
        yield "/tf", transform, start
    for capture in recording:
        stamp = int(capture.timestamp * 1e9)
        arrays = capture.arrays()
        for camera, name in zip(cameras, ("image", "image_right")):
            known = calibration["cameras"].get(camera)
            if known is not None:
                k = [float(v) for v in known["camera_matrix"]]
                message = schemas["CameraCalibration"].CameraCalibration(
                    frame_id=camera, width=width, height=height, distortion_model="plumb_bob",
                    D=[float(v) for v in known["distortion"]], K=k, R=[1, 0, 0, 0, 1, 0, 0, 0, 1],
                    P=[k[0], k[1], k[2], 0, k[3], k[4], k[5], 0, k[6], k[7], k[8], 0])
                message.timestamp.FromNanoseconds(stamp)
                yield f"/{camera}/calibration", message, stamp
            if name in arrays:
                pixels = arrays[name]
                colour = pixels.ndim == 3
                image = schemas["RawImage"].RawImage(
                    frame_id=camera, width=width, height=height, encoding="bgr8" if colour else "mono8",
                    step=width * (3 if colour else 1), data=pixels.tobytes())
                image.timestamp.FromNanoseconds(stamp)
                yield f"/{camera}/image", image, stamp
        if "points" in arrays:
            field_type = schemas["PackedElementField"].PackedElementField
            cloud = schemas["PointCloud"].PointCloud(
                frame_id=points_frame(recording, capture.options), point_stride=POINT_STRIDE,
                fields=[field_type(name=n, offset=o, type=t) for n, o, t in point_cloud_fields()],
                data=_points_bytes(arrays["points"], _rgb(arrays.get("image"), recording.image_format)))
            cloud.timestamp.FromNanoseconds(stamp)
            cloud.pose.orientation.w = 1.0
            yield "/points", cloud, stamp


def export_mcap(recording: StrPath, out: StrPath) -> int:
    """Writes the recording as an MCAP file; returns the number of messages written."""
    with open_recording(recording) as source, open(os.fsdecode(out), "wb") as file:
        writer = _Writer(file)
        for topic, message, stamp in _messages(source):
            writer.write(topic, message, stamp)
        writer.finish()
        return writer.count
