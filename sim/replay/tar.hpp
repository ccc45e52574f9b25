#pragma once
// An uncompressed tar of a recording, as zox's recorder writes it (POSIX ustar headers, pax
// headers for long names and sizes). Opening lists its regular members from their headers
// alone; a member's bytes are then read in place, as a byte range of the archive, by the
// capture that needs them. Every header is checked (checksum, sizes within the file, names
// inside the archive) before it is believed; a problem is a Failure (file error) naming the
// archive and the member.

#include <cstdint>
#include <string>
#include <unordered_map>

#include "io/input_file.hpp"

namespace zoxsim::replay {

class TarArchive {
public:
    // Whether the file at `path` starts with a tar header (a regular file whose first block
    // names the ustar format); false for anything else, including files that cannot be read.
    static bool is_tar(const std::string& path);

    explicit TarArchive(const std::string& path);

    const std::string& path() const { return path_; }
    // The member named `name` (a relative path, as a manifest gives it), or a Failure naming
    // both when the archive does not hold it.
    io::FilePart member(const std::string& name) const;

private:
    struct Range {
        std::uint64_t offset;
        std::uint64_t size;
    };
    std::string path_;
    std::unordered_map<std::string, Range> members_;
};

// A member's name as the archive's index keys it: "./" and empty components dropped; empty when
// the name is absolute or climbs out with "..".
std::string tar_member_key(const std::string& name);

}  // namespace zoxsim::replay
