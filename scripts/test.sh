#!/usr/bin/env bash
# Builds everything if needed, then runs the whole test suite.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${RESONIDA_BUILD_DIR:-$root/build}"

"$root/scripts/build.sh"

# GUI tests need a display; run them under a virtual X server when none is set.
if [ -z "${DISPLAY:-}" ] && command -v xvfb-run >/dev/null 2>&1; then
    exec xvfb-run -a ctest --test-dir "$build" --output-on-failure --parallel "$(nproc)"
fi
exec ctest --test-dir "$build" --output-on-failure --parallel "$(nproc)"
