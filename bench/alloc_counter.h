// SPDX-License-Identifier: MIT
// Counts heap allocations made through the global operator new of the whole
// benchmark binary (alloc_counter.cpp replaces it), so a benchmark can report
// allocations per operation next to its time.
#ifndef CONCORD_BENCH_ALLOC_COUNTER_H_
#define CONCORD_BENCH_ALLOC_COUNTER_H_

#include <cstdint>

namespace concord_bench {

// Allocations since the program started, every thread included.
uint64_t AllocationCount() noexcept;

}  // namespace concord_bench

#endif  // CONCORD_BENCH_ALLOC_COUNTER_H_
