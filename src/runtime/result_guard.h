// SPDX-License-Identifier: MIT
// The one boundary guard: every interface operation that can throw runs its
// body through GuardedCall, so no exception crosses the interface. Each
// subsystem maps the same exceptions to its own codes.
#ifndef CONCORD_RUNTIME_RESULT_GUARD_H_
#define CONCORD_RUNTIME_RESULT_GUARD_H_

#include <cstdint>
#include <new>
#include <utility>

#include "concord/concord.h"
#include "runtime/bad_num_cast.h"
#include "runtime/result_error.h"

namespace mxCOMNs {

struct GuardCodes {
  int32_t out_of_memory;  // std::bad_alloc
  int32_t bad_number;     // mxUtilNs::bad_num_cast
  int32_t unexpected;     // anything else
};

// Values and their conversions.
inline constexpr GuardCodes kValueGuard{MX_E_OUTOFMEMORY, MX_E_FAIL, MX_E_FAIL};
// Query paths and block lists.
inline constexpr GuardCodes kQueryGuard{MX_E_OUTOFMEMORY, MX_E_QUERY_BADNUMBER, MX_E_UNEXPECTED};
// The policy and its conditions while answering requests.
inline constexpr GuardCodes kPolicyGuard{MX_E_OUTOFMEMORY, CONCORD_E_BADNUMBER, MX_E_UNEXPECTED};
// Building condition tables.
inline constexpr GuardCodes kTableBuildGuard{CONCORD_E_OUTOFMEMORY, CONCORD_E_BADNUMBER,
                                             MX_E_UNEXPECTED};

// The two out-of-memory codes.
inline constexpr bool IsOutOfMemory(int32_t code) {
  return code == MX_E_OUTOFMEMORY || code == CONCORD_E_OUTOFMEMORY;
}

// The one rule for running out of memory inside an operation: the call that
// met it throws std::bad_alloc, and the operation's guard turns it into its
// own code. A step that failed for want of memory has not found that
// something is absent, malformed or refused, so no caller may read it as
// such an answer; throwing at the call keeps every caller from having to
// tell. Returns result when it is any other code.
inline int32_t ThrowIfOutOfMemory(int32_t result) {
  if (IsOutOfMemory(result)) throw std::bad_alloc();
  return result;
}

template <class F>
int32_t GuardedCall(const GuardCodes& codes, F&& body) noexcept {
  try {
    return std::forward<F>(body)();
  } catch (const ResultCodeError& e) {
    return e.code();
  } catch (const mxUtilNs::bad_num_cast&) {
    return codes.bad_number;
  } catch (const std::bad_alloc&) {
    return codes.out_of_memory;
  } catch (...) {
    return codes.unexpected;
  }
}

}  // namespace mxCOMNs

#endif  // CONCORD_RUNTIME_RESULT_GUARD_H_
