"""Scenes of the user's own objects in front of the virtual devices: primitives, triangle meshes
(from files or arrays) and bins of parts settled by a physics engine; their files and ground truth.

A scene is a dict ``{"objects": [...], "seed": 0}`` or the path of a JSON file holding one. Each
object has a unique ``name``, a ``shape`` and, as the shape needs: ``size`` (box: [x, y, z] full
extents; plane: [x, y], infinite when left out), ``radius`` (sphere, disc, cylinder), ``height``
(cylinder), ``mesh`` (shape "mesh": a file path, ``{"vertices", "triangles"}`` lists or a pair of
NumPy arrays), ``unit`` ("m", "cm", "mm" or "in": of the sizes and the mesh; "m" when left out),
``scale`` (times the unit, 1), ``albedo`` (a grey level or [r, g, b], each in [0, 1]; 0.6),
``material`` (``{"specular": 0-1, "roughness": 0.02-1, "metal": bool}``; matte when left out) and
``pose`` (where the object's frame stands in the world frame of the table, z up, metres:
``{"rotation": [rx, ry, rz], "translation": [x, y, z]}`` with a rotation vector in radians, or a
4 x 4 matrix, or ``{"matrix": 4 x 4}``; the identity when left out).

Shape "bin": a box with walls (``size`` outer [x, y, z], ``wall`` thickness; its frame at the
centre of its floor's underside) holding ``parts``: ``{"name", "mesh", "unit", "scale", "albedo",
"count", "seed"}`` dropped in and settled by pybullet, or ``{"poses": [...]}`` placing them in
the bin's frame. The parts become objects named "<name> 0", "<name> 1", ...
"""

from __future__ import annotations

import json
import math
import os
import pathlib
from typing import Any

import numpy as np

from . import _native

__all__: list[str] = ["load_scene", "save_scene", "scene", "object_index", "capture_time"]

_UNITS = {"m": 1.0, "cm": 0.01, "mm": 0.001, "in": 0.0254}
_PRIMITIVES = {"plane", "disc", "box", "cylinder", "sphere"}
_SHAPES = _PRIMITIVES | {"mesh", "bin"}
_DEFAULT_ALBEDO = 0.6


class SceneError(ValueError):
    """A scene that cannot be built; the message names the object."""


def _need(module: str, purpose: str) -> Any:
    try:
        return __import__(module)
    except ImportError:
        raise ImportError(
            f"zoxsim: {purpose} needs the package {module!r}: install it with pip install 'PyZOX[scenes]'"
        ) from None


# -- reading a scene description ------------------------------------------------------------


def load_scene(path: str | os.PathLike[str]) -> dict[str, Any]:
    """Reads a scene from a JSON file. Mesh paths in it are relative to the file's folder; the
    returned dict holds them resolved, so it can be handed on from anywhere."""
    path = pathlib.Path(path)
    try:
        text = path.read_text(encoding="utf-8")
    except OSError as error:
        raise SceneError(f"scene file {str(path)!r}: {error.strerror or error}") from None
    try:
        data = json.loads(text)
    except json.JSONDecodeError as error:
        raise SceneError(f"scene file {str(path)!r}: not JSON: {error}") from None
    if not isinstance(data, dict) or not isinstance(data.get("objects"), list):
        raise SceneError(f"scene file {str(path)!r}: expected an object with a list 'objects'")
    return _with_mesh_paths(data, lambda p: str((path.parent / p).resolve()))


def save_scene(scene: dict[str, Any], path: str | os.PathLike[str]) -> None:
    """Writes a scene to a JSON file, mesh paths relative to the file's folder (meshes given as
    arrays are written out as lists)."""
    path = pathlib.Path(path)
    folder = path.parent.resolve()
    relative = _with_mesh_paths(_checked_root(scene), lambda p: os.path.relpath(pathlib.Path(p).resolve(), folder))
    path.write_text(json.dumps(relative, indent=2, default=_json_default) + "\n", encoding="utf-8")


def _json_default(value: Any) -> Any:
    if isinstance(value, np.ndarray):
        return value.tolist()
    if isinstance(value, np.generic):
        return value.item()
    raise TypeError(f"{type(value).__name__} is not JSON")


