"""The interpreter exits cleanly while daemon threads are inside SDK calls.

CPython ends a daemon thread that comes back from native code once finalisation has begun; the
bindings must take that in their stride: exit code 0 and nothing on stderr. Each case runs in its
own interpreter: a daemon thread enters a long call (held on entry, then an emulated capture, a
moving cover or a file save), the main thread ends, and an object finalised during the
interpreter's teardown waits while the call comes back, then calls the SDK itself from the
finalising thread.
"""

import subprocess
import sys
import textwrap

import pytest

SCRIPT = textwrap.dedent(
    """
    import functools, sys, threading, time
    import PyZOX, zoxsim

    zoxsim.set_devices([{"support_protective_cover": True, "emulate_acquisition_time": True,
                         "cover_travel_ms": 200}])
    PyZOX.SystemInit()
    device = PyZOX.SystemListDevices(PyZOX.SystemListDeviceTypeEnum.All)[1][0]
    camera = PyZOX.X1.Create(device, PyZOX.CameraID.CameraID_Left)
    assert camera.Open() and camera.OpenProtectiveCover()  # captures need it open
    options = PyZOX.X1_CaptureOptions()
    options.exposure_time_3d = 10
    assert camera.Capture(options)
    point_map = camera.GetPointMap()
    calls = {
        "ZOX::X1::Capture": functools.partial(camera.Capture, options),
        "ZOX::X1::OpenProtectiveCover": camera.OpenProtectiveCover,
        "ZOX::PointMap::Save": functools.partial(point_map.Save, sys.argv[2]),
    }
    name = sys.argv[1]
    if name == "ZOX::X1::OpenProtectiveCover":
        assert camera.CloseProtectiveCover()  # so that opening it takes its travel
    zoxsim.hold(name, timeout=0.05)
    # The thread's target refers to no global of this script, so its frame does not keep the
    # globals (and the finaliser below) alive through the teardown.
    threading.Thread(target=calls[name], daemon=True).start()
    while zoxsim.held(name) == 0:
        time.sleep(0.001)


    class WaitsDuringTeardown:
        def __init__(self, sdk_call):
            self.sdk_call = sdk_call

        def __del__(self, sleep=time.sleep):
            sleep(1.0)  # the daemon thread's call comes back meanwhile
            self.sdk_call()  # the finalising thread itself still reaches the SDK


    finaliser = WaitsDuringTeardown(camera.IsValid)
    """
)


@pytest.mark.parametrize("sdk_function", ["ZOX::X1::Capture", "ZOX::X1::OpenProtectiveCover", "ZOX::PointMap::Save"])
def test_exit_while_a_daemon_thread_is_inside_an_sdk_call(sdk_function, tmp_path):
    result = subprocess.run([sys.executable, "-c", SCRIPT, sdk_function, str(tmp_path / "points.ply")],
                            capture_output=True, text=True, timeout=30)
    assert (result.returncode, result.stderr) == (0, "")
