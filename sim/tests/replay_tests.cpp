// The readers behind replayed recordings: .npy headers checked against the expected shape and the
// file's length before anything is read, and manifests refused whole with the file named.

#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <doctest/doctest.h>

#include "core/errors.hpp"
#include "replay/npy.hpp"
#include "replay/recording.hpp"

namespace {

using zoxsim::ErrorCode;
using zoxsim::Failure;
using zoxsim::replay::NpyFile;

struct Folder {
    std::string path;
    Folder() {
        char name[] = "/tmp/zox-replay-tests-XXXXXX";
        path = mkdtemp(name);
    }
    ~Folder() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    std::string write(const std::string& name, const std::string& bytes) const {
        const std::string file = path + "/" + name;
        std::ofstream(file, std::ios::binary | std::ios::trunc).write(bytes.data(), std::streamsize(bytes.size()));
        return file;
    }
};

// A version 1 .npy file: magic, version, header length, header padded with spaces to 64 bytes.
std::string npy(const std::string& dict, std::size_t values, int major = 1) {
    std::string header = dict;
    const std::size_t lead = major == 1 ? 10 : 12;
    while ((lead + header.size() + 1) % 64) header += ' ';
    header += '\n';
    std::string file = std::string("\x93NUMPY", 6) + static_cast<char>(major) + '\0';
    const std::size_t n = header.size();
    file += static_cast<char>(n & 0xFF);
    file += static_cast<char>((n >> 8) & 0xFF);
    if (major != 1) file += std::string(2, '\0');
    file += header;
    for (std::size_t k = 0; k < values; ++k) {
        const double value = 0.5 * static_cast<double>(k);
        file.append(reinterpret_cast<const char*>(&value), sizeof value);
    }
    return file;
}

const std::vector<std::size_t> kShape = {2, 3, 3};
const std::string kHeader = "{'descr': '<f8', 'fortran_order': False, 'shape': (2, 3, 3), }";

std::string failure_of(const std::string& path) {
    try {
        NpyFile file(path, kShape);
        std::vector<double> values(file.count());
        file.read(values);
    } catch (const Failure& failure) {
        CHECK(failure.code == ErrorCode::FileError);
        return failure.what();
    }
    return "";
}

}  // namespace

TEST_CASE("npy files of the expected shape read exactly, in any header version") {
    Folder folder;
    for (int major : {1, 2, 3}) {
        CAPTURE(major);
        NpyFile file(folder.write("good.npy", npy(kHeader, 18, major)), kShape);
        REQUIRE(file.count() == 18);
        std::vector<double> values(18);
        file.read(values);
        CHECK(values[0] == 0.0);
        CHECK(values[17] == 8.5);
    }
}

TEST_CASE("npy files that do not hold what they must fail naming the file") {
    Folder folder;
    struct Case {
        const char* name;
        std::string bytes;
        const char* message;
    };
    const std::string huge = "{'descr': '<f8', 'fortran_order': False, 'shape': (4294967296, 4294967296, 3), }";
    const Case cases[] = {
        {"truncated values", npy(kHeader, 17), "truncated"},
        {"extra values", npy(kHeader, 19), "more bytes than its shape needs"},
        {"another shape", npy("{'descr': '<f8', 'fortran_order': False, 'shape': (3, 2, 3), }", 18), "shape is (3, 2, 3)"},
        {"a claimed huge shape", npy(huge, 18), "shape is (4294967296, 4294967296, 3)"},
        {"single precision", npy("{'descr': '<f4', 'fortran_order': False, 'shape': (2, 3, 3), }", 18), "'<f4' values"},
        {"Fortran order", npy("{'descr': '<f8', 'fortran_order': True, 'shape': (2, 3, 3), }", 18), "Fortran order"},
        {"no shape", npy("{'descr': '<f8', 'fortran_order': False, }", 18), "no shape"},
        {"a header longer than the file", std::string("\x93NUMPY\x01\x00\xff\xff{", 11), "does not fit the file"},
        {"not npy", "PK\x03\x04 a zip file", "not a NumPy .npy file"},
        {"empty", "", "truncated"},
        {"version 9", std::string("\x93NUMPY\x09\x00\x10\x00", 10) + std::string(16, ' '), "version 9"},
    };
    for (const Case& c : cases) {
        CAPTURE(c.name);
        const std::string path = folder.write("bad.npy", c.bytes);
        const std::string message = failure_of(path);
        CHECK(message.find(path) != std::string::npos);
        CHECK(message.find(c.message) != std::string::npos);
    }
    CHECK(failure_of(folder.path + "/missing.npy").find("No such file") != std::string::npos);
}

TEST_CASE("manifests are refused whole, naming the manifest") {
    Folder folder;
    const std::string manifest = folder.path + "/manifest.json";
    auto refusal = [&](const std::string& text) {
        folder.write("manifest.json", text);
        try {
            zoxsim::replay::Recording::open(folder.path, false);
        } catch (const Failure& failure) {
            CHECK(failure.code == ErrorCode::FileError);
            CHECK(std::string(failure.what()).find(manifest) != std::string::npos);
            return std::string(failure.what());
        }
        return std::string();
    };
    CHECK(refusal("[").find("not valid JSON") != std::string::npos);
    CHECK(refusal(std::string("{\"format\"\0: 1}", 14)).find("NUL") != std::string::npos);
    CHECK(refusal("{\"format\": \"zox recording\", \"version\": \"3.1\"}").find("newer than this reader's 1.0") !=
          std::string::npos);
    CHECK(refusal("{\"format\": \"zox recording\", \"version\": \"1.0\", \"kind\": \"x3\"}").find("kind") !=
          std::string::npos);
    std::string deep = "{\"format\": ";
    for (int k = 0; k < 100; ++k) deep += "[";
    CHECK(refusal(deep).find("nests") != std::string::npos);
}
