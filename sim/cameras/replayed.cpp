/*
 * Answers captures and calibration queries from a device's recording instead of computing them.
 * replay_3d and replay_2d check the request, choose the next recorded capture of the wanted kind,
 * open its files, fill the camera's results, and only then update the State and advance the
 * recording. frame_of yields the frame of the points both as recorded and as now requested, so
 * that post_process can take them from one to the other. The functions given a camera dereference
 * recording_of without a test, so they may be called only for a device that has a recording.
 * replay_refusal tells beforehand whether a recording can serve a kind of camera.
 */
#include "cameras/replayed.hpp"

#include <algorithm>
#include <optional>
#include <type_traits>

#include "cameras/calls.hpp"
#include "cameras/connection.hpp"
#include "cameras/roi.hpp"
#include "capture/optics.hpp"
#include "capture/settings.hpp"
#include "io/png.hpp"
#include "maps/failure.hpp"
#include "maps/objects.hpp"
#include "replay/npy.hpp"
#include "replay/process.hpp"

namespace zoxsim::cameras {
namespace {

using capture::Problem;
using replay::Part;
using replay::RecordedCapture;
using replay::Recording;
using scene::Mat4;

// The array holds the matrix row after row: element (1, 3) is values[4 * 1 + 3], the eighth value.
Mat4 matrix_of(const std::array<float, 16>& values) {
    Mat4 m;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) m(r, c) = values[4 * r + c];
    return m;
}

// NotSupported marks data that the recording does not hold, so repeating the call cannot help.
Problem missing(const std::string& what) { return {ErrorCode::NotSupported, what}; }

const char* const kNoBoard = "a recording holds no calibration board pose, so CoordinateSelect_CaliBoard cannot be replayed";

// The frame points are given in, from the recorded calibration as the live capture takes it
// from the rig (cameras/frames.cpp).
Problem frame_of(const Recording& r, const ZOX::X1::CaptureOptions& options,
                 const ZOX::X1::CustomTransformOptions& transform, Mat4& result) {
    using T = ZOX::X1::CustomTransformOptions;
    // A custom transformation relative to the camera or the board decides alone;
    // transform_to_camera matters only when neither is selected.
    switch (transform.coordinate_select) {
        case T::CoordinateSelect_Camera: result = capture::from_row_major(transform.transform); return {};
        case T::CoordinateSelect_CaliBoard: return missing(kNoBoard);
        default: break;
    }
    if (options.transform_to_camera) {
        result = Mat4::Identity();
        return {};
    }
    // The recorded extrinsic is camera-to-projector only in a recording of one camera. With two
    // cameras it is left-to-right, which would put the points in a wrong frame, so such a
    // recording is refused here.
    if (r.two_cameras() || !r.extrinsic())
        return missing("the recording holds no camera-to-projector calibration, which transform_to_camera false needs");
    result = matrix_of(*r.extrinsic());
    return {};
}

Problem frame_of(const Recording& r, const ZOX::X2::CaptureOptions& options,
                 const ZOX::X2::CustomTransformOptions& transform, Mat4& result) {
    using T = ZOX::X2::CustomTransformOptions;
    // The extrinsic is fetched only in the cases that need it, so a recording without one can
    // still give points in the left camera's frame.
    auto left_to_right = [&](Mat4& m) -> Problem {
        if (!r.extrinsic()) return missing("the recording holds no left-to-right calibration");
        m = matrix_of(*r.extrinsic());
        return {};
    };
    Mat4 motion = Mat4::Identity();
    switch (transform.coordinate_select) {
        case T::CoordinateSelect_CameraLeft: result = capture::from_row_major(transform.transform); return {};
        case T::CoordinateSelect_CameraRight:
            if (Problem p = left_to_right(motion)) return p;
            // The right factor acts first: a point goes from the left camera to the right one,
            // then through the custom transformation. Say left-to-right shifts x by -100 and the
            // custom one turns 90 degrees about z: the point (100, 0, 0) becomes (0, 0, 0). In the
            // opposite order it would end at (-100, 100, 0).
            result = capture::from_row_major(transform.transform) * motion;
            return {};
        case T::CoordinateSelect_CaliBoard: return missing(kNoBoard);
        default: break;
    }
    switch (options.transform_to_camera) {
        case ZOX::CameraID_Left: result = Mat4::Identity(); return {};
        case ZOX::CameraID_Right: return left_to_right(result);
        // An X2 capture has to name one of the two cameras; any other id is the caller's mistake,
        // not a gap in the recording.
        default:
            return {ErrorCode::InvalidArgument, "transform_to_camera must be CameraID_Left or CameraID_Right (got " +
                                                    camera_id_text(options.transform_to_camera) + ")"};
    }
}

// What the recording kept of a capture's options and of the custom transformation, for kind H.
template <CameraHandle H>
const OptionsOf<H>& recorded_options(const RecordedCapture& c) {
    // if constexpr is needed here: the two members differ in type, and only the one matching the
    // return type may be compiled.
    if constexpr (std::is_same_v<H, ZOX::X1>) return c.x1_options;
    else return c.x2_options;
}
template <CameraHandle H>
const TransformOf<H>& recorded_transform(const Recording& r) {
    if constexpr (std::is_same_v<H, ZOX::X1>) return r.x1_transform();
    else return r.x2_transform();
}

// The capture a request takes, or the problem: none of its kind, or none left.
const RecordedCapture* next_capture(const Recording& r, replay::Take take, const char* what, Problem& problem) {
    // Separates a recording that never had such a capture (NotSupported) from one whose captures
    // are used up (InvalidState). Looking up the next capture does not use it up; the callers do
    // that with advance once they have succeeded.
    if (!r.has_any(take)) {
        problem = missing(std::string("the recording holds no ") + what);
        return nullptr;
    }
    const RecordedCapture* capture = r.next(take);
    if (!capture) problem = {ErrorCode::InvalidState, "the recording has no more captures"};
    return capture;
}

std::string position_of(const Recording& r, const RecordedCapture& capture) {
    // The index is found by pointer subtraction, so capture must be an element of r.captures()
    // itself, not a copy. Counting starts at 0.
    return "capture " + std::to_string(&capture - r.captures().data()) + " of the recording";
}

// An image file, decoded and checked against the recording before any result is touched.
std::unique_ptr<io::PngReader> open_image(const Recording& r, const io::FilePart& part) {
    // Problems with the file are thrown as Failure, unlike the Problem values returned elsewhere
    // in this source.
    auto reader = std::make_unique<io::PngReader>(part);
    const ZOX::Size size = reader->size();
    if (reader->type() != r.image_type() || size.width != r.size().width || size.height != r.size().height)
        throw Failure(ErrorCode::FileError, "cannot read '" + part.name() + "': its image is " + std::to_string(size.width) +
                                                " x " + std::to_string(size.height) + " " +
                                                (reader->type() == ZOX::ImageType::BGR8 ? "colour" : "grey") +
                                                ", the manifest says " + std::to_string(r.size().width) + " x " +
                                                std::to_string(r.size().height) + " " +
                                                (r.image_type() == ZOX::ImageType::BGR8 ? "colour" : "grey"));
    return reader;
}

// The result is sized from the recording, not from the file, so the reader must come from
// open_image, which has made sure that both agree.
void write_image(maps::Result<ZOX::Image>& result, const Recording& r, const io::PngReader& reader) {
    result.write(r.image_type(), r.size(), [&](const auto& pixels) { reader.read_pixels(pixels.data); });
}

template <class Options>
Problem check_options(const Camera& camera, const Options& options, const capture::CaptureSettings& settings) {
    // The first problem found is the one reported: settings against the sensor, then the described
    // range, then the ROI's place in the image.
    if (Problem p = capture::check_settings(settings, camera.model().sensor)) return p;
    if (std::string p = capture::described_range_problem(options); !p.empty()) return capture::invalid_request(p);
    if (std::string p = roi_placement_problem(image_size(camera), options.roi); !p.empty())
        return capture::invalid_request(p);
    return {};
}

}  // namespace

