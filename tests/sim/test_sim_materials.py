"""Materials of scene objects: a glossy lobe whose highlight sits where the surface mirrors the
projector into the camera, saturating and leaving holes there; reflection_filter_threshold
dropping points lit by the lobe; metals tinting their reflection."""

import math

import numpy
import pytest
import PyZOX
import zoxsim

SIZE = {"width": 320, "height": 256}
EXACT_CALIBRATION = {"trueness_error_mm": 0.0, "thermal_drift_mm": 0.0}


def card(albedo=0.3, **material):
    return {"objects": [{"name": "table", "shape": "plane", "albedo": albedo, "material": material}]}


pytestmark = pytest.mark.zox_devices([{"sn": "GLOSS", "image_size": SIZE, **EXACT_CALIBRATION}])


def capture(camera, threshold=0):
    options = PyZOX.X1_CaptureOptions()
    options.reflection_filter_threshold = threshold
    assert camera.Capture(options), PyZOX.GetLastErrorMessage()
    return numpy.asarray(camera.GetPointMap()), numpy.asarray(camera.GetImage())


def mirror_alignment(camera, points):
    """Per pixel, n . h: how nearly the surface there mirrors the projector into the camera."""
    to_projector_frame = numpy.array(camera.GetExtrinsicMatrix()[1]).reshape(4, 4)
    projector = -to_projector_frame[:3, :3].T @ to_projector_frame[:3, 3]
    table = zoxsim.scene("GLOSS")["objects"][0]["left_from_object"]
    normal = table[:3, 2] * numpy.sign(-table[:3, 2] @ table[:3, 3])  # facing the camera
    to_eye = -points / numpy.linalg.norm(points, axis=-1, keepdims=True)
    to_light = projector - points
    to_light /= numpy.linalg.norm(to_light, axis=-1, keepdims=True)
    half = to_eye + to_light
    return (half @ normal) / numpy.linalg.norm(half, axis=-1)


def test_a_glossy_highlight_saturates_and_leaves_holes_where_the_surface_mirrors_the_projector(open_camera):
    matte_points, matte_image = capture(open_camera("X1", scene=card()))
    assert numpy.isfinite(matte_points[..., 2]).all() and matte_image.max() < 250
    alignment = mirror_alignment(open_camera("X1", scene=card()), matte_points)
    points, image = capture(open_camera("X1", scene=card(specular=0.8, roughness=0.08)))
    holes, saturated = ~numpy.isfinite(points[..., 2]), image >= 255
    assert 0.005 < holes.mean() < 0.3 and saturated.any()
    # Both lie around the mirror point, and nowhere the lobe misses.
    assert alignment[holes].min() > numpy.percentile(alignment, 70)
    assert alignment[saturated].min() > numpy.percentile(alignment, 70)
    peak = numpy.unravel_index(numpy.argmax(alignment), alignment.shape)
    assert holes[peak] and saturated[peak]


def test_the_reflection_filter_drops_points_lit_by_the_lobe_and_spares_matte_ones(open_camera):
    thresholds = (0, 100, 200, 250)
    matte = open_camera("X1", scene=card())
    assert all(numpy.isfinite(capture(matte, threshold)[0][..., 2]).all() for threshold in thresholds)
    glossy = open_camera("X1", scene=card(specular=0.3, roughness=0.3))
    kept = {threshold: numpy.isfinite(capture(glossy, threshold)[0][..., 2]).mean() for threshold in thresholds}
    assert kept[0] > kept[100] > kept[200] > kept[250]
    assert kept[0] > 0.9 and kept[250] < 0.2


def channel_ratio(image):
    blue, _, red = image.reshape(-1, 3).astype(float).mean(axis=0)
    return blue / red


@pytest.mark.zox_devices([{"sn": "GLOSS", "image_size": SIZE, "color_camera": True, **EXACT_CALIBRATION}])
def test_a_metal_tints_its_reflection_and_a_dielectric_does_not(open_camera):
    gold = [0.9, 0.6, 0.25]
    # A rough lobe (roughness 1) spreads evenly: no highlight, a share of every pixel's light.
    ratios = {}
    for name, material in [("matte", {}), ("metal", {"specular": 0.6, "roughness": 1.0, "metal": True}),
                           ("dielectric", {"specular": 0.6, "roughness": 1.0})]:
        camera = open_camera("X1", scene=card(gold, **material))
        assert camera.Capture2D(), PyZOX.GetLastErrorMessage()
        ratios[name] = channel_ratio(numpy.asarray(camera.GetImage()))
    assert ratios["metal"] == pytest.approx(ratios["matte"], rel=0.02)  # all its light is tinted
    assert ratios["matte"] < 0.5 < ratios["dielectric"]  # white gloss on top of the gold


def test_scene_materials_are_checked(open_camera):
    for bad in ({"specular": 2.0}, {"roughness": 0.0}, {"metal": 1}, {"shine": 0.5}):
        with pytest.raises(ValueError, match="material"):
            zoxsim.set_devices([{"scene": card(**bad)}])


def corner(albedo=0.9):
    """A bright card standing square on a bright table: a 90 degree concave corner."""
    wall = {"name": "wall", "shape": "plane", "size": [0.5, 0.5], "albedo": albedo,
            "pose": {"rotation": [0.0, -math.pi / 2, 0.0], "translation": [0.03, 0.0, 0.0]}}
    return {"objects": [{"name": "table", "shape": "plane", "albedo": albedo}, wall]}


def table_error_by_distance_from_the_corner(camera, mode, bands):
    """RMS height error (metres) of the table's points, per band of distance from the wall."""
    options = PyZOX.X1_CaptureOptions()
    options.capture_mode = getattr(PyZOX.CaptureMode, f"CaptureMode_{mode}")
    options.use_auto_noise_removal = False
    assert camera.Capture(options), PyZOX.GetLastErrorMessage()
    points, on_table = numpy.asarray(camera.GetPointMap()), zoxsim.object_index("GLOSS") == 0
    world_from_left = zoxsim.scene("GLOSS")["world_from_left"]
    world = points[on_table & numpy.isfinite(points[..., 2])] @ world_from_left[:3, :3].T + world_from_left[:3, 3]
    distance, height = 0.03 - world[:, 0], world[:, 2]
    return [float(numpy.sqrt(numpy.mean(height[(distance > lo) & (distance < hi)] ** 2))) for lo, hi in bands]


def test_light_bouncing_in_a_concave_corner_shifts_the_points_and_anti_inter_reflection_reduces_it(open_camera):
    bands = [(0.002, 0.01), (0.01, 0.03), (0.03, 0.08), (0.1, 0.2)]
    quiet = {"disparity_noise_px": 1e-5}  # the shift alone
    direct = open_camera("X1", scene=corner(), inter_reflection=False, **quiet)
    assert max(table_error_by_distance_from_the_corner(direct, "Normal", bands)) < 1e-6
    camera = open_camera("X1", scene=corner(), **quiet)
    normal = table_error_by_distance_from_the_corner(camera, "Normal", bands)
    reduced = table_error_by_distance_from_the_corner(camera, "AntiInterReflection", bands)
    # Tenths of a millimetre next to the wall, falling off with the light the wall sends back.
    assert normal[0] > 0.05e-3 and normal == sorted(normal, reverse=True) and normal[-1] < 0.1 * normal[0]
    # Reduced, not removed.
    assert 1e-6 < reduced[0] < 0.5 * normal[0]
    dark = open_camera("X1", scene=corner(albedo=0.2), **quiet)
    assert table_error_by_distance_from_the_corner(dark, "Normal", bands)[0] < 0.5 * normal[0]
