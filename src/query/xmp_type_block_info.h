// SPDX-License-Identifier: MIT
// Kind 2: one step of an XMP property path: a named property (simple,
// language alternative, bag, sequence, structure) or one array item selected
// by index (5506) or by qualifier text (5507).
#ifndef CONCORD_QUERY_XMP_TYPE_BLOCK_INFO_H_
#define CONCORD_QUERY_XMP_TYPE_BLOCK_INFO_H_

#include <cstdint>

#include "query/block_info.h"
#include "query/small_text.h"

namespace mxCOMNs {

class XmpTypeBlockInfo final : public BlockInfoEx {
 public:
  XmpTypeBlockInfo() = default;

  int32_t GetKind() override { return CMX_BLOCK_XMP; }
  // An XMP block's code is its first trailing index: the item it selects.
  uint32_t GetCode() override { return GetIndex(0); }
  const char16_t* GetName() override { return name_.c_str(); }
  const char16_t* GetPrefix() override { return prefix_.c_str(); }
  const char16_t* GetQualifier() override { return qualifier_.c_str(); }
  // Makes the block select the array item code: the identifier becomes 5506
  // (120 for the root code 0x10200) and the index list exactly that value.
  int32_t SetCode(uint32_t code) override;
  int32_t SetName(const char16_t* name) override { return AssignText(name_, name); }
  int32_t SetPrefix(const char16_t* prefix) override { return AssignText(prefix_, prefix); }
  int32_t SetQualifier(const char16_t* qualifier) override {
    return AssignText(qualifier_, qualifier);
  }
  // 4: an array item without index; 3: a qualified item without qualifier;
  // 1: any other step without a name; else the duplicate-index check.
  int32_t Validate() override;

 private:
  ~XmpTypeBlockInfo() override;

  // Sized for the common prefixes and names ("Iptc4xmpCore", "DateCreated")
  // and language tags.
  SmallText<15> name_;
  SmallText<15> prefix_;
  SmallText<15> qualifier_;
};

}  // namespace mxCOMNs

#endif  // CONCORD_QUERY_XMP_TYPE_BLOCK_INFO_H_