def _with_mesh_paths(scene: dict[str, Any], rewrite: Any) -> dict[str, Any]:
    """A copy of the scene with every mesh path rewritten (arrays become lists)."""

    def mesh_of(holder: dict[str, Any]) -> dict[str, Any]:
        holder = dict(holder)
        mesh = holder.get("mesh")
        if isinstance(mesh, (str, os.PathLike)):
            holder["mesh"] = rewrite(os.fspath(mesh))
        elif isinstance(mesh, (tuple, list)) and len(mesh) == 2:
            holder["mesh"] = {"vertices": np.asarray(mesh[0]).tolist(), "triangles": np.asarray(mesh[1]).tolist()}
        return holder

    objects = []
    for item in scene["objects"]:
        item = mesh_of(item) if isinstance(item, dict) else item
        if isinstance(item, dict) and isinstance(item.get("parts"), dict):
            item["parts"] = mesh_of(item["parts"])
        objects.append(item)
    return {**scene, "objects": objects}


def _checked_root(scene: Any) -> dict[str, Any]:
    if isinstance(scene, (str, os.PathLike)):
        return load_scene(scene)
    if not isinstance(scene, dict) or not isinstance(scene.get("objects"), list):
        raise SceneError("a scene is a dict with a list 'objects', or the path of a JSON file holding one")
    unknown = set(scene) - {"objects", "seed"}
    if unknown:
        raise SceneError(f"unknown scene keys {sorted(unknown)} (objects, seed)")
    return scene


# -- turning a description into what the virtual SDK builds -------------------------------


class _Compiler:
    """Collects the meshes (each file or array read once) and the flat objects."""

    def __init__(self) -> None:
        self.meshes: list[tuple[np.ndarray, np.ndarray]] = []
        self.objects: list[dict[str, Any]] = []
        self._mesh_index: dict[Any, int] = {}
        self._keep: list[Any] = []  # objects keyed by id() stay alive, so no id is reused

    def mesh(self, given: Any, where: str) -> tuple[int, np.ndarray]:
        key: Any
        if isinstance(given, (str, os.PathLike)):
            key = ("file", str(pathlib.Path(given).resolve()))
        else:
            key = ("object", id(given))
            self._keep.append(given)
        if key not in self._mesh_index:
            vertices, triangles = _read_mesh(given, where)
            self._mesh_index[key] = len(self.meshes)
            self.meshes.append((vertices, triangles))
        index = self._mesh_index[key]
        return index, self.meshes[index][0]

    def add(self, name: str, shape: str, pose: np.ndarray, albedo: list[float], size: list[float] | None = None,
            scale: float = 1.0, mesh: int = -1, material: list[float] | None = None) -> None:
        self.objects.append({"name": name, "shape": shape, "world_from_object": pose.reshape(16).tolist(),
                             "size": list(size or [0.0, 0.0, 0.0]), "scale": scale,
                             "albedo": albedo, "mesh": mesh, "material": material or list(_MATTE)})


def _read_mesh(given: Any, where: str) -> tuple[np.ndarray, np.ndarray]:
    if isinstance(given, (str, os.PathLike)):
        path = pathlib.Path(given)
        if not path.is_file():
            raise SceneError(f"{where}: mesh file {str(path)!r} does not exist")
        trimesh = _need("trimesh", "reading mesh files")
        try:
            mesh = trimesh.load(str(path), force="mesh")
        except Exception as error:  # trimesh raises many kinds for unreadable files
            raise SceneError(f"{where}: mesh file {str(path)!r} could not be read: {error}") from None
        vertices, triangles = np.asarray(mesh.vertices), np.asarray(mesh.faces)
    elif isinstance(given, dict) and set(given) == {"vertices", "triangles"}:
        vertices, triangles = np.asarray(given["vertices"]), np.asarray(given["triangles"])
    elif isinstance(given, (tuple, list)) and len(given) == 2:
        vertices, triangles = np.asarray(given[0]), np.asarray(given[1])
    else:
        raise SceneError(f"{where}: 'mesh' must be a file path, {{'vertices', 'triangles'}} or a pair of arrays")
    if triangles.size == 0 or vertices.size == 0:
        raise SceneError(f"{where}: the mesh is empty: it has no triangles")
    if vertices.ndim != 2 or vertices.shape[1] != 3 or triangles.ndim != 2 or triangles.shape[1] != 3:
        raise SceneError(f"{where}: mesh vertices and triangles must have the shapes (n, 3) and (m, 3)")
    if not np.issubdtype(triangles.dtype, np.integer):
        raise SceneError(f"{where}: mesh triangles must be integer vertex indices")
    try:
        return np.ascontiguousarray(vertices, dtype=np.float64), np.ascontiguousarray(triangles, dtype=np.int64)
    except (TypeError, ValueError):
        raise SceneError(f"{where}: mesh vertices must be numbers") from None


