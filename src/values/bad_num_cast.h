// SPDX-License-Identifier: MIT
// The exception of the strict text-to-number conversion (num_cast).
#ifndef CONCORD_VALUES_BAD_NUM_CAST_H_
#define CONCORD_VALUES_BAD_NUM_CAST_H_

#include <typeinfo>

namespace mxUtilNs {

class bad_num_cast : public std::bad_cast {
 public:
  const char* what() const noexcept override { return "bad cast"; }
};

}  // namespace mxUtilNs

#endif  // CONCORD_VALUES_BAD_NUM_CAST_H_
