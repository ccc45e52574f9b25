// Hostile files at the byte level: every damaged, lying or misplaced file fails to load with an
// invalid handle and a clear last error, allocating nothing absurd; a save that fails midway
// leaves the earlier file as it was and no temporary beside it.

#include <dirent.h>
#include <sys/resource.h>
#include <unistd.h>
#include <zlib.h>

#include <atomic>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <doctest/doctest.h>

#include "core/control.hpp"
#include "core/errors.hpp"
#include "maps/files.hpp"
#include "maps/lifecycle.hpp"
#include "maps/objects.hpp"

namespace {

namespace maps = zoxsim::maps;
using zoxsim::ErrorCode;
using Bytes = std::string;

// Set by the InTemporaryFolder constructor and used by every path helper, so these helpers work
// only inside a test case with that fixture.
std::string directory;

std::string path_of(const std::string& name) { return directory + "/" + name; }

// The temporary stream is closed at the end of the statement, so the bytes are in the file before
// a loader opens it.
void write_file(const std::string& path, const Bytes& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), std::streamsize(bytes.size()));
}

Bytes read_file(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Skipping names that start with a dot also drops the entries "." and "..".
std::vector<std::string> directory_entries() {
    std::vector<std::string> names;
    DIR* dir = opendir(directory.c_str());
    while (dirent* entry = readdir(dir))
        if (entry->d_name[0] != '.') names.emplace_back(entry->d_name);
    closedir(dir);
    return names;
}

// Each test case works in a folder of its own, which it must leave empty: the files a case
// names on purpose are removed, anything else (a temporary file of a save) is reported.
struct InTemporaryFolder {
    InTemporaryFolder() {
        // A writable array is needed because mkdtemp replaces the X characters in place.
        char name[] = "/tmp/zoxsim-io-XXXXXX";
        directory = mkdtemp(name);
    }
    // The order matters: known files go first, what remains is reported, and rmdir then succeeds
    // only on an empty folder. A case that creates any other file must remove it itself. CHECK
    // records a failure without throwing, which a destructor needs.
    ~InTemporaryFolder() {
        for (const char* name : {"hostile.ply", "hostile.png", "made.png"}) std::remove(path_of(name).c_str());
        const std::vector<std::string> left = directory_entries();
        for (const std::string& name : left) std::fprintf(stderr, "left behind: %s\n", name.c_str());
        CHECK(left.empty());
        rmdir(directory.c_str());
        zoxsim::control::reset();
    }
};

// A stale or empty handle is not found in the table of its type. The callers read the last error
// after this lookup, so the lookup must leave that error alone.
template <class H>
bool live(const H& handle) {
    return maps::table<H>().find(handle) != nullptr;
}

// Loads `bytes` as a 2 x 2 point map in millimetres; "" when it loads, else the last error.
std::string ply_failure(const Bytes& bytes, ZOX::Size size = {2, 2}) {
    write_file(path_of("hostile.ply"), bytes);
    // Cleared so that the code and message read below can only come from this load.
    zoxsim::clear_last_error();
    ZOX::PointMap points = maps::load_point_map(path_of("hostile.ply").c_str(), size, ZOX::PointMapUnit::Millimeter);
    if (live(points)) return "";
    // Bad contents must always give FileError. Bad arguments give InvalidArgument and are tested
    // apart from this helper.
    CHECK(zoxsim::last_error_code() == int(ErrorCode::FileError));
    return zoxsim::last_error_message();
}

// Works like ply_failure, but no expected size is passed, since the image's dimensions come from
// the file.
std::string image_failure(const Bytes& bytes) {
    write_file(path_of("hostile.png"), bytes);
    zoxsim::clear_last_error();
    ZOX::Image image = maps::load_image(path_of("hostile.png").c_str());
    if (live(image)) return "";
    CHECK(zoxsim::last_error_code() == int(ErrorCode::FileError));
    return zoxsim::last_error_message();
}

// Prints both texts on a mismatch, because the surrounding CHECK would show only false.
bool contains(const std::string& text, const std::string& part) {
    const bool found = text.find(part) != std::string::npos;
    if (!found) std::fprintf(stderr, "  '%s' does not contain '%s'\n", text.c_str(), part.c_str());
    return found;
}

// The body is inserted as it stands, so each of its lines must bring its own newline. Vertex data
// follows directly after end_header.
Bytes ply_header(const std::string& format, const std::string& body) {
    return "ply\nformat " + format + " 1.0\n" + body + "end_header\n";
}

// Copies the floats in the machine's byte order, which matches binary_little_endian only on a
// little-endian host.
Bytes floats(std::size_t count, float value = 1.5f) {
    Bytes bytes(count * 4, '\0');
    for (std::size_t k = 0; k < count; ++k) std::memcpy(&bytes[4 * k], &value, 4);
    return bytes;
}

const std::string kXyz = "property float x\nproperty float y\nproperty float z\n";

TEST_CASE_FIXTURE(InTemporaryFolder, "hostile point map files") {
    // Four vertices of three floats need 4 * 3 * 4 = 48 bytes, which is exactly what floats(12)
    // gives.
    const Bytes good = ply_header("binary_little_endian", "element vertex 4\n" + kXyz) + floats(12);
    CHECK(ply_failure(good) == "");
    // Text vertices may be nan in all three coordinates and still load.
    CHECK(ply_failure(ply_header("ascii", "element vertex 4\n" + kXyz) + "1 2 3\n4 5 6\n7 8 9\nnan nan nan\n") == "");

    CHECK(contains(ply_failure(good.substr(0, good.size() - 5)), "claims 4 vertices, more than the file holds"));
    // The count would need 12 bytes for each of 10^12 vertices, but only 48 bytes follow. It must
    // be checked against the file's size before it is used for an allocation.
    CHECK(contains(ply_failure(ply_header("binary_little_endian", "element vertex 1000000000000\n" + kXyz) + floats(12)),
                   "claims 1000000000000 vertices, more than the file holds"));
    // Here the file agrees with itself, since 6 vertices take 18 floats, and only the requested 2
    // x 2 size is wrong.
    CHECK(contains(ply_failure(ply_header("binary_little_endian", "element vertex 6\n" + kXyz) + floats(18)),
                   "holds 6 vertices, not 2 x 2 = 4"));
    CHECK(contains(ply_failure(Bytes("\x89PNG\r\n\x1a\n garbage", 17)), "not a PLY file"));
    CHECK(contains(ply_failure(Bytes(64, '\0')), "not a PLY file"));
    CHECK(contains(ply_failure(""), "not a PLY file"));
    CHECK(contains(ply_failure("ply\nformat ascii 1.0\nelement vertex 4\n" + kXyz), "truncated"));  // no end_header
    // A header line of 5000 characters without a newline must stop at a length limit.
    CHECK(contains(ply_failure("ply\nformat ascii 1.0\n" + Bytes(5000, 'c')), "too long"));
    CHECK(contains(ply_failure(ply_header("binary_middle_endian", "element vertex 4\n" + kXyz)), "unknown PLY format"));
    CHECK(contains(ply_failure(ply_header("ascii", "element vertex 4\nproperty float x\nproperty float y\n")),
                   "no z"));
    CHECK(contains(ply_failure(ply_header("ascii", "element vertex 4\nproperty quad x\n")), "unknown property type"));
    CHECK(contains(ply_failure(ply_header("ascii", "element vertex -4\n" + kXyz)), "bad element count"));
    CHECK(contains(ply_failure(ply_header("ascii", "element face 1\n")), "no vertex element"));
    CHECK(contains(ply_failure(ply_header("ascii", "element vertex 4\n" + kXyz) + "1 2 3\n4 x 6\n7 8 9\n1 1 1\n"),
                   "'x' is not a number"));
    CHECK(contains(ply_failure(ply_header("ascii", "element vertex 4\n" + kXyz) + "1 2 3\n"), "more than the file holds"));
    // These two lines take 42 bytes, enough for four short vertices such as "1 2 3", so the size
    // check lets the file pass. The shortage shows only when the third vertex is read.
    CHECK(contains(ply_failure(ply_header("ascii", "element vertex 4\n" + kXyz) + "1.0000 2.0000 3.0000\n" +
                               "4.0000 5.0000 6.0000\n"),
                   "truncated"));
    // A list before the vertices that claims more items than the file holds.
    Bytes lying_list = ply_header("binary_little_endian",
                                  "element face 1\nproperty list uint int vertex_indices\nelement vertex 4\n" + kXyz);
    // In little-endian order these bytes are the count 0x7fffffff, or 2147483647 ints, while only
    // 48 bytes follow.
    lying_list += Bytes("\xff\xff\xff\x7f", 4) + floats(12);
    CHECK(contains(ply_failure(lying_list), "list claims more values"));
    // A size the point map refuses fails before the file is read.
    write_file(path_of("hostile.ply"), good);
    ZOX::PointMap refused = maps::load_point_map(path_of("hostile.ply").c_str(), {0, 4}, ZOX::PointMapUnit::Meter);
    CHECK((!live(refused) && zoxsim::last_error_code() == int(ErrorCode::InvalidArgument)));
    // The file on disk is still the valid one, so only the unit can cause this refusal.
    refused = maps::load_point_map(path_of("hostile.ply").c_str(), {2, 2}, static_cast<ZOX::PointMapUnit::Enum>(5));
    CHECK((!live(refused) && contains(zoxsim::last_error_message(), "unknown point map unit 5")));
}

// A valid PNG of the given image, as bytes.
Bytes png_of(ZOX::ImageType::Enum type, ZOX::Size size) {
    // Widening the width first makes the whole product a size_t, so it cannot overflow int.
    std::vector<unsigned char> pixels(std::size_t(size.width) * size.height * maps::image_pixel_size(type));
    for (std::size_t k = 0; k < pixels.size(); ++k) pixels[k] = static_cast<unsigned char>(k * 7);
    ZOX::Image image = maps::create<ZOX::Image>(type, size, pixels.data(), true);
    CHECK(maps::save_image(image, path_of("made.png").c_str()));
    maps::destroy(image, true);
    return read_file(path_of("made.png"));
}

// A PNG chunk is a 4-byte length, a 4-byte type, the data and a 4-byte CRC. The result points at
// the length: IHDR is found at 12, after the 8-byte signature and its length, so 8 is returned.
// The type must occur in the file, or the result is meaningless.
std::size_t chunk_offset(const Bytes& png, const char* type) { return png.find(type) - 4; }

// Writes the highest byte first, as PNG does: 0x01020304 becomes 01 02 03 04. The four bytes must
// already exist in the string.
void put_be32(Bytes& bytes, std::size_t at, std::uint32_t value) {
    for (int k = 0; k < 4; ++k) bytes[at + k] = static_cast<char>(value >> (24 - 8 * k));
}

// The same PNG with other dimensions in its header, the header's CRC made right again.
Bytes with_dimensions(Bytes png, std::uint32_t width, std::uint32_t height) {
    const std::size_t ihdr = chunk_offset(png, "IHDR");
    put_be32(png, ihdr + 8, width);
    put_be32(png, ihdr + 12, height);
    const auto* data = reinterpret_cast<const Bytef*>(png.data() + ihdr + 4);
    // The CRC covers the type and the 13 data bytes but not the length, and must be computed after
    // both dimensions are written. With the header at 8 it is stored at 29. Left wrong, it would
    // get the file refused for its checksum and not for its dimensions.
    put_be32(png, ihdr + 8 + 13, static_cast<std::uint32_t>(crc32(0, data, 4 + 13)));
    return png;
}

TEST_CASE_FIXTURE(InTemporaryFolder, "hostile image files") {
    const Bytes good = png_of(ZOX::ImageType::BGR8, {40, 30});
    CHECK(image_failure(good) == "");

    Bytes bad_crc = good;
    const std::size_t idat = chunk_offset(good, "IDAT");
    // The casts through uint8_t stop bytes of 0x80 and above from being sign-extended where char
    // is signed.
    const std::uint32_t idat_length = (std::uint32_t(std::uint8_t(good[idat])) << 24) |
                                      (std::uint32_t(std::uint8_t(good[idat + 1])) << 16) |
                                      (std::uint32_t(std::uint8_t(good[idat + 2])) << 8) | std::uint8_t(good[idat + 3]);
    // Skips length, type and data to flip bits in the first byte of the stored CRC.
    bad_crc[idat + 8 + idat_length] ^= 0x55;
    CHECK(contains(image_failure(bad_crc), "CRC"));

    Bytes bad_header_crc = good;
    bad_header_crc[chunk_offset(good, "IHDR") + 8 + 13] ^= 1;
    CHECK(contains(image_failure(bad_header_crc), "damaged PNG"));

    Bytes bad_data = good;
    // The first two data bytes are the zlib header, so index 2 is the first byte of the deflate
    // stream.
    bad_data[idat + 8 + 2] ^= 0x7f;  // inside the compressed stream, CRC made right
    {
        const auto* data = reinterpret_cast<const Bytef*>(bad_data.data() + idat + 4);
        put_be32(bad_data, idat + 8 + idat_length, static_cast<std::uint32_t>(crc32(0, data, 4 + idat_length)));
    }
    // Any refusal counts, since the message is not fixed here.
    CHECK(image_failure(bad_data) != "");

    CHECK(contains(image_failure(good.substr(0, good.size() / 2)), "damaged PNG"));
    // The signature and the header chunk take 33 bytes, so 30 bytes end inside the header's CRC.
    CHECK(contains(image_failure(good.substr(0, 30)), "damaged PNG"));
    // Five bytes cannot hold even the 8-byte signature, which has its own message.
    CHECK(contains(image_failure(good.substr(0, 5)), "too short"));
    CHECK(contains(image_failure("ply\nformat ascii 1.0\n"), "not a PNG file"));
    // At three bytes per pixel this claims 10.8 billion bytes for an image that really has 40 * 30
    // * 3 = 3600.
    CHECK(contains(image_failure(with_dimensions(good, 60000, 60000)), "more than the file can hold"));
    CHECK(contains(image_failure(with_dimensions(good, 1u << 20, 2)), "damaged PNG"));  // beyond the side limit
    CHECK(contains(image_failure(with_dimensions(good, 0, 30)), "damaged PNG"));
}

TEST_CASE_FIXTURE(InTemporaryFolder, "misplaced paths") {
    // The image is valid, so the failed saves below can only be due to their paths.
    ZOX::Image image = maps::create<ZOX::Image>(ZOX::ImageType::Mono8, {4, 4}, nullptr, true);
    zoxsim::clear_last_error();
    // A null path is an argument error, while the save into a missing folder at the end must
    // report FileError.
    CHECK(!live(maps::load_image(nullptr)));
    CHECK(zoxsim::last_error_code() == int(ErrorCode::InvalidArgument));
    CHECK(!maps::save_image(image, nullptr));
    CHECK(contains(zoxsim::last_error_message(), "null pointer"));
    CHECK(!live(maps::load_image("")));
    CHECK(!live(maps::load_image(directory.c_str())));
    CHECK(contains(zoxsim::last_error_message(), "it is a directory"));
    CHECK(!live(maps::load_image(path_of("missing.png").c_str())));
    CHECK(contains(zoxsim::last_error_message(), "No such file"));
    CHECK(!maps::save_image(image, directory.c_str()));
    CHECK(!maps::save_image(image, (directory + "/").c_str()));
    CHECK(!maps::save_image(image, path_of("no/such/dir.png").c_str()));
    CHECK(zoxsim::last_error_code() == int(ErrorCode::FileError));
    maps::destroy(image, true);
}

// A save cut short by the file size limit (as a full disk would) keeps the old file.
TEST_CASE_FIXTURE(InTemporaryFolder, "failed save keeps old file") {
    const std::string path = path_of("depth.tiff");
    write_file(path, "old contents");
    // At four or more bytes per value, 256 x 256 values need at least 262144 bytes, far above the
    // 4096 allowed below.
    ZOX::DepthMap depth = maps::create<ZOX::DepthMap>(maps::PlainFormat::Values, {256, 256}, nullptr, true);

    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    // By default, writing past the limit raises SIGXFSZ, which ends the process. Once it is
    // ignored, the write returns an error that the save can handle.
    auto previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // Only the soft limit is lowered. The hard limit stays, so an unprivileged process can raise
    // the soft one again.
    small.rlim_cur = 4096;
    setrlimit(RLIMIT_FSIZE, &small);
    const bool tiff_saved = maps::save_depth_map(depth, path.c_str(), true);
    // Copied now because the second save may overwrite the last error.
    const std::string tiff_error = zoxsim::last_error_message();
    const bool text_saved = maps::save_depth_map(depth, path.c_str(), false);
    // Limit and signal handling apply to the whole process, so both are restored before any CHECK
    // can write output.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);

    CHECK((!tiff_saved && !text_saved));
    CHECK(contains(tiff_error, "write error"));
    CHECK(read_file(path) == "old contents");
    // The same save succeeds once the limit is back, which shows that the limit caused the
    // failures.
    CHECK(maps::save_depth_map(depth, path.c_str(), true));
    CHECK(read_file(path).size() > 256 * 256 * 4);
    // The fixture does not remove this name, so it would be reported as left behind.
    std::remove(path.c_str());
    maps::destroy(depth, true);
}

}  // namespace
