#!/usr/bin/env bash
# Configures and builds the shared code and the unit tests alone (no plug-in
# formats, host tests or benchmarks) in a build folder of their own, with the
# given CMake options, and runs them, or only the tests matching a CTest regex.
#   scripts/unit-tests.sh BUILD_FOLDER REGEX [cmake options...]
# (RelWithDebInfo, because the framework adds its own -O3 to Release: the
# callers set its flags.)
set -euo pipefail

build="${1:?build folder}"
regex="${2?CTest regex, or empty for every test}"
shift 2
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
. "$root/scripts/compiler-cache.sh"

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DRESONIDA_BUILD_PLUGIN_FORMATS=OFF \
    -DRESONIDA_BUILD_HOST_TESTS=OFF \
    -DRESONIDA_BUILD_BENCHMARKS=OFF \
    "$@"
cmake --build "$build" --parallel "${RESONIDA_JOBS:-$(nproc)}"

args=(--test-dir "$build" --output-on-failure --parallel "${RESONIDA_JOBS:-$(nproc)}")
if [ -n "$regex" ]; then
    args+=(-R "$regex")
fi

# GUI tests need a display; run them under a virtual X server when none is set.
if [ -z "${DISPLAY:-}" ] && command -v xvfb-run >/dev/null 2>&1; then
    # -noreset: see scripts/test.sh.
    exec xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" ctest "${args[@]}"
fi
exec ctest "${args[@]}"
