// SPDX-License-Identifier: MIT
#include "host/store/xp_keywords.h"

#include <algorithm>

#include "host/formats/utf16.h"

namespace concord::store {
namespace {

// Converts between the raw bytes of the tag and a list of UTF-8 keywords. Decoding checks the
// type, the length, the byte order mark, the NUL and the surrogates in that order, and returns at
// the first failure with fault set and keywords empty; only text that passes is converted and
// split. Encoding goes the other way and reports failure by its return value.
constexpr uint16_t kTiffByte = 1;
constexpr uint16_t kTiffUndefined = 7;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Shows the low 16 bits as four digits, highest first: 0x41 gives "0x0041". The caller passes one
// UTF-16 code unit, which fits.
std::string Hex(uint32_t value) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string out = "0x";
  for (int shift = 12; shift >= 0; shift -= 4) out += kDigits[(value >> shift) & 0xF];
  return out;
}

bool IsLead(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsTrail(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// The byte offset of the first surrogate without its partner, or npos.
size_t LoneSurrogate(const std::u16string& text) {
  // i counts code units; the caller doubles it for its message. A proper pair is stepped over
  // whole, so its trail is not taken for a lone one: D83D DE00 passes, DE00 D83D stops at 0.
  for (size_t i = 0; i < text.size(); ++i) {
    if (IsLead(text[i]) && i + 1 < text.size() && IsTrail(text[i + 1])) {
      ++i;
    } else if (IsLead(text[i]) || IsTrail(text[i])) {
      return i;
    }
  }
  return std::u16string::npos;
}

std::vector<std::string> SplitKeywords(const std::string& text) {
  std::vector<std::string> keywords;
  size_t start = 0;
  for (;;) {
    // Without a further ";" the piece runs to the end of the text, which also ends the loop: " a
    // ;;b c" gives "a" and "b c". Cutting at this byte cannot split a character, as UTF-8 uses
    // ASCII bytes for nothing else.
    const size_t end = std::min(text.find(';', start), text.size());
    size_t first = start;
    size_t last = end;
    while (first < last && IsBlank(text[first])) ++first;
    while (last > first && IsBlank(text[last - 1])) --last;
    if (last > first) keywords.push_back(text.substr(first, last - first));
    if (end == text.size()) break;
    start = end + 1;
  }
  return keywords;
}

}  // namespace

XpKeywordsRead DecodeXpKeywords(uint16_t type, std::span<const uint8_t> bytes) {
  XpKeywordsRead read;
  read.present = true;
  if (type != kTiffByte && type != kTiffUndefined) {
    read.fault = "is stored as TIFF type " + std::to_string(type) + ", not as the bytes of a text";
    return read;
  }
  if (bytes.size() % 2 != 0) {
    read.fault = "holds an odd number of bytes (" + std::to_string(bytes.size()) +
                 "), which is no UCS-2 text";
    return read;
  }
  std::u16string text;
  text.reserve(bytes.size() / 2);
  for (size_t i = 0; i + 1 < bytes.size(); i += 2)
    text.push_back(static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8)));
  // Bytes FE FF, combined low byte first, give 0xFFFE, while FF FE gives 0xFEFF.
  if (!text.empty() && text.front() == 0xFFFE) {
    read.fault = "starts with a big-endian byte order mark, but is read as little-endian text";
    return read;
  }
  // A little-endian byte order mark says what every reader assumes.
  if (!text.empty() && text.front() == 0xFEFF) text.erase(0, 1);
  // The NUL ends the text; only NULs (padding) may follow it.
  const size_t nul = text.find(u'\0');
  if (nul != std::u16string::npos) {
    const auto after = std::find_if(text.begin() + static_cast<long>(nul), text.end(),
                                    [](char16_t unit) { return unit != 0; });
    if (after != text.end()) {
      read.fault = "holds more text after the NUL that ends it (at byte " +
                   std::to_string(2 * (after - text.begin())) + ")";
      return read;
    }
    text.resize(nul);
  }
  if (const size_t lone = LoneSurrogate(text); lone != std::u16string::npos) {
    read.fault = "holds the code unit " + Hex(text[lone]) + " at byte " + std::to_string(2 * lone) +
                 ", half of a pair without the other, which is no UCS-2 text";
    return read;
  }
  std::string utf8;
  formats::Utf16ToUtf8(text, &utf8);
  read.keywords = SplitKeywords(utf8);
  return read;
}

bool EncodeXpKeywords(const std::vector<std::string>& keywords, std::vector<uint8_t>* bytes) {
  std::string joined;
  for (const std::string& keyword : keywords) {
    if (keyword.find(';') != std::string::npos) return false;
    if (!joined.empty()) joined += ';';
    joined += keyword;
  }
  std::u16string text;
  if (!formats::Utf8ToUtf16(joined, &text)) return false;
  // Both failures return before this, so *bytes keeps its old content when the result is false.
  bytes->clear();
  bytes->reserve(2 * text.size() + 2);
  // Low byte first, whatever the machine's own order: U+00E9 becomes E9 00. An empty list yields
  // just the two zero bytes added below.
  for (const char16_t unit : text) {
    bytes->push_back(static_cast<uint8_t>(unit & 0xFF));
    bytes->push_back(static_cast<uint8_t>(unit >> 8));
  }
  bytes->push_back(0);
  bytes->push_back(0);
  return true;
}

}  // namespace concord::store
