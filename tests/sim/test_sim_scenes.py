"""Scenes of the user's own objects in the virtual devices: meshes (from files or arrays) beside
the analytic solids, bins of parts settled by pybullet, scene files, and the ground truth of what
a capture showed (zoxsim.scene, zoxsim.object_index)."""

import json
import math

import numpy as np
import PyZOX
import pytest
import trimesh
import zoxsim

SIZE = {"width": 320, "height": 256}
TABLE = {"name": "table", "shape": "plane", "albedo": 0.45}


def device(scene, sn="S"):
    return {"sn": sn, "image_size": SIZE, "disparity_noise_px": 0.0, "scene": scene}


def capture(sn="S"):
    """An X1 capture of the device: (depth map as an array, point map as an array)."""
    PyZOX.SystemInit()
    camera = PyZOX.X1.Create(PyZOX.SystemFindDevice(sn))
    assert camera.Open()
    assert camera.Capture(), PyZOX.GetLastErrorMessage()
    depth = np.array(camera.GetDepthMap()).squeeze()
    points = np.array(camera.GetPointMap())
    camera.Close()
    PyZOX.X1.Destroy(camera)
    return depth, points


def turned(rotation, translation):
    return {"rotation": list(rotation), "translation": list(translation)}


BLOCK_POSE = turned((0.1, -0.2, 0.6), (0.02, 0.01, 0.05))


@pytest.fixture
def part_stl(tmp_path):
    """A 60 x 40 x 30 mm box written as an STL file, in millimetres as CAD files are."""
    path = tmp_path / "meshes" / "part.stl"
    path.parent.mkdir()
    trimesh.creation.box(extents=[60, 40, 30]).export(path)
    return path


def test_a_mesh_renders_as_the_analytic_solid_in_its_place(part_stl):
    box = {"name": "block", "shape": "box", "size": [0.06, 0.04, 0.03], "pose": BLOCK_POSE}
    mesh = {"name": "block", "mesh": str(part_stl), "unit": "mm", "pose": BLOCK_POSE}
    zoxsim.set_devices([device({"objects": [TABLE, box]})])
    exact, _ = capture()
    zoxsim.set_devices([device({"objects": [TABLE, mesh]})])
    meshed, _ = capture()
    both = np.isfinite(exact) & np.isfinite(meshed)
    # The same valid pixels (but for a few along the edges) and the same depths.
    assert (np.isfinite(exact) != np.isfinite(meshed)).sum() < 0.002 * exact.size
    assert np.abs(exact[both] - meshed[both]).max() < 2e-6
    truth = zoxsim.scene("S")["objects"]
    assert [(o["name"], o["shape"], o["scale"]) for o in truth] == [("table", "plane", 1.0), ("block", "mesh", 0.001)]


def test_meshes_from_arrays_files_and_units_agree(part_stl):
    box = trimesh.creation.box(extents=[0.06, 0.04, 0.03])
    arrays = {"name": "block", "mesh": (box.vertices, box.faces), "pose": BLOCK_POSE}
    zoxsim.set_devices([device({"objects": [TABLE, arrays]})])
    from_arrays, _ = capture()
    in_cm = {"name": "block", "mesh": str(part_stl), "unit": "cm", "scale": 0.1, "pose": BLOCK_POSE}
    zoxsim.set_devices([device({"objects": [TABLE, in_cm]})])
    from_file, _ = capture()
    np.testing.assert_array_equal(np.isnan(from_arrays), np.isnan(from_file))
    np.testing.assert_allclose(from_arrays, from_file, atol=1e-6)


def test_a_scene_file_keeps_mesh_paths_relative_and_set_devices_takes_it(part_stl, tmp_path):
    scene = {"objects": [TABLE, {"name": "part", "mesh": str(part_stl), "unit": "mm", "pose": BLOCK_POSE,
                                 "albedo": [0.8, 0.5, 0.2]}], "seed": 3}
    path = tmp_path / "cell.json"
    zoxsim.save_scene(scene, path)
    written = json.loads(path.read_text())
    assert written["objects"][1]["mesh"] == "meshes/part.stl"
    zoxsim.set_devices([device(str(path))])
    assert zoxsim.devices()[0]["scene"] == str(path)
    # What devices() shows is taken back as it stands.
    zoxsim.set_devices(zoxsim.devices())
    assert [o["name"] for o in zoxsim.scene("S")["objects"]] == ["table", "part"]
    loaded = zoxsim.load_scene(path)
    assert loaded["objects"][1]["mesh"] == str(part_stl.resolve()) and loaded["seed"] == 3


def nan_pose():
    return {"rotation": [0.0, 0.0, 0.0], "translation": [0.0, math.nan, 0.0]}


