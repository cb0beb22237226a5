// SPDX-License-Identifier: MIT
// The exception of the strict text-to-number conversion (num_cast). It lives
// here, below the values, because the boundary guard maps it to a code.
#ifndef CONCORD_RUNTIME_BAD_NUM_CAST_H_
#define CONCORD_RUNTIME_BAD_NUM_CAST_H_

#include <typeinfo>

namespace mxUtilNs {

class bad_num_cast : public std::bad_cast {
 public:
  const char* what() const noexcept override { return "bad cast"; }
};

}  // namespace mxUtilNs

#endif  // CONCORD_RUNTIME_BAD_NUM_CAST_H_
