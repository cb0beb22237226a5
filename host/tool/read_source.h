// SPDX-License-Identifier: MIT
// Which form the policy's read takes a property from, and why, in words
// for -v. The choice is worked out from what each form holds and the IPTC
// digest by the same precedence the policy follows: Exif before XMP before
// IPTC while the digest matches, and IPTC first once another program has
// changed it, unless XMP (without XMP: Exif) still agrees with IPTC.
#ifndef CONCORD_HOST_TOOL_READ_SOURCE_H_
#define CONCORD_HOST_TOOL_READ_SOURCE_H_

#include <string>

#include "host/tool/form_snapshot.h"

namespace concord::tool {

// "from IPTC: the IPTC digest differs (another program changed IPTC) and
// XMP no longer agrees with it"; empty when no form holds the property.
std::string ExplainReadSource(const PropertyForms& forms, const FileSnapshot& snapshot);

}  // namespace concord::tool

#endif  // CONCORD_HOST_TOOL_READ_SOURCE_H_
