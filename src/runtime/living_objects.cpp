// SPDX-License-Identifier: MIT
#include "runtime/living_objects.h"

#include <atomic>

namespace mxCOMNs {
namespace {

// Constant-initialised and trivially destructible, so objects destroyed during
// static destruction (parsed paths kept by condition tables) can still count
// themselves out.
constinit std::atomic<uint32_t> g_living_objects{0};

}  // namespace

// The count only tells a host whether the library may be unloaded; it orders
// nothing else, so relaxed operations are enough.
void IncrementLivingObjects() { g_living_objects.fetch_add(1, std::memory_order_relaxed); }
void DecrementLivingObjects() { g_living_objects.fetch_sub(1, std::memory_order_relaxed); }
uint32_t LivingObjectCount() { return g_living_objects.load(std::memory_order_relaxed); }

}  // namespace mxCOMNs
