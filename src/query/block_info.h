// SPDX-License-Identifier: MIT
// The two abstract bases of the block kinds. BlockInfo answers every
// operation with its neutral result (0, an empty text, null, no effect), so
// each kind overrides exactly the operations that mean something for it.
//
// Blocks are plain objects: no reference count, no interface query. A block
// belongs to the list it was appended to; Release (slot 11) destroys it at
// once through the virtual destructor, which is slot 22 of every kind.
#ifndef CONCORD_QUERY_BLOCK_INFO_H_
#define CONCORD_QUERY_BLOCK_INFO_H_

#include <cstdint>

#include "concord/concord.h"
#include "query/block_index_list.h"
#include "query/small_text.h"
#include "runtime/result_guard.h"

namespace mxCOMNs {

// Every block operation, reading and building, is in the public table; the
// names of the building extensions are kept for the code that fills blocks.
using BlockInfoPrivate_i = BlockInfo_i;
using MetaILstBlockInfoPvt_i = MetaILstBlockInfo_i;

// Identifiers with a fixed meaning to the blocks and the list. Hosts read
// the same numbers through the public names, so they are taken from there.
inline constexpr int32_t kBlockIdMacro = CMX_BLOCK_ID_MACRO;
inline constexpr int32_t kBlockIdRoot = CMX_BLOCK_ID_ROOT;  // root row of the structure table
inline constexpr int32_t kBlockIdItemList = CMX_BLOCK_ID_ITEM_LIST;  // "ilst" row of the meta table
inline constexpr int32_t kBlockIdXmpProperty = CMX_BLOCK_ID_XMP_PROPERTY;
inline constexpr int32_t kBlockIdXmpAlt = CMX_BLOCK_ID_XMP_ALT;
inline constexpr int32_t kBlockIdXmpBag = CMX_BLOCK_ID_XMP_BAG;
inline constexpr int32_t kBlockIdXmpSeq = CMX_BLOCK_ID_XMP_SEQ;
inline constexpr int32_t kBlockIdXmpStruct = CMX_BLOCK_ID_XMP_STRUCT;
inline constexpr int32_t kBlockIdXmpArrayItem = CMX_BLOCK_ID_XMP_ARRAY_ITEM;
inline constexpr int32_t kBlockIdXmpQualifiedItem = CMX_BLOCK_ID_XMP_QUALIFIED_ITEM;
// The root row's code; SetCode of this value on an XMP block names the root.
inline constexpr uint32_t kRootBlockCode = 0x10200;

// Selector of GetExtension / GetPrivateExtension for the item-list pairs.
inline constexpr uint32_t kItemListExtension = CMX_EXTENSION_ITEM_LIST;

// The index that stands for every item of an array.
inline constexpr uint32_t kEveryIndex = CMX_INDEX_EVERY;

// Statuses of Validate; the parser turns them into result codes.
enum BlockValidateStatus : int32_t {
  kBlockValid = 0,
  kBlockNoName = 1,
  kBlockDuplicateIndex = 2,
  kBlockNoQualifier = 3,
  kBlockNoIndex = 4,
  kBlockValidateNoMemory = -1,
  kBlockValidateFailed = -2,
};

class BlockInfo : public BlockInfoPrivate_i {
 public:
  int32_t GetKind() override = 0;
  int32_t GetId() override { return id_; }
  uint32_t GetIndexCount() override { return 0; }
  uint32_t GetIndex(uint32_t position) override;
  int32_t GetLeadingIndex() override { return 0; }
  uint32_t GetCode() override { return 0; }
  const char16_t* GetText() override { return text_.c_str(); }
  const char16_t* GetName() override { return kEmptyText; }
  const char16_t* GetPrefix() override { return kEmptyText; }
  const char16_t* GetQualifier() override { return kEmptyText; }
  MetaILstBlockInfo_i* GetExtension(uint32_t selector) override;
  void Release() override;
  int32_t SetId(int32_t id) override;
  int32_t AddIndex(uint32_t index) override;
  int32_t SetLeadingIndex(int32_t index) override;
  int32_t SetCode(uint32_t code) override;
  int32_t SetName(const char16_t* name) override;
  int32_t SetPrefix(const char16_t* prefix) override;
  int32_t SetQualifier(const char16_t* qualifier) override;
  int32_t Validate() override = 0;
  MetaILstBlockInfo_i* GetPrivateExtension(uint32_t selector) override;
  // A null text gives MX_E_POINTER; memory exhaustion MX_E_OUTOFMEMORY. Either
  // leaves the old text.
  int32_t SetText(const char16_t* text) override;

  BlockInfo(const BlockInfo&) = delete;
  BlockInfo& operator=(const BlockInfo&) = delete;

 protected:
  static constexpr char16_t kEmptyText[] = u"";

  BlockInfo() = default;
  virtual ~BlockInfo();

  // Copies text into target, the common body of the text setters.
  template <class Text>
  static int32_t AssignText(Text& target, const char16_t* text);

 private:
  int32_t id_ = 0;
  // Component texts up to 31 code units ("{uint=0x8298}", "<xmpalt>dc:rights")
  // stay inside the block.
  SmallText<31> text_;
};

// Adds the trailing index list shared by the tag-directory, XMP and
// item-list kinds.
class BlockInfoEx : public BlockInfo {
 public:
  uint32_t GetIndexCount() override { return indexes_.size(); }
  // The index at position; kEveryIndex when there is none there (an empty
  // list, or a position at or past the end).
  uint32_t GetIndex(uint32_t position) override;
  int32_t AddIndex(uint32_t index) override;

 protected:
  BlockInfoEx() = default;
  ~BlockInfoEx() override;

  // 0 with fewer than two indexes, 2 when some index occurs twice, -1 when
  // the scratch copy for sorting cannot be had, -2 on any other failure.
  int32_t DuplicateIndexStatus() const noexcept;
  void ReplaceIndexes(uint32_t only) noexcept { indexes_.AssignOne(only); }

 private:
  BlockIndexList indexes_;
};

template <class Text>
int32_t BlockInfo::AssignText(Text& target, const char16_t* text) {
  if (text == nullptr) return MX_E_POINTER;
  return GuardedCall(kQueryGuard, [&] {
    target.Assign(text);
    return MX_S_OK;
  });
}

}  // namespace mxCOMNs

#endif  // CONCORD_QUERY_BLOCK_INFO_H_
