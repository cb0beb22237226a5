// SPDX-License-Identifier: MIT
// The four XMP forms that hold a keyword tree, read into paths and written
// from them:
//   lr:hierarchicalSubject         a bag of "A|B|C" texts
//   mwg-kw:Keywords                the tree itself: mwg-kw:Hierarchy, a bag of
//                                  nodes with mwg-kw:Keyword, mwg-kw:Applied
//                                  and mwg-kw:Children (a bag of nodes); a
//                                  node without Applied is applied when it is
//                                  a leaf and not when it has children
//   digiKam:TagsList               a sequence of "A/B/C" texts
//   MicrosoftPhoto:LastKeywordXMP  a bag of "A/B/C" texts
// A form that holds something other than paths (an item with an empty
// level, a node without a name, a text where a list belongs) is read as far
// as it goes, with a sentence for each fault: it is left as it is.
#ifndef CONCORD_HOST_XMP_KEYWORD_FORMS_H_
#define CONCORD_HOST_XMP_KEYWORD_FORMS_H_

#include <exiv2/exiv2.hpp>
#include <string>
#include <vector>

#include "host/store/keyword_tree.h"

namespace concord::store {

// The exiv2 key of the form's property ("Xmp.lr.hierarchicalSubject").
const char* KeywordFormKey(KeywordForm form);

KeywordFormRead ReadKeywordForm(const Exiv2::XmpData& xmp, KeywordForm form);

// Writes the paths in place of what the form holds (no paths erase it);
// whether anything changed. A form that already holds these paths, in any
// order, is left as it is. The caller makes sure the form can spell every
// path (HoldsSeparator). Throws what exiv2 throws.
bool WriteKeywordForm(Exiv2::XmpData* xmp, KeywordForm form, const std::vector<KeywordPath>& paths);

}  // namespace concord::store

#endif  // CONCORD_HOST_XMP_KEYWORD_FORMS_H_
