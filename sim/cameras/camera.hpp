#pragma once
// The camera objects behind the X1 and X2 handles.
//
// A Camera is one opening of a device: as X1, one of its cameras with the projector, or as X2,
// both cameras with the projector. It keeps what a real camera keeps between calls (whether it
// is open, the settings it captures with, the custom transformation, the white balance, the
// results of its latest capture) under its own lock, so calls on one camera run one at a time
// while cameras on different devices work in parallel.
//
// Other camera code reaches a camera through camera_of(handle, caller, need): shared ownership,
// so a camera stays alive for a call using it while another thread destroys its handle; a
// destroyed camera refuses further work (the destroyed flag, checked under the lock).
//
//     auto camera = cameras::camera_of(handle, caller_name<ZOX::X1>(), cameras::Need::Open);
//     if (!camera) return false;                   // the last error says why
//     return camera->locked([&](cameras::State& state) { ... });

#include <ZOX/ZOX.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "cameras/kinds.hpp"
#include "cameras/model.hpp"
#include "cameras/unit.hpp"
#include "capture/engine.hpp"
#include "core/live.hpp"
#include "core/locks.hpp"
#include "devices/device.hpp"
#include "maps/results.hpp"

namespace zoxsim::cameras {

class LineScan;

// The results of a camera's captures, written in place capture after capture (maps::Result).
// X1 fills `image`; X2 fills `image` (left) and `right_image`, and `correspondence`.
struct Results {
    maps::Result<ZOX::Image> image;
    maps::Result<ZOX::Image> right_image;
    maps::Result<ZOX::PointMap> points;
    maps::Result<ZOX::DepthMap> depth;
    maps::Result<ZOX::ConfidenceMap> confidence;
    maps::Result<ZOX::CorrespondMap> correspondence;

    void release();
};

// What a camera keeps between calls. Guarded by the camera's lock (Camera::locked).
struct State {
    bool open = false;
    bool destroyed = false;

    // The records of the camera's kind it keeps (cameras/kinds.hpp); reached through held<Handle>.
    HeldRecords held;

    // Channel gains of a colour sensor (red, green, blue), applied to the 2-D images.
    scene::Rgb white_balance{1.0, 1.0, 1.0};
    float bandwidth = 0.0f;  // Mbit/s the link may use; the link's most when the camera is made

    // The captures so far, and the request of the latest 3-D one (empty before any): its
    // encoded images are a pure function of it, rendered only when they are saved. Its scene,
    // rig and sensor are the device model's, which the camera's unit keeps.
    unsigned long long capture_count = 0;
    bool has_3d_capture = false;
    std::optional<capture::CaptureRequest> encoded_request;

    // The depth noise of every pixel, which the filters of a 3-D capture work with; kept from
    // capture to capture so that repeated captures reuse the same memory. Everything else a
    // capture renders goes straight into the result objects.
    std::vector<float> depth_sigma;
};

// The records a camera of kind Handle keeps; the camera's lock guards them.
template <class Handle>
Held<Handle>& held(State& state) {
    return std::get<Held<Handle>>(state.held);
}
template <class Handle>
const Held<Handle>& held(const State& state) {
    return std::get<Held<Handle>>(state.held);
}

class Camera {
public:
    // A camera of kind Handle.
    template <class Handle>
    Camera(std::type_identity<Handle>, std::shared_ptr<VirtualDevice> device, ZOX::CameraID camera_id,
           std::shared_ptr<DeviceUnit> unit)
        : kind_name_(CameraKind<Handle>::name),
          both_cameras_(CameraKind<Handle>::both_cameras),
          device_(std::move(device)),
          camera_id_(camera_id),
          unit_(std::move(unit)),
          live_(live_kind_of<Handle>) {
        state_.held = Held<Handle>{};
    }
    ~Camera();
    Camera(const Camera&) = delete;
    Camera& operator=(const Camera&) = delete;

    // "X1" or "X2" (CameraKind::name).
    const char* kind_name() const { return kind_name_; }
    // Whether it works with both cameras of its device at once (CameraKind::both_cameras).
    bool both_cameras() const { return both_cameras_; }
    // Left or Right for X1, Both for X2.
    ZOX::CameraID camera_id() const { return camera_id_; }
    // The camera whose pixels the results follow: 0 left, 1 right (X2: the left one).
    int view() const { return camera_id_ == ZOX::CameraID_Right ? 1 : 0; }

    const std::shared_ptr<VirtualDevice>& device() const { return device_; }
    const ZOX::DeviceInfo& info() const { return device_->info(); }
    // The device's scene, rig and sensor; immutable, shared by every camera of the device.
    const DeviceModel& model() const { return unit_->model(); }
    // What the cameras of one device share: which of its cameras are open, their warmth.
    DeviceUnit& unit() const { return *unit_; }
    Results& results() { return results_; }

    // Runs f(State&) under the camera's lock and returns what it returns. Captures hold this
    // lock while they render, so calls on one camera run one after another. f must not call
    // SDK functions on this camera.
    template <class F>
    decltype(auto) locked(F&& f) {
        std::lock_guard lock(mutex_);
        return f(state_);
    }
    template <class F>
    decltype(auto) locked(F&& f) const {
        std::lock_guard lock(mutex_);
        return f(static_cast<const State&>(state_));
    }

    // The fixed line scan of an X2 camera; null until one starts. Used under the camera's lock.
    LineScan* line_scan() { return line_scan_.get(); }
    void set_line_scan(std::unique_ptr<LineScan> scan);

private:
    const char* const kind_name_;
    const bool both_cameras_;
    const std::shared_ptr<VirtualDevice> device_;
    const ZOX::CameraID camera_id_;
    const std::shared_ptr<DeviceUnit> unit_;

    mutable ObjectMutex mutex_;  // lost in a child forked during a call: calls then fail
    State state_;
    Results results_;
    std::unique_ptr<LineScan> line_scan_;  // guarded by mutex_
    LiveToken live_;
};

// What a call needs of the camera it works on.
enum class Need {
    Live,  // any camera whose handle is live
    Open,  // an open camera
};

// The camera behind a live handle, or null with the last error set: InvalidHandle for an empty,
// stale or destroyed handle, InvalidState ("... is not open; call Open first") when `need` is
// Open and the camera is closed. Messages begin with `caller` (e.g. "X1::Capture").
template <CameraHandle H>
std::shared_ptr<Camera> camera_of(const H& handle, std::string_view caller, Need need = Need::Open);

// The text of a CameraID for messages ("Left", "Right", "Both", or the number).
std::string camera_id_text(ZOX::CameraID id);

}  // namespace zoxsim::cameras
