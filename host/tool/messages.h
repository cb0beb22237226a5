// SPDX-License-Identifier: MIT
// Result codes of the policy and the store in plain words, for the one
// line a failure gets on standard error.
#ifndef CONCORD_HOST_TOOL_MESSAGES_H_
#define CONCORD_HOST_TOOL_MESSAGES_H_

#include <cstdint>
#include <string>

#include "host/tool/property_table.h"

namespace concord::tool {

// Why an operation on the property failed, e.g. "the value is not a
// number", followed by the code in hex ("(0x80240084)") when result codes
// are shown. property may be null.
std::string DescribeFailure(int32_t code, const Property* property);
// The same for an operation through the given form's path: a refusal of
// an XMP path means that the file's XMP packet cannot be read.
std::string DescribeFailure(int32_t code, const Property* property, Form through);

// Whether messages carry result codes (-v). Set before any worker process
// is started; off by default.
void ShowResultCodes(bool show);

// " (0x80240084)" when result codes are shown, else nothing.
std::string CodeSuffix(int32_t code);

std::string HexCode(int32_t code);

}  // namespace concord::tool

#endif  // CONCORD_HOST_TOOL_MESSAGES_H_
