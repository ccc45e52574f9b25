#pragma once
// Scripted results: the next calls of a function skip the simulation and return what a test
// chose. Scripts are checked against the function's description when they are made, so a
// call that consumes one never meets a value it cannot decode.

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

#include "core/registry.hpp"

namespace zoxsim {

struct ScriptedCall {
    Value returns;             // None for a void function
    std::optional<List> outs;  // one value per out-parameter; None items write nothing
};

namespace detail {
inline std::atomic<std::size_t> scripts_queued{0};
}

// Queues `times` scripted calls of `name`. `returns` is empty when the caller gave none.
// Throws std::invalid_argument naming the problem when the script fits no overload.
void add_script(const std::string& name, const std::optional<Value>& returns,
                const std::optional<List>& outs, std::int64_t times);

// The scripted call for this function, if the oldest script queued under its name fits it.
std::optional<ScriptedCall> take_script(const FunctionInfo& function);

void clear_scripts();

}  // namespace zoxsim
