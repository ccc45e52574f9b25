#include "cameras/stored_options.hpp"

#include <algorithm>
#include <cmath>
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

// The parameter sets one device stores: X1 one per camera unit (left, right), X2 one.
struct StoredParameters {
    std::mutex mutex;
    ZOX::X1::CaptureOptions x1[2]{};
    ZOX::X2::CaptureOptions x2{};
};

PerDevice<StoredParameters>& stored_parameters() {
    static PerDevice<StoredParameters>& table = *new PerDevice<StoredParameters>;
    return table;
}

const bool reset_registered = (on_reset([] { stored_parameters().clear(); }), true);

std::shared_ptr<StoredParameters> parameters_of(const Camera& camera) {
    return stored_parameters().of(camera.device(), [] { return std::make_shared<StoredParameters>(); });
}

ZOX::X1::CaptureOptions& slot(StoredParameters& stored, const Camera& camera, const ZOX::X1::CaptureOptions*) {
    return stored.x1[camera.view()];
}
ZOX::X2::CaptureOptions& slot(StoredParameters& stored, const Camera&, const ZOX::X2::CaptureOptions*) {
    return stored.x2;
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
        if constexpr (std::is_floating_point_v<std::remove_extent_t<M>>)
            if (problem.empty() && !finite(options.*(f.member)))
                problem = std::string(f.name) + " must be a finite number";
    };
    std::apply([&](const auto&... f) { (check(f), ...); }, Record<Options>::fields);
    return problem;
}

// The frame the points are given in: X2 names a camera.
std::string frame_problem(const Camera& camera, const ZOX::X1::CaptureOptions& options) {
    scene::Mat4 unused;
    return output_from_view(camera, options, ZOX::X1::CustomTransformOptions{}, unused).message;
}
std::string frame_problem(const Camera& camera, const ZOX::X2::CaptureOptions& options) {
    scene::Mat4 unused;
    return output_from_view(camera, options, ZOX::X2::CustomTransformOptions{}, unused).message;
}

template <class Options>
std::string problem_of(const Camera& camera, const Options& options) {
    for (std::string problem :
         {non_finite_field(options), frame_problem(camera, options), capture::unused_field_problem(options)})
        if (!problem.empty()) return problem;
    if (capture::Problem p = capture::check_settings(capture::settings_from(options), camera.model().sensor))
        return p.message;
    return roi_placement_problem(image_size(camera), options.roi);
}

template <class Handle, class Options>
bool save_parameters(const Handle& handle, const Options& options) {
    auto store = [&](Camera& camera, State&, const std::string& caller) {
        if (std::string problem = options_problem(camera, options); !problem.empty())
            return fail<bool>(ErrorCode::InvalidArgument, caller + ": " + problem + "; nothing was stored");
        std::shared_ptr<StoredParameters> stored = parameters_of(camera);
        std::lock_guard lock(stored->mutex);
        slot(*stored, camera, &options) = options;
        return true;
    };
    return on_camera<bool>(handle, Need::Open, store);
}

template <class Handle, class Options>
bool load_parameters(const Handle& handle, Options& options) {
    auto give_back = [&](Camera& camera, State&, const std::string&) {
        std::shared_ptr<StoredParameters> stored = parameters_of(camera);
        std::lock_guard lock(stored->mutex);
        options = slot(*stored, camera, &options);
        return true;
    };
    return on_camera<bool>(handle, Need::Open, give_back);
}

}  // namespace

std::string options_problem(const Camera& camera, const ZOX::X1::CaptureOptions& options) {
    return problem_of(camera, options);
}
std::string options_problem(const Camera& camera, const ZOX::X2::CaptureOptions& options) {
    return problem_of(camera, options);
}

bool save_capture_option_parameters(const ZOX::X1& handle, const ZOX::X1::CaptureOptions& options) {
    return save_parameters(handle, options);
}
bool save_capture_option_parameters(const ZOX::X2& handle, const ZOX::X2::CaptureOptions& options) {
    return save_parameters(handle, options);
}
bool load_capture_option_parameters(const ZOX::X1& handle, ZOX::X1::CaptureOptions& options) {
    return load_parameters(handle, options);
}
bool load_capture_option_parameters(const ZOX::X2& handle, ZOX::X2::CaptureOptions& options) {
    return load_parameters(handle, options);
}

}  // namespace zoxsim::cameras
