// SPDX-License-Identifier: MIT
#include "host/tool/text.h"

#include "host/formats/utf16.h"

namespace concord::tool {

// Converts between UTF-8 and UTF-16 and turns arbitrary bytes into text fit for JSON, for a
// reversible ASCII form or for one line of output. FromUtf8 refuses malformed input, while ToUtf8
// and RepairUtf8 put U+FFFD in its place and go on. ShownName and OneLine share the loop in
// Escaped, whose flag says whether backslashes and malformed bytes are escaped as well.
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
    // A high surrogate with a low one after it is a pair, and both are skipped; any other
    // surrogate is alone. D83D DE00 stays, D83D 0041 becomes FFFD 0041.
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < repaired.size() && repaired[i + 1] >= 0xDC00 &&
        repaired[i + 1] <= 0xDFFF) {
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      repaired[i] = 0xFFFD;
    }
  }
  // Starts afresh, so nothing the failed conversion may have written comes before the repaired
  // text.
  out.clear();
  formats::Utf16ToUtf8(repaired, &out);
  return out;
}

std::string RepairUtf8(std::string_view bytes) {
  std::string out;
  size_t at = 0;
  while (at < bytes.size()) {
    const auto lead = static_cast<unsigned char>(bytes[at]);
    // The lead byte's high bits give the expected length: 0xC3 gives 2, a stray continuation byte
    // such as 0x80 gives 0.
    const size_t length = lead < 0x80         ? 1
                          : lead >> 5 == 0x6  ? 2
                          : lead >> 4 == 0xE  ? 3
                          : lead >> 3 == 0x1E ? 4
                                              : 0;
    // substr stops at the end of the input, so a sequence cut short there fails the check instead
    // of being read past.
    if (length != 0 && formats::IsValidUtf8(bytes.substr(at, length))) {
      out.append(bytes.substr(at, length));
      at += length;
    } else {
      out += "\xEF\xBF\xBD";
      // Moves on by one byte only, so good text after a broken sequence survives: E2 82 41 gives
      // two U+FFFD and then "A".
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
    // "%" is encoded too, as %25, or a literal "%41" in a name could not be told from an encoded
    // "A".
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

namespace {

// The length of the well-formed UTF-8 sequence at the start of bytes, 0 when
// there is none.
size_t SequenceAt(std::string_view bytes) {
  // Needs at least one byte; the loop in Escaped guarantees it.
  const auto lead = static_cast<unsigned char>(bytes[0]);
  const size_t length = lead < 0x80         ? 1
                        : lead >> 5 == 0x6  ? 2
                        : lead >> 4 == 0xE  ? 3
                        : lead >> 3 == 0x1E ? 4
                                            : 0;
  return length != 0 && formats::IsValidUtf8(bytes.substr(0, length)) ? length : 0;
}

void Octal(unsigned char byte, std::string* out) {
  out->push_back('\\');
  // Three digits each time, so a digit that follows is not taken for part of the escape: 0x1B
  // gives \033.
  out->push_back(static_cast<char>('0' + (byte >> 6)));
  out->push_back(static_cast<char>('0' + ((byte >> 3) & 7)));
  out->push_back(static_cast<char>('0' + (byte & 7)));
}

std::string Escaped(std::string_view text, bool whole_name) {
  std::string out;
  out.reserve(text.size());
  size_t at = 0;
  while (at < text.size()) {
    const auto byte = static_cast<unsigned char>(text[at]);
    const size_t length = SequenceAt(text.substr(at));
    if (length == 0) {
      // Not UTF-8: a name's byte is shown by its value, a message's as it is.
      if (whole_name) {
        Octal(byte, &out);
      } else {
        out.push_back(text[at]);
      }
      ++at;
      continue;
    }
    // U+0080 to U+009F, the C1 controls.
    const bool c1 = length == 2 && byte == 0xC2 && static_cast<unsigned char>(text[at + 1]) < 0xA0;
    if (length == 1 && (byte < 0x20 || byte == 0x7F)) {
      // Two characters for each code from 7 to 13, in order: a tab (9) starts at offset 4, which
      // is "\t".
      static constexpr char kNamed[] = "\\a\\b\\t\\n\\v\\f\\r";
      if (byte >= 7 && byte <= 13) {
        out.append(kNamed + 2 * (byte - 7), 2);
      } else {
        Octal(byte, &out);
      }
    } else if (c1) {
      // Both bytes of the sequence are escaped: U+0085, stored as C2 85, becomes \302\205.
      Octal(byte, &out);
      Octal(static_cast<unsigned char>(text[at + 1]), &out);
    } else if (whole_name && byte == '\\') {
      // Doubled so that a backslash and "n" in a name differ from an escaped line feed. OneLine
      // leaves backslashes single, which keeps names already escaped inside a message readable.
      out += "\\\\";
    } else {
      out.append(text.substr(at, length));
    }
    at += length;
  }
  return out;
}

}  // namespace

std::string ShownName(std::string_view name) { return Escaped(name, true); }

std::string OneLine(std::string_view text) { return Escaped(text, false); }

}  // namespace concord::tool
