/*
 * Renders the pattern images of a camera's latest 3-D capture and writes them as a multi-page
 * TIFF. save() copies what it needs from the camera's state, then encodes and writes from that
 * copy. lay_out() fixes the offset of every page before anything is written, because each
 * directory stores absolute offsets, including that of the next page. write_encoded_images() then
 * emits header and pixels page by page, in exactly the order and sizes laid out. Failures thrown
 * on the way become the camera call's last error in save().
 */
#include "cameras/encoded_images.hpp"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "cameras/calls.hpp"
#include "cameras/camera.hpp"
#include "capture/engine.hpp"
#include "io/binary.hpp"
#include "io/replacing_file.hpp"
#include "maps/failure.hpp"

namespace zoxsim::cameras {
namespace {

using io::put_little_endian;

enum TiffType : std::uint16_t { kAscii = 2, kShort = 3, kLong = 4, kRational = 5 };

// One 12-byte directory entry before it is serialised: tag, type, count and value go out field by
// field, so the struct's own padding and byte order do not matter.
struct Entry {
    std::uint16_t tag;
    TiffType type;
    std::uint32_t count;
    std::uint32_t value;  // the value itself, or the offset of what does not fit four bytes
};

constexpr std::uint32_t kEntryCount = 14;
// A directory is a 2-byte count, 14 entries of 12 bytes and a 4-byte link to the next one: 2 + 168
// + 4 = 174 bytes. kEntryCount must match the table in page_header(), or every offset derived from
// this is off.
constexpr std::uint32_t kIfdBytes = 2 + 12 * kEntryCount + 4;
constexpr std::uint32_t kRationalBytes = 16;  // X and Y resolution, 1/1 each
constexpr std::uint64_t kMaxTiffBytes = 0xFFFFFFFFull;

// Rounds up to an even number, 13 to 14, because TIFF wants directories and values to begin on
// word boundaries. The first page starts at 8 and all the fixed parts are even, so padding the
// description and the pixels is enough.
std::uint32_t even(std::uint32_t n) { return n + (n & 1); }

// One page: its directory, the two resolutions, its description and then its pixels.
struct Page {
    std::uint32_t offset = 0;
    std::string description;
    std::uint32_t width = 0, height = 0;