def _rotation(vector: Any) -> np.ndarray:
    r = np.asarray(vector, dtype=float)
    angle = float(np.linalg.norm(r))
    if angle == 0.0 or not math.isfinite(angle):
        return np.eye(3) if angle == 0.0 else np.full((3, 3), np.nan)
    k = r / angle
    cross = np.array([[0, -k[2], k[1]], [k[2], 0, -k[0]], [-k[1], k[0], 0]])
    rotation: np.ndarray = np.eye(3) + math.sin(angle) * cross + (1 - math.cos(angle)) * cross @ cross
    return rotation


def _pose(given: Any, where: str) -> np.ndarray:
    try:
        if given is None:
            return np.eye(4)
        if isinstance(given, dict) and set(given) <= {"rotation", "translation"}:
            pose = np.eye(4)
            pose[:3, :3] = _rotation(given.get("rotation", [0.0, 0.0, 0.0]))
            pose[:3, 3] = np.asarray(given.get("translation", [0.0, 0.0, 0.0]), dtype=float).reshape(3)
            return pose
        if isinstance(given, dict) and set(given) == {"matrix"}:
            given = given["matrix"]
        matrix = np.asarray(given, dtype=float)
        if matrix.shape == (4, 4):
            return matrix.copy()
    except (TypeError, ValueError):
        pass
    raise SceneError(f"{where}: 'pose' must be {{'rotation', 'translation'}}, {{'matrix'}} or a 4 x 4 matrix")


def _albedo(given: Any, where: str) -> list[float]:
    values = [given] * 3 if isinstance(given, (int, float)) else given
    try:
        albedo = [float(v) for v in values]
    except (TypeError, ValueError):
        albedo = []
    if len(albedo) != 3 or not all(0.0 <= v <= 1.0 for v in albedo):
        raise SceneError(f"{where}: 'albedo' must be a number or three numbers in [0, 1]")
    return albedo


_MATTE = (0.0, 0.3, 0.0)  # specular, roughness, metal


def _material(given: Any, where: str) -> list[float]:
    """A material dict {"specular": 0-1 (0), "roughness": 0.02-1 (0.3), "metal": bool (False)}."""
    if given is None:
        return list(_MATTE)
    if not isinstance(given, dict) or set(given) - {"specular", "roughness", "metal"}:
        raise SceneError(f"{where}: 'material' must be a dict of 'specular', 'roughness' and 'metal'")
    specular = _number(given, "specular", where, _MATTE[0])
    roughness = _number(given, "roughness", where, _MATTE[1])
    metal = given.get("metal", False)
    if not isinstance(metal, bool):
        raise SceneError(f"{where}: 'material': 'metal' must be True or False")
    if not (0.0 <= specular <= 1.0 and 0.02 <= roughness <= 1.0):
        raise SceneError(f"{where}: 'material' needs specular in [0, 1] and roughness in [0.02, 1]")
    return [specular, roughness, 1.0 if metal else 0.0]


def _unit(item: dict[str, Any], where: str) -> float:
    unit = item.get("unit", "m")
    if unit not in _UNITS:
        raise SceneError(f"{where}: 'unit' must be one of {sorted(_UNITS)}, not {unit!r}")
    scale = item.get("scale", 1.0)
    if isinstance(scale, bool) or not isinstance(scale, (int, float)) or not (0 < scale < math.inf):
        raise SceneError(f"{where}: 'scale' must be a positive number")
    return _UNITS[unit] * float(scale)


def _number(item: dict[str, Any], key: str, where: str, default: float | None = None) -> float:
    value = item.get(key, default)
    if value is None:
        raise SceneError(f"{where}: needs {key!r}")
    if isinstance(value, bool) or not isinstance(value, (int, float)) or math.isnan(value):
        raise SceneError(f"{where}: {key!r} must be a number")
    return float(value)


