#pragma once
// The SDK's last error: one code and message for the whole process, as the SDK reports it.
// Failing calls set it; successful calls leave it as it was.

#include <string>
#include <type_traits>

namespace zoxsim {

enum class ErrorCode : int {
    None = 0,
    InvalidArgument = 1,
    InvalidHandle = 2,
    NotInitialized = 3,
    NotFound = 4,
    InvalidState = 5,
    FileError = 6,
    NotSupported = 7,
    OutOfMemory = 8,
    Internal = 9,
};

void set_last_error(ErrorCode code, std::string message);
void clear_last_error();
int last_error_code();
std::string last_error_message();

// Records the error and gives the failure value of R (false, null or the empty handle), so a
// failing SDK function reads `return fail<bool>(ErrorCode::InvalidHandle, "...");`. The SDK's
// int results are statuses where 0 means success, so an int failure is the nonzero error code.
template <class R>
R fail(ErrorCode code, std::string message) {
    set_last_error(code, std::move(message));
    if constexpr (std::is_same_v<R, int>) {
        return static_cast<int>(code);
    } else if constexpr (!std::is_void_v<R>) {
        return R{};
    }
}

}  // namespace zoxsim
