#pragma once
// The frame of every camera call: find the camera, check its state under its lock, run the work.

#include <string>
#include <type_traits>

#include "cameras/camera.hpp"
#include "core/errors.hpp"
#include "core/running.hpp"

namespace zoxsim::cameras {

// The running SDK function as messages name it ("X1::Capture"), which its entry set
// (core/running.hpp); outside any entry (the C++ tests call camera code directly) the kind alone.
template <class H>
std::string caller_name() {
    const std::string_view running = running_function();
    return running.empty() ? std::string(CameraKind<H>::name) : std::string(running);
}

template <class R>
R failure_value() {
    if constexpr (!std::is_void_v<R>) return R{};
}

// Runs work(Camera&, State&, const std::string& caller) under the camera's lock, once the handle
// is live, the camera not destroyed meanwhile and, for Need::Open, open. Otherwise returns the
// failure value of R with the last error set.
template <class R, class H, class Work>
R on_camera(const H& handle, Need need, Work&& work) {
    const std::string caller = caller_name<H>();
    std::shared_ptr<Camera> camera = camera_of(handle, caller, need);
    if (!camera) return failure_value<R>();
    return camera->locked([&](State& state) -> R {
        if (state.destroyed) return fail<R>(ErrorCode::InvalidHandle, caller + ": the camera has been destroyed");
        if (need == Need::Open && !state.open)
            return fail<R>(ErrorCode::InvalidState, caller + ": the camera is not open; call Open first");
        return work(*camera, state, caller);
    });
}

}  // namespace zoxsim::cameras
