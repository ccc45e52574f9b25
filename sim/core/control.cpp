/*
 * Drives the simulator from outside the SDK by forwarding to the core modules, with a little
 * checking and conversion on the way. The holds, scripts and journal changed here are what entry()
 * consults on each SDK call. It journals the call first, then waits at a hold, then takes a
 * script, so a call that is still held can still pick up a script added meanwhile.
 */
#include "core/control.hpp"

#include <algorithm>
#include <chrono>
#include <stdexcept>

#include "core/errors.hpp"
#include "core/hold.hpp"
#include "core/journal.hpp"
#include "core/live.hpp"
#include "core/parallel.hpp"
#include "core/reset.hpp"
#include "core/script.hpp"

extern "C" const int zoxsim_control_abi = 1;

namespace zoxsim {
namespace control {

void enable_journal() { zoxsim::enable_journal(); }

void reset() {
    run_reset_hooks();
    clear_holds();
    clear_scripts();
    clear_journal();
    // Follows the hooks, so an error recorded while they run does not outlive the reset.
    clear_last_error();
    set_thread_budget(0);
}

std::vector<CallRecord> calls(const std::optional<std::string>& name) {
    std::vector<CallRecord> result;
    for (Call& call : recorded_calls(name ? &*name : nullptr))
        result.push_back({call.function->name, std::move(call.args)});
    return result;
}

void clear_calls() { clear_journal(); }

void script(const std::string& name, const std::optional<Value>& returns,
            const std::optional<List>& outs, std::int64_t times) {
    add_script(name, returns, outs, times);
}

void hold(const std::string& name, double timeout_seconds) {
    // Written as a negated range so that NaN, which fails every comparison, is rejected too.
    if (!(timeout_seconds > 0 && timeout_seconds <= 3600))
        throw std::invalid_argument("the timeout must be more than 0 and at most 3600 seconds");
    const auto timeout = std::chrono::duration<double>(timeout_seconds);
    // Rounds up so the wait is not shorter than asked: 0.0015 seconds becomes 2 ms.
    add_hold(name, std::max(std::chrono::milliseconds(1), std::chrono::ceil<std::chrono::milliseconds>(timeout)));
}

void release(const std::string& name) { release_hold(name); }

std::int64_t held(const std::string& name) { return calls_held(name); }

std::vector<std::string> functions() { return function_names(); }

std::vector<std::pair<std::string, std::int64_t>> live_objects() { return live_counts(); }

void set_capture_threads(int threads) { set_thread_budget(threads); }

int capture_threads() { return thread_budget(); }

}  // namespace control
}  // namespace zoxsim
