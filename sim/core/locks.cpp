#include "core/locks.hpp"

#include <pthread.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdio>
#include <exception>

namespace zoxsim {
namespace {

// Process locks are few (one per singleton, and a test's own tables): a fixed table, filled
// without a lock so that registering never waits on the fork handlers.
constexpr std::size_t kMaxProcessLocks = 256;
constinit std::array<std::atomic<ProcessMutex*>, kMaxProcessLocks> process_locks{};
constinit std::atomic<std::size_t> process_lock_count{0};

bool take_free_slot(std::size_t index, ProcessMutex* lock) {
    ProcessMutex* expected = nullptr;
    return process_locks[index].compare_exchange_strong(expected, lock);
}

void register_process_lock(ProcessMutex* lock) {
    for (;;) {
        const std::size_t used = std::min(process_lock_count.load(), kMaxProcessLocks);
        for (std::size_t k = 0; k < used; ++k)  // a slot a destroyed lock gave back
            if (take_free_slot(k, lock)) return;
        const std::size_t index = process_lock_count.fetch_add(1);
        if (index >= kMaxProcessLocks) {
            std::fputs("libZOX: too many process locks\n", stderr);
            std::terminate();
        }
        if (take_free_slot(index, lock)) return;  // else another lock took the new slot first
    }
}

void unregister_process_lock(ProcessMutex* lock) {
    const std::size_t count = std::min(process_lock_count.load(), kMaxProcessLocks);
    for (std::size_t k = 0; k < count; ++k) {
        ProcessMutex* expected = lock;
        process_locks[k].compare_exchange_strong(expected, nullptr);
    }
}

template <class F>
void for_each_process_lock(LockRank rank, F&& f) {
    const std::size_t count = std::min(process_lock_count.load(), kMaxProcessLocks);
    for (std::size_t k = 0; k < count; ++k) {
        ProcessMutex* lock = process_locks[k].load(std::memory_order_acquire);
        if (lock && lock->rank() == rank) f(*lock);
    }
}

}  // namespace

namespace detail {

// The object locks alive, linked through themselves. Its mutex is the innermost lock of all:
// held only to link or unlink one lock, and by the fork handlers last.
struct TrackedLockList {
    std::mutex mutex;
    TrackedLock* first = nullptr;
    // Process locks taken by the prepare handler, for the other two to let go.
    std::array<ProcessMutex*, kMaxProcessLocks> taken{};
    std::size_t taken_count = 0;

    void link(TrackedLock* lock) {
        std::lock_guard guard(mutex);
        lock->next_ = first;
        if (first) first->previous_ = lock;
        first = lock;
    }
    void unlink(TrackedLock* lock) {
        std::lock_guard guard(mutex);
        if (lock->previous_) lock->previous_->next_ = lock->next_;
        else first = lock->next_;
        if (lock->next_) lock->next_->previous_ = lock->previous_;
    }
    void mark_lost_in_child() {
        for (TrackedLock* lock = first; lock; lock = lock->next_) lock->after_fork_in_child();
    }
};

// Never destroyed: objects that outlive static destruction may still unlink their locks.
union ImmortalList {
    TrackedLockList list;
    constexpr ImmortalList() : list() {}
    ~ImmortalList() {}
};
constinit ImmortalList immortal_list;
constinit TrackedLockList& tracked_locks = immortal_list.list;

}  // namespace detail

namespace {

void before_fork() {
    detail::TrackedLockList& list = detail::tracked_locks;
    std::size_t taken = 0;
    for (LockRank rank : {LockRank::Outer, LockRank::Inner}) {
        for_each_process_lock(rank, [&](ProcessMutex& lock) {
            lock.lock();
            if (taken < list.taken.size()) list.taken[taken++] = &lock;
        });
    }
    list.mutex.lock();
    list.taken_count = taken;
}

void release_after_fork() {
    detail::TrackedLockList& list = detail::tracked_locks;
    const std::size_t taken = list.taken_count;
    list.mutex.unlock();
    for (std::size_t k = taken; k-- > 0;) list.taken[k]->unlock();
}

void after_fork_in_parent() { release_after_fork(); }

void after_fork_in_child() {
    detail::tracked_locks.mark_lost_in_child();
    release_after_fork();
}

// Installed when the first lock is made, so before any thread can hold one.
void install_fork_handlers() {
    static const bool installed = [] {
        return ::pthread_atfork(&before_fork, &after_fork_in_parent, &after_fork_in_child) == 0;
    }();
    (void)installed;
}

}  // namespace

ProcessMutex::ProcessMutex(LockRank rank) : rank_(rank) {
    install_fork_handlers();
    register_process_lock(this);
}

LostLock::LostLock()
    : Failure(ErrorCode::InvalidState,
              "another thread was using this object when the process forked, so it is unusable in this "
              "child process") {}

ProcessMutex::~ProcessMutex() { unregister_process_lock(this); }

namespace detail {

TrackedLock::TrackedLock() {
    install_fork_handlers();
    tracked_locks.link(this);
}

TrackedLock::~TrackedLock() { tracked_locks.unlink(this); }

void TrackedLock::after_fork_in_child() {
    if (in_use()) lost_.store(true, std::memory_order_release);
    forget_users();
}

void TrackedLock::enter() {
    if (!try_enter()) throw LostLock();
}

bool TrackedLock::try_enter() {
    users_.fetch_add(1, std::memory_order_seq_cst);
    if (!lost_.load(std::memory_order_acquire)) return true;
    users_.fetch_sub(1, std::memory_order_seq_cst);
    return false;
}

}  // namespace detail

void ObjectCondition::after_fork_in_child() {
    if (in_use()) condition_ = new std::condition_variable;  // the old one is kept: see above
    forget_users();
}

}  // namespace zoxsim
