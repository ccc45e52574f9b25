/*
 * Indexes an uncompressed tar by walking its headers, so that members can later be read as byte
 * ranges of the archive. The constructor reads one 512-byte header at a time, checks it, stores a
 * regular member's data offset and size under a normalised name, and jumps over the data. Extended
 * headers describe the member that follows, so their values wait in `pending` until that member
 * has used them. member() normalises the requested name with the same function, so "./a" and "a"
 * find one entry.
 */
#include "replay/tar.hpp"

#include <sys/types.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>

#include "core/errors.hpp"
#include "io/path.hpp"

namespace zoxsim::replay {
namespace {

constexpr std::size_t kBlock = 512;
using Block = std::array<unsigned char, kBlock>;

// Header fields: offset and length in the block.
struct Field {
    std::size_t at;
    std::size_t length;
};
constexpr Field kName{0, 100}, kSize{124, 12}, kChecksum{148, 8}, kMagic{257, 6}, kPrefix{345, 155};
constexpr std::size_t kTypeAt = 156;

// A pax header holds a few records; a long one is not the recorder's.
constexpr std::uint64_t kMaxPaxBytes = 1 << 20;
// Header fields alone give at most 155 + 1 + 100 = 256 characters; only an extended header can
// bring a longer name.
constexpr std::size_t kMaxName = 4096;

// A name that fills its whole field has no closing NUL, so the search stops at the field's end.
std::string text(const Block& block, Field field) {
    const char* begin = reinterpret_cast<const char*>(block.data()) + field.at;
    return std::string(begin, std::find(begin, begin + field.length, '\0'));
}

// An octal number, as ustar writes it: optional leading spaces, digits, then NUL or space.
std::optional<std::uint64_t> octal(const Block& block, Field field) {
    // For example "00000001750" followed by NUL gives 512 + 448 + 40 = 1000. A field without
    // digits, or with anything but spaces and NULs after them, gives no value.
    std::size_t k = field.at;
    const std::size_t end = field.at + field.length;
    while (k < end && block[k] == ' ') ++k;
    std::uint64_t value = 0;
    bool digits = false;
    for (; k < end && block[k] >= '0' && block[k] <= '7'; ++k, digits = true) {
        // Tested before the shift, which would otherwise push the top three bits out unnoticed.
        if (value > (UINT64_MAX >> 3)) return std::nullopt;
        value = value << 3 | static_cast<std::uint64_t>(block[k] - '0');
    }
    for (; k < end; ++k)
        if (block[k] != ' ' && block[k] != '\0') return std::nullopt;
    if (!digits) return std::nullopt;
    return value;
}

// The sum of the header's bytes with its checksum field read as spaces; old tars summed signed bytes.
bool checksum_holds(const Block& block) {
    const std::optional<std::uint64_t> stored = octal(block, kChecksum);
    if (!stored) return false;
    std::uint64_t unsigned_sum = 0;
    std::int64_t signed_sum = 0;
    for (std::size_t k = 0; k < kBlock; ++k) {
        const bool in_field = k >= kChecksum.at && k < kChecksum.at + kChecksum.length;
        const unsigned char byte = in_field ? ' ' : block[k];
        unsigned_sum += byte;
        // The two sums differ only for bytes from 128 up: 0xC3 adds 195 to one and takes 61 from
        // the other.
        signed_sum += static_cast<signed char>(byte);
    }
    return *stored == unsigned_sum || static_cast<std::int64_t>(*stored) == signed_sum;
}

bool is_zero(const Block& block) {
    return std::all_of(block.begin(), block.end(), [](unsigned char b) { return b == 0; });
}

// Compares five characters only, because the sixth differs between POSIX (NUL) and GNU (space)
// headers; the constructor looks at that one itself.
bool has_magic(const Block& block) { return std::memcmp(block.data() + kMagic.at, "ustar", 5) == 0; }

// What a pax header says of the next member: "LENGTH key=value\n" records.
struct PaxOverrides {
    std::optional<std::string> path;
    std::optional<std::uint64_t> size;
};

// LENGTH counts the whole record, its own digits and the newline included. In "13 path=a/bc\n" the
// space is at 2, so the record is the 9 characters from 3 on, "path=a/bc". Keys other than path
// and size are skipped, and a repeated key keeps its last value.
std::optional<PaxOverrides> parse_pax(const std::string& data) {
    PaxOverrides out;
    std::size_t at = 0;
    while (at < data.size()) {
        std::size_t k = at, length = 0;
        for (; k < data.size() && data[k] >= '0' && data[k] <= '9'; ++k) {
            length = length * 10 + static_cast<std::size_t>(data[k] - '0');
            // Checked after each digit, so a long run of digits is refused before `length` can
            // overflow.
            if (length > data.size()) return std::nullopt;
        }
        if (k == at || k >= data.size() || data[k] != ' ' || length > data.size() - at || data[at + length - 1] != '\n')
            return std::nullopt;
        const std::string record = data.substr(k + 1, at + length - 1 - (k + 1));
        const std::size_t equals = record.find('=');
        if (equals == std::string::npos) return std::nullopt;
        const std::string key = record.substr(0, equals), value = record.substr(equals + 1);
        if (key == "path") out.path = value;
        if (key == "size") {
            std::uint64_t size = 0;
            // The largest number of 19 digits is below 2^64, so the sum below cannot overflow.
            if (value.empty() || value.size() > 19 || value.find_first_not_of("0123456789") != std::string::npos)
                return std::nullopt;
            for (char c : value) size = size * 10 + static_cast<std::uint64_t>(c - '0');
            out.size = size;
        }
        at += length;
    }
    return out;
}

// Data fills whole blocks: 1000 bytes take 1024, 512 take 512, and an empty member takes none.
std::uint64_t padded(std::uint64_t size) { return (size + kBlock - 1) / kBlock * kBlock; }

}  // namespace

// For example "./maps//a.npy" becomes "maps/a.npy". Both the index and the lookups go through
// here, so a change affects them alike.
std::string tar_member_key(const std::string& name) {
    if (name.empty() || name.front() == '/') return "";
    std::string key;
    std::size_t at = 0;
    while (at <= name.size()) {
        std::size_t slash = name.find('/', at);
        if (slash == std::string::npos) slash = name.size();
        const std::string part = name.substr(at, slash - at);
        if (part == "..") return "";
        if (!part.empty() && part != ".") key += (key.empty() ? "" : "/") + part;
        at = slash + 1;
    }
    return key;
}

// Looks at the magic alone and leaves the checksum to the constructor, so a damaged tar is still
// taken for a tar and its fault gets reported.
bool TarArchive::is_tar(const std::string& path) {
    try {
        io::InputFile file(path.c_str(), kBlock);
        Block block{};
        if (file.length() < kBlock) return false;
        file.read(block.data(), kBlock);
        return has_magic(block);
    } catch (const Failure&) {
        return false;
    }
}

TarArchive::TarArchive(const std::string& path) : path_(path) {
    io::InputFile file(path.c_str(), kBlock);
    const std::uint64_t length = file.length();
    std::uint64_t at = 0;
    PaxOverrides pending;
    std::string last = "(none)";  // the member before a problem, to place it
    // Relies on fail() throwing: the code after each call uses the values that were just refused.
    auto refuse = [&](const std::string& name, const std::string& problem) {
        file.fail(name.empty() ? problem : "member '" + name + "': " + problem);
    };
    auto seek = [&](std::uint64_t offset) {
        if (::fseeko(file.stream(), static_cast<off_t>(offset), SEEK_SET) != 0) file.fail(io::error_text(errno));
    };
    // An archive may also end without a zero block, or without the padding of its last member;
    // `at` then reaches or passes the length.
    while (at < length) {
        if (length - at < kBlock) refuse("", "the archive is truncated after member '" + last + "'");
        Block block{};
        seek(at);
        file.read(block.data(), kBlock);
        if (is_zero(block)) break;  // the end of the archive
        if (!has_magic(block)) refuse("", "the header after member '" + last + "' is not a ustar header");
        if (!checksum_holds(block))
            refuse(text(block, kName), "its header's checksum is wrong (after member '" + last + "')");
        std::string name = text(block, kName);
        const bool posix = block[kMagic.at + 5] == '\0';  // GNU's "ustar  " has no prefix field
        if (const std::string prefix = posix ? text(block, kPrefix) : ""; !prefix.empty()) name = prefix + "/" + name;
        // An extended header's name replaces the one in the header, prefix included.
        if (pending.path) name = *pending.path;
        const std::optional<std::uint64_t> header_size = octal(block, kSize);
        if (!header_size && !pending.size) refuse(name, "its size is not an octal number");
        const std::uint64_t size = pending.size ? *pending.size : *header_size;
        const std::uint64_t data = at + kBlock;
        // A whole header block was read, so `data` is at most `length` and the subtraction cannot
        // wrap.
        if (size > length - data) refuse(name, "its size " + std::to_string(size) + " runs beyond the archive's end");
        const char type = static_cast<char>(block[kTypeAt]);
        // Links, devices, folders and FIFOs have no data; any other type has its size's.
        const bool no_data = type >= '1' && type <= '6';
        if (type == 'x' || type == 'L') {
            // The size is already known to fit the archive, but that may be huge; this bounds the
            // string allocated next.
            if (size > kMaxPaxBytes) refuse(name, "its extended header is too long");
            std::string extended(static_cast<std::size_t>(size), '\0');
            file.read(extended.data(), extended.size());
            if (type == 'x') {
                std::optional<PaxOverrides> parsed = parse_pax(extended);
                if (!parsed) refuse(name, "its pax header is malformed");
                // Copied field by field, so an earlier extended header's value stays unless this
                // one sets it too.
                if (parsed->path) pending.path = parsed->path;
                if (parsed->size) pending.size = parsed->size;
            } else {
                pending.path = extended.substr(0, extended.find('\0'));
            }
        } else {
            if (name.size() > kMaxName) refuse(name.substr(0, 64) + "...", "its name is too long");
            if (type == '0' || type == '\0' || type == '7') {
                const std::string key = tar_member_key(name);
                if (key.empty()) refuse(name, "its name is absolute or leaves the archive with '..'");
                members_[key] = Range{data, size};  // a later copy replaces an earlier one, as tar extracts
                last = name;
            }
            // Cleared after any member that is not an extended header, even one that is not
            // indexed, so its name and size do not pass to the next.
            pending = {};
        }
        at = data + (no_data ? 0 : padded(size));
    }
}

// An absolute name or one with ".." has an empty key and gets the same Failure as a name the
// archive lacks.
io::FilePart TarArchive::member(const std::string& name) const {
    const std::string key = tar_member_key(name);
    const auto found = members_.find(key);
    if (key.empty() || found == members_.end())
        throw Failure(ErrorCode::FileError,
                      "cannot read '" + path_ + ":" + name + "': the archive holds no such member");
    return io::FilePart(path_, key, found->second.offset, found->second.size);
}

}  // namespace zoxsim::replay
