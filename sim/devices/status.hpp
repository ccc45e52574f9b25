#pragma once
// SDK functions that return an int status report success as 0 and failure as a nonzero value;
// here that value is the error code also set as the last error.

#include <new>
#include <stdexcept>
#include <string>

#include "core/errors.hpp"

namespace zoxsim {

inline int fail_status(ErrorCode code, std::string message) {
    set_last_error(code, std::move(message));
    return static_cast<int>(code);
}

namespace detail {
// The last error of an exception, without letting a failing allocation escape in turn.
inline int status_of_exception(ErrorCode code, const char* message) noexcept {
    try {
        return fail_status(code, message);
    } catch (...) {
        return static_cast<int>(code);
    }
}
}  // namespace detail

// Runs a status-returning body. An exception must not reach the entry, whose failure value for
// an int (0) would read as success.
template <class F>
int guarded_status(F&& body) noexcept {
    try {
        return body();
    } catch (const std::bad_alloc&) {
        return detail::status_of_exception(ErrorCode::OutOfMemory, "out of memory");
    } catch (const std::exception& error) {
        return detail::status_of_exception(ErrorCode::Internal, error.what());
    } catch (...) {
        return detail::status_of_exception(ErrorCode::Internal, "unknown internal error");
    }
}

}  // namespace zoxsim
