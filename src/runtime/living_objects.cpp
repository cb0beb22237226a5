// SPDX-License-Identifier: MIT
#include "runtime/living_objects.h"

#include <sched.h>

#include <atomic>
#include <cstddef>

namespace mxCOMNs {
namespace {

// The count is kept in stripes, one per processor (modulo their number),
// each on a cache line of its own: every component object counts itself in
// and out, thousands of times for each file a host reads, and threads on
// different processors updating one shared word spent a tenth of their time
// passing its cache line between them. An object may count itself out on
// another stripe than it counted in; only the sum means anything, and in a
// process where no object is being made or destroyed it is exact. The
// stripe is the processor the thread runs on (read through rseq, no system
// call), so no thread-local storage is involved, which a dynamically loaded
// library would get from the allocator on first use in each thread.
constexpr size_t kStripes = 64;

struct alignas(64) Stripe {
  std::atomic<uint32_t> count{0};
};

// Constant-initialised and trivially destructible, so objects destroyed during
// static destruction (parsed paths kept by condition tables) can still count
// themselves out.
constinit Stripe g_living_objects[kStripes];

std::atomic<uint32_t>& MyStripe() {
  const int cpu = sched_getcpu();
  return g_living_objects[cpu < 0 ? 0 : static_cast<size_t>(cpu) % kStripes].count;
}

}  // namespace

// The count only tells a host whether the library may be unloaded; it orders
// nothing else, so relaxed operations are enough.
void IncrementLivingObjects() { MyStripe().fetch_add(1, std::memory_order_relaxed); }
void DecrementLivingObjects() { MyStripe().fetch_sub(1, std::memory_order_relaxed); }

// Unsigned arithmetic wraps, so a stripe that counted more objects out than in
// still sums to the right total.
uint32_t LivingObjectCount() {
  uint32_t total = 0;
  for (const Stripe& stripe : g_living_objects)
    total += stripe.count.load(std::memory_order_relaxed);
  return total;
}

}  // namespace mxCOMNs
