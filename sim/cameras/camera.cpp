/*
 * Finds the Camera behind a handle and supplies the Camera and Results members defined outside the
 * header. camera_of goes through lookup, which searches the table of the handle's kind and, for
 * Need::Open, also reads the open flag. A failed step sets the last error and yields null.
 */
#include "cameras/camera.hpp"

#include "cameras/line_scan_worker.hpp"
#include "cameras/tables.hpp"
#include "core/errors.hpp"

namespace zoxsim::cameras {

void Results::release() {
    image.release();
    right_image.release();
    points.release();
    depth.release();
    confidence.release();
    correspondence.release();
}

// Defined here because deleting the unique_ptr's LineScan needs the complete type, which the
// header only forward-declares.
Camera::~Camera() = default;

void Camera::set_line_scan(std::unique_ptr<LineScan> scan) { line_scan_ = std::move(scan); }

std::string camera_id_text(ZOX::CameraID id) {
    switch (id) {
        case ZOX::CameraID_NONE: return "NONE";
        case ZOX::CameraID_Left: return "Left";
        case ZOX::CameraID_Right: return "Right";
        case ZOX::CameraID_Both: return "Both";
        default: return std::to_string(static_cast<unsigned>(id));
    }
}

namespace {

template <class H>
std::shared_ptr<Camera> lookup(const H& handle, std::string_view caller, Need need) {
    using Result = std::shared_ptr<Camera>;
    const std::string who(caller);
    Result camera = table<H>().find(handle);
    if (!camera) {
        const Words words = HandleAccess::words(handle);
        // Only two zero words mean the empty handle; (0, 7) gets the message below.
        if (words.first == 0 && words.second == 0)
            return fail<Result>(ErrorCode::InvalidHandle,
                                who + ": the empty camera handle names no camera (use Create)");
        return fail<Result>(ErrorCode::InvalidHandle,
                            who + ": no camera is behind handle (" + std::to_string(words.first) + ", " +
                                std::to_string(words.second) + "): destroyed or never made");
    }
    // This lock ends with the check, so the camera may close before the caller uses it; on_camera
    // therefore checks again under its own lock.
    if (need == Need::Open && !camera->locked([](const State& s) { return s.open; }))
        return fail<Result>(ErrorCode::InvalidState, who + ": the camera is not open; call Open first");
    return camera;
}

}  // namespace

template <CameraHandle H>
std::shared_ptr<Camera> camera_of(const H& handle, std::string_view caller, Need need) {
    return lookup(handle, caller, need);
}

// Other files see only the declaration, so each kind must be instantiated here to link.
#define ZOX_INSTANTIATE(H) template std::shared_ptr<Camera> camera_of<H>(const H&, std::string_view, Need);
ZOX_CAMERA_KINDS(ZOX_INSTANTIATE)
#undef ZOX_INSTANTIATE

}  // namespace zoxsim::cameras
