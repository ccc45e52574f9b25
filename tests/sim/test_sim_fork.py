"""A process forked while another thread is inside the virtual SDK: the child has only the
forking thread, so locks that other thread held can never be let go there. The child must never
hang: the SDK's process-wide state is whole and free in the child, and calls on objects that
were in use at the fork fail with a last error.

Each scenario runs in a fresh interpreter (forking a threaded pytest worker is its own hazard),
which forks one child per call kind while a slow call runs in a thread; a child that does not
finish in time is killed and reported as hung."""

import json
import os
import subprocess
import sys
import textwrap

import pytest

SCRIPT = textwrap.dedent(r'''
    import json, os, signal, sys, threading, time, warnings
    import numpy, PyZOX, zoxsim
    from PyZOX import CameraID, PointMapUnitEnum, Size, X1

    warnings.simplefilter("ignore", DeprecationWarning)  # fork() of a threaded process
    scenario, folder = sys.argv[1], sys.argv[2]

    def outcome(action):
        try:
            result = action()
        except Exception as error:  # a Python exception is an outcome too, never a hang
            return {"raised": repr(error)}
        error, message = PyZOX.GetLastError(), PyZOX.GetLastErrorMessage()
        if isinstance(result, PyZOX.PointMap):
            result = result.IsValid()  # after reading the last error, which this may set
        elif isinstance(result, numpy.ndarray):
            result = list(result.shape)
        return {"result": result, "error": error, "message": message}

    def in_child(actions, writer):
        report = {name: outcome(action) for name, action in actions.items()}
        # The rest of the SDK works in the child: new objects, their views.
        fresh = PyZOX.PointMapCreate(PyZOX.PointMapTypeEnum.PointsOnly, Size(4, 3))
        report["fresh"] = {"result": fresh.IsValid() and numpy.asarray(fresh).shape == (3, 4, 3)
                           and PyZOX.PointMapDestroy(fresh) is None}
        os.write(writer, json.dumps(report, default=repr).encode())

    def fork_during(slow, started, actions):
        thread = threading.Thread(target=slow)
        zoxsim.clear_calls()
        thread.start()
        while started and not zoxsim.calls(started):
            time.sleep(0.001)
        time.sleep(0.05)  # well inside the call
        reports = {}
        for name, action in actions.items():
            reader, writer = os.pipe()
            pid = os.fork()
            if pid == 0:
                try:
                    os.close(reader)
                    in_child({name: action}, writer)
                finally:
                    os._exit(0)
            os.close(writer)
            deadline = time.monotonic() + 10
            while os.waitpid(pid, os.WNOHANG) == (0, 0):
                if time.monotonic() > deadline:
                    os.kill(pid, signal.SIGKILL)
                    os.waitpid(pid, 0)
                    break
                time.sleep(0.005)
            data = os.read(reader, 1 << 20)
            os.close(reader)
            reports.update(json.loads(data) if data else {name: {"hung": True}})
        thread.join()
        return reports

    if scenario == "line scan":  # the SDK's own worker thread adds a row every period
        modes = int(PyZOX.CaptureMode.CaptureMode_Normal) | int(PyZOX.CaptureMode.CaptureMode_FixedLineScan)
        zoxsim.set_devices([{"sn": "FORK1", "image_size": {"width": 64, "height": 48}, "support_capture_mode": modes}])
        PyZOX.SystemInit()
        scanner = PyZOX.X2.Create(PyZOX.SystemFindDevice("FORK1"))
        options = PyZOX.X2_CaptureOptions()
        options.line_scanner_scan_time_ms = 20
        assert scanner.Open() and scanner.StartFixedLineScan(options), PyZOX.GetLastErrorMessage()
        actions = {"StopFixedLineScan": scanner.StopFixedLineScan, "Destroy": lambda: PyZOX.X2.Destroy(scanner)}
        print(json.dumps(fork_during(lambda: time.sleep(0.2), None, actions)))
        scanner.StopFixedLineScan()
        sys.exit(0)

    if scenario == "cover":  # a camera call waiting for the cover to arrive
        zoxsim.set_devices([{"sn": "FORK1", "image_size": {"width": 64, "height": 48}, "support_protective_cover": True,
                             "cover": int(PyZOX.ProtectiveCoverStatus.ProtectiveCoverStatus_Closed), "cover_travel_ms": 1500}])
        PyZOX.SystemInit()
        camera = X1.Create(PyZOX.SystemFindDevice("FORK1"), CameraID.CameraID_Left)
        assert camera.Open(), PyZOX.GetLastErrorMessage()
        actions = {"GetProtectiveCoverStatus": lambda: camera.GetProtectiveCoverStatus()[0],
                   "CloseProtectiveCover": camera.CloseProtectiveCover, "reset": zoxsim.reset}
        print(json.dumps(fork_during(camera.OpenProtectiveCover, "ZOX::X1::OpenProtectiveCover", actions)))
        sys.exit(0)

    zoxsim.set_devices([{"sn": "FORK1", "emulate_acquisition_time": True, "image_size": {"width": 64, "height": 48}}])
    PyZOX.SystemInit()
    camera = X1.Create(PyZOX.SystemFindDevice("FORK1"), CameraID.CameraID_Left)
    assert camera.Open() and camera.Capture(), PyZOX.GetLastErrorMessage()
    points = camera.GetPointMap()

    if scenario == "capture":
        slow_options = PyZOX.X1_CaptureOptions()
        slow_options.exposure_time_3d = 100  # a second or more of emulated acquisition
        slow, started = (lambda: camera.Capture(slow_options)), "ZOX::X1::Capture"
    else:  # a long save holding the point map's memory still
        big = PyZOX.PointMapCreate(PyZOX.PointMapTypeEnum.PointsOnly, Size(1024, 768))
        numpy.asarray(big)[:] = 1.25
        points = big
        path = os.path.join(folder, "big.ply")
        slow, started = (lambda: big.Save(path, PointMapUnitEnum.Millimeter, False)), "ZOX::PointMap::Save"

    actions = {
        "IsValid": camera.IsValid,
        "GetPointMap": camera.GetPointMap,
        "Clone": points.Clone,
        "view": lambda: numpy.asarray(points),
        "Close": camera.Close,
        "Destroy": lambda: X1.Destroy(camera),
    }
    print(json.dumps(fork_during(slow, started, actions)))
''')

