// Texts and pixel sizes of the image and point map types.

#include <ZOX/Types.h>

#include "core/entry.hpp"
#include "maps/lifecycle.hpp"

namespace ZOX {

// The name comes from maps::image_type_name, so a new Enum value needs its text there, not here.
const char* ImageType::ToString(ImageType::Enum type) {
    return zoxsim::entry<zoxsim::this_function()>(zoxsim::params(zoxsim::in(type)),
                                                     [&] { return zoxsim::maps::image_type_name(type); });
}

// Needs only the type, so a buffer can be sized before there is an image to ask.
std::size_t ImageType::GetPixelSize(ImageType::Enum type) {
    return zoxsim::entry<zoxsim::this_function()>(zoxsim::params(zoxsim::in(type)),
                                                         [&] { return zoxsim::maps::pixel_size(type); });
}

// Point map types have their own name function, separate from the one for images.
const char* PointMapType::ToString(PointMapType::Enum type) {
    return zoxsim::entry<zoxsim::this_function()>(zoxsim::params(zoxsim::in(type)),
                                                        [&] { return zoxsim::maps::point_map_type_name(type); });
}

}  // namespace ZOX
