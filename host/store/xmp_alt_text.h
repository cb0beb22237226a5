// SPDX-License-Identifier: MIT
// Language alternatives in the property tree: an rdf:Alt array whose items
// are all simple values with an xml:lang qualifier, read by exiv2 as one
// LangAlt value. Where a reader looks for the default text first, the
// "x-default" item is brought to the front.
#ifndef CONCORD_HOST_STORE_XMP_ALT_TEXT_H_
#define CONCORD_HOST_STORE_XMP_ALT_TEXT_H_

#include <string_view>

#include "host/store/xmp_node.h"

namespace concord::store {

inline constexpr std::string_view kDefaultLanguage = "x-default";

// Marks an alternative array as a language alternative when every item is
// a simple value with a language (and it has items), the default first.
void DetectAltText(XmpNode* array);

// Swaps the first "x-default" item with the first item, as other readers
// do (the other items change places with it, they do not move down).
void DefaultLanguageFirst(XmpNode* array);

// The position of the item whose first qualifier is xml:lang=language, or
// -1.
long FindLanguageItem(const XmpNode& array, std::string_view language);

}  // namespace concord::store

#endif  // CONCORD_HOST_STORE_XMP_ALT_TEXT_H_