    // For the first page, at offset 8, the directory ends at 182, the resolutions take 16 bytes,
    // and the description starts at 198.
    std::uint32_t description_offset() const { return offset + kIfdBytes + kRationalBytes; }
    std::uint32_t pixel_offset() const {
        // The extra byte is the terminating NUL, which the TIFF ASCII count includes.
        return description_offset() + even(static_cast<std::uint32_t>(description.size() + 1));
    }
    // This product is 32-bit. lay_out() checks the page's size in 64 bits before it relies on
    // this, so the product cannot wrap for a page that was accepted.
    std::uint32_t pixel_bytes() const { return width * height; }
    std::uint32_t end() const { return pixel_offset() + even(pixel_bytes()); }
};

// Builds everything of a page that precedes its pixels. `next_page` is the file offset of the
// following directory, and 0 ends the chain.
std::vector<unsigned char> page_header(const Page& page, std::uint32_t next_page) {
    const std::uint32_t rationals = page.offset + kIfdBytes;
    // TIFF requires the entries in ascending tag order, so a new one belongs at its sorted place,
    // with kEntryCount raised to match.
    const Entry entries[kEntryCount] = {
        {256, kLong, 1, page.width},                  // ImageWidth
        {257, kLong, 1, page.height},                 // ImageLength
        {258, kShort, 1, 8},                          // BitsPerSample
        {259, kShort, 1, 1},                          // Compression: none
        {262, kShort, 1, 1},                          // PhotometricInterpretation: black is zero
        {270, kAscii, static_cast<std::uint32_t>(page.description.size() + 1), page.description_offset()},
        {273, kLong, 1, page.pixel_offset()},         // StripOffsets
        {277, kShort, 1, 1},                          // SamplesPerPixel
        {278, kLong, 1, page.height},                 // RowsPerStrip: the whole image
        {279, kLong, 1, page.pixel_bytes()},          // StripByteCounts
        {282, kRational, 1, rationals},               // XResolution
        {283, kRational, 1, rationals + 8},           // YResolution
        {284, kShort, 1, 1},                          // PlanarConfiguration: contiguous
        {296, kShort, 1, 1},                          // ResolutionUnit: none
    };
    // The zero fill does real work: it supplies the description's NUL and padding byte, and the
    // unused upper half of each short value's four-byte field.
    std::vector<unsigned char> header(page.pixel_offset() - page.offset, 0);
    unsigned char* ifd = header.data();
    put_little_endian<std::uint16_t>(ifd, kEntryCount);
    for (std::uint32_t k = 0; k < kEntryCount; ++k) {
        unsigned char* entry = ifd + 2 + 12 * k;
        put_little_endian<std::uint16_t>(entry, entries[k].tag);
        put_little_endian<std::uint16_t>(entry + 2, entries[k].type);
        put_little_endian<std::uint32_t>(entry + 4, entries[k].count);
        if (entries[k].type == kShort)
            put_little_endian<std::uint16_t>(entry + 8, static_cast<std::uint16_t>(entries[k].value));
        else
            put_little_endian<std::uint32_t>(entry + 8, entries[k].value);
    }
    put_little_endian<std::uint32_t>(ifd + 2 + 12 * kEntryCount, next_page);
    // Four ones make two rationals of 1/1. The Y resolution's entry points 8 bytes past the X
    // one's.
    for (std::uint32_t k = 0; k < 4; ++k) put_little_endian<std::uint32_t>(ifd + kIfdBytes + 4 * k, 1);
    std::copy(page.description.begin(), page.description.end(), header.begin() + kIfdBytes + kRationalBytes);
    return header;
}

// With 7 Gray code bits and 4 phase steps, pattern 2 is "Gray code bit 1 of 7" and pattern 9,
// where `bit` is 7, is "phase step 1 of 4".
std::string pattern_name(const capture::PatternSequence& sequence, int pattern) {
    if (pattern == 0) return "projector full";
    if (pattern == 1) return "projector dark";
    const int bit = pattern - 2;
    if (bit < sequence.gray_bits)
        return "Gray code bit " + std::to_string(bit + 1) + " of " + std::to_string(sequence.gray_bits);
    return "phase step " + std::to_string(bit - sequence.gray_bits + 1) + " of " + std::to_string(sequence.phase_steps);
}

// Every page's place and description, checking that the whole fits a TIFF file.
std::vector<Page> lay_out(const capture::EncodedImages& encoded, int first_camera) {
    std::vector<Page> pages;
    std::uint64_t offset = 8;  // after the file header
    const int patterns = encoded.pattern_count();
    for (int frame = 0; frame < encoded.frame_count; ++frame)
        for (int pattern = 0; pattern < patterns; ++pattern) {
            Page page;
            page.width = static_cast<std::uint32_t>(encoded.frames[frame].width);
            page.height = static_cast<std::uint32_t>(encoded.frames[frame].height);
            // The parity picks the side: starting from camera 1, frame 0 is "right"; starting from
            // camera 0, frames 0 and 1 are "left" and "right".
            page.description = std::string((first_camera + frame) % 2 == 0 ? "left" : "right") + " camera, pattern " +
                               std::to_string(pattern + 1) + " of " + std::to_string(patterns) + ": " +
                               pattern_name(encoded.sequence, pattern);
            // Summed in 64 bits so that an oversized page is noticed instead of wrapping. The
            // final 1 allows for the padding byte of an odd image and is counted even when none is
            // needed.
            const std::uint64_t bytes = kIfdBytes + kRationalBytes + even(page.description.size() + 1) +
                                        static_cast<std::uint64_t>(page.width) * page.height + 1;
            if (offset + bytes > kMaxTiffBytes)
                throw Failure(ErrorCode::FileError, "the encoded images need more than the 4 GiB a TIFF file can hold");
            page.offset = static_cast<std::uint32_t>(offset);
            offset = page.end();
            pages.push_back(std::move(page));
        }
    return pages;
}

// What the encoded images are rendered from, outside the camera's lock: the request of the
// latest 3-D capture, and the device model its scene, rig and sensor belong to.
struct EncodedSource {
    // Sharing ownership keeps the model alive while the images are rendered after the camera has
    // been let go.
    std::shared_ptr<const DeviceModel> model;
    capture::CaptureRequest request;
};

template <class Handle>
bool save(const Handle& handle, const char* path) {
    std::string caller;
    int first_camera = 0;
    // The lambda also passes out the caller's name and the first camera, which the steps after it
    // need. The request is returned by value, so a later capture that replaces the camera's
    // request does not change this one.
    const std::optional<EncodedSource> source = on_camera<std::optional<EncodedSource>>(handle, Need::Open, [&](Camera& camera, State& state, const std::string& name) {
            caller = name;
            first_camera = CameraKind<Handle>::both_cameras ? 0 : camera.view();
            if (!state.encoded_request)
                return fail<std::optional<EncodedSource>>(ErrorCode::InvalidState,
                                                          name + ": there is no 3-D capture yet to take the images of");
            return std::optional<EncodedSource>({camera.unit().shared_model(), *state.encoded_request});
        });
    if (!source) return false;
    try {
        capture::EncodedImages encoded;
        if (capture::Problem p = capture::encode_images(source->request, encoded)) throw Failure(p.code, p.message);
        write_encoded_images(path, encoded, first_camera);
    } catch (const Failure& failure) {
        return fail<bool>(failure.code, caller + ": " + failure.what());
    }
    return true;
}

}  // namespace

void write_encoded_images(const char* path, const capture::EncodedImages& encoded, int first_camera) {
    // The layout comes before the file is opened, so images too large for a TIFF throw before the
    // destination is involved.
    const std::vector<Page> pages = lay_out(encoded, first_camera);
    io::ReplacingFile file(path);
    // "II" declares little-endian order, 42 is TIFF's fixed marker, and the 8 is the offset of the
    // first directory, where lay_out() puts the first page.
    const unsigned char file_header[8] = {'I', 'I', 42, 0, 8, 0, 0, 0};
    file.write(file_header, sizeof file_header);
    std::vector<std::uint8_t> pixels;
    const int patterns = encoded.pattern_count();
    for (std::size_t k = 0; k < pages.size(); ++k) {
        const Page& page = pages[k];
        const std::vector<unsigned char> header = page_header(page, k + 1 < pages.size() ? pages[k + 1].offset : 0);
        file.write(header.data(), header.size());
        // The buffer has the padded size but render() gets only the true pixel count, so an odd
        // image ends in a zero byte. Reusing the buffer keeps one page of pixels in memory at a
        // time.
        pixels.assign(even(page.pixel_bytes()), 0);
        // Undoes lay_out()'s nesting of patterns within frames: with 13 patterns, page 15 is frame
        // 1, pattern 2. The two orders must stay the same, or descriptions would name the wrong
        // images.
        encoded.render(static_cast<int>(k) / patterns, static_cast<int>(k) % patterns,
                       std::span<std::uint8_t>(pixels.data(), page.pixel_bytes()));
        file.write(pixels.data(), pixels.size());
    }
    // Reached only when every page has been written; an exception from rendering or writing skips
    // it.
    file.commit();
}

template <CameraHandle H>
bool save_encoded_images(const H& handle, const char* path) { return save(handle, path); }

#define ZOX_INSTANTIATE(H) \
    template bool save_encoded_images<H>(const H& handle, const char* path);
ZOX_CAMERA_KINDS(ZOX_INSTANTIATE)
#undef ZOX_INSTANTIATE

}  // namespace zoxsim::cameras
