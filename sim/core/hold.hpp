#pragma once
// Held functions: a call of a held SDK function waits on entry (once journalled) until the hold
// is released or the call has waited the hold's timeout. Tests use it to be sure that a call is
// in progress while they look at what its caller does meanwhile.

#include <chrono>
#include <cstdint>
#include <string>

#include "core/registry.hpp"

namespace zoxsim {

// Holds every overload of `name`. Throws std::invalid_argument for an unknown name.
void add_hold(const std::string& name, std::chrono::milliseconds timeout);

// Lets the waiting calls of `name` go and ends its hold.
void release_hold(const std::string& name);

// How many calls of `name` wait at its hold now.
std::int64_t calls_held(const std::string& name);

// Waits while `function` is held.
void wait_if_held(const FunctionInfo& function);

// Releases every hold.
void clear_holds();

}  // namespace zoxsim
