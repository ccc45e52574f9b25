#include "cameras/roi.hpp"

#include <algorithm>

#include "cameras/calls.hpp"
#include "cameras/camera.hpp"
#include "core/errors.hpp"

namespace zoxsim::cameras {
namespace {

constexpr int kXStep = 4, kYStep = 2, kWidthStep = 16, kHeightStep = 4;
constexpr int kLeastWidth = 64, kLeastHeight = 32;

using Long = long long;

// A side shorter than the nominal step falls back to single pixels. Otherwise a 10 pixel wide
// image with step 16 would have a largest width of 0.
int step_for(int side, int nominal) { return side >= nominal ? nominal : 1; }

// Rounding to multiples of `step`, for any sign.
Long floor_to(Long value, Long step) {
    // Integer division truncates towards zero, so negative values with a remainder need one step
    // more: -5 / 4 gives -1, corrected to -2, hence -8.
    Long q = value / step;
    if (value % step != 0 && value < 0) --q;
    return q * step;
}
// Ties go up: with step 4, 5 becomes 4 and 6 becomes 8. With step 1 the value is unchanged.
Long nearest(Long value, Long step) { return floor_to(value + step / 2, step); }

// All four fields must be zero; a zero width with a non-zero corner does not count.
bool is_whole_image(const ZOX::ROI& roi) { return roi.x == 0 && roi.y == 0 && roi.width == 0 && roi.height == 0; }

std::string text(const ZOX::ROI& roi) {
    return "(" + std::to_string(roi.x) + ", " + std::to_string(roi.y) + ", " + std::to_string(roi.width) + ", " +
           std::to_string(roi.height) + ")";
}

std::string image_text(ZOX::Size image) { return std::to_string(image.width) + " x " + std::to_string(image.height); }

std::string step_problem(const char* name, int value, int step) {
    // Negative multiples pass here, as -4 % 4 is 0; a negative corner is caught by the placement
    // check.
    if (value % step == 0) return "";
    return "roi " + std::string(name) + " " + std::to_string(value) + " is not a multiple of " + std::to_string(step);
}

std::string size_problem(const char* name, int value, int least, int most) {
    if (value >= least && value <= most) return "";
    return "roi " + std::string(name) + " " + std::to_string(value) + " lies outside " + std::to_string(least) +
           " to " + std::to_string(most);
}

// One side of an adjusted ROI: the corner and length along an image side of `side` pixels.
struct Span {
    Long start, length;
};

// Cuts the side to the image, rounds its length, then moves the corner so that the length fits. On
// 1920 pixels with steps 4 and 16 and a least width of 64, start 1900 and length 200 are cut to 20
// pixels, rounded to 16 and raised to 64; the corner moves back to 1920 - 64 = 1856.
Span adjust_side(Long start, Long length, int side, int start_step, int length_step, int least, int most) {
    const Long from = std::clamp<Long>(start, 0, side);
    const Long to = std::clamp<Long>(start + length, 0, side);
    // Both limits are multiples of the length step, so clamping does not undo the rounding.
    const Long fitted = std::clamp<Long>(nearest(to - from, length_step), least, most);
    // The upper limit is rounded down, which keeps the corner on its step and the far end inside
    // the image. It cannot be negative, since the fitted length never exceeds the side.
    const Long corner = std::clamp<Long>(nearest(from, start_step), 0, floor_to(side - fitted, start_step));
    return {corner, fitted};
}

template <class Handle>
bool check(const Handle& handle, const ZOX::ROI& roi) {
    return on_camera<bool>(handle, Need::Open, [&](Camera& camera, State&, const std::string& caller) {
        if (std::string problem = roi_problem(image_size(camera), roi); !problem.empty())
            return fail<bool>(ErrorCode::InvalidArgument, caller + ": " + problem);
        return true;
    });
}

template <class Handle>
ZOX::ROI adjust(const Handle& handle, const ZOX::ROI& roi) {
    return on_camera<ZOX::ROI>(handle, Need::Open, [&](Camera& camera, State&, const std::string&) {
        return adjust_roi(image_size(camera), roi);
    });
}

template <class Handle>
bool range(const Handle& handle, ZOX::ROIRange& range) {
    return on_camera<bool>(handle, Need::Open, [&](Camera& camera, State&, const std::string&) {
        range = roi_range(image_size(camera));
        return true;
    });
}

}  // namespace

ZOX::Size image_size(const Camera& camera) {
    const capture::Intrinsics& k = camera.model().rig.cameras[camera.view()].intrinsics;
    return {k.width, k.height};
}

// The maxima are the largest multiples of the step that fit: a width of 1930 gives 1930 - 10 =
// 1920.
ZOX::ROIRange roi_range(ZOX::Size image) {
    ZOX::ROIRange r;
    r.x_step = step_for(image.width, kXStep);
    r.y_step = step_for(image.height, kYStep);
    r.width_step = step_for(image.width, kWidthStep);
    r.height_step = step_for(image.height, kHeightStep);
    r.width_max = image.width - image.width % r.width_step;
    r.height_max = image.height - image.height % r.height_step;
    // Small images lower the minimum to the maximum, so the range never turns empty: a width of 40
    // gives 32 for both.
    r.width_min = std::min(kLeastWidth, r.width_max);
    r.height_min = std::min(kLeastHeight, r.height_max);
    return r;
}

std::string roi_placement_problem(ZOX::Size image, const ZOX::ROI& roi) {
    if (roi.width < 0 || roi.height < 0) return "roi " + text(roi) + ": width and height must not be negative";
    if (roi.width == 0 || roi.height == 0) return "";  // no ROI: the whole image
    // The sums are widened first, because a corner near the top of int would overflow when the
    // size is added.
    if (roi.x < 0 || roi.y < 0 || static_cast<Long>(roi.x) + roi.width > image.width ||
        static_cast<Long>(roi.y) + roi.height > image.height)
        return "roi " + text(roi) + " reaches outside the " + image_text(image) + " image";
    return "";
}

std::string roi_problem(ZOX::Size image, const ZOX::ROI& roi) {
    if (is_whole_image(roi)) return "";
    const ZOX::ROIRange r = roi_range(image);
    // The texts are all built before the loop begins, and the first non-empty one is returned:
    // sizes come before steps, and placement comes last.
    for (const std::string& problem :
         {size_problem("width", roi.width, r.width_min, r.width_max),
          size_problem("height", roi.height, r.height_min, r.height_max), step_problem("x", roi.x, r.x_step),
          step_problem("y", roi.y, r.y_step), step_problem("width", roi.width, r.width_step),
          step_problem("height", roi.height, r.height_step), roi_placement_problem(image, roi)})
        if (!problem.empty()) return problem;
    return "";
}

ZOX::ROI adjust_roi(ZOX::Size image, const ZOX::ROI& roi) {
    // Without this exit the four zeros would grow into the smallest region at the top left corner
    // instead of meaning the whole image.
    if (is_whole_image(roi)) return roi;
    const ZOX::ROIRange r = roi_range(image);
    const Span x = adjust_side(roi.x, roi.width, image.width, r.x_step, r.width_step, r.width_min, r.width_max);
    const Span y = adjust_side(roi.y, roi.height, image.height, r.y_step, r.height_step, r.height_min, r.height_max);
    // The narrowing is lossless, as each value lies between 0 and an image side.
    return {static_cast<int>(x.start), static_cast<int>(y.start), static_cast<int>(x.length),
            static_cast<int>(y.length)};
}

template <CameraHandle H>
bool check_roi(const H& handle, const ZOX::ROI& roi) { return check(handle, roi); }
template <CameraHandle H>
ZOX::ROI auto_adjust_roi(const H& handle, const ZOX::ROI& roi) { return adjust(handle, roi); }
template <CameraHandle H>
bool get_roi_range(const H& handle, ZOX::ROIRange& r) { return range(handle, r); }

#define ZOX_INSTANTIATE(H) \
    template bool check_roi<H>(const H& handle, const ZOX::ROI& roi); \
    template ZOX::ROI auto_adjust_roi<H>(const H& handle, const ZOX::ROI& roi); \
    template bool get_roi_range<H>(const H& handle, ZOX::ROIRange& r);
ZOX_CAMERA_KINDS(ZOX_INSTANTIATE)
#undef ZOX_INSTANTIATE

}  // namespace zoxsim::cameras
