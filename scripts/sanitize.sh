#!/usr/bin/env bash
# Builds the unit tests with the given sanitizers in a build directory of
# their own and runs them, or only the tests matching a CTest regex.
#   scripts/sanitize.sh address,undefined
#   scripts/sanitize.sh thread '^(AnalyzerFifo|LinearPhase)'
# The plug-in formats, host tests and benchmarks are left out.
set -euo pipefail

sanitizers="${1:?which sanitizers, e.g. address,undefined or thread}"
regex="${2:-}"
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${RESONIDA_SANITIZER_BUILD_DIR:-$root/build-${sanitizers//,/-}}"

# -O1 compiles in half the time of the Release -O3 and is the usual level for
# sanitizers; -g1 keeps line tables for readable reports. (RelWithDebInfo,
# because the framework adds its own -O3 to Release.)
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" \
    -DRESONIDA_SANITIZERS="$sanitizers" \
    -DRESONIDA_BUILD_PLUGIN_FORMATS=OFF \
    -DRESONIDA_BUILD_HOST_TESTS=OFF \
    -DRESONIDA_BUILD_BENCHMARKS=OFF
cmake --build "$build" --parallel "${RESONIDA_JOBS:-$(nproc)}"

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:strict_string_checks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
export TSAN_OPTIONS="${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1}"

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
