// SPDX-License-Identifier: MIT
// UTF-8 at the command line and in the output, UTF-16 at the interfaces.
#ifndef CONCORD_HOST_TOOL_TEXT_H_
#define CONCORD_HOST_TOOL_TEXT_H_

#include <optional>
#include <string>
#include <string_view>

namespace concord::tool {

// Nullopt when the bytes are not well-formed UTF-8.
std::optional<std::u16string> FromUtf8(std::string_view bytes);

// Always printable: an unpaired surrogate becomes U+FFFD.
std::string ToUtf8(std::u16string_view text);

// The bytes with every one that does not belong to well-formed UTF-8
// replaced by U+FFFD: a file name as JSON can carry it.
std::string RepairUtf8(std::string_view bytes);

// Every byte outside printable ASCII, and "%", as %XX: any file name, in a
// form from which its bytes can be had back.
std::string PercentEncode(std::string_view bytes);

}  // namespace concord::tool

#endif  // CONCORD_HOST_TOOL_TEXT_H_