def _sizes(item: dict[str, Any], count: int, where: str, default: list[float] | None = None) -> list[float]:
    size = item.get("size", default)
    try:
        values = [float(v) for v in size]  # type: ignore[union-attr]
    except (TypeError, ValueError):
        values = []
    if len(values) != count or any(math.isnan(v) for v in values):
        raise SceneError(f"{where}: 'size' must be {count} numbers")
    return values


_KEYS = {
    "plane": {"size"}, "disc": {"radius"}, "box": {"size"}, "cylinder": {"radius", "height"},
    "sphere": {"radius"}, "mesh": {"mesh"}, "bin": {"size", "wall", "parts"},
}
_COMMON = {"name", "shape", "pose", "albedo", "material", "unit", "scale"}


def _compile_object(item: Any, position: int, out: _Compiler) -> None:
    if not isinstance(item, dict):
        raise SceneError(f"object {position}: expected a dict")
    name = item.get("name")
    if not isinstance(name, str) or not name:
        raise SceneError(f"object {position}: needs a 'name' (a non-empty str)")
    where = f"object {name!r}"
    shape = item.get("shape", "mesh" if "mesh" in item else None)
    if shape not in _SHAPES:
        raise SceneError(f"{where}: 'shape' must be one of {sorted(_SHAPES)}, not {shape!r}")
    unknown = set(item) - _COMMON - _KEYS[shape]
    if unknown:
        raise SceneError(f"{where}: unknown keys {sorted(unknown)} for a {shape}")
    pose = _pose(item.get("pose"), where)
    albedo = _albedo(item.get("albedo", _DEFAULT_ALBEDO), where)
    material = _material(item.get("material"), where)
    unit = _unit(item, where)
    if shape == "plane":
        x, y = _sizes(item, 2, where, [math.inf, math.inf])
        out.add(name, shape, pose, albedo, [x * unit, y * unit, 0.0], material=material)
    elif shape in ("disc", "sphere"):
        out.add(name, shape, pose, albedo, [_number(item, "radius", where) * unit, 0.0, 0.0], material=material)
    elif shape == "cylinder":
        out.add(name, shape, pose, albedo,
                [_number(item, "radius", where) * unit, 0.0, _number(item, "height", where) * unit], material=material)
    elif shape == "box":
        out.add(name, shape, pose, albedo, [v * unit for v in _sizes(item, 3, where)], material=material)
    elif shape == "mesh":
        if "mesh" not in item:
            raise SceneError(f"{where}: needs 'mesh'")
        index, _ = out.mesh(item["mesh"], where)
        out.add(name, shape, pose, albedo, scale=unit, mesh=index, material=material)
    else:
        _compile_bin(item, name, pose, albedo, unit, out, material)


def _box_triangles(centre: np.ndarray, half: np.ndarray, first: int) -> tuple[np.ndarray, np.ndarray]:
    corners = np.array([[(1 if c >> k & 1 else -1) for k in range(3)] for c in range(8)], dtype=float)
    faces = np.array([[0, 2, 1], [1, 2, 3], [4, 5, 6], [5, 7, 6], [0, 1, 4], [1, 5, 4],
                      [2, 6, 3], [3, 6, 7], [0, 4, 2], [2, 4, 6], [1, 3, 5], [3, 7, 5]])
    return centre + corners * half, faces + first


def _bin_walls(size: list[float], wall: float) -> list[tuple[np.ndarray, np.ndarray]]:
    """(centre, half extents) of the floor and the four walls, in the bin's frame."""
    sx, sy, sz = size
    return [
        (np.array([0.0, 0.0, wall / 2]), np.array([sx / 2, sy / 2, wall / 2])),
        (np.array([(sx - wall) / 2, 0.0, sz / 2]), np.array([wall / 2, sy / 2, sz / 2])),
        (np.array([-(sx - wall) / 2, 0.0, sz / 2]), np.array([wall / 2, sy / 2, sz / 2])),
        (np.array([0.0, (sy - wall) / 2, sz / 2]), np.array([sx / 2 - wall, wall / 2, sz / 2])),
        (np.array([0.0, -(sy - wall) / 2, sz / 2]), np.array([sx / 2 - wall, wall / 2, sz / 2])),
    ]


