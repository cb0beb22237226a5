// SPDX-License-Identifier: MIT
// Replaces every form of the global operator new and delete so that a test
// can make allocations fail on its own thread; unarmed, they are plain
// malloc and free.
#include "support/allocation_failure.h"

#include <cstddef>
#include <cstdlib>
#include <new>

// ThreadSanitizer's runtime defines the global allocation functions itself,
// so its builds keep those and run only the thread tests, never the
// out-of-memory ones.
#if defined(__SANITIZE_THREAD__)
#define CONCORD_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define CONCORD_THREAD_SANITIZER 1
#endif
#endif

namespace {

// Allocations still allowed on this thread; negative means no limit.
thread_local long t_remaining = -1;
thread_local bool t_refused = false;
// Only the first refusal fails; then the limit is lifted.
thread_local bool t_once = false;
// Allocations attempted while a limit was set.
thread_local long t_attempts = 0;

#ifndef CONCORD_THREAD_SANITIZER
bool ShouldFail() {
  if (t_remaining < 0) return false;
  ++t_attempts;
  if (t_remaining == 0) {
    t_refused = true;
    if (t_once) t_remaining = -1;
    return true;
  }
  --t_remaining;
  return false;
}

void* Allocate(std::size_t size) noexcept {
  if (ShouldFail()) return nullptr;
  return std::malloc(size != 0 ? size : 1);
}

void* AllocateAligned(std::size_t size, std::align_val_t alignment) noexcept {
  if (ShouldFail()) return nullptr;
  std::size_t align = static_cast<std::size_t>(alignment);
  if (align < sizeof(void*)) align = sizeof(void*);
  void* p = nullptr;
  return posix_memalign(&p, align, size != 0 ? size : 1) == 0 ? p : nullptr;
}

#endif  // CONCORD_THREAD_SANITIZER

}  // namespace

namespace concord_test {

FailAllocationsAfter::FailAllocationsAfter(long successes, FailureMode mode)
    : saved_remaining_(t_remaining), saved_once_(t_once), saved_attempts_(t_attempts) {
  t_remaining = successes;
  t_refused = false;
  t_once = mode == FailureMode::kOnce;
  t_attempts = 0;
}

FailAllocationsAfter::~FailAllocationsAfter() {
  t_remaining = saved_remaining_;
  t_once = saved_once_;
  t_attempts = saved_attempts_;
}

bool FailAllocationsAfter::Refused() const { return t_refused; }

long FailAllocationsAfter::Attempts() const { return t_attempts; }

PauseAllocationFailures::PauseAllocationFailures()
    : saved_remaining_(t_remaining), saved_attempts_(t_attempts) {
  t_remaining = -1;
}

PauseAllocationFailures::~PauseAllocationFailures() {
  t_remaining = saved_remaining_;
  t_attempts = saved_attempts_;
}

}  // namespace concord_test

#ifndef CONCORD_THREAD_SANITIZER
// The replaced functions fail through these.
static void* RawAllocate(std::size_t size) noexcept { return Allocate(size); }
static void* RawAllocateAligned(std::size_t size, std::align_val_t alignment) noexcept {
  return AllocateAligned(size, alignment);
}

#include "support/replace_global_allocation.h"
#endif  // CONCORD_THREAD_SANITIZER
