#!/usr/bin/env bash
# Fuzzes the plug-in's state reader with libFuzzer under AddressSanitizer and
# UndefinedBehaviorSanitizer for a bounded time (seconds, default 60). Builds
# with clang in its own directory, writes a seed corpus of real state chunks,
# and fails when the fuzzer finds anything (the input is left in the build
# directory as crash-*, leak-*, timeout-* or oom-*).
set -euo pipefail

seconds="${1:-60}"
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${RESONIDA_FUZZ_BUILD_DIR:-$root/build-fuzz}"

cmake -S "$root" -B "$build" -G Ninja \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DRESONIDA_BUILD_TESTS=ON -DRESONIDA_BUILD_BENCHMARKS=OFF \
    -DRESONIDA_BUILD_FUZZERS=ON -DRESONIDA_SANITIZERS=address,undefined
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
