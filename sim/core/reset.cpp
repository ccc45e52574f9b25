/*
 * Collects reset callbacks in one mutex-guarded list and runs them in registration order.
 */
#include "core/reset.hpp"

#include <mutex>
#include <vector>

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
        // Only the copy is made under the lock, so a hook may call on_reset without deadlock; its
        // addition runs from the next reset.
        std::lock_guard lock(r.mutex);
        hooks = r.hooks;
    }
    for (auto hook : hooks) hook();
}

}  // namespace zoxsim