TETRA = (np.array([[0, 0, 0], [0.05, 0, 0], [0, 0.05, 0], [0, 0, 0.05]]), np.array([[0, 2, 1], [0, 1, 3], [0, 3, 2], [1, 2, 3]]))
FAN = (TETRA[0], np.array([[0, 1, 2], [0, 1, 3], [1, 0, 2]]))  # edge 0-1 in three triangles


@pytest.mark.parametrize("obj, problem", [
    ({"name": "gear", "mesh": "no/such/gear.stl"}, "object 'gear': mesh file 'no/such/gear.stl' does not exist"),
    ({"name": "fan", "mesh": FAN}, "object 'fan': the mesh is not manifold"),
    ({"name": "void", "mesh": (np.zeros((0, 3)), np.zeros((0, 3), int))}, "object 'void': the mesh is empty"),
    ({"name": "lost", "shape": "sphere", "radius": 0.02, "pose": nan_pose()}, "object 'lost': its pose is not finite"),
    ({"name": "high", "mesh": TETRA, "pose": turned((0, 0, 0), (0, 0, 5.0))},
     "object 'high' lies wholly behind the camera"),
    ({"name": "blob", "shape": "blob"}, "object 'blob': 'shape' must be one of"),
    ({"name": "table", "shape": "sphere", "radius": 0.1}, "object 'table': another object has that name"),
    ({"name": "tile", "shape": "box", "size": [0.1, 0.1, -0.01]}, "object 'tile': box extents must be positive"),
    ({"name": "dull", "shape": "sphere", "radius": 0.1, "albedo": 1.5}, "object 'dull': 'albedo' must be"),
])
def test_bad_scenes_fail_naming_the_object_and_change_nothing(obj, problem):
    before = zoxsim.devices()
    with pytest.raises(ValueError) as raised:
        zoxsim.set_devices([device({"objects": [TABLE, obj]})])
    assert problem in str(raised.value)
    assert str(raised.value).startswith("zoxsim.set_devices: device 0: field 'scene': ")
    assert zoxsim.devices() == before


def bin_scene(part_stl, **parts):
    return {"objects": [TABLE, {"name": "bin", "shape": "bin", "size": [240, 180, 80], "wall": 6, "unit": "mm",
                                "albedo": 0.3, "parts": {"name": "part", "mesh": str(part_stl), "unit": "mm",
                                                         **parts}}]}


def part_poses(sn="S"):
    return np.array([o["world_from_object"] for o in zoxsim.scene(sn)["objects"] if o["name"].startswith("part ")])


def test_bins_of_parts_settle_inside_the_bin_the_same_for_a_seed(part_stl):
    zoxsim.set_devices([device(bin_scene(part_stl, count=6, seed=4), "A"), device(bin_scene(part_stl, count=6, seed=4), "B"),
                        device(bin_scene(part_stl, count=6, seed=5), "C")])
    a, b, c = part_poses("A"), part_poses("B"), part_poses("C")
    assert len(a) == 6
    np.testing.assert_array_equal(a, b)
    assert np.abs(a - c).max() > 1e-3
    centres = a[:, :3, :3] @ np.zeros(3) + a[:, :3, 3]
    # Inside the walls, resting on the 6 mm floor or on each other, none above the rim.
    assert np.all(np.abs(centres[:, 0]) < 0.114) and np.all(np.abs(centres[:, 1]) < 0.084)
    assert np.all(centres[:, 2] > 0.006 + 0.0145) and np.all(centres[:, 2] < 0.08)
    assert np.all(np.abs(np.linalg.det(a[:, :3, :3]) - 1) < 1e-9)


def test_parts_can_be_placed_by_poses_in_the_bins_frame(part_stl):
    poses = [turned((0, 0, 0), (0.03, 0, 0.021)), turned((0, 0, math.pi / 2), (-0.05, 0.02, 0.021))]
    scene = bin_scene(part_stl, poses=poses)
    scene["objects"][1]["pose"] = turned((0, 0, 0.3), (0.01, 0.02, 0.0))
    zoxsim.set_devices([device(scene)])
    placed = part_poses()
    world_from_bin = np.eye(4)
    world_from_bin[:3, :3] = trimesh.transformations.rotation_matrix(0.3, [0, 0, 1])[:3, :3]
    world_from_bin[:3, 3] = [0.01, 0.02, 0.0]
    np.testing.assert_allclose(placed[0][:3, 3], (world_from_bin @ [0.03, 0, 0.021, 1])[:3], atol=1e-12)


