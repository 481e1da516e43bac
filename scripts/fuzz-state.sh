#!/usr/bin/env bash
# Fuzzes the plug-in's state reader with libFuzzer under AddressSanitizer and
# UndefinedBehaviorSanitizer for a bounded time (seconds, default 60). The
# fuzzer is built in the address and undefined-behaviour build of the unit
# tests (scripts/sanitize.sh address,undefined), whose objects it shares:
# after that script only the harness is left to compile. Writes a seed corpus
# of real state chunks, and fails when the fuzzer finds anything (the input is
# left in the build directory as crash-*, leak-*, timeout-* or oom-*).
set -euo pipefail

seconds="${1:-60}"
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
sanitizers=address,undefined
build="${RESONIDA_FUZZ_BUILD_DIR:-$root/build-${sanitizers//,/-}}"
. "$root/scripts/compiler-cache.sh"
. "$root/scripts/sanitizer-options.sh"

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${sanitizer_options[@]}"
cmake --build "$build" --target resonida_state_fuzz --parallel "${RESONIDA_JOBS:-$(nproc)}"

fuzzer="$build/tests/fuzz/resonida_state_fuzz"
seeds="$build/fuzz/seeds"
corpus="$build/fuzz/corpus"
rm -rf "$seeds"
mkdir -p "$seeds" "$corpus"
RESONIDA_FUZZ_WRITE_SEEDS="$seeds" "$fuzzer"

"$fuzzer" "$corpus" "$seeds" \
    -max_total_time="$seconds" \
    -max_len=65536 \
    -timeout=20 \
    -dict="$root/tests/fuzz/state.dict" \
    -artifact_prefix="$build/" \
    -print_final_stats=1
