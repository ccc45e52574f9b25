#pragma once

#include <cstddef>
#include <type_traits>

#include "ZOX/Maps.h"
#include "ZOX/Platform.h"

namespace ZOX {

struct CodedCircleMarkerType {
    int N = 12;
    double r1_to_r0_ratio = 2.0;
    double r2_to_r0_ratio = 3.0;
};

static_assert(sizeof(CodedCircleMarkerType) == 24 && alignof(CodedCircleMarkerType) == 8,
              "ZOX::CodedCircleMarkerType layout");
static_assert(offsetof(CodedCircleMarkerType, N) == 0, "ZOX::CodedCircleMarkerType layout");
static_assert(offsetof(CodedCircleMarkerType, r1_to_r0_ratio) == 8,
              "ZOX::CodedCircleMarkerType layout");
static_assert(offsetof(CodedCircleMarkerType, r2_to_r0_ratio) == 16,
              "ZOX::CodedCircleMarkerType layout");
static_assert(std::is_trivially_copyable<CodedCircleMarkerType>::value,
              "ZOX::CodedCircleMarkerType is copied byte for byte");

struct CodedCircleMarker {
    double x = 0.0;
    double y = 0.0;
    int code = 0;
};

static_assert(sizeof(CodedCircleMarker) == 24 && alignof(CodedCircleMarker) == 8,
              "ZOX::CodedCircleMarker layout");
static_assert(offsetof(CodedCircleMarker, x) == 0, "ZOX::CodedCircleMarker layout");
static_assert(offsetof(CodedCircleMarker, y) == 8, "ZOX::CodedCircleMarker layout");
static_assert(offsetof(CodedCircleMarker, code) == 16, "ZOX::CodedCircleMarker layout");
static_assert(std::is_trivially_copyable<CodedCircleMarker>::value,
              "ZOX::CodedCircleMarker is copied byte for byte");

// There is no capacity parameter, so markers must hold 1000 records, the most ever reported.
ZOX_API void DetectCodedCircleMarker(const Image& image, const CodedCircleMarkerType& type,
                                     int* count, CodedCircleMarker* markers);

// rotation receives 9 doubles (3 x 3, row after row), translation 3.
ZOX_API int GetTwoCameraTransformByCodedCircleMarker(const PointMap& pointmap1, const Image& image1,
                                                     const PointMap& pointmap2, const Image& image2,
                                                     const CodedCircleMarkerType& type,
                                                     double* rotation, double* translation);

// Owns state inside the library, so it is neither copied nor assigned.
class ZOX_API Compensator_FixedMarkers {
public:
    Compensator_FixedMarkers();
    ~Compensator_FixedMarkers();
    Compensator_FixedMarkers(const Compensator_FixedMarkers&) = delete;
    Compensator_FixedMarkers& operator=(const Compensator_FixedMarkers&) = delete;

    int Initialize(const PointMap& pointmap, const Image& image, int min_markers);
    int Update(const PointMap& pointmap, const Image& image, double& error);
    int Apply(PointMap& pointmap);

private:
    void* impl_ = nullptr;
};

static_assert(sizeof(Compensator_FixedMarkers) == 8 && alignof(Compensator_FixedMarkers) == 8,
              "ZOX::Compensator_FixedMarkers is one pointer");

// Each external image is external_width x external_height bytes. intrinsic and distortion
// hold 9 and 5 floats, as X1::GetIntrinsicParameters gives them; extrinsic receives 16.
ZOX_API int GetExternalCameraExtrinsicMatrix(
    const Image& image1, const PointMap& pointmap1, const unsigned char* external_image1,
    const Image& image2, const PointMap& pointmap2, const unsigned char* external_image2,
    const Image& image3, const PointMap& pointmap3, const unsigned char* external_image3,
    int external_width, int external_height, const float* intrinsic, const float* distortion,
    float* extrinsic, double& error);

ZOX_API PointMap GetExternalCameraPointMap(const PointMap& pointmap, int external_width,
                                           int external_height, const float* intrinsic,
                                           const float* distortion, const float* extrinsic);

// rotation holds 9 doubles (3 x 3, row after row), translation 3.
ZOX_API void TransformPointCloud(const double* rotation, const double* translation,
                                 PointMap& pointmap);

// intrinsic and distortion may both be null, for the camera's own calibration. image_points
// and board_points receive 2 and 3 floats for each of the rows x cols board points.
ZOX_API int TestAccuracy(const Image& image, const PointMap& pointmap, const float* intrinsic,
                         const float* distortion, int rows, int cols, float spacing,
                         float* image_points, float* board_points, float& mean_error,
                         float& max_error);

}  // namespace ZOX
