/*
 * Gives the type enumerations their names and pixel sizes, and the texts used in error messages.
 * None has a name but a pixel size of 0, so only the name tells it from an unknown value.
 */
#include "maps/kinds.hpp"

namespace zoxsim::maps {

const char* image_type_text(ZOX::ImageType::Enum type) {
    switch (type) {
        case ZOX::ImageType::None: return "None";
        case ZOX::ImageType::Mono8: return "Mono8";
        case ZOX::ImageType::RGB8: return "RGB8";
        case ZOX::ImageType::BGR8: return "BGR8";
    }
    return nullptr;
}

// The 0 for None and unknown types makes value_count refuse both.
std::size_t image_pixel_size(ZOX::ImageType::Enum type) {
    switch (type) {
        case ZOX::ImageType::None: return 0;
        case ZOX::ImageType::Mono8: return 1;
        case ZOX::ImageType::RGB8: return 3;
        case ZOX::ImageType::BGR8: return 3;
    }
    return 0;
}

const char* point_map_type_text(ZOX::PointMapType::Enum type) {
    switch (type) {
        case ZOX::PointMapType::None: return "None";
        case ZOX::PointMapType::PointsOnly: return "PointsOnly";
        case ZOX::PointMapType::PointsNormals: return "PointsNormals";
    }
    return nullptr;
}

namespace {
// A value without a name appears as its number, so a type of 9 reads "9" in the message.
template <class E>
std::string enum_text(const char* text, E value) {
    return text ? std::string(text) : std::to_string(static_cast<unsigned int>(value));
}
}  // namespace

std::string Kind<ZOX::Image>::format_text(Format type) { return enum_text(image_type_text(type), type); }

std::string Kind<ZOX::PointMap>::format_text(Format type) { return enum_text(point_map_type_text(type), type); }

}  // namespace zoxsim::maps
