/*
 * Forwards the control interface to the script table, journal, error state and live counts,
 * holding no changing state of its own.
 */
#include "core/control.hpp"

#include "core/errors.hpp"
#include "core/journal.hpp"
#include "core/live.hpp"
#include "core/reset.hpp"
#include "core/script.hpp"

extern "C" const int zoxsim_control_abi = 1;

namespace zoxsim {
namespace control {

void enable_journal() { zoxsim::enable_journal(); }

void reset() {
    // Hooks run first, so any call or error they might record is wiped by the clears that follow.
    run_reset_hooks();
    clear_scripts();
    clear_journal();
    clear_last_error();
}

std::vector<CallRecord> calls(const std::optional<std::string>& name) {
    std::vector<CallRecord> result;
    // recorded_calls returns copies, so moving the arguments out leaves the journal itself
    // unchanged.
    for (Call& call : recorded_calls(name ? &*name : nullptr))
        result.push_back({call.function->name, std::move(call.args)});
    return result;
}

void clear_calls() { clear_journal(); }

void script(const std::string& name, const std::optional<Value>& returns,
            const std::optional<List>& outs, std::int64_t times) {
    add_script(name, returns, outs, times);
}

std::vector<std::string> functions() { return function_names(); }

std::vector<std::pair<std::string, std::int64_t>> live_objects() { return live_counts(); }

}  // namespace control
}  // namespace zoxsim