template <CameraHandle H>
bool replay_3d(Camera& camera, State& state, const OptionsOf<H>& options, const std::string& caller) {
    if (!connected(camera, caller)) return false;
    Recording& r = *recording_of(camera);
    const capture::CaptureSettings settings = capture::settings_from(options);
    if (Problem p = check_options(camera, options, settings)) return fail<bool>(p.code, caller + ": " + p.message);
    // The frame wanted now, from this call's options and the transformation currently set on the
    // camera.
    Mat4 output_from_view;
    if (Problem p = frame_of(r, options, held<H>(state).transform, output_from_view))
        return fail<bool>(p.code, caller + ": " + p.message);
    Problem problem;
    const RecordedCapture* capture = next_capture(r, replay::Take::ThreeD, "3-D captures", problem);
    if (!capture) return fail<bool>(problem.code, caller + ": " + problem.message);
    // The frame the stored points are in, from the options and transformation kept in the
    // recording. It can fail although the frame above succeeded, so the message names the capture.
    Mat4 recorded_from_view;
    if (Problem p = frame_of(r, recorded_options<H>(*capture), recorded_transform<H>(r), recorded_from_view))
        return fail<bool>(p.code, caller + ": " + position_of(r, *capture) + ": " + p.message);

    // What must be present follows from the camera and the request: an X1 capture needs neither
    // correspondence nor a right image, and normals are demanded only with calc_normal.
    const bool two_cameras = camera.both_cameras();
    const bool normals = settings.calc_normal;
    std::vector<Part> needed = {Part::Points, Part::Depth, Part::Confidence, Part::Image};
    if (normals) needed.push_back(Part::Normals);
    if (two_cameras) needed.insert(needed.end(), {Part::Correspondence, Part::ImageRight});
    for (Part part : needed)
        if (!capture->has(part))
            return fail<bool>(ErrorCode::NotSupported,
                              caller + ": " + position_of(r, *capture) + " holds no " + replay::part_name(part) +
                                  (part == Part::Normals ? " (it was captured without calc_normal)" : ""));

    // Every file is opened and checked before a result is touched.
    const ZOX::Size size = r.size();
    auto map = [&](Part part) { return replay::NpyFile(capture->file(part), replay::shape_of(part, size)); };
    replay::NpyFile points = map(Part::Points), depth = map(Part::Depth), confidence = map(Part::Confidence);
    // Optional because these files are opened only when needed; finish tests them again to know
    // what to read.
    std::optional<replay::NpyFile> normal_file, correspondence;
    if (normals) normal_file.emplace(capture->file(Part::Normals), replay::shape_of(Part::Normals, size));
    if (two_cameras)
        correspondence.emplace(capture->file(Part::Correspondence), replay::shape_of(Part::Correspondence, size));
    const auto image = open_image(r, capture->file(Part::Image));
    const auto right_image = two_cameras ? open_image(r, capture->file(Part::ImageRight)) : nullptr;

    // Widened before multiplying, so the product is not computed in int.
    const std::size_t n = static_cast<std::size_t>(size.width) * size.height;
    replay::RecordedMaps maps{size.width, size.height, {}, {}, {}, {}, {}};
    Results& results = camera.results();
    // The spans in maps are empty until the nested writes below point them at the result buffers,
    // so finish may run only in the innermost callback, where all of them are set and the buffers
    // are still being written. The raw maps are read first, then post-processed in place.
    auto finish = [&] {
        points.read(maps.points);
        if (normal_file) normal_file->read(maps.normals);
        depth.read(maps.depth);
        confidence.read(maps.confidence);
        if (correspondence) correspondence->read(maps.correspondence);
        replay::post_process(maps, settings, recorded_from_view, output_from_view);
    };
    // Nested in the order of cameras::Results, as a live capture takes the write locks.
    results.points.write(normals ? ZOX::PointMapType::PointsNormals : ZOX::PointMapType::PointsOnly, size,
                         [&](const auto& view) {
        // Normals follow as a block after all the points. For a 4 x 2 image n is 8: points fill
        // floats 0 to 23 and normals 24 to 47. The buffer has that second half only when it was
        // requested as PointsNormals.
        maps.points = {view.data, 3 * n};
        if (normals) maps.normals = {view.data + 3 * n, 3 * n};
        results.depth.write(maps::PlainFormat::Values, size, [&](const auto& depth_view) {
            maps.depth = {depth_view.data, n};
            results.confidence.write(maps::PlainFormat::Values, size, [&](const auto& confidence_view) {
                maps.confidence = {confidence_view.data, n};
                // With one camera the nesting ends here, and the correspondence result is left
                // alone.
                if (!two_cameras) return finish();
                results.correspondence.write(maps::PlainFormat::Values, size, [&](const auto& view) {
                    maps.correspondence = {view.data, 2 * n};
                    finish();
                });
            });
        });
    });
    // Written after the maps, outside their nested writes.
    write_image(results.image, r, *image);
    if (right_image) write_image(results.right_image, r, *right_image);

    // Reached only when the results have been written. A call refused earlier leaves the state and
    // the recording's position alone, so the next call gets the same capture.
    held<H>(state).options = options;
    state.encoded_request.reset();
    state.has_3d_capture = true;
    ++state.capture_count;
    r.advance(replay::Take::ThreeD);
    return true;
}

