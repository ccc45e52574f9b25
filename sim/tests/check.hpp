#pragma once
// The checks of the simulator's C++ tests: a failed CHECK reports its place and the test goes
// on; the test's main ends with `return tests_finished("name");`.

#include <atomic>
#include <cstdio>

namespace zoxsim_tests {

inline std::atomic<int> failures{0};

// Prints the outcome; the exit status of a test executable.
inline int tests_finished(const char* name) {
    if (failures) {
        std::fprintf(stderr, "%d check(s) failed\n", failures.load());
        return 1;
    }
    std::printf("%s tests passed\n", name);
    return 0;
}

}  // namespace zoxsim_tests

#define CHECK(condition)                                                                     \
    do {                                                                                     \
        if (!(condition)) {                                                                  \
            std::fprintf(stderr, "%s:%d: CHECK failed: %s\n", __FILE__, __LINE__, #condition); \
            ++zoxsim_tests::failures;                                                        \
        }                                                                                    \
    } while (0)
