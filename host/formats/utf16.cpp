// SPDX-License-Identifier: MIT
#include "host/formats/utf16.h"

#include <cstdint>

namespace concord::formats {
namespace {

// Writes a lead byte that tells the length, then six bits per following byte: U+20AC becomes E2 82
// AC. Nothing is checked here, so the caller must pass a code point that is no surrogate and not
// above U+10FFFF.
void AppendUtf8(char32_t c, std::string* out) {
  if (c < 0x80) {
    out->push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out->push_back(static_cast<char>(0xC0 | (c >> 6)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out->push_back(static_cast<char>(0xE0 | (c >> 12)));
    out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xF0 | (c >> 18)));
    out->push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

// Decodes one character at bytes[at]; its length, or 0 when malformed.
size_t DecodeUtf8(std::string_view bytes, size_t at, char32_t* out) {
  const auto byte = [&](size_t i) { return static_cast<uint8_t>(bytes[i]); };
  const uint8_t lead = byte(at);
  size_t length = 0;
  char32_t c = 0;
  char32_t minimum = 0;
  if (lead < 0x80) {
    *out = lead;
    return 1;
  } else if ((lead & 0xE0) == 0xC0) {
    // minimum is the smallest code point that needs this length. C0 80 decodes to 0, below 0x80,
    // and is refused at the end as overlong.
    length = 2, c = lead & 0x1F, minimum = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, c = lead & 0x0F, minimum = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, c = lead & 0x07, minimum = 0x10000;
  } else {
    // A continuation byte with no lead before it, or a lead of 0xF8 and above.
    return 0;
  }
  // Must come before the loop, which reads the following bytes unchecked. The callers keep at
  // below the size, so the subtraction cannot wrap.
  if (bytes.size() - at < length) return 0;
  for (size_t i = 1; i < length; ++i) {
    const uint8_t next = byte(at + i);
    if ((next & 0xC0) != 0x80) return 0;
    c = (c << 6) | (next & 0x3F);
  }
  // Well-shaped bytes can still spell a forbidden value: ED A0 80 gives the surrogate U+D800, and
  // F4 90 80 80 gives 0x110000.
  if (c < minimum || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
  *out = c;
  return length;
}

}  // namespace

// The length from which a converted text is given room for a NUL.
constexpr size_t kRoomForNulFrom = 4096;

// The text is built in a local string and moved out at the end, so a refused text leaves out as it
// was.
bool Utf16ToUtf8(std::u16string_view text, std::string* out) {
  std::string result;
  // A long text gets room for one more byte, so that a caller ending it
  // with a NUL (a TIFF ASCII value) does not move it into twice the room; a
  // short one not, so that it stays inside the string itself.
  result.reserve(text.size() < kRoomForNulFrom ? text.size() : text.size() + 1);
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF) {
      if (i + 1 >= text.size() || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF) return false;
      // Each half carries ten bits. For D83D DE00 this is 0x10000 + 0xF400 + 0x200 = U+1F600; the
      // extra step of i then skips the low half.
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xDC00 && c <= 0xDFFF) {
      return false;
    }
    AppendUtf8(c, &result);
  }
  *out = std::move(result);
  return true;
}

bool Utf8ToUtf16(std::string_view bytes, std::u16string* out) {
  std::u16string result;
  // Enough for any input, since no character takes more UTF-16 units than UTF-8 bytes: four bytes
  // make two units.
  result.reserve(bytes.size());
  for (size_t i = 0; i < bytes.size();) {
    char32_t c = 0;
    const size_t length = DecodeUtf8(bytes, i, &c);
    // A length of 0 must end the loop, as i would never move on.
    if (length == 0) return false;
    if (c >= 0x10000) {
      // The pair is made from the offset above 0x10000: U+1F600 leaves 0xF600, whose upper bits
      // 0x3D give D83D and lower ten bits 0x200 give DE00.
      result.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
      result.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
    } else {
      result.push_back(static_cast<char16_t>(c));
    }
    i += length;
  }
  *out = std::move(result);
  return true;
}

bool IsValidUtf8(std::string_view bytes) {
  for (size_t i = 0; i < bytes.size();) {
    char32_t c = 0;
    const size_t length = DecodeUtf8(bytes, i, &c);
    if (length == 0) return false;
    i += length;
  }
  return true;
}

std::u16string Latin1ToUtf16(std::string_view bytes) {
  std::u16string result;
  result.reserve(bytes.size());
  // The step through uint8_t matters where char is signed: byte E9 would otherwise widen to
  // U+FFE9, not U+00E9.
  for (char c : bytes) result.push_back(static_cast<char16_t>(static_cast<uint8_t>(c)));
  return result;
}

bool Utf16ToLatin1(std::u16string_view text, std::string* out) {
  std::string result;
  result.reserve(text.size());
  for (char16_t c : text) {
    if (c > 0xFF) return false;
    result.push_back(static_cast<char>(c));
  }
  *out = std::move(result);
  return true;
}

size_t Utf8PrefixLength(std::string_view text, size_t max_bytes) {
  size_t end = 0;
  while (end < text.size()) {
    char32_t c = 0;
    const size_t length = DecodeUtf8(text, end, &c);
    // A character that would cross the limit is left out whole: "a" followed by a three-byte
    // character with max_bytes 3 gives 1. Malformed bytes end the prefix too.
    if (length == 0 || end + length > max_bytes) break;
    end += length;
  }
  return end;
}

}  // namespace concord::formats
