# Shared by the scripts (sourced, not run): the project's top folder, the environment, and the
# build settings every build of the project uses, so that each configuration is configured the
# same way wherever it is built and its build folder is reused.

top=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
venv=${ZOX_VENV:-$top/.venv}
constraints="$top/requirements/constraints.txt"

# Every compile goes through ccache when it is installed, with its cache inside build/, so a
# second run of any script recompiles only what changed. CMake reads the launcher from the
# environment, which also reaches the builds pip starts.
if command -v ccache >/dev/null 2>&1; then
    export CMAKE_CXX_COMPILER_LAUNCHER=ccache
    export CCACHE_DIR=${CCACHE_DIR:-$top/build/ccache}
    export CCACHE_MAXSIZE=${CCACHE_MAXSIZE:-1G}
    # Build folders differ by configuration; paths relative to the top folder let them share hits.
    export CCACHE_BASEDIR=$top
    # Objects built on precompiled headers are cached too: ccache then hashes the header's
    # contents, and the build date the precompiled state records is not part of the result.
    export CCACHE_SLOPPINESS=${CCACHE_SLOPPINESS:-pch_defines,time_macros}
fi

# The processors this process may use (nproc honours taskset and cgroup limits).
jobs=${ZOX_JOBS:-$(nproc)}
export CMAKE_BUILD_PARALLEL_LEVEL=$jobs

# The debug configurations of the test builds: assertions on, -O1 so that the sanitizers keep
# their precision and the tests that render or solve at realistic sizes finish in seconds, and
# line tables only (-g1): enough for every sanitizer report, a fraction of full debug information
# in compile time and disk.
# configure_debug_build FOLDER SANITIZERS [cmake arguments...]; SANITIZERS empty for none.
configure_debug_build() {
    local folder=$1 sanitizers=$2
    shift 2
    "$venv/bin/cmake" -S "$top" -B "$folder" -G Ninja -DCMAKE_MAKE_PROGRAM="$venv/bin/ninja" \
        -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1" -DZOX_SANITIZE="$sanitizers" "$@" >/dev/null
}

# The build that both the C++ tests under AddressSanitizer and UndefinedBehaviorSanitizer and the
# sanitized Python tests use: the simulator, its tests and both modules, with their installed
# RUNPATH from the start so that staged copies load each other, and without the type stubs, which
# would import the module without the sanitizer runtime.
sanitized_build="$top/build/asan-ubsan-$(basename "$venv")"
configure_sanitized_build() {
    configure_debug_build "$sanitized_build" address,undefined -DZOX_BUILD_TESTS=ON -DZOX_BUILD_STUBS=OFF \
        -DCMAKE_BUILD_WITH_INSTALL_RPATH=ON -DPython_EXECUTABLE="$venv/bin/python" \
        -Dpybind11_DIR="$("$venv/bin/python" -m pybind11 --cmakedir)"
}

# The wheel's build folder (Release), shared by scripts/dev-install, scripts/check-wheel and the
# plain C++ tests: in an environment set up for the tests, the C++ tests are built there too, on
# the very objects of the wheel's libZOX.so.1 (their assertions and Eigen's are checked by the
# sanitized Debug builds). scripts/setup-env records the environment's profile in zox-profile.
release_build="$top/build/release-$(basename "$venv")"
release_defines() {
    local tests=OFF
    if grep -qx test "$venv/zox-profile" 2>/dev/null; then tests=ON; fi
    echo "-Ccmake.define.ZOX_BUILD_TESTS=$tests"
}

# pip_install ARGS...: pip in the environment, quiet, with the project's constraints.
pip_install() {
    "$venv/bin/python" -m pip install --quiet --disable-pip-version-check -c "$constraints" "$@" >&2
}

# build FOLDER [cmake --build arguments...]: builds, keeping the compiler's output in
# FOLDER/build.log, which is shown only when the build fails.
build() {
    local folder=$1
    shift
    "$venv/bin/cmake" --build "$folder" "$@" >"$folder/build.log" 2>&1 ||
        { cat "$folder/build.log" >&2; echo "build in $folder failed" >&2; return 1; }
}
