// SPDX-License-Identifier: MIT
// The one main of the benchmark binary; every bench/*.cpp only registers
// its benchmarks.
#include <benchmark/benchmark.h>

BENCHMARK_MAIN();
