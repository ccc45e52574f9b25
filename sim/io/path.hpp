#pragma once

#include <string>

#include "maps/failure.hpp"

namespace zoxsim::io {

// The path a caller gave; throws a Failure for a null pointer or an empty text.
inline std::string file_name(const char* path) {
    if (!path) throw Failure(ErrorCode::InvalidArgument, "the file name is a null pointer");
    if (!*path) throw Failure(ErrorCode::FileError, "the file name is empty");
    return path;
}

}  // namespace zoxsim::io
