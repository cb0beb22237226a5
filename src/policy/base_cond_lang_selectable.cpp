// SPDX-License-Identifier: MIT
#include "policy/base_cond_lang_selectable.h"

#include "query/block_info.h"

namespace ConcordNs {
namespace {

// Language tags are ASCII; folding only A to Z keeps the comparison
// independent of the process locale.
char16_t FoldAscii(char16_t c) {
  return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c;
}

const char16_t* LanguageOf(BlockInfo_i* block) {
  const char16_t* language = block->GetQualifier();
  return language == nullptr || *language == 0 ? u"x-default" : language;
}

bool SameLanguage(const char16_t* a, const char16_t* b) {
  // Equal lengths and equal folded characters: one walk checks both.
  for (; *a != 0 && *b != 0; ++a, ++b) {
    if (FoldAscii(*a) != FoldAscii(*b)) return false;
  }
  return *a == 0 && *b == 0;
}

}  // namespace

bool BaseCondLangSelectable::MatchesPath(CmxPathBlockList_i* condition_path,
                                         CmxPathBlockList_i* query, CmxMetadataStore_i* store,
                                         uint32_t* block_count) {
  uint32_t count = 0;
  if (!ConditionBase::MatchesPath(condition_path, query, store, &count)) return false;
  for (uint32_t i = 0; i < count; ++i) {
    BlockInfo_i* own = condition_path->GetAt(i);
    BlockInfo_i* asked = query->GetAt(i);
    if (own == nullptr || asked == nullptr) return false;
    if (own->GetKind() != CMX_BLOCK_XMP || own->GetId() != mxCOMNs::kBlockIdXmpAlt) continue;
    if (!SameLanguage(LanguageOf(own), LanguageOf(asked))) return false;
  }
  if (block_count != nullptr) *block_count = count;
  return true;
}

}  // namespace ConcordNs