KINDS = ["IsValid", "GetPointMap", "Clone", "view", "Close", "Destroy"]


def run(scenario: str, folder) -> dict:
    done = subprocess.run([sys.executable, "-c", SCRIPT, scenario, str(folder)], capture_output=True,
                          text=True, timeout=240, env={**os.environ, "PYTHONWARNINGS": "ignore"})
    assert done.returncode == 0, done.stderr
    return json.loads(done.stdout.splitlines()[-1])


@pytest.fixture(scope="module")
def during_capture(tmp_path_factory):
    return run("capture", tmp_path_factory.mktemp("fork"))


@pytest.fixture(scope="module")
def during_save(tmp_path_factory):
    return run("save", tmp_path_factory.mktemp("fork"))


# What each call in the child may give: camera calls reach the camera that the capture holds.
FAILS_ON_THE_CAPTURING_CAMERA = {"IsValid": False, "GetPointMap": False, "Close": None, "Destroy": None}


@pytest.mark.parametrize("kind", KINDS)
def test_a_child_forked_during_a_capture_never_hangs(during_capture, kind):
    report = during_capture[kind]
    assert "hung" not in report and "raised" not in report, report
    assert during_capture["fresh"]["result"] is True
    if kind in FAILS_ON_THE_CAPTURING_CAMERA:
        assert report["result"] == FAILS_ON_THE_CAPTURING_CAMERA[kind]
        assert report["error"] != 0 and "forked" in report["message"], report
    elif kind == "view":
        assert report["result"] == [48, 64, 3]
    else:
        assert report["result"] is True  # the point map itself was not in use


@pytest.mark.parametrize("kind", KINDS)
def test_a_child_forked_during_a_save_never_hangs(during_save, kind):
    report = during_save[kind]
    assert "hung" not in report and "raised" not in report, report
    assert during_save["fresh"]["result"] is True
    if kind == "view":
        assert report["result"] == [768, 1024, 3]  # the layout has a lock of its own
    elif report.get("result") in (False, None) and report["error"] != 0:
        assert report["message"]  # a clean failure, with its reason
    if kind == "Clone" and report["error"] != 0:
        assert "forked" in report["message"], report


def test_a_child_forked_during_a_line_scan_stops_it_without_waiting(tmp_path):
    report = run("line scan", tmp_path)
    assert report["StopFixedLineScan"] == {"result": True, "error": 0, "message": ""}
    assert "hung" not in report["Destroy"] and "raised" not in report["Destroy"]
    assert report["fresh"]["result"] is True


def test_a_child_forked_while_the_cover_moves_never_hangs(tmp_path):
    report = run("cover", tmp_path)
    # The waiting call holds no lock: the child finds the cover moving, and may send it back.
    assert report["GetProtectiveCoverStatus"] == {"result": True, "error": 0, "message": ""}
    assert report["CloseProtectiveCover"] == {"result": True, "error": 0, "message": ""}
    assert report["reset"] == {"result": None, "error": 0, "message": ""}  # every object ended
    assert report["fresh"]["result"] is True
