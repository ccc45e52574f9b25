#pragma once
// What the SDK's calibration and measurement tools do. Each function reports failures through
// the last error and its return value (an int status, 0 for success, or a flag where noted
// below; the empty handle); none throws.

#include <ZOX/Tools.h>

#include <cstddef>

namespace zoxsim::vision {

// The size of the callers' marker area: the SDK call carries no capacity.
inline constexpr std::size_t kMaxMarkers = 1000;

// Writes at most kMaxMarkers markers and the number found (which may be larger) into *count.
void detect_coded_circle_markers(const ZOX::Image& image, const ZOX::CodedCircleMarkerType& type,
                                 int* count, ZOX::CodedCircleMarker* markers);

// The rigid motion taking points of pointmap2's frame into pointmap1's: p1 = R p2 + t, R 9
// doubles row after row, t 3 doubles in metres.
int two_camera_transform(const ZOX::PointMap& pointmap1, const ZOX::Image& image1,
                         const ZOX::PointMap& pointmap2, const ZOX::Image& image2,
                         const ZOX::CodedCircleMarkerType& type, double* rotation, double* translation);

// p := R p + t for every valid point; R 9 doubles row after row, t 3 doubles.
void transform_point_cloud(const double* rotation, const double* translation, ZOX::PointMap& pointmap);

// The compensator's state, behind the SDK object's one pointer.
void* create_compensator();
void destroy_compensator(void* state);
int compensator_initialize(void* state, const ZOX::PointMap& pointmap, const ZOX::Image& image,
                           int min_markers);
// Update, Apply and the external extrinsic answer 1 for success and 0 for failure (flags, as
// callers read them); Initialize and the others 0 for success (statuses).
int compensator_update(void* state, const ZOX::PointMap& pointmap, const ZOX::Image& image, double& error);
int compensator_apply(void* state, ZOX::PointMap& pointmap);

// extrinsic receives the 4 x 4 matrix (16 floats row after row) taking 3-D camera coordinates
// into the external camera's, in metres; error the RMS reprojection error in pixels.
int external_camera_extrinsic(const ZOX::Image& image1, const ZOX::PointMap& pointmap1,
                              const unsigned char* external_image1, const ZOX::Image& image2,
                              const ZOX::PointMap& pointmap2, const unsigned char* external_image2,
                              const ZOX::Image& image3, const ZOX::PointMap& pointmap3,
                              const unsigned char* external_image3, int external_width,
                              int external_height, const float* intrinsic, const float* distortion,
                              float* extrinsic, double& error);

ZOX::PointMap external_camera_point_map(const ZOX::PointMap& pointmap, int external_width,
                                        int external_height, const float* intrinsic,
                                        const float* distortion, const float* extrinsic);

int test_accuracy(const ZOX::Image& image, const ZOX::PointMap& pointmap, const float* intrinsic,
                  const float* distortion, int rows, int cols, float spacing, float* image_points,
                  float* board_points, float& mean_error, float& max_error);

// The number of floats TestAccuracy writes for a rows x cols board with `per_point` values each;
// 0 when the board has no points or a negative side.
std::size_t board_value_count(int rows, int cols, int per_point);

}  // namespace zoxsim::vision
