#pragma once
// The SDK's last error: one code and message for the whole process, as the SDK reports it.
// Failing calls set it; successful calls leave it as it was.

#include <stdexcept>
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

// A failure with its SDK error code, thrown where the problem is found (deep inside a file
// parser, say) and turned into the SDK's failure value and last error at the function's edge.
struct Failure : std::runtime_error {
    ErrorCode code;
    Failure(ErrorCode error_code, const std::string& message)
        : std::runtime_error(message), code(error_code) {}
};

// Runs `work`; a Failure it throws becomes fail<R> with that code and message.
template <class R, class Work>
R reported(Work&& work) {
    try {
        return work();
    } catch (const Failure& failure) {
        return fail<R>(failure.code, failure.what());
    }
}

}  // namespace zoxsim
