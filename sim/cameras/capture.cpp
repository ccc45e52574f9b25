#include "cameras/capture.hpp"

#include <algorithm>
#include <chrono>
#include <thread>

#include "cameras/calls.hpp"
#include "cameras/connection.hpp"
#include "cameras/cover.hpp"
#include "cameras/frames.hpp"
#include "cameras/replayed.hpp"
#include "cameras/requests.hpp"
#include "capture/engine.hpp"
#include "capture/random.hpp"
#include "capture/timing.hpp"
#include "maps/failure.hpp"
#include "maps/objects.hpp"

namespace zoxsim::cameras {
namespace {

using capture::Problem;

// The size comes from the camera's own view. A 3-D capture publishes the partner image at this
// size too.
ZOX::Size image_size(const Camera& camera) {
    const capture::Intrinsics& k = camera.model().rig.cameras[camera.view()].intrinsics;
    return {k.width, k.height};
}

using Clock = std::chrono::steady_clock;

// A real device takes `time` from the trigger to its results; the emulation waits until that
// much has passed since the capture began, so the host's own rendering counts inside it.
void emulate_acquisition(const Camera& camera, Clock::time_point began, const capture::CaptureTime& time) {
    if (!camera.model().emulate_acquisition_time) return;
    std::this_thread::sleep_until(began + std::chrono::duration_cast<Clock::duration>(
                                              std::chrono::duration<double, std::milli>(time.total_ms())));
}

// What the cameras see through a closed cover: nothing lit, so dark images and no points.
const scene::Scene& inside_of_the_cover() {
    static const scene::Scene& nothing = *new scene::Scene;
    return nothing;
}

// Both kinds of capture take the type from the same sensor description that sizes their image
// buffers, which keeps pixel format and byte count in step.
ZOX::ImageType::Enum image_type(const Camera& camera) { return camera.model().sensor.image_type; }

// One result object a capture renders into: `bind` points the engine's targets at its memory
// (view.data, view.count). Skipped when not wanted.
template <class H, class Bind>
struct Into {
    maps::Result<H>& result;
    maps::FormatOf<H> format;
    bool wanted;
    Bind bind;
};
template <class H, class Bind>
Into(maps::Result<H>&, maps::FormatOf<H>, bool, Bind) -> Into<H, Bind>;

// Runs render() with the write locks of every wanted result held at once, so that each target
// is the result's own memory and nothing is copied. The locks are taken in the order given,
// which the callers keep to the order of cameras::Results: point map first, images last, as a
// reader holding two (saving a point map with an image's colours) takes them too.
template <class Render>
void write_together(ZOX::Size, Render&& render) {
    render();
}
template <class Render, class H, class Bind, class... Rest>
void write_together(ZOX::Size size, Render&& render, Into<H, Bind> into, Rest... rest) {
    if (!into.wanted) return write_together(size, render, rest...);
    into.result.write(into.format, size, [&](const auto& view) {
        into.bind(view.data, view.count);
        write_together(size, render, rest...);
    });
}

// Renders a 3-D capture straight into the camera's result objects, under their write locks.
template <class H>
bool capture_3d(Camera& camera, State& state, const OptionsOf<H>& options, const std::string& caller) {
    if (recording_of(camera)) return replay_3d<H>(camera, state, options, caller);  // the other capture source
    if (!connected(camera, caller)) return false;
    const Clock::time_point began = Clock::now();
    const CoverWatch cover(camera);
    capture::CaptureRequest request;
    if (Problem p = request_for(camera, state, options, request)) return fail<bool>(p.code, caller + ": " + p.message);
    if (std::string p = capture::described_range_problem(options); !p.empty())
        return fail<bool>(ErrorCode::InvalidArgument, caller + ": " + p);
    constexpr bool two_cameras = CameraKind<H>::both_cameras;
    if (two_cameras) request.partner = 1;
    if (Problem p = output_from_view(camera, options, held<H>(state).transform, request.output_from_view))
        return fail<bool>(p.code, caller + ": " + p.message);
    if (Problem p = capture::check(request, {})) return fail<bool>(p.code, caller + ": " + p.message);
    if (std::string p = cover.blocked(); !p.empty()) return fail<bool>(ErrorCode::InvalidState, caller + ": " + p);

    const ZOX::Size size = image_size(camera);
    const std::size_t n = static_cast<std::size_t>(size.width) * size.height;
    state.depth_sigma.resize(n);
    capture::CaptureTargets targets;
    targets.depth_sigma = state.depth_sigma;
    // Which scene object each pixel sees, handed to the device unit for the ground truth.
    auto objects = std::make_shared<control::ObjectIndexMap>();
    objects->view = camera.view();
    objects->width = size.width;
    objects->height = size.height;
    objects->index.resize(n);
    targets.object_index = objects->index;

    const capture::CaptureTime time =
        capture::capture_time(request.settings, camera.model().rig.projector.intrinsics.width, n, two_cameras ? 2 : 1);
    objects->exposure_ms = time.exposure_ms;
    objects->readout_ms = time.readout_ms;
    objects->processing_ms = time.processing_ms;

    const bool normals = request.settings.calc_normal;
    Results& results = camera.results();
    const ZOX::ImageType::Enum pixels = image_type(camera);
    Problem problem;
    auto render_into_results = [&] {
        write_together(
            size, [&] { problem = capture::capture_3d(request, targets); },
            Into{results.points, normals ? ZOX::PointMapType::PointsNormals : ZOX::PointMapType::PointsOnly, true,
                 [&](double* data, std::size_t) {
                     targets.points = std::span<double>(data, 3 * n);
                     if (normals) targets.normals = std::span<double>(data + 3 * n, 3 * n);
                 }},
            Into{results.depth, maps::PlainFormat::Values, true,
                 [&](double* data, std::size_t count) { targets.depth = {data, count}; }},
            Into{results.confidence, maps::PlainFormat::Values, true,
                 [&](double* data, std::size_t count) { targets.confidence = {data, count}; }},
            Into{results.correspondence, maps::PlainFormat::Values, two_cameras,
                 [&](double* data, std::size_t count) { targets.correspondence = {data, count}; }},
            Into{results.image, pixels, true,
                 [&](std::uint8_t* data, std::size_t count) { targets.image = {data, count}; }},
            Into{results.right_image, pixels, two_cameras,
                 [&](std::uint8_t* data, std::size_t count) { targets.partner_image = {data, count}; }});
    };
    render_into_results();
    if (problem) return fail<bool>(problem.code, caller + ": " + problem.message);
    emulate_acquisition(camera, began, time);
    if (std::string p = cover.moved(); !p.empty()) {
        // The cover came into view during the exposures: the frames show its dark inside, and
        // the device decodes nothing from them.
        request.scene = &inside_of_the_cover();
        render_into_results();
        return fail<bool>(ErrorCode::InvalidState, caller + ": " + p);
    }

    held<H>(state).options = options;
    state.encoded_request = request;
    state.has_3d_capture = true;
    ++state.capture_count;
    camera.unit().note_capture(camera.camera_id(), time.exposure_ms);
    camera.unit().note_objects(std::move(objects));
    return true;
}

// A 2-D capture by camera `view` (0 left, 1 right) straight into that camera's image result.
template <class H>
bool capture_image(Camera& camera, State& state, const OptionsOf<H>& options, int view, const std::string& caller) {
    if (recording_of(camera)) return replay_2d<H>(camera, state, options, view, caller);  // the other capture source
    if (!connected(camera, caller)) return false;
    const Clock::time_point began = Clock::now();
    const CoverWatch cover(camera);
    capture::CaptureRequest request;
    if (Problem p = request_for(camera, state, options, request)) return fail<bool>(p.code, caller + ": " + p.message);
    request.view = view;
    const capture::Intrinsics& k = camera.model().rig.cameras[view].intrinsics;
    if (Problem p = capture::check_image_settings(request.settings, camera.model().sensor))
        return fail<bool>(p.code, caller + ": " + p.message);
    // Checked before the result is touched: a failed first capture leaves no image behind.
    if (Problem p = capture::capture_2d(request, {})) return fail<bool>(p.code, caller + ": " + p.message);
    if (std::string p = cover.blocked(); !p.empty()) return fail<bool>(ErrorCode::InvalidState, caller + ": " + p);
    maps::Result<ZOX::Image>& result =
        view == 1 && CameraKind<H>::both_cameras ? camera.results().right_image : camera.results().image;
    Problem problem;
    auto render_into_result = [&] {
        result.write(image_type(camera), {k.width, k.height}, [&](const auto& pixels) {
            problem = capture::capture_2d(request, std::span<std::uint8_t>(pixels.data, pixels.count));
        });
    };
    render_into_result();
    if (problem) return fail<bool>(problem.code, caller + ": " + problem.message);
    const capture::CaptureTime time = capture::image_time(request.settings, capture::pixel_count(k));
    emulate_acquisition(camera, began, time);
    if (std::string p = cover.moved(); !p.empty()) {
        request.scene = &inside_of_the_cover();  // it came into view during the exposure
        render_into_result();
        return fail<bool>(ErrorCode::InvalidState, caller + ": " + p);
    }
    held<H>(state).options = options;
    ++state.capture_count;
    camera.unit().note_capture(camera.camera_id(), time.exposure_ms);
    return true;
}

// `given` null: the options the camera keeps.
template <class H>
bool capture_with(const H& handle, const OptionsOf<H>* given) {
    return on_camera<bool>(handle, Need::Open, [&](Camera& camera, State& state, const std::string& caller) {
        const OptionsOf<H> options = given ? *given : held<H>(state).options;
        return reported<bool>([&] { return capture_3d<H>(camera, state, options, caller); });
    });
}

// Left gives 0 and Right gives 1, the indices used for the rig's cameras. Every other id gives -1,
// which callers must reject before using it as an index.
int view_of(ZOX::CameraID id) { return id == ZOX::CameraID_Left ? 0 : id == ZOX::CameraID_Right ? 1 : -1; }

// A 2-D capture by the camera a one-camera kind is, or by `camera_id` of a kind with both;
// `given` null: the options the camera keeps.
template <class H>
bool image_capture_with(const H& handle, ZOX::CameraID camera_id, const OptionsOf<H>* given) {
    return on_camera<bool>(handle, Need::Open, [&](Camera& camera, State& state, const std::string& caller) {
        const int view = CameraKind<H>::both_cameras ? view_of(camera_id) : camera.view();
        if (view < 0)
            return fail<bool>(ErrorCode::InvalidArgument, caller + ": camera id " + camera_id_text(camera_id) +
                                                              ": a 2-D image is taken by one camera, Left or Right");
        const OptionsOf<H> options = given ? *given : held<H>(state).options;
        return reported<bool>([&] { return capture_image<H>(camera, state, options, view, caller); });
    });
}

// The result's handle, or the empty handle with the last error set when there is none.
template <class H>
H result_handle(const maps::Result<H>& result, const std::string& caller, const char* what) {
    const H handle = result.handle();
    const Words words = HandleAccess::words(handle);
    // Two zero words mean that no capture has filled this result yet. This is tested first because
    // an empty handle would otherwise be reported as a destroyed object.
    if (words.first == 0 && words.second == 0)
        return fail<H>(ErrorCode::InvalidState, caller + ": there is no " + what + " yet; capture first");
    // The handle was issued once but its object is no longer in the table, so the caller gets an
    // error instead of a dangling handle.
    if (!maps::table<H>().find(handle))
        return fail<H>(ErrorCode::InvalidState,
                       caller + ": the " + what + " of the latest capture has been destroyed; capture again");
    return handle;
}

template <class R, class H, class Pick>
R result_of(const H& handle, const char* what, Pick&& pick) {
    return on_camera<R>(handle, Need::Live, [&](Camera& camera, State&, const std::string& caller) {
        return result_handle(pick(camera.results()), caller, what);
    });
}

}  // namespace

template <CameraHandle H>
bool capture(const H& handle, const OptionsOf<H>& options) {
    return capture_with(handle, &options);
}
template <CameraHandle H>
bool capture(const H& handle) {
    return capture_with<H>(handle, nullptr);
}

template <CameraHandle H>
bool capture_2d(const H& handle, const OptionsOf<H>& options) {
    static_assert(!CameraKind<H>::both_cameras, "name the camera");
    return image_capture_with(handle, ZOX::CameraID_NONE, &options);
}
template <CameraHandle H>
bool capture_2d(const H& handle) {
    static_assert(!CameraKind<H>::both_cameras, "name the camera");
    return image_capture_with<H>(handle, ZOX::CameraID_NONE, nullptr);
}
template <CameraHandle H>
bool capture_2d(const H& handle, ZOX::CameraID camera_id, const OptionsOf<H>& options) {
    static_assert(CameraKind<H>::both_cameras, "a one-camera kind takes no camera id");
    return image_capture_with(handle, camera_id, &options);
}
template <CameraHandle H>
bool capture_2d(const H& handle, ZOX::CameraID camera_id) {
    static_assert(CameraKind<H>::both_cameras, "a one-camera kind takes no camera id");
    return image_capture_with<H>(handle, camera_id, nullptr);
}

template <CameraHandle H>
ZOX::Image image_of(const H& handle) {
    static_assert(!CameraKind<H>::both_cameras, "name the camera");
    return result_of<ZOX::Image>(handle, "image", [](Results& r) -> auto& { return r.image; });
}

template <CameraHandle H>
ZOX::Image image_of(const H& handle, ZOX::CameraID camera_id) {
    static_assert(CameraKind<H>::both_cameras, "a one-camera kind takes no camera id");
    return on_camera<ZOX::Image>(handle, Need::Live, [&](Camera& camera, State&, const std::string& caller) {
        const int view = view_of(camera_id);
        if (view < 0)
            return fail<ZOX::Image>(ErrorCode::InvalidArgument, caller + ": camera id " + camera_id_text(camera_id) +
                                                                    ": each camera has its own image, Left or Right");
        return view == 0 ? result_handle(camera.results().image, caller, "left image")
                         : result_handle(camera.results().right_image, caller, "right image");
    });
}

template <CameraHandle H>
ZOX::PointMap point_map_of(const H& handle) {
    return result_of<ZOX::PointMap>(handle, "point map", [](Results& r) -> auto& { return r.points; });
}
template <CameraHandle H>
ZOX::DepthMap depth_map_of(const H& handle) {
    return result_of<ZOX::DepthMap>(handle, "depth map", [](Results& r) -> auto& { return r.depth; });
}
template <CameraHandle H>
ZOX::ConfidenceMap confidence_map_of(const H& handle) {
    return result_of<ZOX::ConfidenceMap>(handle, "confidence map", [](Results& r) -> auto& { return r.confidence; });
}
template <CameraHandle H>
ZOX::CorrespondMap correspond_map_of(const H& handle) {
    static_assert(CameraKind<H>::both_cameras, "only a kind with both cameras has correspondences");
    return result_of<ZOX::CorrespondMap>(handle, "correspondence map",
                                         [](Results& r) -> auto& { return r.correspondence; });
}

#define ZOX_CAPTURE_FOR(H)                                                      \
    template bool capture<H>(const H&, const OptionsOf<H>&);                    \
    template bool capture<H>(const H&);                                         \
    template ZOX::PointMap point_map_of<H>(const H&);                           \
    template ZOX::DepthMap depth_map_of<H>(const H&);                           \
    template ZOX::ConfidenceMap confidence_map_of<H>(const H&);
ZOX_CAMERA_KINDS(ZOX_CAPTURE_FOR)
#undef ZOX_CAPTURE_FOR

// The forms that name no camera, and those that do.
template bool capture_2d<ZOX::X1>(const ZOX::X1&, const OptionsOf<ZOX::X1>&);
template bool capture_2d<ZOX::X1>(const ZOX::X1&);
template ZOX::Image image_of<ZOX::X1>(const ZOX::X1&);
template bool capture_2d<ZOX::X2>(const ZOX::X2&, ZOX::CameraID, const OptionsOf<ZOX::X2>&);
template bool capture_2d<ZOX::X2>(const ZOX::X2&, ZOX::CameraID);
template ZOX::Image image_of<ZOX::X2>(const ZOX::X2&, ZOX::CameraID);
template ZOX::CorrespondMap correspond_map_of<ZOX::X2>(const ZOX::X2&);

}  // namespace zoxsim::cameras
