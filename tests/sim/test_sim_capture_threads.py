"""The thread budget of a capture (zoxsim.set_capture_threads): checked, reset, and without
effect on the results, which are bit-identical on one thread and on several."""

import numpy
import pytest
import PyZOX
import zoxsim

# No thermal drift: the warmth it follows changes with the time between the two runs.
SMALL = {"sn": "THREADS1", "image_size": {"width": 160, "height": 128}, "color_camera": True, "thermal_drift_mm": 0.0}


def wavy_mesh_scene(side: int = 40) -> dict:
    """The table and a wavy sheet of triangles over it, whose rays the caster takes in packets."""
    u, v = numpy.meshgrid(numpy.linspace(-0.3, 0.3, side), numpy.linspace(-0.2, 0.2, side))
    vertices = numpy.stack([u, v, 0.02 * numpy.sin(u * 30) * numpy.cos(v * 20) + 0.05], axis=-1).reshape(-1, 3)
    k = numpy.arange(side * side).reshape(side, side)[:-1, :-1].ravel()
    triangles = numpy.concatenate([numpy.stack([k, k + 1, k + side], 1), numpy.stack([k + 1, k + side + 1, k + side], 1)])
    return {"objects": [{"name": "table", "shape": "plane", "albedo": 0.45},
                        {"name": "sheet", "mesh": (vertices, triangles)}]}


@pytest.mark.parametrize("bad", [0, -1, 1025, 2.0, True, "4"])
def test_a_thread_count_outside_1_to_1024_is_refused(bad):
    before = zoxsim.capture_threads()
    with pytest.raises(ValueError, match="set_capture_threads"):
        zoxsim.set_capture_threads(bad)
    assert zoxsim.capture_threads() == before


def test_none_and_reset_restore_the_default():
    default = zoxsim.capture_threads()
    assert default >= 1
    zoxsim.set_capture_threads(3)
    assert zoxsim.capture_threads() == 3
    zoxsim.set_capture_threads(None)
    assert zoxsim.capture_threads() == default
    zoxsim.set_capture_threads(2)
    zoxsim.reset()
    assert zoxsim.capture_threads() == default


def capture_everything(kind, threads: int, tmp_path, scene=None) -> list:
    """Every result of a fresh device's first capture with the options that filter most, and its
    encoded images' file."""
    zoxsim.reset()
    zoxsim.set_devices([SMALL if scene is None else {**SMALL, "scene": scene}])
    zoxsim.set_capture_threads(threads)
    PyZOX.SystemInit()
    camera = kind.Create(PyZOX.SystemFindDevice(SMALL["sn"]))
    assert camera.Open(), PyZOX.GetLastErrorMessage()
    options = getattr(PyZOX, f"{kind.__name__}_CaptureOptions")()
    options.calc_normal = True
    options.smoothness = PyZOX.SmoothnessLevel.SmoothnessLevel_Normal
    options.use_auto_bilateral_filter = True
    options.bilateral_filter_kernal_size = 5
    assert camera.Capture(options), PyZOX.GetLastErrorMessage()
    maps = [camera.GetPointMap(), camera.GetDepthMap(), camera.GetConfidenceMap()]
    if kind is PyZOX.X2:
        maps += [camera.GetCorrespondMap(), camera.GetImage(PyZOX.CameraID.CameraID_Left), camera.GetImage(PyZOX.CameraID.CameraID_Right)]
    else:
        maps.append(camera.GetImage())
    arrays = [numpy.array(m, copy=True) for m in maps]
    path = tmp_path / f"encoded-{threads}.tif"
    assert camera.SaveEncodedImagesData(str(path)), PyZOX.GetLastErrorMessage()
    camera.Close()
    kind.Destroy(camera)
    return arrays + [path.read_bytes()]


@pytest.mark.parametrize("kind", [PyZOX.X1, PyZOX.X2])
@pytest.mark.parametrize("meshes", [False, True])
def test_results_are_bit_identical_on_one_thread_and_on_several(kind, meshes, tmp_path):
    scene = wavy_mesh_scene() if meshes else None
    one = capture_everything(kind, 1, tmp_path, scene)
    several = capture_everything(kind, 4, tmp_path, scene)
    assert numpy.isfinite(one[1]).mean() > 0.5
    for a, b in zip(one[:-1], several[:-1]):
        assert a.tobytes() == b.tobytes()
    assert one[-1] == several[-1]
