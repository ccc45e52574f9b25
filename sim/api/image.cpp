// Images: creation, files, clones and destruction.

#include <ZOX/Maps.h>

#include "core/entry.hpp"
#include "maps/files.hpp"
#include "maps/lifecycle.hpp"

namespace ZOX {

namespace maps = zoxsim::maps;
using zoxsim::in;
using zoxsim::params;

Image Image::Create(ImageType::Enum type, Size size, unsigned char* data, bool copy) {
    return zoxsim::entry<zoxsim::this_function()>(params(in(type), in(size), zoxsim::data(data), in(copy)),
                                               [&] { return maps::create<Image>(type, size, data, copy); });
}

Image Image::CreateFromFile(const char* filename) {
    return zoxsim::entry<zoxsim::this_function()>(params(in(filename)),
                                                       [&] { return maps::load_image(filename); });
}

void Image::Destroy(Image image, bool no_reuse) {
    zoxsim::entry<zoxsim::this_function()>(params(in(image), in(no_reuse)),
                                         [&] { maps::destroy(image, no_reuse); });
}

bool Image::IsValid() const {
    return zoxsim::entry<zoxsim::this_function()>(params(in(*this)), [&] { return maps::is_valid(*this); });
}

Size Image::GetSize() const {
    return zoxsim::entry<zoxsim::this_function()>(params(in(*this)), [&] { return maps::size_of(*this); });
}

ImageType::Enum Image::GetType() const {
    return zoxsim::entry<zoxsim::this_function()>(params(in(*this)), [&] { return maps::image_type(*this); });
}

unsigned char* Image::GetDataPtr() const {
    return zoxsim::entry<zoxsim::this_function()>(params(in(*this)), [&] { return maps::data_of(*this); });
}

bool Image::SaveImage(const char* filename) const {
    return zoxsim::entry<zoxsim::this_function()>(params(in(*this), in(filename)),
                                                  [&] { return maps::save_image(*this, filename); });
}

Image Image::Clone() const {
    return zoxsim::entry<zoxsim::this_function()>(params(in(*this)), [&] { return maps::clone(*this); });
}

}  // namespace ZOX
