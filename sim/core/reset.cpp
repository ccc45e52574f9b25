/*
 * Keeps a process-wide list of functions and calls them in the order they were added.
 */
#include "core/reset.hpp"

#include <mutex>

#include "core/locks.hpp"
#include <vector>

namespace zoxsim {
namespace {

struct ResetHooks {
    ProcessMutex mutex;
    std::vector<void (*)()> hooks;
};

ResetHooks& reset_hooks() {
    static ResetHooks& instance = *new ResetHooks;  // never destroyed: calls may come while the process exits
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
        // Hooks run on a copy, outside the mutex, so a hook that itself calls on_reset does not
        // wait on a lock its own thread holds.
        hooks = r.hooks;
    }
    for (auto hook : hooks) hook();
}

}  // namespace zoxsim
