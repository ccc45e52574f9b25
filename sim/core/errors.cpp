/*
 * Keeps one process-wide error code and message behind a mutex that the setter and both getters
 * share.
 */
#include "core/errors.hpp"

#include <mutex>


namespace zoxsim {
namespace {

struct LastError {
    std::mutex mutex;
    int code = 0;
    std::string message;
};

// Built on first use, so it is ready even for a call made while other globals are still being
// initialised.
LastError& last_error() {
    static LastError state;
    return state;
}

}  // namespace

void set_last_error(ErrorCode code, std::string message) {
    LastError& state = last_error();
    std::lock_guard lock(state.mutex);
    state.code = static_cast<int>(code);
    state.message = std::move(message);
}

void clear_last_error() { set_last_error(ErrorCode::None, ""); }

int last_error_code() {
    LastError& state = last_error();
    std::lock_guard lock(state.mutex);
    return state.code;
}

std::string last_error_message() {
    LastError& state = last_error();
    std::lock_guard lock(state.mutex);
    return state.message;
}

}  // namespace zoxsim
