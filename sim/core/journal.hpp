#pragma once
// The journal of SDK calls. It records nothing until zoxsim asks for it, and keeps only the
// newest calls so that a long-running script never grows it without bound.

#include <atomic>
#include <cstddef>
#include <string>
#include <vector>

#include "core/registry.hpp"

namespace zoxsim {

inline constexpr std::size_t kJournalCapacity = 100000;

struct Call {
    const FunctionInfo* function;
    List args;
};

namespace detail {
inline std::atomic<bool> journal_on{false};
}

inline bool journal_enabled() { return detail::journal_on.load(std::memory_order_relaxed); }
void enable_journal();
void record_call(const FunctionInfo& function, List args);
// The journal, oldest first; only the calls of `name` unless it is null.
std::vector<Call> recorded_calls(const std::string* name);
void clear_journal();

}  // namespace zoxsim
