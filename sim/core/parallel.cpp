#include "core/parallel.hpp"

#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

namespace zoxsim {
namespace {

std::atomic<int> budget_set{0};  // 0: the default

int available_cores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
    return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

// One loop: its chunks go to whichever thread claims them next.
class Loop {
public:
    Loop(std::size_t count, std::size_t chunk, const std::function<void(std::size_t, std::size_t)>& body)
        : count_(count), chunk_(chunk), chunks_((count + chunk - 1) / chunk), body_(body) {}

    // Claims and runs chunks until none is left. The body is only reached through a claimed
    // chunk, and the loop's caller waits for every claimed chunk, so the body outlives its use.
    void work() {
        for (std::size_t c = next_.fetch_add(1); c < chunks_; c = next_.fetch_add(1)) {
            try {
                body_(c * chunk_, std::min(count_, (c + 1) * chunk_));
            } catch (...) {
                std::lock_guard lock(mutex_);
                if (!error_) error_ = std::current_exception();
            }
            if (done_.fetch_add(1) + 1 == chunks_) {
                std::lock_guard lock(mutex_);
                finished_.notify_all();
            }
        }
    }

    void wait() {
        std::unique_lock lock(mutex_);
        finished_.wait(lock, [&] { return done_.load() == chunks_; });
        // Taken out of the loop, so that the exception lives and dies on this thread alone and not
        // with the loop, which a helper may be the last to release.
        if (error_) std::rethrow_exception(std::exchange(error_, nullptr));
    }

private:
    const std::size_t count_;
    const std::size_t chunk_;
    const std::size_t chunks_;
    const std::function<void(std::size_t, std::size_t)>& body_;
    std::atomic<std::size_t> next_{0};
    std::atomic<std::size_t> done_{0};
    std::mutex mutex_;
    std::condition_variable finished_;
    std::exception_ptr error_;
};

// Helper threads started on demand, up to one fewer than the cores; they live as long as the
// process. Each queued entry is one helper's share of a loop; a helper reaching a loop whose
// chunks are all claimed moves on at once.
class Pool {
public:
    static Pool& instance() {
        static Pool& pool = *new Pool;  // never destroyed: helpers may still run at exit
        return pool;
    }

    // False in a child forked from the process that made the pool: its helpers did not survive
    // the fork, and its lock may have been held at that moment.
    bool usable() const { return owner_ == getpid() && max_helpers_ > 0; }
    int max_helpers() const { return max_helpers_; }

    void share(const std::shared_ptr<Loop>& loop, int helpers) {
        std::lock_guard lock(mutex_);
        while (started_ < std::min(helpers, max_helpers_)) {
            std::thread([this] { serve(); }).detach();
            ++started_;
        }
        for (int k = 0; k < helpers; ++k) queue_.push_back(loop);
        waiting_.notify_all();
    }

private:
    Pool() : owner_(getpid()), max_helpers_(available_cores() - 1) {}

    [[noreturn]] void serve() {
        for (;;) {
            std::shared_ptr<Loop> loop;
            {
                std::unique_lock lock(mutex_);
                waiting_.wait(lock, [&] { return !queue_.empty(); });
                loop = std::move(queue_.front());
                queue_.pop_front();
            }
            loop->work();
        }
    }

    const pid_t owner_;
    const int max_helpers_;
    std::mutex mutex_;
    std::condition_variable waiting_;
    std::deque<std::shared_ptr<Loop>> queue_;
    int started_ = 0;
};

}  // namespace

int default_thread_budget() {
    static const int cores = available_cores();
    return cores;
}

int thread_budget() {
    const int set = budget_set.load(std::memory_order_relaxed);
    return set > 0 ? set : default_thread_budget();
}

void set_thread_budget(int threads) { budget_set.store(std::max(0, threads), std::memory_order_relaxed); }

void parallel_for(std::size_t count, const std::function<void(std::size_t, std::size_t)>& body, std::size_t min_chunk) {
    if (count == 0) return;
    Pool& pool = Pool::instance();
    const int threads = pool.usable() ? std::min(thread_budget(), pool.max_helpers() + 1) : 1;
    const std::size_t chunk = std::max<std::size_t>({min_chunk, 1, count / (8 * static_cast<std::size_t>(threads))});
    const std::size_t chunks = (count + chunk - 1) / chunk;
    if (threads == 1 || chunks == 1) {
        body(0, count);
        return;
    }
    auto loop = std::make_shared<Loop>(count, chunk, body);
    pool.share(loop, static_cast<int>(std::min<std::size_t>(threads - 1, chunks - 1)));
    loop->work();
    loop->wait();
}

}  // namespace zoxsim
