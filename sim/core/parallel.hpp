#pragma once
// Loops split over the cores: one pool of helper threads for the whole process, shared by
// every capture, so that several devices capturing at once in their own threads share the
// cores rather than each starting threads of its own.
//
//     parallel_for(rows, [&](std::size_t begin, std::size_t end) {
//         for (std::size_t row = begin; row < end; ++row) render_row(row);
//     });
//
// The calling thread works on the loop too and returns when every chunk is done, so a loop
// never waits for a helper that has not started: with every helper busy elsewhere (or none,
// as in a child process forked from a threaded one), it simply runs on the caller alone. The
// body must give the same results whichever thread runs which chunk.

#include <cstddef>
#include <functional>

namespace zoxsim {

// The most threads one loop uses, the caller included: the budget set, or by default every
// core the process may run on. The pool holds one helper fewer than that default, so however
// many loops run at once, no more than one thread per core works on top of their callers.
int thread_budget();
int default_thread_budget();
// 0 restores the default; otherwise at least 1. Takes effect for loops that start afterwards.
void set_thread_budget(int threads);

// Runs body(begin, end) over [0, count) in chunks of about count / (8 x threads) items, at
// least `min_chunk`; rethrows the first exception a chunk threw once every chunk is done.
void parallel_for(std::size_t count, const std::function<void(std::size_t, std::size_t)>& body,
                  std::size_t min_chunk = 1);

}  // namespace zoxsim
