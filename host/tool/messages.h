// SPDX-License-Identifier: MIT
// Result codes of the policy and the store in plain words, for the one
// line a failure gets on standard error.
#ifndef CONCORD_HOST_TOOL_MESSAGES_H_
#define CONCORD_HOST_TOOL_MESSAGES_H_

#include <cstdint>
#include <string>

#include "property_table.h"

namespace concord_tool {

// Why an operation on the property failed, ending with the code in hex,
// e.g. "the value is not a number (0x80240084)". property may be null.
std::string DescribeFailure(int32_t code, const Property* property);

std::string HexCode(int32_t code);

}  // namespace concord_tool

#endif  // CONCORD_HOST_TOOL_MESSAGES_H_
