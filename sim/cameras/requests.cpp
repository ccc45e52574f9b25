#include "cameras/requests.hpp"

#include <bit>
#include <string>

#include "cameras/unit.hpp"
#include "capture/random.hpp"

namespace zoxsim::cameras {
namespace {

using capture::Problem;

// Colours are bit flags, so a combination of several equals none of these four values and is not a
// single colour.
bool one_colour(ZOX::ProjectorColor colour) {
    return colour == ZOX::ProjectorColor_Red || colour == ZOX::ProjectorColor_Green ||
           colour == ZOX::ProjectorColor_Blue || colour == ZOX::ProjectorColor_White;
}

// The colour asked for when the device offers it; a projector of a single colour shows its own
// whatever is asked. Values that name no colour stay, for the settings check to refuse.
Problem choose_colour(const ZOX::DeviceInfo& info, ZOX::ProjectorColor& colour) {
    // The mask holds one bit for each colour offered. With exactly one bit set, the mask itself is
    // that colour's value, which is why it can be cast back below.
    const unsigned offered = info.support_color;
    if (!one_colour(colour) || (offered & colour)) return {};
    if (std::popcount(offered) == 1) {
        colour = static_cast<ZOX::ProjectorColor>(offered);
        return {};
    }
    return {ErrorCode::NotSupported, "projector_color " + std::to_string(static_cast<unsigned>(colour)) +
                                         " is not a colour this device's projector offers"};
}

template <class Options>
Problem make_request(const Camera& camera, const State& state, const Options& options, capture::CaptureRequest& r) {
    const DeviceModel& model = camera.model();
    r = {};
    r.scene = &model.scene;
    r.rig = &model.rig;
    r.sensor = &model.sensor;
    r.settings = capture::settings_from(options);
    r.settings.white_balance = state.white_balance;
    r.view = camera.view();
    r.seed = capture::mix64(model.seed + state.capture_count);
    r.calibration_error = capture::warmed(model.factory_error, model.thermal_drift_m, camera.unit().warmth(camera.view()));
    const unsigned offered = camera.info().support_color;
    r.settings.image_light = offered & ZOX::ProjectorColor_White || std::popcount(offered) != 1
                                 ? ZOX::ProjectorColor_White
                                 : static_cast<ZOX::ProjectorColor>(offered);
    return choose_colour(camera.info(), r.settings.projector_color);
}

}  // namespace

Problem request_for(const Camera& camera, const State& state, const ZOX::X1::CaptureOptions& options,
                    capture::CaptureRequest& request) {
    return make_request(camera, state, options, request);
}

Problem request_for(const Camera& camera, const State& state, const ZOX::X2::CaptureOptions& options,
                    capture::CaptureRequest& request) {
    return make_request(camera, state, options, request);
}

}  // namespace zoxsim::cameras
