// SPDX-License-Identifier: MIT
// Reference counting for the test host's objects (store, variant, IIM block).
//
// A host object lives in one of two ways:
//  - in a scope (on the stack or as a member): it is born holding one
//    reference, its owner's, and Release never destroys it. Destroying it
//    while someone else still holds a reference, or releasing it below that
//    first reference, is reported as a test failure.
//  - on the heap, made by the class's Create(): it is born holding the
//    creator's one reference and deletes itself on its last Release.
// Host objects are not component objects of the library, so they are not
// counted among its living objects; the heap ones are caught by the leak
// checker of the sanitizer build if a reference is never given back.
#ifndef CONCORD_TESTS_SUPPORT_HOST_REF_COUNT_H_
#define CONCORD_TESTS_SUPPORT_HOST_REF_COUNT_H_

#include <atomic>
#include <cstdint>

namespace concord_test {

class HostRefCount {
 public:
  HostRefCount(const HostRefCount&) = delete;
  HostRefCount& operator=(const HostRefCount&) = delete;

  // The references held right now, the owner's included.
  uint32_t References() const { return count_.load(std::memory_order_acquire); }
  bool OnHeap() const { return on_heap_; }

 protected:
  struct OnHeapTag {};
  HostRefCount() = default;
  explicit HostRefCount(OnHeapTag) : on_heap_(true) {}
  virtual ~HostRefCount();

  uint32_t AddReference() { return count_.fetch_add(1, std::memory_order_relaxed) + 1; }
  // Destroys a heap object when its count reaches 0.
  uint32_t DropReference();

 private:
  std::atomic<uint32_t> count_{1};
  bool on_heap_ = false;
};

}  // namespace concord_test

#endif  // CONCORD_TESTS_SUPPORT_HOST_REF_COUNT_H_
