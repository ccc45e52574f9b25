#pragma once
// What each kind of image or map holds, keyed by its handle type: the element type, what
// decides the values per pixel, the value of a pixel that holds nothing yet, and its name for
// error messages.

#include <ZOX/Maps.h>

#include <cstddef>
#include <limits>
#include <string>

namespace zoxsim::maps {

// Texts and pixel sizes of the SDK's type enumerations; null and 0 for values they do not name.
const char* image_type_text(ZOX::ImageType::Enum type);
std::size_t image_pixel_size(ZOX::ImageType::Enum type);
const char* point_map_type_text(ZOX::PointMapType::Enum type);

// The result maps have one layout each, so their format has a single value.
enum class PlainFormat : unsigned int { Values = 1 };

template <class H>
struct Kind;

template <>
struct Kind<ZOX::Image> {
    using Element = unsigned char;
    using Format = ZOX::ImageType::Enum;
    static constexpr const char* name = "image";
    static constexpr Element blank = 0;
    static std::size_t values_per_pixel(Format type) { return image_pixel_size(type); }
    static std::string format_text(Format type);
};

// Points first, then the normals for PointsNormals, each three doubles per pixel in metres.
// An invalid point has all three coordinates NaN.
template <>
struct Kind<ZOX::PointMap> {
    using Element = double;
    using Format = ZOX::PointMapType::Enum;
    static constexpr const char* name = "point map";
    static constexpr Element blank = std::numeric_limits<double>::quiet_NaN();
    static std::size_t values_per_pixel(Format type) {
        return type == ZOX::PointMapType::PointsOnly ? 3 : type == ZOX::PointMapType::PointsNormals ? 6 : 0;
    }
    static std::string format_text(Format type);
};

// Depth in metres along the camera's axis, NaN where there is no point.
template <>
struct Kind<ZOX::DepthMap> {
    using Element = double;
    using Format = PlainFormat;
    static constexpr const char* name = "depth map";
    static constexpr Element blank = std::numeric_limits<double>::quiet_NaN();
    static std::size_t values_per_pixel(Format) { return 1; }
};

// Confidence of each pixel's point, 0 where there is no point.
template <>
struct Kind<ZOX::ConfidenceMap> {
    using Element = double;
    using Format = PlainFormat;
    static constexpr const char* name = "confidence map";
    static constexpr Element blank = 0.0;
    static std::size_t values_per_pixel(Format) { return 1; }
};

// Two values per pixel (the corresponding position in the other view), NaN where there is none.
template <>
struct Kind<ZOX::CorrespondMap> {
    using Element = double;
    using Format = PlainFormat;
    static constexpr const char* name = "correspondence map";
    static constexpr Element blank = std::numeric_limits<double>::quiet_NaN();
    static std::size_t values_per_pixel(Format) { return 2; }
};

}  // namespace zoxsim::maps
