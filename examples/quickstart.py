"""Quick start: PyZOX on the virtual camera SDK.

Run with ./scripts/demo, or with any Python 3.12 that has PyZOX installed.
"""

import PyZOX
import zoxsim


def main() -> None:
    print("SDK version:", PyZOX.GetVersion())

    # SDK failures come back as status values; the last error says why.
    print("last error:", PyZOX.GetLastError(), repr(PyZOX.GetLastErrorMessage()))

    # Records are plain values with read-write fields.
    size = PyZOX.Size(1280, 1024)
    roi = PyZOX.ROI(0, 0, 640, 480)
    print(f"size {size.width} x {size.height} ({size.cols} columns, {size.rows} rows)")
    print(f"roi at ({roi.x}, {roi.y}), {roi.width} x {roi.height}")

    # Enumerations compare equal to their integer values; aliases share a member.
    print("CameraID_Left is", repr(PyZOX.CameraID.CameraID_Left), "=", int(PyZOX.CameraID_Left))
    print("capture modes:", ", ".join(PyZOX.CaptureMode.__members__))

    # zoxsim controls the virtual SDK: here it makes the next call report a failure code.
    zoxsim.reset()
    zoxsim.script("ZOX::GetLastError", returns=-1)
    print("scripted last error:", PyZOX.GetLastError())
    for call in zoxsim.calls():
        print("journal:", call.name, call.args)


if __name__ == "__main__":
    main()
