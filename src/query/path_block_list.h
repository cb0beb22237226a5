// SPDX-License-Identifier: MIT
// A parsed query path: the owned blocks of its components with a built-in
// cursor, the path text, the format code it was parsed for, the root kind
// (which metadata form it addresses) and a small map of numeric options.
#ifndef CONCORD_QUERY_PATH_BLOCK_LIST_H_
#define CONCORD_QUERY_PATH_BLOCK_LIST_H_

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "concord/concord.h"
#include "query/path_block_list_internal.h"
#include "runtime/interface_impl.h"

namespace mxCOMNs {

class CmxPathBlockList : public CmxInterfaceImplObjectRoot<MultiThreadPolicy>,
                         public CmxPathBlockListInternal_i {
 public:
  CMX_BEGIN_INTERFACE_MAP(CmxPathBlockList, CmxPathBlockListInternal_i)
  CMX_INTERFACE_ENTRY(CmxPathBlockList_i)
  CMX_INTERFACE_ENTRY(CmxPathBlockListInternal_i)
  CMX_END_INTERFACE_MAP()

  using OptionMap = std::map<uint32_t, uint32_t>;

  // CmxPathBlockList_i
  int32_t Reserve(uint32_t count) override;
  int32_t Compact() override;
  // Releases every block; empties the options (a map once made stays) and
  // the text; format code and root kind back to 0; cursor to 0. Always 0.
  int32_t Clear() override;
  // Makes this list a copy of source, options included. Any failure leaves
  // this list empty; a source that does not answer the building interface
  // (a view) fails with MX_E_NOINTERFACE. The blocks' component
  // texts are not copied. Copying a list onto itself changes nothing.
  int32_t CopyFrom(CmxPathBlockList_i* source) override;
  // A new list, a copy of this one unless empty is set; on failure out is
  // null and no list survives.
  int32_t Clone(CmxPathBlockList_i** out, bool empty) override;
  // A new view of this list, with a cursor of its own.
  int32_t CreateIterator(CmxPathBlockList_i** out) override;
  bool MoveFirst() override;
  bool MoveEnd() override;
  BlockInfo_i* Next() override;
  BlockInfo_i* Current() override;
  BlockInfo_i* Previous() override;
  uint32_t GetCount() override { return static_cast<uint32_t>(blocks_.size()); }
  bool HasBlocks() override { return !blocks_.empty(); }
  // Positions 0 to count; false for an empty list.
  bool MoveTo(uint32_t position) override;
  uint32_t GetPosition() override;
  BlockInfo_i* GetAt(uint32_t position) override;
  int32_t GetRootKind() override { return root_kind_; }
  // Key 0 asks for the number of options.
  int32_t GetOption(uint32_t key, uint32_t* value) override;
  const char16_t* GetText() override { return text_.c_str(); }
  uint32_t GetFormat() override { return format_code_; }

  // CmxPathBlockListInternal_i
  int32_t Append(BlockInfo_i* block) override;
  BlockInfo_i* CreateBlock(int32_t kind) override;
  // MX_S_NOOPTIONS (a success) when there is nothing to copy.
  int32_t CopyOptionsTo(CmxPathBlockListInternal_i* target) override;
  int32_t SetText(const char16_t* text) override;
  int32_t SetFormat(uint32_t format_code) override;
  // A key already present keeps its value (the result is still 0).
  int32_t SetOption(uint32_t key, uint32_t value) override;
  int32_t RemoveOption(uint32_t key) override;
  int32_t ClearOptions() override;

  // The options for code of the library that lists them (the debug dump);
  // null while none was ever set.
  const OptionMap* Options() const { return options_.get(); }

  void FinalRelease();

 protected:
  CmxPathBlockList() = default;
  virtual ~CmxPathBlockList();

 private:
  void ReleaseBlocks() noexcept;
  // Copies source's blocks, format code and text; the caller clears on
  // failure.
  int32_t CopyContentFrom(CmxPathBlockList_i* source);

  uint32_t cursor_ = 0;  // 0 to the block count
  int32_t root_kind_ = CMX_ROOT_NONE;
  uint32_t format_code_ = 0;
  std::vector<BlockInfo_i*> blocks_;    // owned: each is released by the list
  std::unique_ptr<OptionMap> options_;  // none until the first SetOption
  std::u16string text_;
};

using CmxPathBlockListObject = CmxInterfaceImplObject<CmxPathBlockList>;

// A new empty list through its building interface, with one reference. Ask it
// for IID_CmxPathBlockList_i (or use CmxPathBlockListObject::CreateInstance)
// for the reading interface.
int32_t CreatePathBlockList(CmxPathBlockListInternal_i** out);

// The root kind a block identifier sets, or CMX_ROOT_NONE for an identifier
// that leaves it alone.
int32_t RootKindForBlockId(int32_t id) noexcept;

}  // namespace mxCOMNs

#endif  // CONCORD_QUERY_PATH_BLOCK_LIST_H_