def _compile_bin(item: dict[str, Any], name: str, pose: np.ndarray, albedo: list[float], unit: float,
                 out: _Compiler, material: list[float]) -> None:
    where = f"object {name!r}"
    size = [v * unit for v in _sizes(item, 3, where)]
    wall = _number(item, "wall", where, 0.01 / unit) * unit
    if not (all(v > 0 for v in size) and 0 < wall and 2 * wall < min(size[0], size[1]) and wall < size[2]):
        raise SceneError(f"{where}: a bin needs positive sizes and walls thinner than half its width")
    walls = _bin_walls(size, wall)
    pieces = [_box_triangles(c, h, 8 * k) for k, (c, h) in enumerate(walls)]
    bin_mesh = (np.vstack([v for v, _ in pieces]), np.vstack([t for _, t in pieces]))
    index, _ = out.mesh(bin_mesh, where)
    out.add(name, "mesh", pose, albedo, scale=1.0, mesh=index, material=material)
    parts = item.get("parts")
    if parts is None:
        return
    if not isinstance(parts, dict):
        raise SceneError(f"{where}: 'parts' must be a dict")
    unknown = set(parts) - {"name", "mesh", "unit", "scale", "albedo", "material", "count", "seed", "poses"}
    if unknown:
        raise SceneError(f"{where}: unknown keys {sorted(unknown)} in 'parts'")
    part_name = parts.get("name", f"{name} part")
    part_where = f"object {part_name!r} (the parts of {name!r})"
    if "mesh" not in parts:
        raise SceneError(f"{part_where}: needs 'mesh'")
    mesh_index, vertices = out.mesh(parts["mesh"], part_where)
    part_unit = _unit(parts, part_where)
    part_albedo = _albedo(parts.get("albedo", _DEFAULT_ALBEDO), part_where)
    part_material = _material(parts.get("material"), part_where)
    if "poses" in parts:
        if not isinstance(parts["poses"], (list, tuple)):
            raise SceneError(f"{part_where}: 'poses' must be a list of poses")
        in_bin = [_pose(p, f"{part_where} pose {k}") for k, p in enumerate(parts["poses"])]
    else:
        count = parts.get("count", 1)
        seed = parts.get("seed", 0)
        if isinstance(count, bool) or not isinstance(count, int) or not 0 <= count <= 500:
            raise SceneError(f"{part_where}: 'count' must be an int from 0 to 500")
        if isinstance(seed, bool) or not isinstance(seed, int):
            raise SceneError(f"{part_where}: 'seed' must be an int")
        in_bin = _settle(vertices * part_unit, walls, size, wall, count, seed)
    for k, part_pose in enumerate(in_bin):
        out.add(f"{part_name} {k}", "mesh", pose @ part_pose, part_albedo, scale=part_unit, mesh=mesh_index,
                material=part_material)


def _quaternion_matrix(q: Any) -> np.ndarray:
    x, y, z, w = q
    return np.array([
        [1 - 2 * (y * y + z * z), 2 * (x * y - z * w), 2 * (x * z + y * w)],
        [2 * (x * y + z * w), 1 - 2 * (x * x + z * z), 2 * (y * z - x * w)],
        [2 * (x * z - y * w), 2 * (y * z + x * w), 1 - 2 * (x * x + y * y)],
    ])


