#pragma once
// The control interface of the virtual SDK, used by the zoxsim package. It is not part of the
// camera SDK: a vendor library has none of it, which is how zoxsim tells the two apart.

#include <ZOX/Platform.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/value.hpp"

// Present only in the virtual SDK; its value is the version of this control interface.
extern "C" {
ZOX_API extern const int zoxsim_control_abi;
}

namespace zoxsim::control {

struct CallRecord {
    std::string name;
    List args;
};

ZOX_API void enable_journal();
// Fresh state: default devices, system not initialised, empty journal, no scripts, no error.
ZOX_API void reset();
ZOX_API std::vector<CallRecord> calls(const std::optional<std::string>& name);
ZOX_API void clear_calls();
// Throws std::invalid_argument naming the problem when the script fits the function nowhere.
ZOX_API void script(const std::string& name, const std::optional<Value>& returns,
                    const std::optional<List>& outs, std::int64_t times);
// Makes calls of `name` wait on entry until release(name) or for `timeout_seconds` each. Throws
// std::invalid_argument for an unknown name or a timeout outside 0 < timeout <= 3600.
ZOX_API void hold(const std::string& name, double timeout_seconds);
ZOX_API void release(const std::string& name);
// How many calls of `name` wait at its hold now.
ZOX_API std::int64_t held(const std::string& name);
// The qualified names of all SDK functions the library defines.
ZOX_API std::vector<std::string> functions();
// The number of live objects of every kind, by name ("images", "x1_cameras", ...).
ZOX_API std::vector<std::pair<std::string, std::int64_t>> live_objects();

// The most threads one capture uses, its caller included: every core the process may run on
// by default, which reset() restores; set 0 for the default.
ZOX_API void set_capture_threads(int threads);
ZOX_API int capture_threads();

}  // namespace zoxsim::control
