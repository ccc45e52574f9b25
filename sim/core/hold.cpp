/*
 * Parks calls on one shared condition variable, with a map from function name to the hold in
 * force. A waiting call leaves when its own hold's flag is set or its timeout runs out. One mutex
 * guards the map and every hold's fields, and the atomic count changes only under it, so it
 * matches the map's size.
 */
#include "core/hold.hpp"

#include <atomic>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>

namespace zoxsim {
namespace {

// Shared by the map and the calls waiting on it, so a waiter can still read `released` after the
// entry is erased. A later hold of the same name is a new object whose `waiting` starts at 0.
struct Hold {
    std::chrono::milliseconds timeout;
    std::int64_t waiting = 0;
    bool released = false;
};

struct HoldTable {
    std::mutex mutex;
    std::condition_variable changed;
    std::map<std::string, std::shared_ptr<Hold>> holds;
};

std::atomic<std::size_t> holds_in_place{0};

// Never destroyed: a call may still wait here while the process exits.
HoldTable& table() {
    static HoldTable* instance = new HoldTable;
    return *instance;
}

void release_locked(HoldTable& t, std::map<std::string, std::shared_ptr<Hold>>::iterator hold) {
    hold->second->released = true;
    t.holds.erase(hold);
    --holds_in_place;
}

}  // namespace

void add_hold(const std::string& name, std::chrono::milliseconds timeout) {
    if (overloads(name).empty()) throw std::invalid_argument("no SDK function is named '" + name + "'");
    if (timeout.count() <= 0) throw std::invalid_argument("the timeout must be positive");
    HoldTable& t = table();
    std::lock_guard lock(t.mutex);
    auto [hold, added] = t.holds.try_emplace(name, std::make_shared<Hold>());
    // Holding a name again only replaces the timeout: calls already waiting keep the deadline they
    // started with.
    hold->second->timeout = timeout;
    if (added) ++holds_in_place;
}

void release_hold(const std::string& name) {
    HoldTable& t = table();
    {
        std::lock_guard lock(t.mutex);
        auto hold = t.holds.find(name);
        if (hold == t.holds.end()) return;
        release_locked(t, hold);
    }
    t.changed.notify_all();
}

std::int64_t calls_held(const std::string& name) {
    HoldTable& t = table();
    std::lock_guard lock(t.mutex);
    auto hold = t.holds.find(name);
    return hold == t.holds.end() ? 0 : hold->second->waiting;
}

void wait_if_held(const FunctionInfo& function) {
    // With no hold in place, a call returns without touching the mutex.
    if (holds_in_place.load(std::memory_order_relaxed) == 0) return;
    HoldTable& t = table();
    std::unique_lock lock(t.mutex);
    auto found = t.holds.find(function.name);
    if (found == t.holds.end()) return;
    std::shared_ptr<Hold> hold = found->second;
    ++hold->waiting;
    // Wakes meant for other names reach this call too; the predicate sends it back to wait for the
    // rest of its time.
    t.changed.wait_for(lock, hold->timeout, [&] { return hold->released; });
    --hold->waiting;
}

void clear_holds() {
    HoldTable& t = table();
    {
        std::lock_guard lock(t.mutex);
        while (!t.holds.empty()) release_locked(t, t.holds.begin());
    }
    t.changed.notify_all();
}

}  // namespace zoxsim
