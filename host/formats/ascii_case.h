// SPDX-License-Identifier: MIT
// Letter case as file names, extensions and property names are compared
// here: A to Z become a to z, every other byte (UTF-8 included) stays as it
// is, whatever the locale.
#ifndef CONCORD_HOST_ASCII_CASE_H_
#define CONCORD_HOST_ASCII_CASE_H_

#include <string>
#include <string_view>

namespace concord::formats {

inline char AsciiLower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

inline char AsciiUpper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

inline std::string AsciiLower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = AsciiLower(c);
  return lower;
}

inline bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  }
  return true;
}

}  // namespace concord::formats

#endif  // CONCORD_HOST_ASCII_CASE_H_
