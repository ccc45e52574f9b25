/*
 * Runs 3-D and 2-D captures for X1 and X2 cameras and hands out the handles of their results. A
 * capture enters through on_camera, which supplies the camera and its state, then checks the
 * connection, builds a request from the options, sizes the state's buffers, validates, sleeps for
 * the acquisition time and runs the engine. Only once the engine has succeeded are the buffers
 * copied into the results and the options and counters stored, so a failed capture leaves the held
 * settings as they were. The getters run no engine: they look up a result's handle and check that
 * it still exists.
 */
#include "cameras/capture.hpp"

#include <algorithm>
#include <chrono>
#include <thread>

#include "cameras/calls.hpp"
#include "cameras/connection.hpp"
#include "cameras/frames.hpp"
#include "cameras/requests.hpp"
#include "capture/engine.hpp"
#include "capture/random.hpp"
#include "maps/failure.hpp"
#include "maps/objects.hpp"

namespace zoxsim::cameras {
namespace {

using capture::Problem;

// The options pointer is never read. Its type alone picks the overload, which lets the capture_3d
// template fetch the transform that belongs to its kind of camera.
const ZOX::X1::CustomTransformOptions& held_transform(const State& s, const ZOX::X1::CaptureOptions*) {
    return s.x1_transform;
}
const ZOX::X2::CustomTransformOptions& held_transform(const State& s, const ZOX::X2::CaptureOptions*) {
    return s.x2_transform;
}

// The size comes from the camera's own view. A 3-D capture publishes the partner image at this
// size too.
ZOX::Size image_size(const Camera& camera) {
    const capture::Intrinsics& k = camera.model().rig.cameras[camera.view()].intrinsics;
    return {k.width, k.height};
}

// A real device takes this long to expose its patterns; the emulation sleeps it off.
void emulate_acquisition(const Camera& camera, double milliseconds) {
    // Both conditions must hold: the model has to ask for the emulation, and a zero or negative
    // time never reaches the sleep.
    if (camera.model().emulate_acquisition_time && milliseconds > 0.0)
        std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(milliseconds));
}

// The span points into the vector, so it is valid only until the buffer is next resized. Shrinking
// or keeping the size does not reallocate, and old values stay in place until the engine
// overwrites them.
template <class T>
std::span<T> sized(std::vector<T>& buffer, std::size_t size) {
    buffer.resize(size);
    return buffer;
}

// Copies a buffer into a result object in place.
template <class H, class T>
void publish_copy(maps::Result<H>& result, maps::FormatOf<H> format, ZOX::Size size, const std::vector<T>& values) {
    // The number of elements comes from the result's view, not from the vector, so `values` must
    // hold at least as many as the format and size call for.
    result.write(format, size, [&](const auto& view) { std::copy_n(values.data(), view.count, view.data); });
}

// Both kinds of capture take the type from the same sensor description that sizes their image
// buffers, which keeps pixel format and byte count in step.
ZOX::ImageType::Enum image_type(const Camera& camera) { return camera.model().sensor.image_type; }

// Renders a 3-D capture: the points straight into the point map (under its write lock alone),
// everything else into the camera's buffers, then copied into its result objects one by one.
template <class Options>
bool capture_3d(Camera& camera, State& state, const Options& options, const std::string& caller) {
    if (!connected(camera, caller)) return false;
    capture::CaptureRequest request;
    if (Problem p = request_for(camera, state, options, request)) return fail<bool>(p.code, caller + ": " + p.message);
    const bool two_cameras = camera.kind() == Kind::X2;
    // Camera 1 is the right one, as view_of numbers them. Setting it as partner goes with the two
    // extra targets below, the correspondences and the second image.
    if (two_cameras) request.partner = 1;
    if (Problem p = output_from_view(camera, options, held_transform(state, &options), request.output_from_view))
        return fail<bool>(p.code, caller + ": " + p.message);

    const ZOX::Size size = image_size(camera);
    // The cast comes before the product, so the multiplication is done in std::size_t rather than
    // in the narrower type of the dimensions.
    const std::size_t n = static_cast<std::size_t>(size.width) * size.height;
    const std::size_t image_bytes = capture::image_bytes(camera.model().rig.cameras[camera.view()].intrinsics,
                                                         camera.model().sensor);
    State::Buffers& b = state.buffers;
    capture::CaptureTargets targets;
    targets.depth = sized(b.depth, n);
    targets.depth_sigma = sized(b.depth_sigma, n);  // the engine's own scratch otherwise, anew each time
    targets.confidence = sized(b.confidence, n);
    targets.image = sized(b.image, image_bytes);
    if (two_cameras) {
        targets.correspondence = sized(b.correspondence, 2 * n);
        targets.partner_image = sized(b.partner_image, image_bytes);
    }
    // Checked before the sleep and before any result is opened for writing, so a rejected request
    // costs no acquisition time and leaves the previous results alone. The point and normal spans
    // are not set yet at this stage.
    if (Problem p = capture::check(request, targets)) return fail<bool>(p.code, caller + ": " + p.message);

    auto encoded = std::const_pointer_cast<capture::EncodedImages>(state.encoded);
    if (!encoded || encoded.use_count() > 1) encoded = std::make_shared<capture::EncodedImages>();
    targets.encoded = encoded.get();

    const double acquisition_ms = capture::acquisition_time_ms(request.settings, camera.model().rig.projector.intrinsics.width);
    emulate_acquisition(camera, acquisition_ms);

    const bool normals = request.settings.calc_normal;
    Problem problem;
    // The format is chosen from the same flag that decides whether normals are computed, since it
    // determines how much room the view has. The engine runs inside the callback and its outcome
    // leaves through `problem`, which is examined once the write is over.
    camera.results().points.write(normals ? ZOX::PointMapType::PointsNormals : ZOX::PointMapType::PointsOnly, size,
                                  [&](const auto& view) {
                                      // Points come first and normals directly after them. At 1000
                                      // by 500 pixels n is 500,000, so the points fill doubles 0
                                      // to 1,499,999 and the normals start at 1,500,000.
                                      targets.points = std::span<double>(view.data, 3 * n);
                                      if (normals) targets.normals = std::span<double>(view.data + 3 * n, 3 * n);
                                      problem = capture::capture_3d(request, targets);
                                  });
    if (problem) return fail<bool>(problem.code, caller + ": " + problem.message);

    Results& results = camera.results();
    publish_copy(results.depth, maps::PlainFormat::Values, size, b.depth);
    publish_copy(results.confidence, maps::PlainFormat::Values, size, b.confidence);
    publish_copy(results.image, image_type(camera), size, b.image);
    if (two_cameras) {
        publish_copy(results.correspondence, maps::PlainFormat::Values, size, b.correspondence);
        publish_copy(results.right_image, image_type(camera), size, b.partner_image);
    }

    // From here on the capture counts as done. The options become the held ones, so a later call
    // without options repeats them, whether it is a 2-D or a 3-D capture.
    held_options(state, &options) = options;
    // The new set takes the place of the old pointer only after success. A save that copied the
    // old pointer still owns that set and can finish writing it.
    state.encoded = std::move(encoded);
    state.has_3d_capture = true;
    ++state.capture_count;
    camera.unit().note_capture(camera.camera_id(), acquisition_ms);
    return true;
}

// A 2-D capture by camera `view` (0 left, 1 right) into that camera's image result.
template <class Options>
bool capture_image(Camera& camera, State& state, const Options& options, int view, const std::string& caller) {
    if (!connected(camera, caller)) return false;
    capture::CaptureRequest request;
    if (Problem p = request_for(camera, state, options, request)) return fail<bool>(p.code, caller + ": " + p.message);
    // The caller's view is set after request_for has filled the request, so it is the one that
    // counts. The intrinsics that size the image are taken from the same view.
    request.view = view;
    const capture::Intrinsics& k = camera.model().rig.cameras[view].intrinsics;
    std::span<std::uint8_t> image = sized(state.buffers.image, capture::image_bytes(k, camera.model().sensor));
    // Only the image settings are checked here, and again before the sleep, so that bad settings
    // fail at once.
    if (Problem p = capture::check_image_settings(request.settings, camera.model().sensor))
        return fail<bool>(p.code, caller + ": " + p.message);
    emulate_acquisition(camera, request.settings.exposure_2d_ms);
    if (Problem p = capture::capture_2d(request, image)) return fail<bool>(p.code, caller + ": " + p.message);
    // Only an X2 has a separate right image. An X1 whose view is 1 still publishes into `image`,
    // the one its getter reads.
    maps::Result<ZOX::Image>& result = view == 1 && camera.kind() == Kind::X2 ? camera.results().right_image
                                                                                 : camera.results().image;
    // The engine wrote through the span into this very buffer, which 3-D captures use for their
    // image as well. It must be copied out before another capture resizes it.
    publish_copy(result, image_type(camera), {k.width, k.height}, state.buffers.image);
    // A 2-D capture also replaces the held options, but it leaves has_3d_capture, the encoded
    // images and the maps of the last 3-D capture untouched.
    held_options(state, &options) = options;
    ++state.capture_count;
    camera.unit().note_capture(camera.camera_id(), request.settings.exposure_2d_ms);
    return true;
}

// Shared body of the two 3-D entry points. The settings are copied first, so what the capture
// reads is separate from the held options it overwrites at its end.
template <class H, class Options>
bool capture_with(const H& handle, const Options* given) {
    return on_camera<bool>(handle, "Capture", Need::Open, [&](Camera& camera, State& state, const std::string& caller) {
        const Options options = given ? *given : held_options(state, given);
        return reported<bool>([&] { return capture_3d(camera, state, options, caller); });
    });
}

// Left gives 0 and Right gives 1, the indices used for the rig's cameras. Every other id gives -1,
// which callers must reject before using it as an index.
int view_of(ZOX::CameraID id) { return id == ZOX::CameraID_Left ? 0 : id == ZOX::CameraID_Right ? 1 : -1; }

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

// Common path of the getters that need no camera id. `pick` must return a reference, hence the
// `auto&` in the callers' lambdas, so that the camera's own result is examined and not a copy.
template <class R, class H, class Pick>
R result_of(const H& handle, const char* member, const char* what, Pick&& pick) {
    return on_camera<R>(handle, member, Need::Live, [&](Camera& camera, State&, const std::string& caller) {
        return result_handle(pick(camera.results()), caller, what);
    });
}

}  // namespace