def _settle(vertices: np.ndarray, walls: list[tuple[np.ndarray, np.ndarray]], size: list[float], wall: float,
            count: int, seed: int) -> list[np.ndarray]:
    """Drops `count` parts one after another into the bin at random places and turns, and lets
    them come to rest; their poses (mesh frame in the bin's frame). The same seed gives the same
    poses: the engine runs in its own client, stepped a fixed number of times."""
    pybullet = _need("pybullet", "settling parts in a bin")
    rng = np.random.default_rng(seed)
    centroid = vertices.mean(axis=0)
    hull_points = vertices - centroid
    if len(hull_points) > 4000:  # the engine's convex hull needs no more than a sample
        hull_points = hull_points[rng.choice(len(hull_points), 4000, replace=False)]
    radius = float(np.linalg.norm(hull_points, axis=1).max())
    client = pybullet.connect(pybullet.DIRECT)
    try:
        pybullet.setGravity(0, 0, -9.81, physicsClientId=client)
        pybullet.setPhysicsEngineParameter(deterministicOverlappingPairs=1, physicsClientId=client)
        for centre, half in walls:
            shape = pybullet.createCollisionShape(pybullet.GEOM_BOX, halfExtents=half.tolist(), physicsClientId=client)
            pybullet.createMultiBody(0, shape, basePosition=centre.tolist(), physicsClientId=client)
        part_shape = pybullet.createCollisionShape(pybullet.GEOM_MESH, vertices=hull_points.tolist(),
                                                   physicsClientId=client)
        inner_half = np.array([size[0] / 2 - wall, size[1] / 2 - wall])
        spread = np.maximum(inner_half - radius, 0.0)
        bodies = []
        drop_height = size[2] + radius * 1.5
        for _ in range(count):
            x, y = rng.uniform(-spread, spread)
            q = rng.normal(size=4)
            q /= np.linalg.norm(q)
            body = pybullet.createMultiBody(0.05, part_shape, basePosition=[x, y, drop_height],
                                            baseOrientation=q.tolist(), physicsClientId=client)
            pybullet.changeDynamics(body, -1, lateralFriction=0.6, physicsClientId=client)
            bodies.append(body)
            for _ in range(60):  # a quarter second for each to fall clear of the next
                pybullet.stepSimulation(physicsClientId=client)
        for _ in range(600):
            pybullet.stepSimulation(physicsClientId=client)
        poses = []
        for body in bodies:
            position, orientation = pybullet.getBasePositionAndOrientation(body, physicsClientId=client)
            bin_from_body = np.eye(4)
            bin_from_body[:3, :3] = _quaternion_matrix(orientation)
            bin_from_body[:3, 3] = position
            body_from_mesh = np.eye(4)
            body_from_mesh[:3, 3] = -centroid
            poses.append(bin_from_body @ body_from_mesh)
        return poses
    finally:
        pybullet.disconnect(physicsClientId=client)


def compile_scene(given: Any) -> tuple[Any, int]:
    """The built scene (for the virtual SDK) and its noise seed, from a scene dict or file."""
    root = _checked_root(given)
    out = _Compiler()
    for position, item in enumerate(root["objects"]):
        _compile_object(item, position, out)
    names = [o["name"] for o in out.objects]
    for name in names:
        if names.count(name) > 1:
            raise SceneError(f"object {name!r}: another object has that name")
    seed = root.get("seed", 0)
    if isinstance(seed, bool) or not isinstance(seed, int) or not -2**31 <= seed < 2**31:
        raise SceneError("'seed' must be an int")
    return _native.make_scene(out.meshes, out.objects), seed


# -- handing scenes to the devices, and the ground truth ------------------------------------

# The scene each device of the current set was given, by serial number, as it was given, and its
# built form: devices() shows the former, and set_devices() reuses the latter when it is given
# back unchanged.
_given: dict[bytes, tuple[Any, Any]] = {}


def is_scene_of_objects(value: Any) -> bool:
    return isinstance(value, (str, os.PathLike)) or (isinstance(value, dict) and "objects" in value)


def serial_of(device: dict[str, Any], position: int) -> bytes:
    sn = device.get("sn", f"SIM{position + 1:04d}")
    return sn.encode() if isinstance(sn, str) else bytes(sn)


def set_devices(devices: list[dict[str, Any]]) -> None:
    """set_devices() with scenes of objects: each built (or reused), then all handed over."""
    plain: list[Any] = []
    built: list[Any] = []
    given: dict[bytes, tuple[Any, Any]] = {}
    for position, device in enumerate(devices):
        scene_value = device.get("scene") if isinstance(device, dict) else None
        if not is_scene_of_objects(scene_value):
            plain.append(device)
            built.append(None)
            continue
        serial = serial_of(device, position)
        previous = _given.get(serial)
        if previous is not None and previous[0] is scene_value:
            handle, seed = previous[1]
        else:
            try:
                handle, seed = compile_scene(scene_value)
            except ValueError as error:
                raise ValueError(f"device {position}: field 'scene': {error}") from None
        plain.append({**device, "scene": {"kind": b"objects", "seed": seed}})
        built.append(handle)
        given[serial] = (scene_value, (handle, seed))
    _native.set_devices_with_scenes(plain, built)
    _given.clear()
    _given.update(given)


