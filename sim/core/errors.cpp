#include "core/errors.hpp"

#include <mutex>

#include "core/locks.hpp"
#include "core/utf8.hpp"

namespace zoxsim {
namespace {

struct LastError {
    ProcessMutex mutex;
    int code = 0;
    std::string message;
};

// Never destroyed: calls may fail while the process exits.
LastError& last_error() {
    static LastError& state = *new LastError;
    return state;
}

}  // namespace

// Messages quote what callers and files gave (paths, lines of a header), which need not be
// text: they are made valid UTF-8 here, once for every message.
void set_last_error(ErrorCode code, std::string message) {
    std::string text = valid_utf8(message);
    LastError& state = last_error();
    std::lock_guard lock(state.mutex);
    state.code = static_cast<int>(code);
    state.message = std::move(text);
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
