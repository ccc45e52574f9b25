#include "core/control.hpp"

#include <mutex>

#include "core/errors.hpp"
#include "core/handles.hpp"
#include "core/journal.hpp"
#include "core/script.hpp"

extern "C" const int zoxsim_control_abi = 1;

namespace zoxsim {
namespace {

struct ResetHooks {
    std::mutex mutex;
    std::vector<void (*)()> hooks;
};

ResetHooks& reset_hooks() {
    static ResetHooks instance;
    return instance;
}

}  // namespace

void on_reset(void (*hook)()) {
    ResetHooks& r = reset_hooks();
    std::lock_guard lock(r.mutex);
    r.hooks.push_back(hook);
}

void run_reset_hooks() {
    ResetHooks& r = reset_hooks();
    std::vector<void (*)()> hooks;
    {
        std::lock_guard lock(r.mutex);
        hooks = r.hooks;
    }
    for (auto hook : hooks) hook();
}

namespace control {

void enable_journal() { zoxsim::enable_journal(); }

void reset() {
    run_reset_hooks();
    clear_scripts();
    clear_journal();
    clear_last_error();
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

std::vector<std::string> functions() { return function_names(); }

}  // namespace control
}  // namespace zoxsim
