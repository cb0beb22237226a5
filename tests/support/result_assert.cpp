// SPDX-License-Identifier: MIT
#include "support/result_assert.h"

#include <cstdio>

#include "runtime/result_names.h"

namespace concord_test {

// Renders a result code as 0x and eight hex digits, adding its name in parentheses when one is
// known; -1 starts 0xffffffff.
std::string DescribeResult(int32_t code) {
  char hex[16];
  std::snprintf(hex, sizeof hex, "0x%08x", static_cast<uint32_t>(code));
  const char* name = mxCOMNs::ResultCodeName(code);
  return name != nullptr ? std::string(hex) + " (" + name + ")" : std::string(hex);
}

}  // namespace concord_test
