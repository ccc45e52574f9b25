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
#include "replay/tar.hpp"

namespace {

using zoxsim::ErrorCode;
using zoxsim::Failure;
using zoxsim::replay::NpyFile;
using zoxsim::replay::TarArchive;

// A fresh temporary directory for one test. Each test declares it before the readers that open its
// files, so it is destroyed after them.
struct Folder {
    std::string path;
    Folder() {
        char name[] = "/tmp/zox-replay-tests-XXXXXX";
        // mkdtemp writes the chosen letters over the X's in place, so name has to be a writable
        // array rather than a pointer to a literal.
        path = mkdtemp(name);
    }
    ~Folder() {
        // The overload taking an error code reports a failed removal there instead of throwing,
        // which inside a destructor would end the whole test run.
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    // Truncates, so a loop of cases can reuse one file name. The stream is a temporary, closed at
    // the end of its statement, so the bytes are in the file before the path is returned.
    std::string write(const std::string& name, const std::string& bytes) const {
        const std::string file = path + "/" + name;
        std::ofstream(file, std::ios::binary | std::ios::trunc).write(bytes.data(), std::streamsize(bytes.size()));
        return file;
    }
};

// A version 1 .npy file: magic, version, header length, header padded with spaces to 64 bytes.
std::string npy(const std::string& dict, std::size_t values, int major = 1) {
    std::string header = dict;
    // Six bytes of magic and two of version come first, then a length of two bytes in version 1
    // and four in later ones. kHeader has 62 characters: 10 + 62 + 1 for the newline is 73, so
    // version 1 adds 55 spaces to reach 128.
    const std::size_t lead = major == 1 ? 10 : 12;
    while ((lead + header.size() + 1) % 64) header += ' ';
    header += '\n';
    std::string file = std::string("\x93NUMPY", 6) + static_cast<char>(major) + '\0';
    const std::size_t n = header.size();
    // The length is little-endian and counts the padding and the newline: 118 for kHeader in
    // version 1, 116 in version 2.
    file += static_cast<char>(n & 0xFF);
    file += static_cast<char>((n >> 8) & 0xFF);
    if (major != 1) file += std::string(2, '\0');
    file += header;
    for (std::size_t k = 0; k < values; ++k) {
        // Halves are exact in binary, so tests may compare with ==. The last of 18 values is 0.5 *
        // 17 = 8.5.
        const double value = 0.5 * static_cast<double>(k);
        file.append(reinterpret_cast<const char*>(&value), sizeof value);
    }
    return file;
}

const std::vector<std::size_t> kShape = {2, 3, 3};
const std::string kHeader = "{'descr': '<f8', 'fortran_order': False, 'shape': (2, 3, 3), }";

// Opens and reads in one try block, so a refusal at either stage is returned. A file that is
// accepted gives an empty string, in which the callers' searches find nothing and so fail.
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

// Zero-padded octal digits with a closing NUL, width bytes in all: 0644 in 8 bytes is 0000644 and
// the NUL. Only the first width - 1 characters are kept, so a value needs to fit in that many
// digits to be stored exactly.
std::string octal_field(std::uint64_t value, std::size_t width) {
    char text[32];
    std::snprintf(text, sizeof text, "%0*llo", static_cast<int>(width - 1), static_cast<unsigned long long>(value));
    return std::string(text, width - 1) + '\0';
}

// The sum counts the checksum field itself as eight spaces, hence the blanking first. Bytes are
// added unsigned, so those above 127 do not subtract. Any change to the block must come before
// this call, or the sum no longer matches.
std::string with_checksum(std::string block) {
    block.replace(148, 8, std::string(8, ' '));
    unsigned sum = 0;
    for (unsigned char c : block) sum += c;
    return block.replace(148, 8, octal_field(sum, 7) + ' ');
}

// A POSIX ustar header block for `name` (at most 100 bytes), with its checksum.
std::string ustar_header(const std::string& name, std::uint64_t size, char type = '0') {
    std::string block(512, '\0');
    block.replace(0, name.size(), name);
    block.replace(100, 8, octal_field(0644, 8));
    block.replace(124, 12, octal_field(size, 12));
    block[156] = type;
    // The literal is split because "\000" would be read as one octal escape, a single NUL, instead
    // of a NUL followed by two zero digits.
    block.replace(257, 8, std::string("ustar\0" "00", 8));
    return with_checksum(block);
}

// Data is padded to whole 512-byte blocks: 2 bytes gain 510. The outer remainder keeps empty data,
// or data that already fills its blocks, from gaining an extra one.
std::string member(const std::string& name, const std::string& data, char type = '0') {
    return ustar_header(name, data.size(), type) + data + std::string((512 - data.size() % 512) % 512, '\0');
}

// A pax header giving `path` to the member after it.
std::string pax_path(const std::string& path) {
    std::string record = " path=" + path + "\n";
    // A pax record starts with its own length, digits included, so the loop repeats until the
    // number agrees with itself. For "../x" the rest is 11 bytes and the length settles at 13; a
    // rest of 98 goes through 100 to 101.
    std::size_t length = record.size();
    while (std::to_string(length).size() + record.size() != length) length = std::to_string(length).size() + record.size();
    return member("PaxHeader", std::to_string(length) + record, 'x');
}

// Only constructs the archive, so the failures returned here come from opening it, before a member
// is asked for.
std::string tar_failure(const std::string& path) {
    try {
        TarArchive archive(path);
    } catch (const Failure& failure) {
        CHECK(failure.code == ErrorCode::FileError);
        return failure.what();
    }
    return "";
}

}  // namespace

TEST_CASE("tar members read as their byte range of the archive, every read bounded by the member") {
    Folder folder;
    const std::string values = npy(kHeader, 18);
    const std::string long_name = std::string(150, 'd') + "/points.npy";
    // The short member lacks its last 8-byte value and has another member behind it, so a read
    // running past its end would find bytes to return. The two zero blocks at the end close the
    // archive.
    const std::string archive = folder.write(
        "rec.tar", member("./manifest.json", "{}") + member("dir/", "", '5') + pax_path(long_name) +
                       member("ignored-short-name", values) + member("short.npy", values.substr(0, values.size() - 8)) +
                       member("next", "trailing bytes the member before must not reach") + std::string(1024, '\0'));
    REQUIRE(TarArchive::is_tar(archive));
    CHECK_FALSE(TarArchive::is_tar(folder.write("not.tar", std::string(600, 'x'))));
    TarArchive tar(archive);
    // Stored as "./manifest.json" and asked for without the prefix; short.npy below is the
    // reverse.
    const zoxsim::io::FilePart manifest = tar.member("manifest.json");
    CHECK(manifest.length == 2);
    NpyFile file(tar.member(long_name), kShape);
    std::vector<double> read(18);
    file.read(read);
    CHECK(read[17] == 8.5);
    // A member one value short fails as truncated, though the archive holds more bytes after it.
    try {
        NpyFile short_file(tar.member("./short.npy"), kShape);
        FAIL("a short member was read");
    } catch (const Failure& failure) {
        CHECK(std::string(failure.what()).find(archive + ":short.npy") != std::string::npos);
        CHECK(std::string(failure.what()).find("truncated") != std::string::npos);
    }
    // The pax path replaces the name in the header after it, so that shorter name must not be
    // found.
    CHECK_THROWS_WITH_AS(tar.member("ignored-short-name"), doctest::Contains("holds no such member"), Failure);
    CHECK_THROWS_WITH_AS(tar.member("dir"), doctest::Contains("holds no such member"), Failure);
}

TEST_CASE("damaged tar headers are refused naming the archive and the member") {
    Folder folder;
    std::string bad_checksum = member("a.npy", "x");
    // Changed after the checksum was taken, which leaves the sum off by one. The message then
    // gives the name as it now stands, b.npy.
    bad_checksum[0] = 'b';
    std::string huge_pax = ustar_header("PaxHeader", std::uint64_t{1} << 40, 'x');
    std::string not_octal = ustar_header("a.npy", 0);
    // The checksum is taken again so that the header passes that check and is refused for its size
    // digits.
    not_octal = with_checksum(not_octal.replace(124, 3, "9z9"));
    struct Case {
        const char* name;
        std::string bytes;
        const char* message;
    };
    const Case cases[] = {
        {"size beyond the file", ustar_header("a.npy", 4096) + std::string(512, 'v'), "member 'a.npy': its size 4096 runs beyond"},
        {"a partial header", member("a.npy", "x") + std::string(100, '\0'), "truncated after member 'a.npy'"},
        {"a wrong checksum", member("a.npy", "x") + bad_checksum, "member 'b.npy': its header's checksum is wrong"},
        {"climbing out", member("captures/../../etc/passwd", "x"), "member 'captures/../../etc/passwd': its name is absolute"},
        {"an absolute name", member("/etc/passwd", "x"), "member '/etc/passwd': its name is absolute"},
        {"a pax path climbing out", pax_path("../x") + member("x", "x"), "member '../x'"},
        {"a huge pax header", huge_pax, "runs beyond"},
        {"a malformed pax header", member("PaxHeader", "99 path=x\n", 'x') + member("x", "x"), "pax header is malformed"},
        {"a size that is not octal", not_octal + std::string(512, '\0'), "not an octal number"},
        {"not ustar after a member", member("a.npy", "x") + std::string(512, 'j'), "is not a ustar header"},
    };
    for (const Case& c : cases) {
        INFO(std::string(c.name));
        const std::string path = folder.write("bad.tar", c.bytes);
        const std::string message = tar_failure(path);
        INFO(message);
        CHECK(message.find(path) != std::string::npos);
        CHECK(message.find(c.message) != std::string::npos);
    }
}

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
    // 2^32 * 2^32 * 3 wraps to 0 in 64 bits, so a size computed from this shape could look small.
    // The expected message is the one about the shape itself.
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
    // Rewrites the manifest, opens the folder and returns the refusal's message, after checking
    // that it names the manifest. An accepted manifest returns an empty string, which fails the
    // caller's search.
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
    // The explicit length of 14 keeps the text from ending at the NUL inside it.
    CHECK(refusal(std::string("{\"format\"\0: 1}", 14)).find("NUL") != std::string::npos);
    CHECK(refusal("{\"format\": \"zox recording\", \"version\": \"3.1\"}").find("newer than this reader's 1.0") !=
          std::string::npos);
    CHECK(refusal("{\"format\": \"zox recording\", \"version\": \"1.0\", \"kind\": \"x3\"}").find("kind") !=
          std::string::npos);
    // The brackets are never closed, so a complaint about nesting shows that the depth limit was
    // met before the end of the text.
    std::string deep = "{\"format\": ";
    for (int k = 0; k < 100; ++k) deep += "[";
    CHECK(refusal(deep).find("nests") != std::string::npos);
}
