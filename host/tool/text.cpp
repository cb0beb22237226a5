// SPDX-License-Identifier: MIT
#include "host/tool/text.h"

#include "host/formats/utf16.h"

namespace concord::tool {

std::optional<std::u16string> FromUtf8(std::string_view bytes) {
  std::u16string out;
  if (!formats::Utf8ToUtf16(bytes, &out)) return std::nullopt;
  return out;
}

std::string ToUtf8(std::u16string_view text) {
  std::string out;
  if (formats::Utf16ToUtf8(text, &out)) return out;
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
  formats::Utf16ToUtf8(repaired, &out);
  return out;
}

std::string RepairUtf8(std::string_view bytes) {
  std::string out;
  size_t at = 0;
  while (at < bytes.size()) {
    const auto lead = static_cast<unsigned char>(bytes[at]);
    const size_t length = lead < 0x80         ? 1
                          : lead >> 5 == 0x6  ? 2
                          : lead >> 4 == 0xE  ? 3
                          : lead >> 3 == 0x1E ? 4
                                              : 0;
    if (length != 0 && formats::IsValidUtf8(bytes.substr(at, length))) {
      out.append(bytes.substr(at, length));
      at += length;
    } else {
      out += "\xEF\xBF\xBD";
      ++at;
    }
  }
  return out;
}

std::string PercentEncode(std::string_view bytes) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7F && c != '%') {
      out.push_back(c);
    } else {
      out.push_back('%');
      out.push_back(kHex[byte >> 4]);
      out.push_back(kHex[byte & 0xF]);
    }
  }
  return out;
}

}  // namespace concord::tool
