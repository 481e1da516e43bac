#!/usr/bin/env bash
# Builds the unit tests with the given sanitizers in a build directory of
# their own and runs them, or only the tests matching a CTest regex.
#   scripts/sanitize.sh address,undefined
#   scripts/sanitize.sh thread '^(AnalyzerFifo|LinearPhase)'
# The plug-in formats, host tests and benchmarks are left out; the address
# build also makes the state reader's fuzzer (scripts/fuzz-state.sh).
set -euo pipefail

sanitizers="${1:?which sanitizers, e.g. address,undefined or thread}"
regex="${2:-}"
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${RESONIDA_SANITIZER_BUILD_DIR:-$root/build-${sanitizers//,/-}}"
. "$root/scripts/sanitizer-options.sh"

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:strict_string_checks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
export TSAN_OPTIONS="${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1}"

exec "$root/scripts/unit-tests.sh" "$build" "$regex" "${sanitizer_options[@]}"
