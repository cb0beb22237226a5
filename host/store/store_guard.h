// SPDX-License-Identifier: MIT
// The one boundary every store operation passes: no exception leaves an
// interface operation, so whatever a room of the store or exiv2 throws
// becomes a result code here.
#ifndef CONCORD_HOST_STORE_GUARD_H_
#define CONCORD_HOST_STORE_GUARD_H_

#include <cstdint>
#include <exiv2/exiv2.hpp>
#include <new>

#include "concord/concord.h"
#include "host/store/exiv_store.h"

namespace concord::store {

template <typename Body>
int32_t GuardedStoreCall(Body&& body) noexcept {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    return MX_E_OUTOFMEMORY;
  } catch (const Exiv2::AnyError&) {
    return STORE_E_BADVALUE;
  } catch (...) {
    return MX_E_UNEXPECTED;
  }
}

}  // namespace concord::store

#endif  // CONCORD_HOST_STORE_GUARD_H_
