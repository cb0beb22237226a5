// SPDX-License-Identifier: MIT
// Replaces every form of the global operator new and delete with a malloc
// based one that counts each allocation once.
#include "alloc_counter.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace concord_bench {
namespace {

std::atomic<uint64_t> g_allocations{0};

void* Allocate(std::size_t size) noexcept {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  return std::malloc(size != 0 ? size : 1);
}

void* AllocateAligned(std::size_t size, std::align_val_t alignment) noexcept {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  const std::size_t align = static_cast<std::size_t>(alignment);
  // aligned_alloc wants a size that is a multiple of the alignment.
  const std::size_t rounded = (size + align - 1) / align * align;
  return std::aligned_alloc(align, rounded != 0 ? rounded : align);
}

}  // namespace

uint64_t AllocationCount() noexcept { return g_allocations.load(std::memory_order_relaxed); }

}  // namespace concord_bench

// The replaced functions count through these.
static void* RawAllocate(std::size_t size) noexcept { return concord_bench::Allocate(size); }
static void* RawAllocateAligned(std::size_t size, std::align_val_t alignment) noexcept {
  return concord_bench::AllocateAligned(size, alignment);
}

#include "support/replace_global_allocation.h"
