#pragma once
// Point maps as PLY files. Written: `element vertex W*H` with float x, y, z in the chosen unit,
// plus uchar red, green, blue when saved with an image, and the width and height in a comment;
// invalid points are kept as NaN so the grid stays whole. Read: binary (either byte order) and
// ASCII files of any tool, x, y, z of any numeric type, other properties and elements skipped
// by their declared types. In an ASCII body every item is one line holding exactly its
// element's properties (a list: its count, then that many values).

#include <ZOX/Types.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "io/input_file.hpp"

namespace zoxsim::io {

struct PlyPoints {
    ZOX::Size size;
    const double* points = nullptr;  // width * height points of three doubles, row after row
    double units_per_metre = 1.0;    // the points are in metres, the file in its own unit
    const char* unit_name = "";      // for the comment
    // Pixels of an image of the same size giving each point's colour, or null for none.
    const unsigned char* colours = nullptr;
    ZOX::ImageType::Enum colour_type = ZOX::ImageType::None;
};

// Writes the points, replacing any earlier file only when complete; throws a Failure.
void write_ply(const char* path, const PlyPoints& points, bool binary);

// Reads in two steps, so the caller allocates the points only once the header is known good.
class PlyReader {
public:
    // Opens the file and reads its header; throws a Failure for a missing or unreadable file, a
    // header that is not PLY or is damaged, a file without x, y, z vertices, and a vertex count
    // the file's length cannot hold.
    explicit PlyReader(const char* path);

    std::uint64_t vertex_count() const { return vertex_count_; }
    // Reads every vertex's x, y, z, divided by `units_per_metre`, into `points` (three doubles
    // per vertex); throws a Failure for a truncated or damaged file.
    void read_points(double* points, double units_per_metre);

    enum class Format { Ascii, LittleEndian, BigEndian };
    enum class Type { Int8, UInt8, Int16, UInt16, Int32, UInt32, Float32, Float64 };
    struct Property {
        std::string name;
        Type type = Type::Float32;
        bool is_list = false;
        Type count_type = Type::UInt8;  // lists only
    };
    struct Element {
        std::string name;
        std::uint64_t count = 0;
        std::vector<Property> properties;
    };

private:
    void read_header();
    void check_length() const;
    void skip_element(const Element& element);
    void skip_property(const Property& property);
    double read_value(Type type);
    void read_fixed_vertices(double* points, double units_per_metre);
    void read_ascii_line();
    double next_ascii_value(const Element& element, Type type);
    void read_ascii_item(const Element& element, double* xyz, double units_per_metre);
    [[noreturn]] void fail_at_line(const std::string& what) const;

    InputFile file_;
    Format format_ = Format::Ascii;
    std::vector<Element> elements_;
    std::size_t vertex_element_ = 0;
    std::uint64_t vertex_count_ = 0;
    std::size_t xyz_[3] = {0, 0, 0};  // property positions of x, y and z in the vertex element
    // ASCII bodies: the line being read, its number in the file and its values.
    std::uint64_t line_number_ = 0;
    std::string line_;
    std::vector<std::string_view> values_;
    std::size_t next_value_ = 0;
};

}  // namespace zoxsim::io
