// SPDX-License-Identifier: MIT
// Names of result codes, for messages and test output.
#ifndef CONCORD_RUNTIME_RESULT_NAMES_H_
#define CONCORD_RUNTIME_RESULT_NAMES_H_

#include <cstdint>

namespace mxCOMNs {

// The code's name ("MX_E_POINTER"), "S_OK" for 0, or null for a code this
// library does not define.
const char* ResultCodeName(int32_t code);

}  // namespace mxCOMNs

#endif  // CONCORD_RUNTIME_RESULT_NAMES_H_
