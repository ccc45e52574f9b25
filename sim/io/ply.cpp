/*
 * Writes point maps as PLY files and reads vertex positions back from PLY files, ASCII or binary
 * in either byte order. Writing sends a header and then the vertices through one ReplacingFile,
 * scaled from metres to the file's unit and narrowed to float. Reading goes strictly forward: the
 * constructor parses the header and checks its claims against the file's length, then read_points
 * skips the elements before the vertices and decodes x, y and z, divided back to metres. The
 * header sets format_, vertex_element_ and xyz_, which steer the rest, and line_number_ runs on
 * from it into an ASCII body.
 */
#include "io/ply.hpp"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <future>
#include <iterator>
#include <sstream>

#include "core/utf8.hpp"
#include "io/binary.hpp"
#include "io/path.hpp"
#include "io/replacing_file.hpp"
#include "maps/failure.hpp"

namespace zoxsim::io {
namespace {

using Type = PlyReader::Type;
using Format = PlyReader::Format;

constexpr std::size_t kMaxHeaderLine = 4096;
constexpr std::size_t kMaxHeaderLines = 10000;
constexpr std::size_t kMaxToken = 128;
constexpr std::size_t kMaxAsciiLine = std::size_t{1} << 20;
constexpr std::size_t kVerticesPerChunk = 1u << 16;

struct TypeName {
    const char* name;
    Type type;
};
// Both spellings of the PLY types are accepted, the C-like one and the sized one; a name not
// listed here makes read_header fail.
constexpr TypeName kTypeNames[] = {
    {"char", Type::Int8},     {"int8", Type::Int8},       {"uchar", Type::UInt8},    {"uint8", Type::UInt8},
    {"short", Type::Int16},   {"int16", Type::Int16},     {"ushort", Type::UInt16},  {"uint16", Type::UInt16},
    {"int", Type::Int32},     {"int32", Type::Int32},     {"uint", Type::UInt32},    {"uint32", Type::UInt32},
    {"float", Type::Float32}, {"float32", Type::Float32}, {"double", Type::Float64}, {"float64", Type::Float64},
};

std::size_t type_size(Type type) {
    switch (type) {
        case Type::Int8:
        case Type::UInt8: return 1;
        case Type::Int16:
        case Type::UInt16: return 2;
        case Type::Int32:
        case Type::UInt32:
        case Type::Float32: return 4;
        case Type::Float64: return 8;
    }
    return 0;
}

template <class T>
T load(const unsigned char* bytes, bool big_endian) {
    // Copying bytes lets the value lie at any address, as in a 15-byte vertex. The reversal relies
    // on a little-endian host, which the static_assert in write_binary_points demands: the
    // big-endian bytes 01 02 become 02 01 and load as 258.
    unsigned char ordered[sizeof(T)];
    std::memcpy(ordered, bytes, sizeof(T));
    if (big_endian) std::reverse(std::begin(ordered), std::end(ordered));
    T value;
    std::memcpy(&value, ordered, sizeof(T));
    return value;
}

// A double holds every value of these types exactly, 32-bit integers included, so callers need
// just one value type.
double decode(Type type, const unsigned char* bytes, bool big_endian) {
    switch (type) {
        case Type::Int8: return load<std::int8_t>(bytes, big_endian);
        case Type::UInt8: return load<std::uint8_t>(bytes, big_endian);
        case Type::Int16: return load<std::int16_t>(bytes, big_endian);
        case Type::UInt16: return load<std::uint16_t>(bytes, big_endian);
        case Type::Int32: return load<std::int32_t>(bytes, big_endian);
        case Type::UInt32: return load<std::uint32_t>(bytes, big_endian);
        case Type::Float32: return load<float>(bytes, big_endian);
        case Type::Float64: return load<double>(bytes, big_endian);
    }
    return 0;
}

// One coordinate of `count` binary vertices, `stride` bytes apart.
struct AxisValues {
    const unsigned char* first;
    std::size_t stride;
    std::size_t count;
};

// Decodes one coordinate of a chunk of vertices into every third double of `out`; the type and
// byte order are fixed per loop, so the loop body is a load, a conversion and a division.
template <class T, bool BigEndian>
void decode_axis_as(const AxisValues& axis, double units_per_metre, double* out) {
    for (std::size_t k = 0; k < axis.count; ++k)
        out[3 * k] = static_cast<double>(load<T>(axis.first + k * axis.stride, BigEndian)) / units_per_metre;
}

template <bool BigEndian>
void decode_axis_in_order(Type type, const AxisValues& axis, double units_per_metre, double* out) {
    // The switch on the type runs once per axis and chunk, not once per value; the byte order is
    // already a template argument here.
    switch (type) {
        case Type::Int8: return decode_axis_as<std::int8_t, BigEndian>(axis, units_per_metre, out);
        case Type::UInt8: return decode_axis_as<std::uint8_t, BigEndian>(axis, units_per_metre, out);
        case Type::Int16: return decode_axis_as<std::int16_t, BigEndian>(axis, units_per_metre, out);
        case Type::UInt16: return decode_axis_as<std::uint16_t, BigEndian>(axis, units_per_metre, out);
        case Type::Int32: return decode_axis_as<std::int32_t, BigEndian>(axis, units_per_metre, out);
        case Type::UInt32: return decode_axis_as<std::uint32_t, BigEndian>(axis, units_per_metre, out);
        case Type::Float32: return decode_axis_as<float, BigEndian>(axis, units_per_metre, out);
        case Type::Float64: return decode_axis_as<double, BigEndian>(axis, units_per_metre, out);
    }
}

void decode_axis(Type type, bool big_endian, const AxisValues& axis, double units_per_metre, double* out) {
    if (big_endian) decode_axis_in_order<true>(type, axis, units_per_metre, out);
    else decode_axis_in_order<false>(type, axis, units_per_metre, out);
}

std::vector<std::string> words_of(const std::string& line) {
    std::istringstream stream(line);
    return {std::istream_iterator<std::string>(stream), std::istream_iterator<std::string>()};
}

// The bytes an item of the element needs at the least: each value one character and a
// separator in ASCII (a line end at the least), each scalar (and each list's count) its size in
// binary.
std::uint64_t min_item_bytes(const PlyReader::Element& element, Format format) {
    // In ASCII an item without properties still takes up a line; in binary it takes no bytes at
    // all.
    std::uint64_t bytes = format == Format::Ascii && element.properties.empty() ? 1 : 0;
    // A list may be empty, so only its count is certain: a binary "list uchar int" adds 1 byte,
    // while three floats add 12, or 6 in ASCII.
    for (const auto& property : element.properties)
        bytes += format == Format::Ascii ? 2 : type_size(property.is_list ? property.count_type : property.type);
    return bytes;
}

// Reads one byte of the pixel for Mono8 and three for the two colour orders; for None it does not
// touch the pixel and gives black.
void rgb_of(ZOX::ImageType::Enum type, const unsigned char* pixel, unsigned char* rgb) {
    switch (type) {
        case ZOX::ImageType::Mono8: rgb[0] = rgb[1] = rgb[2] = pixel[0]; return;
        case ZOX::ImageType::RGB8: rgb[0] = pixel[0], rgb[1] = pixel[1], rgb[2] = pixel[2]; return;
        case ZOX::ImageType::BGR8: rgb[0] = pixel[2], rgb[1] = pixel[1], rgb[2] = pixel[0]; return;
        case ZOX::ImageType::None: break;
    }
    rgb[0] = rgb[1] = rgb[2] = 0;
}

// The property lines fix the layout the writers must follow: three floats, then three bytes when
// there are colours, so 12 or 15 bytes a vertex in binary.
std::string ply_header(const PlyPoints& points, bool binary) {
    const std::uint64_t count = std::uint64_t(points.size.width) * std::uint64_t(points.size.height);
    std::string header = "ply\n";
    header += binary ? "format binary_little_endian 1.0\n" : "format ascii 1.0\n";
    header += "comment width " + std::to_string(points.size.width) + " height " + std::to_string(points.size.height) + "\n";
    header += std::string("comment unit ") + points.unit_name + "\n";
    header += "element vertex " + std::to_string(count) + "\n";
    header += "property float x\nproperty float y\nproperty float z\n";
    if (points.colours) header += "property uchar red\nproperty uchar green\nproperty uchar blue\n";
    header += "end_header\n";
    return header;
}

std::size_t point_count(const PlyPoints& points) {
    return static_cast<std::size_t>(points.size.width) * static_cast<std::size_t>(points.size.height);
}

// The vertex data of a binary file is the points narrowed to float, in the file's byte order,
// which is the host's. Narrowing reads twice the bytes it writes, so the next chunk is narrowed
// on a second thread while the current one is written: saving costs little more than writing.
void write_binary_points(ReplacingFile& file, const PlyPoints& points) {
    static_assert(std::endian::native == std::endian::little, "binary PLY is written in host order");
    // Chunks larger than the stream's buffer go to the file without a copy into it.
    constexpr std::size_t chunk_values = 2 * kStreamBuffer / sizeof(float);
    const std::size_t values = 3 * point_count(points);
    // One buffer is written while the other is filled. They are declared outside the loop and so
    // outlive `next`, whose destructor waits for the thread if a write throws.
    std::vector<float> chunks[2];
    // Narrows the values from `first` on, up to one chunk. 600000 values make chunks of 524288 and
    // 75712; a vertex may be split between two chunks, which does no harm because the output is
    // one run of floats.
    auto narrow = [&](std::size_t first, std::vector<float>& chunk) {
        chunk.resize(std::min(chunk_values, values - first));
        to_floats(points.points + first, chunk.size(), points.units_per_metre, chunk.data());
    };
    narrow(0, chunks[0]);
    for (std::size_t first = 0, k = 0; first < values; first += chunk_values, k ^= 1) {
        std::future<void> next;  // joined before the chunk it fills is written, or on unwinding
        if (first + chunk_values < values)
            next = std::async(std::launch::async, narrow, first + chunk_values, std::ref(chunks[k ^ 1]));
        file.write(chunks[k].data(), chunks[k].size() * sizeof(float));
        // get() also passes on an exception thrown while narrowing, such as a failed allocation.
        if (next.valid()) next.get();
    }
}

void write_binary_coloured_points(ReplacingFile& file, const PlyPoints& points) {
    constexpr std::size_t vertex_bytes = 15;
    const std::size_t count = point_count(points);
    const std::size_t pixel_size = points.colour_type == ZOX::ImageType::Mono8 ? 1 : 3;
    std::vector<unsigned char> chunk(std::min(count, kVerticesPerChunk) * vertex_bytes);
    for (std::size_t done = 0; done < count;) {
        const std::size_t n = std::min(kVerticesPerChunk, count - done);
        // `done` advances together with v: it indexes the source points and pixels, while v
        // indexes the chunk.
        for (std::size_t v = 0; v < n; ++v, ++done) {
            unsigned char* out = chunk.data() + v * vertex_bytes;
            for (int c = 0; c < 3; ++c) put_little_endian(out + 4 * c, to_float(points.points[3 * done + c] * points.units_per_metre));
            rgb_of(points.colour_type, points.colours + done * pixel_size, out + 12);
        }
        file.write(chunk.data(), n * vertex_bytes);
    }
}

void write_ascii_points(ReplacingFile& file, const PlyPoints& points) {
    const std::size_t count = point_count(points);
    const std::size_t pixel_size = points.colour_type == ZOX::ImageType::Mono8 ? 1 : 3;
    std::string text;
    for (std::size_t k = 0; k < count; ++k) {
        for (int c = 0; c < 3; ++c) {
            if (c) text += ' ';
            // Narrowed to float before printing, so the text stands for the same value a binary
            // file would hold and needs no more digits than a float does.
            append_number(text, to_float(points.points[3 * k + c] * points.units_per_metre));
        }
        if (points.colours) {
            unsigned char rgb[3];
            rgb_of(points.colour_type, points.colours + k * pixel_size, rgb);
            for (unsigned char channel : rgb) text += ' ' + std::to_string(channel);
        }
        text += '\n';
        // Checked only after a complete line, so the buffer may pass the limit by part of a line.
        // What is left goes out after the loop.
        if (text.size() >= kStreamBuffer) {
            file.write(text);
            text.clear();
        }
    }
    file.write(text);
}

}  // namespace

void write_ply(const char* path, const PlyPoints& points, bool binary) {
    ReplacingFile file(path);
    file.write(ply_header(points, binary));
    if (binary && !points.colours) write_binary_points(file, points);
    else if (binary) write_binary_coloured_points(file, points);
    else write_ascii_points(file, points);
    file.commit();
}

// The header has to be read first: check_length needs its elements and format, and measures from
// the first body byte, where read_header leaves the file. A constructed reader thus has a vertex
// count that the file's length can bear.
PlyReader::PlyReader(const char* path) : file_(path) {
    read_header();
    check_length();
}

void PlyReader::read_header() {
    char magic[4] = {};
    // A file too short for "ply" and a line end is refused here, so that it is reported as no PLY
    // file rather than as a truncated one.
    if (file_.length() < 4) file_.fail("it is not a PLY file");
    file_.read(magic, 3);
    int end_of_line = file_.get();
    if (end_of_line == '\r') end_of_line = file_.get();
    if (std::memcmp(magic, "ply", 3) != 0 || end_of_line != '\n') file_.fail("it is not a PLY file");

    bool has_format = false;
    line_number_ = 1;
    for (std::size_t lines = 0;; ++lines) {
        if (lines == kMaxHeaderLines) file_.fail("the PLY header does not end");
        const std::string line = file_.read_line(kMaxHeaderLine);
        ++line_number_;
        const std::vector<std::string> words = words_of(line);
        if (words.empty() || words[0] == "comment" || words[0] == "obj_info") continue;
        const std::string& key = words[0];
        if (key == "end_header" && words.size() == 1) break;
        // A second format line, or a version that does not start with "1.", does not pass this
        // test and ends at the "unexpected line" failure below.
        if (key == "format" && words.size() == 3 && !has_format && words[2].rfind("1.", 0) == 0) {
            if (words[1] == "ascii") format_ = Format::Ascii;
            else if (words[1] == "binary_little_endian") format_ = Format::LittleEndian;
            else if (words[1] == "binary_big_endian") format_ = Format::BigEndian;
            else file_.fail("unknown PLY format '" + words[1] + "'");
            has_format = true;
            continue;
        }
        if (key == "element" && words.size() == 3) {
            Element element{words[1], 0, {}};
            const std::string& count = words[2];
            // The number must fill the whole word: "12a" stops at the "a", leaves `end` short of
            // the word's end and is refused.
            auto [end, error] = std::from_chars(count.data(), count.data() + count.size(), element.count);
            if (error != std::errc() || end != count.data() + count.size())
                file_.fail("bad element count '" + count + "' in the PLY header");
            elements_.push_back(std::move(element));
            continue;
        }
        // A property belongs to the latest element; one that comes before any element is an
        // unexpected line.
        if (key == "property" && !elements_.empty()) {
            // A list reads "property list uchar int vertex_indices": count type in word 2, value
            // type in word 3, name last. A scalar has its type in word 1.
            const bool is_list = words.size() == 5 && words[1] == "list";
            if (!is_list && words.size() != 3) file_.fail("bad property line '" + line + "' in the PLY header");
            auto type_of = [&](const std::string& name) {
                for (const TypeName& known : kTypeNames)
                    if (name == known.name) return known.type;
                file_.fail("unknown property type '" + name + "' in the PLY header");
            };
            Property property;
            property.name = words.back();
            property.is_list = is_list;
            property.type = type_of(words[is_list ? 3 : 1]);
            if (is_list) property.count_type = type_of(words[2]);
            elements_.back().properties.push_back(std::move(property));
            continue;
        }
        file_.fail("unexpected line '" + std::string(utf8_prefix(line, 80)) + "' in the PLY header");
    }
    if (!has_format) file_.fail("the PLY header names no format");

    // Looked up only after the loop, since adding elements can move them. The first element named
    // vertex counts, and its index is kept rather than the iterator.
    auto vertex = std::find_if(elements_.begin(), elements_.end(), [](const Element& e) { return e.name == "vertex"; });
    if (vertex == elements_.end()) file_.fail("the PLY file has no vertex element");
    vertex_element_ = static_cast<std::size_t>(vertex - elements_.begin());
    vertex_count_ = vertex->count;
    const char* axes[3] = {"x", "y", "z"};
    for (int c = 0; c < 3; ++c) {
        // A list named x is no coordinate, and of several scalars with the same name the first is
        // taken.
        auto axis = std::find_if(vertex->properties.begin(), vertex->properties.end(),
                                 [&](const Property& p) { return !p.is_list && p.name == axes[c]; });
        if (axis == vertex->properties.end()) file_.fail(std::string("the PLY vertices have no ") + axes[c]);
        xyz_[c] = static_cast<std::size_t>(axis - vertex->properties.begin());
    }
}

void PlyReader::check_length() const {
    // In 64 bits the product for a huge claimed count could wrap round and pass the check; 128
    // bits hold it. Elements after the vertices are left out, as read_points stops before them.
    // Ten ASCII vertices of just x, y and z need 10 * 6 - 1 = 59 bytes.
    unsigned __int128 needed = 0;
    for (std::size_t e = 0; e <= vertex_element_; ++e)
        needed += static_cast<unsigned __int128>(elements_[e].count) * min_item_bytes(elements_[e], format_);
    // The last line of an ASCII body may end without its line end.
    if (format_ == Format::Ascii && needed > 0) --needed;
    if (needed > file_.remaining())
        file_.fail("its header claims " + std::to_string(vertex_count_) + " vertices, more than the file holds");
}

double PlyReader::read_value(Type type) {
    unsigned char bytes[8];
    file_.read(bytes, type_size(type));
    return decode(type, bytes, format_ == Format::BigEndian);
}

void PlyReader::skip_property(const Property& property) {
    if (!property.is_list) {
        read_value(property.type);
        return;
    }
    const double count = read_value(property.count_type);
    const std::uint64_t item_bytes = type_size(property.type);
    // Written as !(count >= 0) so that a NaN from a floating-point count fails too. The size has
    // to be checked before the seek, because fseek past the end of a file succeeds. A count of 3
    // with int values steps over 12 bytes.
    if (!(count >= 0) || count != std::floor(count) || count * double(item_bytes) > double(file_.remaining()))
        file_.fail("a PLY list claims more values than the file holds");
    const auto items = static_cast<std::uint64_t>(count);
    if (std::fseek(file_.stream(), static_cast<long>(items * item_bytes), SEEK_CUR) != 0)
        file_.fail("the file is truncated");
}

void PlyReader::skip_element(const Element& element) {
    if (format_ == Format::Ascii) {
        // Each line is still parsed in full, so a malformed one is reported by its number; with a
        // null xyz the unit is not used.
        for (std::uint64_t k = 0; k < element.count; ++k) read_ascii_item(element, nullptr, 1.0);
        return;
    }
    // Such items take no bytes, so check_length lets any count of them pass; without this return a
    // huge count would be looped over for nothing.
    if (element.properties.empty()) return;
    for (std::uint64_t k = 0; k < element.count; ++k)
        for (const Property& property : element.properties) skip_property(property);
}

// The next line of an ASCII body split into its values; the last line may lack its line end.
void PlyReader::read_ascii_line() {
    ++line_number_;
    line_.clear();
    int c = file_.get();
    // End of file before the first character means that the line does not exist; an empty line, by
    // contrast, is a line with no values.
    if (c == EOF) fail_at_line("is missing: the file is truncated");
    for (; c != EOF && c != '\n'; c = file_.get()) {
        if (line_.size() == kMaxAsciiLine) fail_at_line("is too long");
        line_.push_back(static_cast<char>(c));
    }
    values_.clear();
    next_value_ = 0;
    const char* text = line_.data();
    const char* end = text + line_.size();
    // CR counts as blank, so a file with CR LF line ends leaves no stray character on the last
    // value.
    auto blank = [](char ch) { return ch == ' ' || ch == '\t' || ch == '\r'; };
    while (text != end) {
        if (blank(*text)) {
            ++text;
            continue;
        }
        const char* start = text;
        while (text != end && !blank(*text)) ++text;
        values_.emplace_back(start, static_cast<std::size_t>(text - start));
    }
}

double PlyReader::next_ascii_value(const Element& element, Type type) {
    if (next_value_ == values_.size())
        fail_at_line("holds " + std::to_string(values_.size()) + " values, too few for one '" + element.name +
                     "' as the header declares it");
    const std::string_view token = values_[next_value_++];
    double value = 0;
    // from_chars does not depend on the locale, and the token must be used up whole: "1.5x" is
    // refused.
    auto [end, error] = std::from_chars(token.data(), token.data() + token.size(), value);
    if (error == std::errc::result_out_of_range && end == token.data() + token.size()) {
        // The infinity or zero from_chars does not give.
        const std::string text(token.substr(0, kMaxToken));
        value = std::strtod(text.c_str(), nullptr);
    } else if (error != std::errc() || end != token.data() + token.size()) {
        fail_at_line("'" + std::string(token.substr(0, 40)) + "' is not a number");
    }
    // A value declared float is one, as in a binary file, whatever digits the text carries.
    return type == Type::Float32 ? to_float(value) : value;
}

// One item of an element: one line holding exactly its properties, each list its count and
// that many values. The vertex's x, y and z go to `xyz` when it is given.
void PlyReader::read_ascii_item(const Element& element, double* xyz, double units_per_metre) {
    read_ascii_line();
    for (std::size_t p = 0; p < element.properties.size(); ++p) {
        const Property& property = element.properties[p];
        if (property.is_list) {
            const double count = next_ascii_value(element, property.count_type);
            // The count itself is already taken, so the list may claim at most the values left on
            // the line. For "3 0 1 2" that is 3 of 3; "4 0 1 2" fails here, before the loop. A NaN
            // count fails the first test.
            if (!(count >= 0) || count != std::floor(count) || count > double(values_.size() - next_value_))
                fail_at_line("holds " + std::to_string(values_.size()) + " values, too few for one '" + element.name +
                             "' with the list lengths it gives");
            // The values of a list are dropped, but each one is still parsed, so text that is not
            // a number fails here too.
            for (auto k = static_cast<std::size_t>(count); k > 0; --k) next_ascii_value(element, property.type);
            continue;
        }
        const double value = next_ascii_value(element, property.type);
        // xyz_ holds positions among the vertex element's properties, so `xyz` may be given for
        // that element only.
        if (xyz)
            for (int c = 0; c < 3; ++c)
                if (p == xyz_[c]) xyz[c] = value / units_per_metre;
    }
    // Leftover values mean that the line does not fit the header: "2 0 1 2" for a single list ends
    // with 3 of 4 values used.
    if (next_value_ != values_.size())
        fail_at_line("holds " + std::to_string(values_.size()) + " values, more than one '" + element.name +
                     "' as the header declares it (" + std::to_string(next_value_) + ")");
}

void PlyReader::fail_at_line(const std::string& what) const {
    file_.fail("line " + std::to_string(line_number_) + " " + what);
}

void PlyReader::read_fixed_vertices(double* points, double units_per_metre) {
    const Element& vertex = elements_[vertex_element_];
    std::size_t offsets[3] = {};
    std::size_t stride = 0;
    // An offset is the sum of the sizes before that property: float x, y, z followed by three
    // uchar colours give 0, 4 and 8 and a stride of 15. This holds only for a vertex without
    // lists, which read_points makes sure of.
    for (std::size_t p = 0; p < vertex.properties.size(); ++p) {
        for (int c = 0; c < 3; ++c)
            if (p == xyz_[c]) offsets[c] = stride;
        stride += type_size(vertex.properties[p].type);
    }
    const bool big_endian = format_ == Format::BigEndian;
    // At most 65536 vertices are held at once, however large the file: 983040 bytes at a stride of
    // 15.
    std::vector<unsigned char> chunk(stride * std::min<std::uint64_t>(vertex_count_, kVerticesPerChunk));
    for (std::uint64_t done = 0; done < vertex_count_;) {
        const std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(vertex_count_ - done, kVerticesPerChunk));
        file_.read(chunk.data(), count * stride);
        for (int c = 0; c < 3; ++c) {
            const AxisValues axis{chunk.data() + offsets[c], stride, count};
            // The axes may differ in type and stand in any order among the properties; each is
            // decoded in its own pass into slot c of every point.
            decode_axis(vertex.properties[xyz_[c]].type, big_endian, axis, units_per_metre, points + 3 * done + c);
        }
        done += count;
    }
}

