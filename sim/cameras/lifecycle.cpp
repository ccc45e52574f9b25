/*
 * Turns a device handle into a camera kept in the table for its handle type, and carries that
 * camera through opening, closing and destruction. Creation checks the request against the device
 * before anything is stored; the other calls look the camera up and work on its State. Opening
 * claims the cameras on the device's unit, and closing or destroying releases them, so the claim
 * and state.open change together. The public templates at the end forward to the internal ones and
 * are instantiated for the kinds in ZOX_CAMERA_KINDS.
 */
#include "cameras/lifecycle.hpp"

#include <cmath>
#include <stdexcept>

#include "cameras/calls.hpp"
#include "cameras/connection.hpp"
#include "cameras/line_scan_worker.hpp"
#include "cameras/replayed.hpp"
#include "cameras/tables.hpp"
#include "core/reset.hpp"
#include "devices/system.hpp"

namespace zoxsim::cameras {
namespace {

// "the Left camera is", "both cameras are": the cameras an opening occupies, for messages.
std::string cameras_text(const Camera& camera) {
    return camera.camera_id() == ZOX::CameraID_Both ? "both cameras are"
                                                    : "the " + camera_id_text(camera.camera_id()) + " camera is";
}

// The cameras an opening occupies.
ZOX::CameraID occupied(const Camera& camera) { return camera.camera_id(); }

// Mbit/s a link carries: USB 3 up to 5 Gbit/s, Gigabit Ethernet 1 Gbit/s.
float max_bandwidth(const Camera& camera) { return camera.info().type == ZOX::PortType_GIGE ? 1000.0f : 5000.0f; }
// Lowest rate in Mbit/s that set_camera_bandwidth accepts, whatever the link; the highest depends
// on the link.
constexpr float kMinBandwidth = 10.0f;

template <class H>
H create(const ZOX::Device& device_handle, ZOX::CameraID camera_id) {
    using Traits = CameraKind<H>;
    const std::string caller = caller_name<H>();
    std::shared_ptr<VirtualDevice> device = device_of(device_handle, caller.c_str());
    if (!device) return H{};
    const ZOX::DeviceInfo& info = device->info();
    const std::string sn = info.sn;
    if (!Traits::offered_by(info))
        return fail<H>(ErrorCode::NotSupported, caller + ": device " + sn + " cannot open as " + Traits::name);
    // Must come before the mask test below, which would let CameraID_Both through on a device with
    // two cameras, and also an id with no bits set.
    if (!Traits::both_cameras && camera_id != ZOX::CameraID_Left && camera_id != ZOX::CameraID_Right)
        return fail<H>(ErrorCode::InvalidArgument, caller + ": camera id " + camera_id_text(camera_id) + ": an " +
                                                       Traits::name + " camera is one camera, Left or Right");
    // Each requested bit must be present. If Left were 1 and Right 2, asking for both (3) on a
    // device with only Left gives 3 & 1 = 1, which is not 3, and is refused.
    if ((info.cameraid & camera_id) != camera_id)
        return fail<H>(ErrorCode::NotFound, caller + ": device " + sn + " has no " + camera_id_text(camera_id) +
                                                " camera (it has " + camera_id_text(info.cameraid) + ")");
    std::shared_ptr<DeviceUnit> unit;
    try {
        // A std::invalid_argument, such as make_device_rig throws for an unusable calibration,
        // becomes a failure value carrying its text; other exceptions leave this function.
        unit = unit_of(device);
    } catch (const std::invalid_argument& problem) {
        return fail<H>(ErrorCode::NotSupported, caller + ": device " + sn + ": " + problem.what());
    }
    if (const replay::Recording* recording = unit->model().recording.get())
        if (std::string missing = replay_refusal(*recording, Traits::both_cameras, camera_id); !missing.empty())
            return fail<H>(ErrorCode::NotSupported, caller + ": device " + sn + ": " + missing);
    // device and unit are moved into the camera and must not be used after this line; `info`
    // refers into the device and was last read above.
    auto camera = std::make_shared<Camera>(std::type_identity<H>{}, std::move(device), camera_id, std::move(unit));
    // A new camera starts at the full rate of its link, 5000 for USB or 1000 for GigE, which is
    // also the upper limit set_camera_bandwidth allows.
    camera->locked([&](State& state) { state.bandwidth = max_bandwidth(*camera); });
    return table<H>().template insert<H>(std::move(camera));
}

// Ends the work of an opening: the line scan stops, the cameras are free for another opening.
void close_locked(Camera& camera, State& state) {
    // The scan stops before the release, so its worker has ended by the time another opening can
    // claim the cameras. This runs even when the camera is not open; stop() does nothing without a
    // worker.
    if (LineScan* scan = camera.line_scan()) scan->stop();
    // A second close, or destroying a closed camera, ends here. Without this test it would release
    // a claim that another opening may hold by now.
    if (!state.open) return;
    camera.unit().release(occupied(camera));
    state.open = false;
}

template <class H>
void destroy_camera(H& handle) {
    const std::string caller = caller_name<H>();
    // This shared_ptr keeps the camera alive after erase drops the table's entry, so the cleanup
    // below can still lock and use it.
    std::shared_ptr<Camera> camera = camera_of(handle, caller, Need::Live);
    if (!camera || !table<H>().erase(handle)) return;
    camera->locked([&](State& state) {
        close_locked(*camera, state);
        // Others may still hold the camera through a shared_ptr after the erase; the flag records
        // in the shared state that it is gone.
        state.destroyed = true;
        camera->results().release();
    });
    // Only the caller's own handle is emptied. Copies of it keep their value, but the table no
    // longer has an entry for them.
    handle = H{};
}

template <class H>
bool open_camera(const H& handle) {
    return on_camera<bool>(handle, Need::Live, [](Camera& camera, State& state, const std::string& caller) {
        // Opening an open camera succeeds without a second claim or a connection check, so a
        // single close frees the cameras however often open was called.
        if (state.open) return true;
        if (!connected(camera, caller)) return false;
        // state.open is set only after the claim succeeds, because close_locked takes it to mean
        // that this camera holds the claim and releases it.
        if (!camera.unit().claim(occupied(camera)))
            return fail<bool>(ErrorCode::InvalidState, caller + ": device " + camera.info().sn + ": " +
                                                           cameras_text(camera) + " already open in another X1 or X2");
        state.open = true;
        return true;
    });
}

template <class H>
bool camera_is_open(const H& handle) {
    return on_camera<bool>(handle, Need::Live, [](Camera&, State& state, const std::string&) { return state.open; });
}

template <class H>
void close_camera(const H& handle) {
    on_camera<void>(handle, Need::Live,
                    [](Camera& camera, State& state, const std::string&) { close_locked(camera, state); });
}

template <class H>
bool camera_is_valid(const H& handle) {
    // The lambda adds no test of its own: reaching it is the answer, so validity means whatever
    // on_camera checks for Need::Live.
    return on_camera<bool>(handle, Need::Live, [](Camera&, State&, const std::string&) { return true; });
}

template <class H>
bool camera_is_connected(const H& handle) {
    return on_camera<bool>(handle, Need::Live,
                           [](Camera& camera, State&, const std::string& caller) { return connected(camera, caller); });
}

template <class H>
bool set_camera_bandwidth(const H& handle, float bandwidth) {
    return on_camera<bool>(handle, Need::Open, [&](Camera& camera, State& state, const std::string& caller) {
        const float most = max_bandwidth(camera);
        // Written as a negated range so that NaN, for which both comparisons are false, is
        // refused. Both ends are allowed: a GigE device takes 10 to 1000.
        if (!(bandwidth >= kMinBandwidth && bandwidth <= most))
            return fail<bool>(ErrorCode::InvalidArgument,
                              caller + ": bandwidth must lie between " + std::to_string(static_cast<int>(kMinBandwidth)) +
                                  " and " + std::to_string(static_cast<int>(most)) + " Mbit/s for this " +
                                  (camera.info().type == ZOX::PortType_GIGE ? "GigE" : "USB") + " device (got " +
                                  std::to_string(bandwidth) + ")");
        state.bandwidth = bandwidth;
        return true;
    });
}

// zoxsim.reset() ends every camera; a running line scan stops as its camera goes.
void destroy_all() {
#define ZOX_CLEAR_TABLE(H) table<H>().clear();
    ZOX_CAMERA_KINDS(ZOX_CLEAR_TABLE)
#undef ZOX_CLEAR_TABLE
}

// Registers destroy_all during static initialisation. The comma expression drops the result of
// on_reset and gives the constant a value to hold.
[[maybe_unused]] const bool reset_registered = (on_reset(&destroy_all), true);

}  // namespace

ZOX::X1 create_x1(const ZOX::Device& device, ZOX::CameraID camera_id) {
    return create<ZOX::X1>(device, camera_id);
}

ZOX::X2 create_x2(const ZOX::Device& device) {
    return create<ZOX::X2>(device, ZOX::CameraID_Both);
}

template <CameraHandle H>
void destroy(H& handle) { destroy_camera(handle); }
template <CameraHandle H>
bool open(const H& handle) { return open_camera(handle); }
template <CameraHandle H>
bool is_open(const H& handle) { return camera_is_open(handle); }
template <CameraHandle H>
void close(const H& handle) { close_camera(handle); }
template <CameraHandle H>
bool is_valid(const H& handle) { return camera_is_valid(handle); }
template <CameraHandle H>
bool is_physically_connected(const H& handle) { return camera_is_connected(handle); }
template <CameraHandle H>
bool set_bandwidth(const H& handle, float bandwidth) { return set_camera_bandwidth(handle, bandwidth); }

// The template bodies are in this source file, so code that includes only the header links against
// these instantiations. A handle type outside ZOX_CAMERA_KINDS would find no definition at link
// time.
#define ZOX_INSTANTIATE(H) \
    template void destroy<H>(H& handle); \
    template bool open<H>(const H& handle); \
    template bool is_open<H>(const H& handle); \
    template void close<H>(const H& handle); \
    template bool is_valid<H>(const H& handle); \
    template bool is_physically_connected<H>(const H& handle); \
    template bool set_bandwidth<H>(const H& handle, float bandwidth);
ZOX_CAMERA_KINDS(ZOX_INSTANTIATE)
#undef ZOX_INSTANTIATE

}  // namespace zoxsim::cameras
