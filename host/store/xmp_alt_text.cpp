// SPDX-License-Identifier: MIT
#include "host/store/xmp_alt_text.h"

#include <utility>

namespace concord::store {

// One item that is a struct or an array, or that has no language, leaves the flags and the order
// of the array as they were.
void DetectAltText(XmpNode* array) {
  if (array->children.empty()) return;
  for (const XmpNode& item : array->children) {
    if ((item.flags & kXmpComposite) != 0 || (item.flags & kXmpHasLang) == 0) return;
  }
  array->flags |= kXmpAltText;
  DefaultLanguageFirst(array);
}

void DefaultLanguageFirst(XmpNode* array) {
  const long found = FindLanguageItem(*array, kDefaultLanguage);
  // Nothing moves when the default is already first (0) or is missing (-1), so an empty array is
  // not indexed.
  if (found > 0) std::swap(array->children[0], array->children[static_cast<size_t>(found)]);
}

long FindLanguageItem(const XmpNode& array, std::string_view language) {
  for (size_t i = 0; i < array.children.size(); ++i) {
    const XmpNode& item = array.children[i];
    if (!item.qualifiers.empty() && item.qualifiers[0].name == "xml:lang" &&
        item.qualifiers[0].value == language)
      return static_cast<long>(i);
  }
  return -1;
}

}  // namespace concord::store