bool capture(const ZOX::X1& handle, const ZOX::X1::CaptureOptions* options) { return capture_with(handle, options); }
bool capture(const ZOX::X2& handle, const ZOX::X2::CaptureOptions* options) { return capture_with(handle, options); }

// An X1 takes the picture with its own view, so no camera id is needed.
bool capture_2d(const ZOX::X1& handle, const ZOX::X1::CaptureOptions* given) {
    return on_camera<bool>(handle, "Capture2D", Need::Open, [&](Camera& camera, State& state, const std::string& caller) {
        const ZOX::X1::CaptureOptions options = given ? *given : state.x1_options;
        return reported<bool>([&] { return capture_image(camera, state, options, camera.view(), caller); });
    });
}

bool capture_2d(const ZOX::X2& handle, ZOX::CameraID camera_id, const ZOX::X2::CaptureOptions* given) {
    return on_camera<bool>(handle, "Capture2D", Need::Open, [&](Camera& camera, State& state, const std::string& caller) {
        const int view = view_of(camera_id);
        // The id is rejected before the options are read or the connection is checked, so a bad id
        // changes nothing.
        if (view < 0)
            return fail<bool>(ErrorCode::InvalidArgument, caller + ": camera id " + camera_id_text(camera_id) +
                                                              ": a 2-D image is taken by one camera, Left or Right");
        const ZOX::X2::CaptureOptions options = given ? *given : state.x2_options;
        return reported<bool>([&] { return capture_image(camera, state, options, view, caller); });
    });
}

