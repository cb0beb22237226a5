// SPDX-License-Identifier: MIT
// Text between the interfaces' UTF-16 and the files' byte encodings
// (UTF-8, Latin-1), strict both ways: malformed input is refused, never
// guessed at, so a bad value cannot be stored half-converted.
#ifndef CONCORD_HOST_UTF16_H_
#define CONCORD_HOST_UTF16_H_

#include <cstddef>
#include <string>
#include <string_view>

namespace concord::formats {

// False for an unpaired surrogate.
bool Utf16ToUtf8(std::u16string_view text, std::string* out);
// False for bytes that are not well-formed UTF-8 (overlong forms,
// surrogates and code points above U+10FFFF included).
bool Utf8ToUtf16(std::string_view bytes, std::u16string* out);
bool IsValidUtf8(std::string_view bytes);

// Every byte is the code point of the same value.
std::u16string Latin1ToUtf16(std::string_view bytes);
// False when a code unit is above U+00FF.
bool Utf16ToLatin1(std::u16string_view text, std::string* out);

// The longest prefix of valid UTF-8 text of at most max_bytes bytes that
// ends on a character boundary.
size_t Utf8PrefixLength(std::string_view text, size_t max_bytes);

}  // namespace concord::formats

#endif  // CONCORD_HOST_UTF16_H_
