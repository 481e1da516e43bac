#include <benchmark/benchmark.h>

// The one entry point of the benchmark binary; every other file here only registers benchmarks.
BENCHMARK_MAIN();