def shown_scene(device: dict[str, Any]) -> dict[str, Any]:
    """A device dict as devices() shows it: a scene of objects as it was given."""
    if device["scene"]["kind"] == b"objects" and device["sn"] in _given:
        return {**device, "scene": _given[device["sn"]][0]}
    return device


def forget() -> None:
    _given.clear()


def _serial_text(serial: str | bytes) -> str:
    return serial.decode() if isinstance(serial, bytes) else serial


def scene(serial: str | bytes) -> dict[str, Any]:
    """The ground truth of what device `serial` looks at.

    Returns ``{"objects": [...], "world_from_left", "world_from_right", "last_capture"}``. Each
    object (the printed targets included, in the order of the object index map) is a dict:
    ``name``, ``shape``, ``scale`` (a mesh's units to metres), ``world_from_object``,
    ``left_from_object`` and ``right_from_object`` (4 x 4 NumPy arrays, metres: the object's own
    frame in the world frame of the table and in each camera's frame, x right, y down, z forward),
    and ``visible_fraction``: the share of the pixels it would cover on its own in the view
    camera of the latest 3-D capture where it is what that camera sees first (None before any
    capture; 0.0 for an object out of view). ``last_capture`` is None or ``{"camera": "left" or
    "right", "width", "height"}``. Raises ValueError for an unknown serial number.
    """
    try:
        truth = _native.scene_truth(_serial_text(serial))
    except ValueError as error:
        raise ValueError(f"zoxsim.scene: {error}") from None
    world_from_camera = [np.array(m, dtype=float).reshape(4, 4) for m in truth["world_from_camera"]]
    camera_from_world = [np.linalg.inv(m) for m in world_from_camera]
    last = truth["last_capture"]
    objects = []
    for k, item in enumerate(truth["objects"]):
        world_from_object = np.array(item["world_from_object"], dtype=float).reshape(4, 4)
        fraction = None
        if last is not None:
            unoccluded = last["unoccluded"][k]
            fraction = min(1.0, last["visible"][k] / unoccluded) if unoccluded else 0.0
        objects.append({
            "name": item["name"].decode(), "shape": item["shape"].decode(), "scale": item["scale"],
            "world_from_object": world_from_object,
            "left_from_object": camera_from_world[0] @ world_from_object,
            "right_from_object": camera_from_world[1] @ world_from_object,
            "visible_fraction": fraction,
        })
    capture = None if last is None else {
        "camera": "left" if last["view"] == 0 else "right", "width": last["width"], "height": last["height"]}
    return {"objects": objects, "world_from_left": world_from_camera[0], "world_from_right": world_from_camera[1],
            "last_capture": capture}


def capture_time(serial: str | bytes) -> dict[str, float] | None:
    """How long device `serial`'s latest 3-D capture takes on a real device, in milliseconds:
    ``{"exposure_ms", "readout_ms", "processing_ms", "total_ms"}`` (exposure times the patterns
    and scans, the frames' readout, the decoding of the mode). With ``emulate_acquisition_time``
    the capture took ``total_ms`` of wall time, its own rendering included. None before any 3-D
    capture. Raises ValueError for an unknown serial number."""
    try:
        last = _native.scene_truth(_serial_text(serial))["last_capture"]
    except ValueError as error:
        raise ValueError(f"zoxsim.capture_time: {error}") from None
    if last is None:
        return None
    parts = {key: last[key] for key in ("exposure_ms", "readout_ms", "processing_ms")}
    return {**parts, "total_ms": sum(parts.values())}


def object_index(serial: str | bytes) -> np.ndarray | None:
    """The object index map of device `serial`'s latest 3-D capture: an int32 array of the view
    camera's shape (height, width) holding, per pixel, the index in scene(serial)["objects"] of
    what the pixel's ray meets first, or -1 for nothing. None before any 3-D capture. Raises
    ValueError for an unknown serial number."""
    try:
        found = _native.object_index(_serial_text(serial))
    except ValueError as error:
        raise ValueError(f"zoxsim.object_index: {error}") from None
    return None if found is None else found[1]
