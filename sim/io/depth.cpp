/*
 * Writes depth maps as TIFF or as text from one array of width * height doubles in row order. Both
 * writers stream into a ReplacingFile and commit it as the last step, so an exception on the way
 * leaves commit() uncalled. The TIFF path first builds a header of fixed size, whose offsets are
 * compile-time constants, and appends the samples directly behind it; the text path formats and
 * writes one row at a time.
 */
#include "io/depth.hpp"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <vector>

#include "io/binary.hpp"
#include "io/path.hpp"
#include "io/replacing_file.hpp"

namespace zoxsim::io {
namespace {

enum TiffType : std::uint16_t { kShort = 3, kLong = 4, kRational = 5 };

// One directory entry before it is serialised to 12 bytes. Each tag here has a single value, so
// tiff_header writes the count field as a constant 1.
struct TiffEntry {
    std::uint16_t tag;
    TiffType type;
    std::uint32_t value;  // or the offset of a rational
};

constexpr std::uint32_t kEntryCount = 14;
constexpr std::uint32_t kIfdOffset = 8;
// Entry count (2 bytes), 14 entries of 12 bytes and the offset of the next directory (4 bytes)
// make 174 bytes, which puts the rationals at 182 and the pixels at 198.
constexpr std::uint32_t kIfdBytes = 2 + 12 * kEntryCount + 4;
constexpr std::uint32_t kResolutionOffset = kIfdOffset + kIfdBytes;  // two rationals, 1/1
constexpr std::uint32_t kPixelOffset = kResolutionOffset + 16;

std::vector<unsigned char> tiff_header(ZOX::Size size) {
    const auto width = static_cast<std::uint32_t>(size.width);
    const auto height = static_cast<std::uint32_t>(size.height);
    // TIFF wants the entries in ascending tag order. A new one goes in its sorted place and needs
    // kEntryCount raised, which moves the offsets along with it.
    const TiffEntry entries[kEntryCount] = {
        {256, kLong, width},                    // ImageWidth
        {257, kLong, height},                   // ImageLength
        {258, kShort, 32},                      // BitsPerSample
        {259, kShort, 1},                       // Compression: none
        {262, kShort, 1},                       // PhotometricInterpretation: black is zero
        {273, kLong, kPixelOffset},             // StripOffsets
        {277, kShort, 1},                       // SamplesPerPixel
        {278, kLong, height},                   // RowsPerStrip: the whole image
        {279, kLong, width * height * 4},       // StripByteCounts
        {282, kRational, kResolutionOffset},    // XResolution
        {283, kRational, kResolutionOffset + 8},// YResolution
        {284, kShort, 1},                       // PlanarConfiguration: contiguous
        {296, kShort, 1},                       // ResolutionUnit: none
        {339, kShort, 3},                       // SampleFormat: IEEE floating point
    };
    std::vector<unsigned char> header(kPixelOffset, 0);
    unsigned char* out = header.data();
    out[0] = out[1] = 'I';
    put_little_endian<std::uint16_t>(out + 2, 42);
    put_little_endian<std::uint32_t>(out + 4, kIfdOffset);
    unsigned char* ifd = out + kIfdOffset;
    put_little_endian<std::uint16_t>(ifd, kEntryCount);
    for (std::uint32_t k = 0; k < kEntryCount; ++k) {
        unsigned char* entry = ifd + 2 + 12 * k;
        put_little_endian<std::uint16_t>(entry, entries[k].tag);
        put_little_endian<std::uint16_t>(entry + 2, entries[k].type);
        put_little_endian<std::uint32_t>(entry + 4, 1);
        // A SHORT sits in the first two bytes of the four-byte value field; the other two stay
        // zero from the header's initial fill.
        if (entries[k].type == kShort) put_little_endian<std::uint16_t>(entry + 8, static_cast<std::uint16_t>(entries[k].value));
        else put_little_endian<std::uint32_t>(entry + 8, entries[k].value);
    }
    put_little_endian<std::uint32_t>(ifd + 2 + 12 * kEntryCount, 0);  // no further image
    for (std::uint32_t k = 0; k < 4; ++k) put_little_endian<std::uint32_t>(out + kResolutionOffset + 4 * k, 1);
    return header;
}

}  // namespace

void write_depth_tiff(const char* path, ZOX::Size size, const double* values) {
    const std::size_t width = static_cast<std::size_t>(size.width);
    const std::size_t height = static_cast<std::size_t>(size.height);
    ReplacingFile file(path);
    const std::vector<unsigned char> header = tiff_header(size);
    file.write(header.data(), header.size());
    // The samples are the host's floats (little-endian, as the header says), narrowed a block
    // at a time by the processor's own conversion.
    static_assert(std::endian::native == std::endian::little, "the TIFF is written in host order");
    const std::size_t count = width * height;
    // An empty image gives an empty block, and the loop below then ends at once because count is 0
    // as well.
    std::vector<float> block(std::min(count, kStreamBuffer / sizeof(float)));
    for (std::size_t first = 0; first < count; first += block.size()) {
        const std::size_t n = std::min(block.size(), count - first);
        to_floats(values + first, n, 1.0, block.data());
        file.write(block.data(), n * sizeof(float));
    }
    file.commit();
}

// The doubles are printed without the narrowing the TIFF does, so reading the text back loses
// nothing. A row of 0.5, NaN and 2 becomes the line "0.5 nan 2".
void write_depth_text(const char* path, ZOX::Size size, const double* values) {
    const std::size_t width = static_cast<std::size_t>(size.width);
    const std::size_t height = static_cast<std::size_t>(size.height);
    ReplacingFile file(path);
    std::string line;
    for (std::size_t y = 0; y < height; ++y) {
        line.clear();
        for (std::size_t x = 0; x < width; ++x) {
            if (x) line += ' ';
            append_number(line, values[y * width + x]);
        }
        line += '\n';
        file.write(line);
    }
    file.commit();
}

}  // namespace zoxsim::io
