// The main of every C++ test executable: doctest's runner (test cases can be listed, selected
// and run one per process, which is how CTest runs them), then a reset of the virtual SDK, so
// that no camera, line scan or device thread outlives the tests into the sanitizers' exit checks.

#define DOCTEST_CONFIG_IMPLEMENT
#include <doctest/doctest.h>

#include "core/control.hpp"

int main(int argc, char** argv) {
    doctest::Context context(argc, argv);
    const int result = context.run();
    zoxsim::control::reset();
    return result;
}
