#include "maps/lifecycle.hpp"

#include "core/reset.hpp"
#include "maps/objects.hpp"

namespace zoxsim::maps {

// Null data is tested first, so copy has no effect then and wrap never gets a null pointer.
template <class H>
H create(FormatOf<H> format, ZOX::Size size, ElementOf<H>* data, bool copy) {
    return reported<H>([&] {
        if (!data) return publish<H>(MapObject<H>::blank(format, size));
        if (copy) return publish<H>(MapObject<H>::copy(format, size, data));
        return publish<H>(MapObject<H>::wrap(format, size, data));
    });
}

template <class H>
bool destroy(const H& handle, bool no_reuse) {
    return reported<bool>([&] {
        std::shared_ptr<MapObject<H>> object = live(handle);
        // Another thread may have destroyed it since; live() then throws the stale-handle failure.
        if (!table<H>().erase(handle)) live(handle);
        // Set only after the erase succeeded. The local pointer still holds the object, so its
        // destructor cannot run before the flag is set.
        if (!no_reuse) object->recycle_on_release();
        return true;
    });
}

template <class H>
bool is_valid(const H& handle) {
    // live() throws rather than return null, so a stale handle gives false and also sets the last
    // error.
    return reported<bool>([&] { return live(handle) != nullptr; });
}

template <class H>
ZOX::Size size_of(const H& handle) {
    return reported<ZOX::Size>([&] { return live(handle)->size(); });
}

// The pointer carries neither lock nor ownership: destroying the object or writing it with another
// size can leave it stale.
template <class H>
ElementOf<H>* data_of(const H& handle) {
    return reported<ElementOf<H>*>([&] { return live(handle)->data(); });
}

template <class H>
H clone(const H& handle) {
    return reported<H>([&] { return publish<H>(live(handle)->clone()); });
}

// The template bodies are visible only here, so each kind needs its instantiations for other files
// to link; a new kind needs its own line below.
#define ZOXSIM_MAP_KIND(H)                                                     \
    template H create<H>(FormatOf<H>, ZOX::Size, ElementOf<H>*, bool);         \
    template bool destroy<H>(const H&, bool);                                  \
    template bool is_valid<H>(const H&);                                       \
    template ZOX::Size size_of<H>(const H&);                                   \
    template ElementOf<H>* data_of<H>(const H&);                               \
    template H clone<H>(const H&);
ZOXSIM_MAP_KIND(ZOX::Image)
ZOXSIM_MAP_KIND(ZOX::PointMap)
ZOXSIM_MAP_KIND(ZOX::DepthMap)
ZOXSIM_MAP_KIND(ZOX::ConfidenceMap)
ZOXSIM_MAP_KIND(ZOX::CorrespondMap)
#undef ZOXSIM_MAP_KIND

ZOX::ImageType::Enum image_type(const ZOX::Image& image) {
    return reported<ZOX::ImageType::Enum>([&] { return live(image)->format(); });
}

double* normal_data(const ZOX::PointMap& point_map) {
    return reported<double*>([&] {
        const auto layout = live(point_map)->layout();
        if (layout.format != ZOX::PointMapType::PointsNormals) return static_cast<double*>(nullptr);
        return layout.data + layout.count / 2;
    });
}

const char* image_type_name(ZOX::ImageType::Enum type) {
    if (const char* text = image_type_text(type)) return text;
    return fail<const char*>(ErrorCode::InvalidArgument, "unknown image type " + std::to_string(unsigned(type)));
}

const char* point_map_type_name(ZOX::PointMapType::Enum type) {
    if (const char* text = point_map_type_text(type)) return text;
    return fail<const char*>(ErrorCode::InvalidArgument, "unknown point map type " + std::to_string(unsigned(type)));
}

std::size_t pixel_size(ZOX::ImageType::Enum type) {
    // Tests the name, not the size, because 0 is the proper answer for None.
    if (image_type_text(type)) return image_pixel_size(type);
    return fail<std::size_t>(ErrorCode::InvalidArgument, "unknown image type " + std::to_string(unsigned(type)));
}

namespace {

// A fresh SDK has no images or maps: every handle made before goes stale.
void destroy_all() {
    table<ZOX::Image>().clear();
    table<ZOX::PointMap>().clear();
    table<ZOX::DepthMap>().clear();
    table<ZOX::ConfidenceMap>().clear();
    table<ZOX::CorrespondMap>().clear();
}

// The comma expression runs on_reset during static initialisation; the constant exists only to
// hold that call.
const bool reset_registered = (on_reset(&destroy_all), true);

}  // namespace

}  // namespace zoxsim::maps
