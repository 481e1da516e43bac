#include <benchmark/benchmark.h>

// The one entry point of the benchmark program; every other file in bench/
// only registers benchmarks.
BENCHMARK_MAIN();
