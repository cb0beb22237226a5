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

// A file name for a line of plain text, escaped as `ls -b` does, so that no
// name can break a line or send a terminal a control sequence: a backslash
// as "\\", a tab, line feed, carriage return and their kin as "\t", "\n",
// "\r", "\a", "\b", "\v", "\f", every other control character (C0, DEL
// and C1) and every byte that is not part of well-formed UTF-8 as "\" and
// three octal digits. A name without any of these is shown as it is.
std::string ShownName(std::string_view name);

// A message that may quote names (a reason from the store, a warning), for
// one line of plain text: its control characters escaped as in ShownName,
// everything else as it is.
std::string OneLine(std::string_view text);

}  // namespace concord::tool

#endif  // CONCORD_HOST_TOOL_TEXT_H_
