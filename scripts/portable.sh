#!/usr/bin/env bash
# Builds the unit tests the way Apple's compiler builds the plug-in for Apple
# Silicon, and runs them, or only the tests matching a CTest regex:
# - every instruction-set-specific path compiled out, so that the portable
#   code beside them (what ARM machines run) runs here;
# - with Clang, and with fused multiply-add available (arm64 always has it;
#   on x86 -mfma stands in), contraction left at Clang's default so that the
#   project's own flags decide whether a * b + c is fused;
# - with the framework's debug checks on (its assertions, and its leak
#   detector at exit); optimised, in a build folder of its own.
#   scripts/portable.sh [regex]
set -euo pipefail

regex="${1:-}"
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${RESONIDA_PORTABLE_BUILD_DIR:-$root/build-portable}"

fma=""
case "$(uname -m)" in
    x86_64 | i?86)
        if grep -qw fma /proc/cpuinfo; then
            fma="-mfma"
        else
            echo "portable.sh: this processor has no fused multiply-add; fused results go untested here" >&2
        fi
        ;;
esac

exec "$root/scripts/unit-tests.sh" "$build" "$regex" \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_C_FLAGS="$fma" -DCMAKE_CXX_FLAGS="$fma" \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -DNDEBUG" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -DNDEBUG" \
    -DRESONIDA_PORTABLE_ONLY=ON \
    -DRESONIDA_FRAMEWORK_CHECKS=ON