template <CameraHandle H>
bool replay_2d(Camera& camera, State& state, const OptionsOf<H>& options, int view, const std::string& caller) {
    if (!connected(camera, caller)) return false;
    Recording& r = *recording_of(camera);
    // A 2-D capture is checked against the image settings alone; frames, described range and ROI
    // play no part.
    if (Problem p = capture::check_image_settings(capture::settings_from(options), camera.model().sensor))
        return fail<bool>(p.code, caller + ": " + p.message);
    // Left and right 2-D captures are taken and advanced separately.
    const replay::Take take = view == 1 ? replay::Take::TwoDRight : replay::Take::TwoDLeft;
    Problem problem;
    const RecordedCapture* capture = next_capture(r, take, "2-D captures", problem);
    if (!capture) return fail<bool>(problem.code, caller + ": " + problem.message);
    // A one-camera recording keeps its picture as Part::Image even when its view is the right
    // camera, so the right-hand part is read only from a recording of two cameras.
    const bool right = view == 1 && r.two_cameras();
    const auto image = open_image(r, capture->file(right ? Part::ImageRight : Part::Image));
    // The right_image result is used only by a camera covering both views; otherwise the picture
    // goes to image, whichever side it shows.
    write_image(right && camera.both_cameras() ? camera.results().right_image : camera.results().image, r, *image);
    held<H>(state).options = options;
    ++state.capture_count;
    r.advance(take);
    return true;
}


