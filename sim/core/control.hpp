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
// The qualified names of all SDK functions the library defines.
ZOX_API std::vector<std::string> functions();
// The number of live objects of every kind, by name ("images", "x1_cameras", ...).
ZOX_API std::vector<std::pair<std::string, std::int64_t>> live_objects();

}  // namespace zoxsim::control
