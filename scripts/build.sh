#!/usr/bin/env bash
# Configures and builds every target (plug-in formats, tests, benchmarks) in Release.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${RESONIDA_BUILD_DIR:-$root/build}"
. "$root/scripts/compiler-cache.sh"

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release "$@"
cmake --build "$build" --parallel "${RESONIDA_JOBS:-$(nproc)}"
