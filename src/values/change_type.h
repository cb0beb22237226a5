// SPDX-License-Identifier: MIT
// In-place conversion of a variant's value to another type code. It works
// through CmxVariant_i alone, so it converts a host's variants as readily as
// the library's own.
#ifndef CONCORD_VALUES_CHANGE_TYPE_H_
#define CONCORD_VALUES_CHANGE_TYPE_H_

#include <cstdint>

#include "concord/concord.h"

namespace mxCOMNs {

// Converts the variant's value to the target type code: numbers are cast
// without range checks, numbers become decimal text, text is read as the
// number it begins with (0 when it has none), and a scalar asked for an array
// becomes a one-element array first. Returns 0 on success, 0x00100001 when
// the variant already has the target code, 0x80100005 for a pair that does
// not convert, or the failing code of the variant's own operations.
int32_t ChangeType(CmxVariant_i* variant, uint16_t target);

}  // namespace mxCOMNs

#endif  // CONCORD_VALUES_CHANGE_TYPE_H_
