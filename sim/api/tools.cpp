// The calibration and measurement tools: coded markers, the two-camera transform, the
// fixed-marker compensator, the external camera, point cloud transforms and the accuracy test.

#include <ZOX/Tools.h>

#include "core/entry.hpp"
#include "vision/tools.hpp"

namespace ZOX {

namespace vision = zoxsim::vision;
using zoxsim::in;
using zoxsim::inout;
using zoxsim::out;
using zoxsim::out_array;
using zoxsim::params;

void DetectCodedCircleMarker(const Image& image, const CodedCircleMarkerType& type, int* count,
                             CodedCircleMarker* markers) {
    zoxsim::entry<zoxsim::this_function()>(
        params(in(image), in(type), out(count), out_array(markers, vision::kMaxMarkers)),
        [&] { vision::detect_coded_circle_markers(image, type, count, markers); });
}

int GetTwoCameraTransformByCodedCircleMarker(const PointMap& pointmap1, const Image& image1,
                                             const PointMap& pointmap2, const Image& image2,
                                             const CodedCircleMarkerType& type, double* rotation,
                                             double* translation) {
    return zoxsim::entry<zoxsim::this_function()>(
        params(in(pointmap1), in(image1), in(pointmap2), in(image2), in(type), out_array(rotation, 9),
               out_array(translation, 3)),
        [&] { return vision::two_camera_transform(pointmap1, image1, pointmap2, image2, type, rotation, translation); });
}

// The SDK object's address stands for `this` in the journal: it is no handle.
Compensator_FixedMarkers::Compensator_FixedMarkers() {
    zoxsim::entry<zoxsim::this_function()>(
        params(zoxsim::data(this)), [&] { impl_ = vision::create_compensator(); });
}

// The state is freed even when a script answers the call, so it never outlives its object.
Compensator_FixedMarkers::~Compensator_FixedMarkers() {
    zoxsim::entry<zoxsim::this_function()>(params(zoxsim::data(this)), [] {});
    vision::destroy_compensator(impl_);
    impl_ = nullptr;
}

int Compensator_FixedMarkers::Initialize(const PointMap& pointmap, const Image& image, int min_markers) {
    return zoxsim::entry<zoxsim::this_function()>(
        params(zoxsim::data(this), in(pointmap), in(image), in(min_markers)),
        [&] { return vision::compensator_initialize(impl_, pointmap, image, min_markers); });
}

int Compensator_FixedMarkers::Update(const PointMap& pointmap, const Image& image, double& error) {
    return zoxsim::entry<zoxsim::this_function(), zoxsim::IntResult::Flag>(
        params(zoxsim::data(this), in(pointmap), in(image), out(&error)),
        [&] { return vision::compensator_update(impl_, pointmap, image, error); });
}

int Compensator_FixedMarkers::Apply(PointMap& pointmap) {
    return zoxsim::entry<zoxsim::this_function(), zoxsim::IntResult::Flag>(
        params(zoxsim::data(this), inout(pointmap)), [&] { return vision::compensator_apply(impl_, pointmap); });
}

int GetExternalCameraExtrinsicMatrix(const Image& image1, const PointMap& pointmap1,
                                     const unsigned char* external_image1, const Image& image2,
                                     const PointMap& pointmap2, const unsigned char* external_image2,
                                     const Image& image3, const PointMap& pointmap3,
                                     const unsigned char* external_image3, int external_width,
                                     int external_height, const float* intrinsic, const float* distortion,
                                     float* extrinsic, double& error) {
    return zoxsim::entry<zoxsim::this_function(), zoxsim::IntResult::Flag>(
        params(in(image1), in(pointmap1), zoxsim::data(external_image1), in(image2), in(pointmap2),
               zoxsim::data(external_image2), in(image3), in(pointmap3), zoxsim::data(external_image3),
               in(external_width), in(external_height), zoxsim::data(intrinsic), zoxsim::data(distortion),
               out_array(extrinsic, 16), out(&error)),
        [&] {
            return vision::external_camera_extrinsic(image1, pointmap1, external_image1, image2, pointmap2,
                                                     external_image2, image3, pointmap3, external_image3,
                                                     external_width, external_height, intrinsic, distortion,
                                                     extrinsic, error);
        });
}

PointMap GetExternalCameraPointMap(const PointMap& pointmap, int external_width, int external_height,
                                   const float* intrinsic, const float* distortion, const float* extrinsic) {
    return zoxsim::entry<zoxsim::this_function()>(
        params(in(pointmap), in(external_width), in(external_height), zoxsim::data(intrinsic),
               zoxsim::data(distortion), zoxsim::data(extrinsic)),
        [&] {
            return vision::external_camera_point_map(pointmap, external_width, external_height, intrinsic,
                                                     distortion, extrinsic);
        });
}

void TransformPointCloud(const double* rotation, const double* translation, PointMap& pointmap) {
    zoxsim::entry<zoxsim::this_function()>(
        params(zoxsim::data(rotation), zoxsim::data(translation), inout(pointmap)),
        [&] { vision::transform_point_cloud(rotation, translation, pointmap); });
}

int TestAccuracy(const Image& image, const PointMap& pointmap, const float* intrinsic, const float* distortion,
                 int rows, int cols, float spacing, float* image_points, float* board_points, float& mean_error,
                 float& max_error) {
    return zoxsim::entry<zoxsim::this_function()>(
        params(in(image), in(pointmap), zoxsim::data(intrinsic), zoxsim::data(distortion), in(rows), in(cols),
               in(spacing), out_array(image_points, vision::board_value_count(rows, cols, 2)),
               out_array(board_points, vision::board_value_count(rows, cols, 3)), out(&mean_error),
               out(&max_error)),
        [&] {
            return vision::test_accuracy(image, pointmap, intrinsic, distortion, rows, cols, spacing, image_points,
                                         board_points, mean_error, max_error);
        });
}

}  // namespace ZOX