ZOX::Image image_of(const ZOX::X1& handle) {
    return result_of<ZOX::Image>(handle, "GetImage", "image", [](Results& r) -> auto& { return r.image; });
}

// Reads the same split that capture_image writes: left in `image`, right in `right_image`. A 2-D
// capture fills one of them, so the other may still date from an earlier capture.
ZOX::Image image_of(const ZOX::X2& handle, ZOX::CameraID camera_id) {
    return on_camera<ZOX::Image>(handle, "GetImage", Need::Live, [&](Camera& camera, State&, const std::string& caller) {
        const int view = view_of(camera_id);
        if (view < 0)
            return fail<ZOX::Image>(ErrorCode::InvalidArgument, caller + ": camera id " + camera_id_text(camera_id) +
                                                                    ": each camera has its own image, Left or Right");
        return view == 0 ? result_handle(camera.results().image, caller, "left image")
                         : result_handle(camera.results().right_image, caller, "right image");
    });
}

// Only 3-D captures write the point map. After a 2-D capture this still returns the map of the 3-D
// capture before it.
ZOX::PointMap point_map_of(const ZOX::X1& handle) {
    return result_of<ZOX::PointMap>(handle, "GetPointMap", "point map", [](Results& r) -> auto& { return r.points; });
}
ZOX::PointMap point_map_of(const ZOX::X2& handle) {
    return result_of<ZOX::PointMap>(handle, "GetPointMap", "point map", [](Results& r) -> auto& { return r.points; });
}
ZOX::DepthMap depth_map_of(const ZOX::X1& handle) {
    return result_of<ZOX::DepthMap>(handle, "GetDepthMap", "depth map", [](Results& r) -> auto& { return r.depth; });
}
ZOX::DepthMap depth_map_of(const ZOX::X2& handle) {
    return result_of<ZOX::DepthMap>(handle, "GetDepthMap", "depth map", [](Results& r) -> auto& { return r.depth; });
}
ZOX::ConfidenceMap confidence_map_of(const ZOX::X1& handle) {
    return result_of<ZOX::ConfidenceMap>(handle, "GetConfidenceMap", "confidence map",
                                         [](Results& r) -> auto& { return r.confidence; });
}
ZOX::ConfidenceMap confidence_map_of(const ZOX::X2& handle) {
    return result_of<ZOX::ConfidenceMap>(handle, "GetConfidenceMap", "confidence map",
                                         [](Results& r) -> auto& { return r.confidence; });
}
// There is no X1 form, because capture_3d fills the correspondences only for an X2.
ZOX::CorrespondMap correspond_map_of(const ZOX::X2& handle) {
    return result_of<ZOX::CorrespondMap>(handle, "GetCorrespondMap", "correspondence map",
                                         [](Results& r) -> auto& { return r.correspondence; });
}

}  // namespace zoxsim::cameras
