// SPDX-License-Identifier: MIT
#include "text.h"

#include "host/utf16.h"

namespace concord_tool {

std::optional<std::u16string> FromUtf8(std::string_view bytes) {
  std::u16string out;
  if (!concord_host::Utf8ToUtf16(bytes, &out)) return std::nullopt;
  return out;
}

std::string ToUtf8(std::u16string_view text) {
  std::string out;
  if (concord_host::Utf16ToUtf8(text, &out)) return out;
  std::u16string repaired(text);
  for (size_t i = 0; i < repaired.size(); ++i) {
    const char16_t c = repaired[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < repaired.size() && repaired[i + 1] >= 0xDC00 &&
        repaired[i + 1] <= 0xDFFF) {
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      repaired[i] = 0xFFFD;
    }
  }
  out.clear();
  concord_host::Utf16ToUtf8(repaired, &out);
  return out;
}

}  // namespace concord_tool
