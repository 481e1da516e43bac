#!/usr/bin/env bash
# Builds everything if needed, then runs the whole test suite.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${RESONIDA_BUILD_DIR:-$root/build}"

"$root/scripts/build.sh"

# GUI tests need a display; run them under a virtual X server when none is set.
if [ -z "${DISPLAY:-}" ] && command -v xvfb-run >/dev/null 2>&1; then
    # -noreset: the tests run as many processes, and a server that resets
    # whenever its last client leaves cuts off the next one mid-start.
    exec xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" ctest --test-dir "$build" --output-on-failure --parallel "$(nproc)"
fi
exec ctest --test-dir "$build" --output-on-failure --parallel "$(nproc)"
