// SPDX-License-Identifier: MIT
#include "support/host_ref_count.h"

#include <gtest/gtest.h>

namespace concord_test {

// Reports miscounted references as test failures. DropReference refuses to take a scope-owned
// object below one, so its destructor expects exactly one.
HostRefCount::~HostRefCount() {
  if (!on_heap_ && References() != 1) {
    ADD_FAILURE() << "a host object owned by a scope is destroyed with " << References()
                  << " references instead of its owner's one";
  }
}

uint32_t HostRefCount::DropReference() {
  const uint32_t before = count_.load(std::memory_order_relaxed);
  if (!on_heap_ && before <= 1) {
    // The owner's reference is not the caller's to give back.
    ADD_FAILURE() << "a host object owned by a scope was released more often than referenced";
    return before;
  }
  // The acquire-release order makes other holders' earlier writes visible to the thread that
  // deletes the object.
  const uint32_t now = count_.fetch_sub(1, std::memory_order_acq_rel) - 1;
  if (now == 0) delete this;
  return now;
}

}  // namespace concord_test
