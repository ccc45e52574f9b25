#pragma once
// The locks of the simulator, made safe for fork(): a process forked while another thread is
// inside the SDK gets only the forking thread, so a lock that thread held would stay held in
// the child for ever. Two kinds, by what they guard:
//
// - ProcessMutex: process-wide state (the last error, the journal, the handle tables), held
//   only for a few steps. The library takes every one before the process forks and lets them go
//   in parent and child after, so the child finds them free and their state whole. They live
//   as long as the process (members of singletons that are never destroyed). While one is held
//   a thread may take only process locks of a lower rank (Outer, then Inner), since the fork
//   handler takes them in that order.
// - ObjectMutex, ObjectSharedMutex: one object's state (a camera, an image), which a call may
//   hold for long (a capture renders under it). In the child a lock that some thread held or
//   was waiting for is lost: its state may be half changed, so taking it throws a LostLock
//   (a Failure, invalid state) and the call fails with its last error instead of hanging.
//
// - ObjectCondition: a condition variable beside an object's mutex. The one a child inherits
//   may still count the parent's waiters, and waking through it or destroying it would wait for
//   them for ever: the child gets a fresh one.
//
// The mutexes meet the standard Lockable requirements, so std::lock_guard and the like work.

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <shared_mutex>
#include <utility>

#include "core/errors.hpp"

namespace zoxsim {

enum class LockRank {
    Outer,  // may take Inner locks while held (the device system)
    Inner,  // takes no other process lock while held
};

class ProcessMutex {
public:
    explicit ProcessMutex(LockRank rank = LockRank::Inner);
    ~ProcessMutex();
    ProcessMutex(const ProcessMutex&) = delete;
    ProcessMutex& operator=(const ProcessMutex&) = delete;

    void lock() { mutex_.lock(); }
    void unlock() { mutex_.unlock(); }
    bool try_lock() { return mutex_.try_lock(); }
    LockRank rank() const { return rank_; }

private:
    const LockRank rank_;
    std::mutex mutex_;
};

// What taking a lost lock throws; the entry names the SDK function that met it.
struct LostLock : Failure {
    LostLock();
};

namespace detail {

// What both object locks share: membership of the list the fork handlers walk, and the count
// of threads holding or waiting for the lock, which the child reads to tell which were in use.
class TrackedLock {
public:
    TrackedLock(const TrackedLock&) = delete;
    TrackedLock& operator=(const TrackedLock&) = delete;

    // In the child of a fork: marks the lock lost if any thread was using it. Called by the
    // fork handler alone, while the child has one thread.
    virtual void after_fork_in_child();

    bool lost() const { return lost_.load(std::memory_order_acquire); }

protected:
    TrackedLock();
    virtual ~TrackedLock();
    bool in_use() const { return users_.load(std::memory_order_seq_cst) != 0; }
    void forget_users() { users_.store(0, std::memory_order_relaxed); }

    // Counts the caller as a user; throws the lost-lock Failure (and counts nothing) when lost.
    void enter();
    // False, counting nothing, when lost.
    bool try_enter();
    void leave() { users_.fetch_sub(1, std::memory_order_seq_cst); }

private:
    friend struct TrackedLockList;
    TrackedLock* previous_ = nullptr;
    TrackedLock* next_ = nullptr;
    std::atomic<int> users_{0};
    std::atomic<bool> lost_{false};
};

}  // namespace detail

// A lost lock may be held still, and a held mutex must not be destroyed: each keeps its mutex in
// a union and ends it only when it was not lost.
template <class Mutex>
class TrackedMutex : public detail::TrackedLock {
public:
    TrackedMutex() : mutex_() {}
    ~TrackedMutex() {
        if (!lost()) mutex_.~Mutex();
    }
    void lock() {
        enter();
        mutex_.lock();
    }
    void unlock() {
        mutex_.unlock();
        leave();
    }
    // Takes the lock unless it was lost in a fork; for destructors, which must not throw.
    bool lock_unless_lost() {
        if (!try_enter()) return false;
        mutex_.lock();
        return true;
    }

protected:
    union {
        Mutex mutex_;
    };
};

using ObjectMutex = TrackedMutex<std::mutex>;

class ObjectSharedMutex : public TrackedMutex<std::shared_mutex> {
public:
    void lock_shared() {
        enter();
        mutex_.lock_shared();
    }
    void unlock_shared() {
        mutex_.unlock_shared();
        leave();
    }
};

class ObjectCondition : public detail::TrackedLock {
public:
    ObjectCondition() : condition_(new std::condition_variable) {}
    ~ObjectCondition() override { delete condition_; }

    void notify_all() { condition_->notify_all(); }

    // As std::condition_variable::wait_until, with or without a predicate.
    template <class... Args>
    decltype(auto) wait_until(std::unique_lock<std::mutex>& lock, Args&&... args) {
        (void)try_enter();  // never lost: counts the waiter
        struct Leave {
            ObjectCondition& self;
            ~Leave() { self.leave(); }
        } leave{*this};
        return condition_->wait_until(lock, std::forward<Args>(args)...);
    }

    // The inherited condition variable is left as it is (never woken, never destroyed).
    void after_fork_in_child() override;

private:
    std::condition_variable* condition_;  // replaced only in a child, by the fork handler
};

// A mutex that only an object's own worker thread holds beside short calls of its owner: in a
// forked child the worker is gone, and the forking thread was in none of those calls, so the
// mutex is made anew there (the inherited one, perhaps held, is never touched again).
class WorkerMutex : public detail::TrackedLock {
public:
    WorkerMutex() : mutex_(new std::mutex) {}
    ~WorkerMutex() override { delete mutex_; }

    void lock() { mutex_->lock(); }
    void unlock() { mutex_->unlock(); }
    // For waiting on a condition variable.
    std::mutex& native() { return *mutex_; }

    void after_fork_in_child() override { mutex_ = new std::mutex; }

private:
    std::mutex* mutex_;  // replaced only in a child, by the fork handler
};

}  // namespace zoxsim