def test_the_ground_truth_and_index_map_show_what_each_pixel_saw():
    ball = {"name": "ball", "shape": "sphere", "radius": 0.04, "pose": turned((0, 0, 0), (0.0, 0.0, 0.04))}
    # A plate floating over half the ball hides part of it.
    plate = {"name": "plate", "shape": "box", "size": [0.1, 0.2, 0.004], "pose": turned((0, 0, 0), (0.05, 0.0, 0.15))}
    zoxsim.set_devices([device({"objects": [TABLE, ball, plate]})])
    assert zoxsim.scene("S")["last_capture"] is None and zoxsim.object_index("S") is None
    assert zoxsim.scene("S")["objects"][1]["visible_fraction"] is None
    _, points = capture()
    truth = zoxsim.scene("S")
    index = zoxsim.object_index("S")
    assert index.shape == (SIZE["height"], SIZE["width"]) and index.dtype == np.int32
    assert truth["last_capture"] == {"camera": "left", **{"width": 320, "height": 256}}
    names = [o["name"] for o in truth["objects"]]
    table, sphere, box = (truth["objects"][names.index(n)] for n in ("table", "ball", "plate"))
    np.testing.assert_allclose(sphere["left_from_object"], np.linalg.inv(truth["world_from_left"]) @ sphere["world_from_object"])
    # Valid points where the map says "ball" lie on the ball, in the left camera's frame.
    on_ball = (index == names.index("ball")) & np.isfinite(points[..., 2])
    distance = np.linalg.norm(points[on_ball] - sphere["left_from_object"][:3, 3], axis=1)
    assert on_ball.sum() > 200 and np.abs(distance - 0.04).max() < 1e-5
    assert 0.2 < sphere["visible_fraction"] < 0.9 and box["visible_fraction"] == 1.0
    assert 0.5 < table["visible_fraction"] < 1.0
    assert set(np.unique(index)) <= {-1, 0, 1, 2}


def test_the_colour_device_finds_its_targets_out_of_the_box():
    PyZOX.SystemInit()
    camera = PyZOX.X2.Create(PyZOX.SystemFindDevice("ZXD2C2401002"))
    assert camera.Open() and camera.OpenProtectiveCover()  # it comes with the cover closed
    assert camera.Capture(), PyZOX.GetLastErrorMessage()
    image = camera.GetImage(PyZOX.CameraID_Left)
    markers = PyZOX.DetectCodedCircleMarker(image, PyZOX.CodedCircleMarkerType())
    assert sorted(m.code for m in markers) == zoxsim.marker_codes(9)
    status, *_, mean_error, max_error = PyZOX.TestAccuracy(image, camera.GetPointMap(), 4, 5, 25.0)
    assert status == 0 and mean_error < 0.5 and max_error < 2.0
    fractions = {o["name"]: o["visible_fraction"] for o in zoxsim.scene("ZXD2C2401002")["objects"]}
    assert fractions["marker card"] == fractions["circle board"] == 1.0
    camera.Close()
    PyZOX.X2.Destroy(camera)


def test_a_partly_hidden_board_says_how_many_circles_it_found():
    board = {"rows": 4, "cols": 5, "spacing_mm": 25.0, "radius_mm": 6.0,
             "pose": {"rotation": [0.0, 0.0, 0.0], "translation": [0.0, 0.0, 0.5]}}
    placed = {**device({"objects": [TABLE]}), "image_size": {"width": 640, "height": 512}, "targets": {"board": board}}
    zoxsim.set_devices([placed])
    # A strip floating in front of the board's right column.
    in_front = zoxsim.scene("S")["world_from_left"] @ [0.05, 0.0, 0.42, 1.0]
    strip = {"name": "strip", "shape": "box", "size": [0.012, 0.2, 0.004], "pose": turned((0, 0, 0), in_front[:3])}
    zoxsim.set_devices([{**placed, "scene": {"objects": [TABLE, strip]}}])
    PyZOX.SystemInit()
    camera = PyZOX.X1.Create(PyZOX.SystemFindDevice("S"))
    assert camera.Open() and camera.Capture()
    status, *_ = PyZOX.TestAccuracy(camera.GetImage(), camera.GetPointMap(), 4, 5, 25.0)
    assert status != 0
    message = PyZOX.GetLastErrorMessage()
    assert "of its 20 circles" in message and "hidden" in message, message
    camera.Close()
    PyZOX.X1.Destroy(camera)


def test_captures_of_one_mesh_scene_on_many_threads_match_one_at_a_time(part_stl):
    from concurrent.futures import ThreadPoolExecutor

    scene = bin_scene(part_stl, count=4, seed=2)
    serials = [f"T{k}" for k in range(4)]
    zoxsim.set_devices([device(scene, sn) for sn in serials])
    alone = [capture(sn)[0] for sn in serials]
    with ThreadPoolExecutor(4) as pool:
        together = list(pool.map(lambda sn: capture(sn)[0], serials))
    for a, b in zip(alone, together):
        np.testing.assert_array_equal(a, b)
