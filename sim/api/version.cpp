// Version text and the last error.

#include <ZOX/Version.h>

#include <string>

#include "core/entry.hpp"

namespace {
constexpr char kVersion[] = "1.0.0 (virtual camera SDK)";
}

namespace ZOX {

const char* GetVersion() {
    return zoxsim::entry<zoxsim::this_function()>(zoxsim::params(), [] { return kVersion; });
}

int GetLastError() {
    return zoxsim::entry<zoxsim::this_function()>(zoxsim::params(), [] { return zoxsim::last_error_code(); });
}

const char* GetLastErrorMessage() {
    return zoxsim::entry<zoxsim::this_function()>(zoxsim::params(), [] {
        // Each thread keeps its own copy, so the text stays valid while other threads fail
        // calls and replace the shared message.
        thread_local std::string message;
        message = zoxsim::last_error_message();
        return message.c_str();
    });
}

}  // namespace ZOX
