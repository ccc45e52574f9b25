"""python -m zox export: an MCAP file with the Foxglove schemas, read back with the mcap reader and
checked message by message against the recording."""

import numpy as np
import pytest
import zoxsim

import zox
import zox.__main__

pytest.importorskip("mcap")
from foxglove_schemas_protobuf.CameraCalibration_pb2 import CameraCalibration  # noqa: E402
from foxglove_schemas_protobuf.FrameTransform_pb2 import FrameTransform  # noqa: E402
from foxglove_schemas_protobuf.PointCloud_pb2 import PointCloud  # noqa: E402
from foxglove_schemas_protobuf.RawImage_pb2 import RawImage  # noqa: E402
from mcap.reader import make_reader  # noqa: E402

SCHEMAS = {"foxglove.RawImage": RawImage, "foxglove.PointCloud": PointCloud,
           "foxglove.CameraCalibration": CameraCalibration, "foxglove.FrameTransform": FrameTransform}


def read_back(path):
    with open(path, "rb") as file:
        for schema, channel, message in make_reader(file).iter_messages():
            assert channel.message_encoding == "protobuf" and schema.encoding == "protobuf"
            decoded = SCHEMAS[schema.name]()
            decoded.ParseFromString(message.data)
            yield channel.topic, message.log_time, decoded


@pytest.mark.parametrize("kind, colour", [("x1", False), ("x2", True)])
def test_every_message_matches_the_recording(tmp_path, kind, colour):
    zoxsim.set_devices([{"image_size": {"width": 96, "height": 64}, "color_camera": colour}])
    zox.record(tmp_path / "rec", kind=kind, count=2)
    assert zox.__main__.main(["export", "--mcap", str(tmp_path / "out.mcap"), str(tmp_path / "rec")]) == 0
    recording = zox.open_recording(tmp_path / "rec")
    cameras = ("left", "right") if kind == "x2" else ("left",)
    messages = list(read_back(tmp_path / "out.mcap"))
    topics = [topic for topic, _, _ in messages]
    assert topics[0] == "/tf"
    per_capture = [f"/{c}/{what}" for c in cameras for what in ("calibration", "image")] + ["/points"]
    assert topics[1:] == per_capture * 2

    _, _, tf = messages[0]
    extrinsic = np.array(recording.calibration["left_to_right" if kind == "x2" else "camera_to_projector"]).reshape(4, 4)
    pose = np.linalg.inv(extrinsic)
    assert [tf.translation.x, tf.translation.y, tf.translation.z] == pytest.approx(pose[:3, 3].tolist(), abs=1e-12)
    q = np.array([tf.rotation.x, tf.rotation.y, tf.rotation.z, tf.rotation.w])
    x, y, z, w = q
    rotation = np.array([[1 - 2 * (y * y + z * z), 2 * (x * y - z * w), 2 * (x * z + y * w)],
                         [2 * (x * y + z * w), 1 - 2 * (x * x + z * z), 2 * (y * z - x * w)],
                         [2 * (x * z - y * w), 2 * (y * z + x * w), 1 - 2 * (x * x + y * y)]])
    np.testing.assert_allclose(rotation, pose[:3, :3], atol=1e-6)

    for index, capture in enumerate(recording):
        arrays = capture.arrays()
        stamp = int(capture.timestamp * 1e9)
        for offset, (topic, log_time, message) in enumerate(messages[1 + index * len(per_capture):][:len(per_capture)]):
            assert log_time == stamp and message.timestamp.ToNanoseconds() == stamp
            camera = topic.split("/")[1]
            if topic.endswith("/calibration"):
                known = recording.calibration["cameras"][camera]
                assert list(message.K) == pytest.approx(known["camera_matrix"])
                assert list(message.D) == pytest.approx(known["distortion"]) and message.distortion_model == "plumb_bob"
                assert (message.width, message.height) == (96, 64)
            elif topic.endswith("/image"):
                pixels = arrays["image" if camera == "left" else "image_right"]
                assert message.encoding == ("bgr8" if colour else "mono8") and message.frame_id == camera
                shape = (message.height, message.width, 3) if colour else (message.height, message.width)
                assert message.step == message.width * (3 if colour else 1)
                assert np.array_equal(np.frombuffer(message.data, np.uint8).reshape(shape), pixels)
            else:
                assert message.frame_id == "left" and message.point_stride == 36
                assert [(f.name, f.offset, f.type) for f in message.fields] == zox.export.point_cloud_fields()
                points = np.frombuffer(message.data, np.dtype([("xyz", "<f8", 3), ("rgb", "<f4", 3)]))
                valid = np.isfinite(arrays["points"][..., 2])
                assert np.array_equal(points["xyz"], arrays["points"][valid])
                grey = arrays["image"][valid] if not colour else arrays["image"][valid][:, ::-1]
                expected = (grey[:, None] if not colour else grey) / 255.0
                np.testing.assert_allclose(points["rgb"], np.broadcast_to(expected, points["rgb"].shape), atol=1e-7)
