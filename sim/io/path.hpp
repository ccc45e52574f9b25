#pragma once

#include <cstddef>
#include <cstring>
#include <string>

#include "maps/failure.hpp"

namespace zoxsim::io {

// Files are read and written through buffers of this size: large sequential transfers.
constexpr std::size_t kStreamBuffer = std::size_t{1} << 20;

// The path a caller gave; throws a Failure for a null pointer or an empty text.
inline std::string file_name(const char* path) {
    if (!path) throw Failure(ErrorCode::InvalidArgument, "the file name is a null pointer");
    if (!*path) throw Failure(ErrorCode::FileError, "the file name is empty");
    return path;
}

// The system's text for an errno value.
inline std::string error_text(int error) {
    char buffer[256];
    return strerror_r(error, buffer, sizeof buffer);
}

}  // namespace zoxsim::io
