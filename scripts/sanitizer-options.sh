# Sourced by sanitize.sh and fuzz-state.sh: the CMake options of a build with
# the sanitizers in $sanitizers. Both take Clang, so that the address and
# undefined-behaviour build of the unit tests also holds the state reader's
# fuzzer (libFuzzer is Clang's) and fuzzing compiles nothing of its own.
# -O1 compiles in half the time of the Release -O3 and is the usual level for
# sanitizers; -g1 keeps line tables for readable reports.
sanitizer_options=(
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG"
    -DRESONIDA_SANITIZERS="$sanitizers"
)
if [[ $sanitizers == *address* ]]; then
    sanitizer_options+=(-DRESONIDA_BUILD_FUZZERS=ON)
fi
