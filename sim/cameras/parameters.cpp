/*
 * Reads and changes the parameters of an open camera. The public functions forward to templates in
 * the unnamed namespace, which do their work in a lambda run by on_camera with Need::Open and
 * report errors through fail, with a message that starts with the caller's name. The custom
 * transformation and the white balance live in the camera's State. Resolution and ranges come from
 * the device model, and calibration does too unless the device replays a recording, which then
 * supplies it. CameraKind<H>::both_cameras separates X2, where the caller names a camera, from X1,
 * where the camera's own view decides.
 */
#include "cameras/parameters.hpp"

#include <algorithm>
#include <cmath>

#include "cameras/calls.hpp"
#include "cameras/cover.hpp"
#include "cameras/frames.hpp"
#include "cameras/replayed.hpp"
#include "cameras/requests.hpp"
#include "capture/engine.hpp"
#include "capture/random.hpp"

namespace zoxsim::cameras {
namespace {

// White balance ratios a colour sensor's channel gains can take.
constexpr float kMinBalance = 0.25f;
// The error text in set_balance_ratio spells both bounds out in digits, so it has to change
// together with these constants.
constexpr float kMaxBalance = 4.0f;
// AutoWhiteBalance averages this many test frames at most.
constexpr int kMaxBalanceIterations = 100;

const capture::SensorLimits& limits(const Camera& camera) { return camera.model().sensor.limits; }

// A camera id of X2's per-camera calls as a camera index, or -1.
int camera_index(ZOX::CameraID id) { return id == ZOX::CameraID_Left ? 0 : id == ZOX::CameraID_Right ? 1 : -1; }

// Shared by the per-camera calls, for ids that camera_index maps to -1.
std::string unknown_camera(const std::string& caller, ZOX::CameraID id) {
    return caller + ": camera id " + camera_id_text(id) + ": expected CameraID_Left or CameraID_Right";
}

// The transform is checked before it is stored, so a refused one leaves the earlier transform in
// force.
template <class H>
bool set_transform(const H& handle, const TransformOf<H>& given) {
    return on_camera<bool>(handle, Need::Open, [&](Camera&, State& state, const std::string& caller) {
        if (std::string problem = transform_problem(given); !problem.empty())
            return fail<bool>(ErrorCode::InvalidArgument, caller + ": " + problem);
        // X1 and X2 have transform types of their own; held<H> picks the part of the state that
        // belongs to this kind of handle.
        held<H>(state).transform = given;
        return true;
    });
}

template <class H>
bool get_transform(const H& handle, TransformOf<H>& out) {
    return on_camera<bool>(handle, Need::Open, [&](Camera&, State& state, const std::string&) {
        out = held<H>(state).transform;
        return true;
    });
}

// The size comes from the intrinsics of the camera's view, so it is the image size the calibration
// was given for.
template <class H>
bool resolution(const H& handle, ZOX::Size& out) {
    return on_camera<bool>(handle, Need::Open, [&](Camera& camera, State&, const std::string&) {
        const capture::Intrinsics& k = camera.model().rig.cameras[camera.view()].intrinsics;
        out = {k.width, k.height};
        return true;
    });
}

// Writes a pair of bounds; both pointers must be given.
template <class H, class T, class Bounds>
bool range(const H& handle, T* low, T* high, Bounds&& bounds) {
    return on_camera<bool>(handle, Need::Open, [&](Camera& camera, State&, const std::string& caller) {
        // Both pointers are tested before either is written, so a caller never gets one bound
        // without the other.
        if (!low || !high) return fail<bool>(ErrorCode::InvalidArgument, caller + ": an out pointer is null");
        // T is the type of the caller's pointers; the pair that bounds returns is converted to it
        // here.
        std::pair<T, T> b = bounds(limits(camera));
        *low = b.first;
        *high = b.second;
        return true;
    });
}

// Bounds in milliseconds, handed out as int.
template <class H>
bool exposure_range(const H& handle, int* low, int* high) {
    return range(handle, low, high,
                 [](const capture::SensorLimits& l) { return std::pair{l.exposure_min_ms, l.exposure_max_ms}; });
}

// Bounds in decibels, not as linear factors.
template <class H>
bool gains(const H& handle, float* low, float* high) {
    return range(handle, low, high,
                 [](const capture::SensorLimits& l) { return std::pair{l.gain_min_db, l.gain_max_db}; });
}

template <class H>
bool gammas(const H& handle, float* low, float* high) {
    return range(handle, low, high,
                 [](const capture::SensorLimits& l) { return std::pair{l.gamma_min, l.gamma_max}; });
}

// The camera id counts only for handles that cover both cameras. For X1 the camera's view is the
// index and the id is ignored.
template <class H>
bool temperature_of(const H& handle, ZOX::CameraID camera_id, ZOX::CameraTempSelector selector, float& out) {
    return on_camera<bool>(handle, Need::Open, [&](Camera& camera, State&, const std::string& caller) {
        const int index = CameraKind<H>::both_cameras ? camera_index(camera_id) : camera.view();
        if (index < 0) return fail<bool>(ErrorCode::InvalidArgument, unknown_camera(caller, camera_id));
        // SensorBoard is the last selector accepted. A selector added after it in the enumeration
        // would be refused here until this test is changed.
        if (selector > ZOX::CameraTempSelector_SensorBoard)
            return fail<bool>(ErrorCode::InvalidArgument, caller + ": unknown temperature selector " +
                                                              std::to_string(static_cast<unsigned>(selector)));
        out = camera.unit().temperature(index, selector);
        return true;
    });
}

// The balance ratio of a channel, or null for a selector that names none.
double* channel(scene::Rgb& balance, ZOX::BalanceSelector selector) {
    // The pointer leads into the balance passed in, so a write through it changes that balance
    // directly. It is valid only as long as the balance is.
    switch (selector) {
        case ZOX::BalanceSelector_Red: return &balance.r;
        case ZOX::BalanceSelector_Green: return &balance.g;
        case ZOX::BalanceSelector_Blue: return &balance.b;
        default: return nullptr;
    }
}

// BGR8 is the one image type treated as colour here; the white balance calls depend on this test.
bool colour(const Camera& camera) { return camera.model().sensor.image_type == ZOX::ImageType::BGR8; }

// Returns the failure's value, so a caller can report the error and leave in one return statement.
bool monochrome(const Camera& camera, const std::string& caller) {
    return fail<bool>(ErrorCode::NotSupported,
                      caller + ": device " + camera.info().sn + " has monochrome cameras: no white balance");
}

// Runs balance work on a colour camera for a selector that names a channel.
template <class Work>
bool on_balance(const ZOX::X1& handle, ZOX::BalanceSelector selector, Work&& work) {
    // Work runs only after the colour test and the selector test have passed. On a monochrome
    // device the caller therefore gets NotSupported even when the selector is wrong too. Work
    // receives a reference into state.white_balance, so assigning to it changes the camera's
    // balance.
    return on_camera<bool>(handle, Need::Open, [&](Camera& camera, State& state, const std::string& caller) {
        if (!colour(camera)) return monochrome(camera, caller);
        double* ratio = channel(state.white_balance, selector);
        if (!ratio)
            return fail<bool>(ErrorCode::InvalidArgument, caller + ": balance selector " +
                                                              std::to_string(static_cast<unsigned>(selector)) +
                                                              " names no colour channel (Red, Green or Blue)");
        return work(*ratio, caller);
    });
}

// Limits each channel on its own, so the proportions between channels can change: red 5, green 1,
// blue 0.1 becomes 4, 1, 0.25.
scene::Rgb clamped(const scene::Rgb& ratios) {
    auto clamp = [](double v) { return std::clamp(v, static_cast<double>(kMinBalance), static_cast<double>(kMaxBalance)); };
    return {clamp(ratios.r), clamp(ratios.g), clamp(ratios.b)};
}

// Grey-world balance of the view camera's 2-D image inside the ROI, averaged over `iterations`
// frames with their own sensor noise.
template <class H, class Options>
bool auto_balance(const H& handle, int iterations, const Options& options, const ZOX::ROI& roi) {
    return on_camera<bool>(handle, Need::Open, [&](Camera& camera, State& state, const std::string& caller) {
        if (!colour(camera)) return monochrome(camera, caller);
        // The lower bound also protects the average below, which divides by iterations.
        if (iterations < 1 || iterations > kMaxBalanceIterations)
            return fail<bool>(ErrorCode::InvalidArgument, caller + ": iterations must be 1 to " +
                                                              std::to_string(kMaxBalanceIterations) + " (got " +
                                                              std::to_string(iterations) + ")");
        // The request is built from the options given to this call, and those options are not
        // stored in the state.
        capture::CaptureRequest request;
        if (capture::Problem p = request_for(camera, state, options, request))
            return fail<bool>(p.code, caller + ": " + p.message);
        // Its frames are captures: they see only the cover's inside unless it stays open.
        const CoverWatch cover(camera);
        if (std::string p = cover.blocked(); !p.empty()) return fail<bool>(ErrorCode::InvalidState, caller + ": " + p);
        scene::Rgb sum;
        for (int i = 0; i < iterations; ++i) {
            // The seeds form a chain: the first frame uses mix64(seed + 0), the second mix64(that
            // result + 1), and so on. The frames thus get differing noise, yet the same starting
            // seed gives the same sequence again.
            request.seed = capture::mix64(request.seed + static_cast<std::uint64_t>(i));
            scene::Rgb ratios;
            // One failing frame ends the whole call, and the sums gathered so far are dropped.
            if (capture::Problem p = capture::grey_balance(request, roi, ratios))
                return fail<bool>(p.code, caller + ": " + p.message);
            sum.r += ratios.r, sum.g += ratios.g, sum.b += ratios.b;
        }
        // Tested after the last frame, since a cover that moved in between would mix different
        // views in one average. The balance set earlier then stays in force.
        if (std::string p = cover.moved(); !p.empty()) return fail<bool>(ErrorCode::InvalidState, caller + ": " + p);
        // The mean is clamped, not the single frames: red ratios of 3 and 6 over two iterations
        // sum to 9, average 4.5 and are stored as 4. Clamping each frame first would give 3.5.
        // This is the only write to the state, so every failure above leaves the balance as it
        // was.
        state.white_balance = clamped({sum.r / iterations, sum.g / iterations, sum.b / iterations});
        return true;
    });
}

// Writes 16 floats row after row, so out must have room for all of them; element (1, 3) lands at
// index 7.
void to_floats(const scene::Mat4& m, float* out) {
    const std::array<double, 16> values = capture::row_major(m);
    std::transform(values.begin(), values.end(), out, [](double v) { return static_cast<float>(v); });
}

template <class H>
bool extrinsic_of(const H& handle, ZOX::CameraID camera_id, float* out) {
    return on_camera<bool>(handle, Need::Open, [&](Camera& camera, State&, const std::string& caller) {
        if (!out) return fail<bool>(ErrorCode::InvalidArgument, caller + ": the matrix pointer is null");
        // A replayed device answers from its recording, so this branch must come before the
        // model's rig is used.
        if (recording_of(camera)) {
            const int index = CameraKind<H>::both_cameras ? camera_index(camera_id) : camera.view();
            if (index < 0) return fail<bool>(ErrorCode::InvalidArgument, unknown_camera(caller, camera_id));
            return replayed_extrinsic(camera, index, out, caller);
        }
        const capture::Rig& rig = camera.model().rig;
        // X1 has one matrix to give, from its own view to the projector, so the camera id is not
        // looked at.
        if (!CameraKind<H>::both_cameras) {
            to_floats(rig.camera_to_projector(camera.view()), out);
            return true;
        }
        // For X2 the left id gives index 0 and the identity, the right id index 1 and the
        // left-to-right matrix.
        const int index = camera_index(camera_id);
        if (index < 0) return fail<bool>(ErrorCode::InvalidArgument, unknown_camera(caller, camera_id));
        // The left camera is the reference frame itself: exactly the identity.
        to_floats(index == 0 ? scene::Mat4::Identity() : rig.camera_to_camera(0, index), out);
        return true;
    });
}

template <class H>
bool intrinsics_of(const H& handle, ZOX::CameraID camera_id, float* matrix, float* distortion) {
    return on_camera<bool>(handle, Need::Open, [&](Camera& camera, State&, const std::string& caller) {
        // Matrix and distortion are always delivered together; a caller who wants just one must
        // still supply both.
        if (!matrix || !distortion) return fail<bool>(ErrorCode::InvalidArgument, caller + ": an out pointer is null");
        const int index = CameraKind<H>::both_cameras ? camera_index(camera_id) : camera.view();
        if (index < 0) return fail<bool>(ErrorCode::InvalidArgument, unknown_camera(caller, camera_id));
        if (recording_of(camera)) return replayed_intrinsics(camera, index, matrix, distortion, caller);
        const capture::Intrinsics& k = camera.model().rig.cameras[index].intrinsics;
        // The model calculates in double and narrows to float only on the way out.
        const std::array<double, 9> m = k.camera_matrix();
        std::transform(m.begin(), m.end(), matrix, [](double v) { return static_cast<float>(v); });
        std::transform(k.distortion.begin(), k.distortion.end(), distortion, [](double v) { return static_cast<float>(v); });
        return true;
    });
}

}  // namespace

template <CameraHandle H>
bool set_custom_transformation(const H& h, const TransformOf<H>& o) {
    return set_transform(h, o);
}
template <CameraHandle H>
bool get_custom_transformation(const H& h, TransformOf<H>& o) {
    return get_transform(h, o);
}

template <CameraHandle H>
bool camera_resolution(const H& h, ZOX::Size& r) { return resolution(h, r); }
template <CameraHandle H>
bool exposure_time_range(const H& h, int* a, int* b) { return exposure_range(h, a, b); }
template <CameraHandle H>
bool gain_range(const H& h, float* a, float* b) { return gains(h, a, b); }
template <CameraHandle H>
bool gamma_range(const H& h, float* a, float* b) { return gammas(h, a, b); }

bool camera_temperature(const ZOX::X1& h, ZOX::CameraTempSelector selector, float& t) {
    // CameraID_NONE only fills the parameter: temperature_of takes the view's index for X1 and
    // never maps this id.
    return temperature_of(h, ZOX::CameraID_NONE, selector, t);
}
bool camera_temperature(const ZOX::X2& h, ZOX::CameraID camera_id, ZOX::CameraTempSelector selector, float& t) {
    return temperature_of(h, camera_id, selector, t);
}

bool set_balance_ratio(const ZOX::X1& h, ZOX::BalanceSelector selector, float ratio) {
    return on_balance(h, selector, [&](double& channel_ratio, const std::string& caller) {
        // Written as a negated range test so that NaN is refused too: its comparisons are false,
        // which makes the whole condition true. With ratio < low || ratio > high, NaN would slip
        // through and be stored.
        if (!(ratio >= kMinBalance && ratio <= kMaxBalance))
            return fail<bool>(ErrorCode::InvalidArgument, caller + ": ratio must lie between 0.25 and 4 (got " +
                                                              std::to_string(ratio) + ")");
        // Changes the one selected channel of the state; the other two keep their ratios.
        channel_ratio = ratio;
        return true;
    });
}

bool get_balance_ratio(const ZOX::X1& h, ZOX::BalanceSelector selector, float* ratio) {
    return on_balance(h, selector, [&](double& channel_ratio, const std::string& caller) {
        if (!ratio) return fail<bool>(ErrorCode::InvalidArgument, caller + ": the ratio pointer is null");
        *ratio = static_cast<float>(channel_ratio);
        return true;
    });
}

bool balance_range(const ZOX::X1& h, ZOX::BalanceSelector selector, float* low, float* high) {
    // The bounds are the same for the three channels, but going through on_balance still refuses
    // monochrome devices and selectors that name no channel.
    return on_balance(h, selector, [&](double&, const std::string& caller) {
        if (!low || !high) return fail<bool>(ErrorCode::InvalidArgument, caller + ": an out pointer is null");
        *low = kMinBalance;
        *high = kMaxBalance;
        return true;
    });
}

template <CameraHandle H>
bool auto_white_balance(const H& h, int iterations, const OptionsOf<H>& o, const ZOX::ROI& roi) {
    return auto_balance(h, iterations, o, roi);
}

bool extrinsic_matrix(const ZOX::X1& h, float* e) { return extrinsic_of(h, ZOX::CameraID_NONE, e); }
bool extrinsic_matrix(const ZOX::X2& h, ZOX::CameraID id, float* e) { return extrinsic_of(h, id, e); }
bool intrinsic_parameters(const ZOX::X1& h, float* m, float* d) { return intrinsics_of(h, ZOX::CameraID_NONE, m, d); }
bool intrinsic_parameters(const ZOX::X2& h, ZOX::CameraID id, float* m, float* d) {
    return intrinsics_of(h, id, m, d);
}

// The templates are defined in this source file, so other sources can link only to the kinds
// instantiated here. A new public template needs its line in this list, or its callers fail at
// link time.
#define ZOX_INSTANTIATE(H) \
    template bool set_custom_transformation<H>(const H& h, const TransformOf<H>& o); \
    template bool get_custom_transformation<H>(const H& h, TransformOf<H>& o); \
    template bool camera_resolution<H>(const H& h, ZOX::Size& r); \
    template bool exposure_time_range<H>(const H& h, int* a, int* b); \
    template bool gain_range<H>(const H& h, float* a, float* b); \
    template bool gamma_range<H>(const H& h, float* a, float* b); \
    template bool auto_white_balance<H>(const H& h, int iterations, const OptionsOf<H>& o, const ZOX::ROI& roi);
ZOX_CAMERA_KINDS(ZOX_INSTANTIATE)
#undef ZOX_INSTANTIATE

}  // namespace zoxsim::cameras
