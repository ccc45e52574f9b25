/*
 * Keeps recorded calls in a bounded queue behind a process lock, which is free again in a forked
 * child.
 */
#include "core/journal.hpp"

#include <deque>
#include <mutex>

#include "core/locks.hpp"

namespace zoxsim {
namespace {

struct Journal {
    ProcessMutex mutex;
    std::deque<Call> calls;
};

Journal& journal() {
    static Journal& instance = *new Journal;  // never destroyed: calls may come while the process exits
    return instance;
}

}  // namespace

void enable_journal() { detail::journal_on.store(true); }

// Doesn't test whether the journal is enabled; that is left to the caller.
void record_call(const FunctionInfo& function, List args) {
    Journal& j = journal();
    std::lock_guard lock(j.mutex);
    // Dropping the oldest first keeps the size at the capacity: call 100001 pushes out call 1.
    if (j.calls.size() == kJournalCapacity) j.calls.pop_front();
    j.calls.push_back({&function, std::move(args)});
}

// Returns copies made under the lock, so later recording or clearing leaves the result unchanged.
std::vector<Call> recorded_calls(const std::string* name) {
    Journal& j = journal();
    std::lock_guard lock(j.mutex);
    std::vector<Call> result;
    for (const Call& call : j.calls)
        if (!name || call.function->name == *name) result.push_back(call);
    return result;
}

void clear_journal() {
    Journal& j = journal();
    std::lock_guard lock(j.mutex);
    j.calls.clear();
}

}  // namespace zoxsim
