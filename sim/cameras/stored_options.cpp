/*
 * Checks a capture-option record against a camera and keeps one copy per parameter set with the
 * device, outside any camera object. Saving runs the full check first, then finds the device's
 * entry, locks it and overwrites the set picked for the calling camera; loading takes the same
 * path and copies the set out. Both go through on_camera with Need::Open, and the entry's mutex
 * guards its sets.
 */
#include "cameras/stored_options.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <tuple>
#include <type_traits>

#include "cameras/calls.hpp"
#include "cameras/frames.hpp"
#include "cameras/per_device.hpp"
#include "cameras/roi.hpp"
#include "capture/settings.hpp"
#include "core/records.hpp"
#include "core/reset.hpp"

namespace zoxsim::cameras {
namespace {

// The parameter sets one device stores of each camera kind (CameraKind::stored_parameter_sets:
// X1 one per camera unit, left and right; X2 one).
template <class H>
using StoredSets = std::array<OptionsOf<H>, CameraKind<H>::stored_parameter_sets>;

struct StoredParameters {
    std::mutex mutex;
    // The empty braces value-initialise every set, so a load before any save returns the record's
    // defaults.
    std::tuple<StoredSets<ZOX::X1>, StoredSets<ZOX::X2>> sets{};
};

PerDevice<StoredParameters>& stored_parameters() {
    // Allocated on first use and not deleted, so the table stays usable while other static objects
    // are being destroyed.
    static PerDevice<StoredParameters>& table = *new PerDevice<StoredParameters>;
    return table;
}

const bool reset_registered = (on_reset([] { stored_parameters().clear(); }), true);

std::shared_ptr<StoredParameters> parameters_of(const Camera& camera) {
    return stored_parameters().of(camera.device(), [] { return std::make_shared<StoredParameters>(); });
}

// The set of the camera's kind, and of its camera where the kind keeps one per camera.
template <class H>
OptionsOf<H>& slot(StoredParameters& stored, const Camera& camera) {
    // Lookup by type compiles only while the two kinds' set arrays are different types. The
    // returned reference points into the shared entry, so callers hold its mutex while using it.
    StoredSets<H>& sets = std::get<StoredSets<H>>(stored.sets);
    return sets.size() == 1 ? sets[0] : sets[camera.view()];
}

bool finite(double value) { return std::isfinite(value); }
template <class T, std::size_t N>
bool finite(const T (&values)[N]) {
    return std::all_of(std::begin(values), std::end(values), [](T v) { return finite(v); });
}

// Every floating-point field a number: the capture checks some only while their filter is on.
template <class Options>
std::string non_finite_field(const Options& options) {
    std::string problem;
    auto check = [&](const auto& f) {
        using M = std::remove_cvref_t<decltype(options.*(f.member))>;
        // An array member is judged by its element type, so a float[3] is checked element by
        // element, while integer and enumeration fields are skipped at compile time.
        if constexpr (std::is_floating_point_v<std::remove_extent_t<M>>)
            if (problem.empty() && !finite(options.*(f.member)))
                problem = std::string(f.name) + " must be a finite number";
    };
    std::apply([&](const auto&... f) { (check(f), ...); }, Record<Options>::fields);
    return problem;
}

}  // namespace

template <CameraHandle H>
std::string options_problem(const Camera& camera, const OptionsOf<H>& options) {
    scene::Mat4 unused;  // the frame the points are given in: X2 names a camera
    // All three checks run before the loop starts; their order only decides which message is
    // reported first.
    for (std::string problem : {non_finite_field(options), output_from_view(camera, options, TransformOf<H>{}, unused).message,
                                capture::described_range_problem(options)})
        if (!problem.empty()) return problem;
    if (capture::Problem p = capture::check_settings(capture::settings_from(options), camera.model().sensor))
        return p.message;
    return roi_placement_problem(image_size(camera), options.roi);
}

template <CameraHandle H>
bool save_capture_option_parameters(const H& handle, const OptionsOf<H>& options) {
    auto store = [&](Camera& camera, State&, const std::string& caller) {
        if (std::string problem = options_problem<H>(camera, options); !problem.empty())
            return fail<bool>(ErrorCode::InvalidArgument, caller + ": " + problem + "; nothing was stored");
        // Declared before the lock so that it is destroyed after it: the mutex is released while
        // this pointer still keeps the entry alive, even if a reset clears the table meanwhile.
        std::shared_ptr<StoredParameters> stored = parameters_of(camera);
        std::lock_guard lock(stored->mutex);
        slot<H>(*stored, camera) = options;
        return true;
    };
    return on_camera<bool>(handle, Need::Open, store);
}

template <CameraHandle H>
bool load_capture_option_parameters(const H& handle, OptionsOf<H>& options) {
    auto give_back = [&](Camera& camera, State&, const std::string&) {
        std::shared_ptr<StoredParameters> stored = parameters_of(camera);
        std::lock_guard lock(stored->mutex);
        options = slot<H>(*stored, camera);
        return true;
    };
    return on_camera<bool>(handle, Need::Open, give_back);
}

// The templates are defined in this source file, so each one called from elsewhere needs an
// explicit instantiation here for every camera kind, or linking fails.
#define ZOX_STORED_OPTIONS_FOR(H)                                                         \
    template std::string options_problem<H>(const Camera&, const OptionsOf<H>&);          \
    template bool save_capture_option_parameters<H>(const H&, const OptionsOf<H>&);       \
    template bool load_capture_option_parameters<H>(const H&, OptionsOf<H>&);
ZOX_CAMERA_KINDS(ZOX_STORED_OPTIONS_FOR)
#undef ZOX_STORED_OPTIONS_FOR

}  // namespace zoxsim::cameras