// Expects the file where the constructor left it, right after the header, and does not rewind, so
// a second call would read on from where the first one stopped. `points` must have room for 3 *
// vertex_count_ doubles.
void PlyReader::read_points(double* points, double units_per_metre) {
    for (std::size_t e = 0; e < vertex_element_; ++e) skip_element(elements_[e]);
    const Element& vertex = elements_[vertex_element_];
    if (format_ == Format::Ascii) {
        for (std::uint64_t k = 0; k < vertex_count_; ++k) read_ascii_item(vertex, points + 3 * k, units_per_metre);
        return;
    }
    const bool has_lists = std::any_of(vertex.properties.begin(), vertex.properties.end(),
                                       [](const Property& p) { return p.is_list; });
    // Without lists the vertices have a fixed stride and are decoded in chunks. With lists the
    // size varies from vertex to vertex, so the loop below reads one property at a time.
    if (!has_lists) return read_fixed_vertices(points, units_per_metre);
    for (std::uint64_t k = 0; k < vertex_count_; ++k) {
        for (std::size_t p = 0; p < vertex.properties.size(); ++p) {
            const Property& property = vertex.properties[p];
            if (property.is_list) {
                skip_property(property);
                continue;
            }
            // Each scalar is read, wanted or not, because that moves the file on to the next
            // property.
            const double value = read_value(property.type);
            for (int c = 0; c < 3; ++c)
                if (p == xyz_[c]) points[3 * k + c] = value / units_per_metre;
        }
    }
}

}  // namespace zoxsim::io
