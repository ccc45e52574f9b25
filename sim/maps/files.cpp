/*
 * Moves images and maps between files and live objects. Every public function runs inside
 * reported, which turns a Failure from a reader, a writer or a handle lookup into the last error
 * and a failure value. Loads publish an object only after it is filled, so a damaged file yields
 * no handle. Saves run the writer under the object's read lock, so the values cannot change
 * halfway.
 */
#include "maps/files.hpp"

#include <string>

#include "io/depth.hpp"
#include "io/path.hpp"
#include "io/ply.hpp"
#include "io/png.hpp"
#include "maps/objects.hpp"

namespace zoxsim::maps {
namespace {

double units_per_metre(ZOX::PointMapUnit::Enum unit) {
    switch (unit) {
        case ZOX::PointMapUnit::Meter: return 1.0;
        case ZOX::PointMapUnit::Millimeter: return 1000.0;
    }
    // Reached by a number cast to the enumeration that matches neither unit.
    throw Failure(ErrorCode::InvalidArgument, "unknown point map unit " + std::to_string(unsigned(unit)));
}

// Calls everything but Meter a millimetre, so units_per_metre has to refuse unknown units first.
const char* unit_name(ZOX::PointMapUnit::Enum unit) {
    return unit == ZOX::PointMapUnit::Meter ? "metre" : "millimetre";
}

// A stale handle has nonzero words, so it is not taken for "no colours" but fails in live().
bool is_empty(const ZOX::Image& image) {
    const Words words = HandleAccess::words(image);
    return words.first == 0 && words.second == 0;
}

bool same_size(ZOX::Size a, ZOX::Size b) { return a.width == b.width && a.height == b.height; }

}  // namespace

ZOX::Image load_image(const char* path) {
    return reported<ZOX::Image>([&] {
        io::PngReader png(path);
        auto image = MapObject<ZOX::Image>::blank(png.type(), png.size());
        // Format and size match the blank object, so write() keeps its memory and the rows are
        // decoded straight into it.
        image->write(png.type(), png.size(), [&](const auto& pixels) { png.read_pixels(pixels.data); });
        return publish<ZOX::Image>(std::move(image));
    });
}

bool save_image(const ZOX::Image& image, const char* path) {
    return reported<bool>([&] {
        live(image)->read([&](const auto& pixels) { io::write_png(path, pixels.format, pixels.size, pixels.data); });
        return true;
    });
}

ZOX::PointMap load_point_map(const char* path, ZOX::Size size, ZOX::PointMapUnit::Enum unit) {
    return reported<ZOX::PointMap>([&] {
        const double units = units_per_metre(unit);
        // Refuses a bad size before the file is opened. Three values make a point: 640 x 480 gives
        // 921600 / 3 = 307200 vertices.
        const std::size_t count = value_count<ZOX::PointMap>(ZOX::PointMapType::PointsOnly, size) / 3;
        io::PlyReader ply(path);
        if (ply.vertex_count() != count)
            throw Failure(ErrorCode::FileError, "'" + std::string(path) + "' holds " +
                                                    std::to_string(ply.vertex_count()) + " vertices, not " +
                                                    size_text(size) + " = " + std::to_string(count));
        // read_points is given no length, so the vertex count must have been matched before this.
        auto points = MapObject<ZOX::PointMap>::filled(ZOX::PointMapType::PointsOnly, size,
                                                       [&](const auto& view) { ply.read_points(view.data, units); });
        return publish<ZOX::PointMap>(std::move(points));
    });
}

bool save_point_map(const ZOX::PointMap& point_map, const char* path, ZOX::PointMapUnit::Enum unit, bool binary,
                    const ZOX::Image& colours) {
    return reported<bool>([&] {
        // The result is unused; the call makes a refused path fail before the unit and the handles
        // are looked at.
        io::file_name(path);
        io::PlyPoints ply;
        ply.units_per_metre = units_per_metre(unit);
        ply.unit_name = unit_name(unit);
        auto points = live(point_map);
        auto image = is_empty(colours) ? nullptr : live(colours);
        points->read([&](const auto& view) {
            ply.size = view.size;
            ply.points = view.data;
            if (!image) return io::write_ply(path, ply, binary);
            // The views' pointers hold only under their locks, so the file is written inside both
            // reads.
            image->read([&](const auto& pixels) {
                if (!same_size(pixels.size, view.size))
                    throw Failure(ErrorCode::InvalidArgument, "the image is " + size_text(pixels.size) +
                                                                  ", the point map " + size_text(view.size));
                ply.colours = pixels.data;
                ply.colour_type = pixels.format;
                io::write_ply(path, ply, binary);
            });
        });
        return true;
    });
}

bool save_depth_map(const ZOX::DepthMap& depth_map, const char* path, bool binary) {
    return reported<bool>([&] {
        live(depth_map)->read([&](const auto& depth) {
            if (binary) io::write_depth_tiff(path, depth.size, depth.data);
            else io::write_depth_text(path, depth.size, depth.data);
        });
        return true;
    });
}

}  // namespace zoxsim::maps