std::string replay_refusal(const Recording& r, bool both_cameras, ZOX::CameraID camera_id) {
    // An X2 camera needs a two-camera recording, and its camera id is then not examined.
    if (both_cameras && !r.two_cameras())
        return "the recording holds X1 captures of one camera; X2 needs both cameras' images and correspondence";
    // Any id other than Right counts as the left view, CameraID_NONE included.
    const int view = camera_id == ZOX::CameraID_Right ? 1 : 0;
    if (!both_cameras && view != r.view())
        return "the recording holds the maps of the " + std::string(r.view() == 1 ? "Right" : "Left") +
               " camera only, not of the " + camera_id_text(camera_id) + " camera";
    return "";
}

// Makes both templates available to other sources for the kinds listed by ZOX_CAMERA_KINDS.
#define ZOX_REPLAY_FOR(H)                                                                                  \
    template bool replay_3d<H>(Camera&, State&, const OptionsOf<H>&, const std::string&);                  \
    template bool replay_2d<H>(Camera&, State&, const OptionsOf<H>&, int, const std::string&);
ZOX_CAMERA_KINDS(ZOX_REPLAY_FOR)
#undef ZOX_REPLAY_FOR

bool replayed_intrinsics(const Camera& camera, int index, float* matrix, float* distortion, const std::string& caller) {
    // index is 0 for left or 1 for right. The caller has already refused null pointers and unknown
    // ids.
    const replay::RecordedCamera& recorded = recording_of(camera)->camera(index);
    if (!recorded.known)
        return fail<bool>(ErrorCode::NotSupported, caller + ": the recording holds no calibration of the " +
                                                       (index == 1 ? "Right" : "Left") + " camera");
    std::copy(recorded.camera_matrix.begin(), recorded.camera_matrix.end(), matrix);
    std::copy(recorded.distortion.begin(), recorded.distortion.end(), distortion);
    return true;
}

bool replayed_extrinsic(const Camera& camera, int index, float* matrix, const std::string& caller) {
    const Recording& r = *recording_of(camera);
    // The left camera is X2's reference frame, so this answer needs no recorded calibration and
    // works even when the recording has none.
    if (camera.both_cameras() && index == 0) {
        const Mat4 identity = Mat4::Identity();
        for (int k = 0; k < 16; ++k) matrix[k] = static_cast<float>(identity(k / 4, k % 4));
        return true;
    }
    // The one stored extrinsic means left-to-right in a two-camera recording and
    // camera-to-projector otherwise, so it answers only a camera of the matching kind. An X1
    // camera on a two-camera recording gets NotSupported instead of the wrong matrix.
    const bool answerable = r.extrinsic() && (camera.both_cameras()) == r.two_cameras();
    if (!answerable)
        return fail<bool>(ErrorCode::NotSupported, caller + ": the recording holds no " +
                                                       (camera.both_cameras() ? "left-to-right" : "camera-to-projector") +
                                                       " calibration");
    std::copy(r.extrinsic()->begin(), r.extrinsic()->end(), matrix);
    return true;
}

}  // namespace zoxsim::cameras
