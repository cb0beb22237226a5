// SPDX-License-Identifier: MIT
// Every replaceable global allocation and deallocation function, over two
// functions the including file defines before including this:
//   static void* RawAllocate(std::size_t size) noexcept;
//   static void* RawAllocateAligned(std::size_t size, std::align_val_t alignment) noexcept;
// Each returns null for an allocation it refuses (the throwing forms then
// throw std::bad_alloc); what they return is released with std::free.
// Include it in exactly one translation unit of a program: it defines the
// functions, it does not declare them.
#ifndef CONCORD_TESTS_SUPPORT_REPLACE_GLOBAL_ALLOCATION_H_
#define CONCORD_TESTS_SUPPORT_REPLACE_GLOBAL_ALLOCATION_H_

#include <cstddef>
#include <cstdlib>
#include <new>

namespace concord_replaced_allocation {

inline void* OrThrow(void* p) {
  if (p == nullptr) throw std::bad_alloc();
  return p;
}

}  // namespace concord_replaced_allocation

void* operator new(std::size_t size) {
  return concord_replaced_allocation::OrThrow(RawAllocate(size));
}
void* operator new[](std::size_t size) {
  return concord_replaced_allocation::OrThrow(RawAllocate(size));
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return RawAllocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return RawAllocate(size); }
void* operator new(std::size_t size, std::align_val_t alignment) {
  return concord_replaced_allocation::OrThrow(RawAllocateAligned(size, alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
  return concord_replaced_allocation::OrThrow(RawAllocateAligned(size, alignment));
}
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return RawAllocateAligned(size, alignment);
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return RawAllocateAligned(size, alignment);
}

void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }

#endif  // CONCORD_TESTS_SUPPORT_REPLACE_GLOBAL_ALLOCATION_H_
