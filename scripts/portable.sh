#!/usr/bin/env bash
# Builds the unit tests with every instruction-set-specific path compiled out,
# so that the portable code beside them (what Apple Silicon and other ARM
# machines run) runs here, and with the framework's debug checks on (its
# assertions, and its leak detector at exit); optimised, in a build folder of
# their own. Then runs them, or only the tests matching a CTest regex.
#   scripts/portable.sh [regex]
set -euo pipefail

regex="${1:-}"
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${RESONIDA_PORTABLE_BUILD_DIR:-$root/build-portable}"

exec "$root/scripts/unit-tests.sh" "$build" "$regex" \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -DNDEBUG" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -DNDEBUG" \
    -DRESONIDA_PORTABLE_ONLY=ON \
    -DRESONIDA_FRAMEWORK_CHECKS=ON
