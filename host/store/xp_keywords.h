// SPDX-License-Identifier: MIT
// XPKeywords, the flat keywords Windows keeps in a tag of the first image
// directory (0x9C9E): bytes holding UTF-16 little-endian text whatever the
// block's byte order, the keywords separated by ";", ended by a NUL. Read
// into a list of keywords (blanks around each dropped, empty ones too);
// what is no such text (an odd number of bytes, a lone surrogate, text
// after the NUL, another TIFF type) is a fault, and the tag is left as it
// is.
#ifndef CONCORD_HOST_XP_KEYWORDS_H_
#define CONCORD_HOST_XP_KEYWORDS_H_

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace concord::store {

inline constexpr uint16_t kXpKeywordsTag = 0x9C9E;

// The tag as a file holds it.
struct XpKeywordsRead {
  bool present = false;               // the file holds the tag
  std::vector<std::string> keywords;  // UTF-8, in the tag's order; repeats kept
  std::string fault;                  // what makes it no keyword text; empty when none
};

// The keywords of the tag's value, stored with the TIFF type given.
XpKeywordsRead DecodeXpKeywords(uint16_t type, std::span<const uint8_t> bytes);

// The value that holds the keywords (UTF-8, each without ";"), joined by
// ";" and ended by a NUL, as Windows writes it; false when a keyword is not
// UTF-8 or holds ";".
bool EncodeXpKeywords(const std::vector<std::string>& keywords, std::vector<uint8_t>* bytes);

}  // namespace concord::store

#endif  // CONCORD_HOST_XP_KEYWORDS_H_
