// SPDX-License-Identifier: MIT
// A view of a block list: read-only, with a cursor of its own, so that
// several readers can walk one list independently. It answers the host's
// iterator interface (CmxPathBlockSafeIterater_i) and CmxPathBlockList_i,
// whose changing operations it refuses. A view may report another format
// code of the list's family than the list's own: the blocks a path parses
// into are the same for every code of a family, so a list parsed once for
// the family serves a store of any of its codes.
#ifndef CONCORD_QUERY_PATH_BLOCK_LIST_VIEW_H_
#define CONCORD_QUERY_PATH_BLOCK_LIST_VIEW_H_

#include <cstdint>

#include "concord/concord.h"
#include "runtime/interface_impl.h"

namespace mxCOMNs {

class CmxPathBlockListView : public CmxInterfaceImplObjectRoot<MultiThreadPolicy>,
                             public CmxPathBlockSafeIterater_i,
                             public CmxPathBlockList_i {
 public:
  CMX_BEGIN_INTERFACE_MAP(CmxPathBlockListView, CmxPathBlockSafeIterater_i)
  CMX_INTERFACE_ENTRY(CmxPathBlockSafeIterater_i)
  CMX_INTERFACE_ENTRY(CmxPathBlockList_i)
  CMX_END_INTERFACE_MAP()

  // CmxPathBlockSafeIterater_i
  // The viewed list's own CmxPathBlockList_i, with one reference.
  int32_t GetList(CmxPathBlockList_i** out) override;
  // Another view of the same list, reporting the same format code. Also
  // slot 8 of CmxPathBlockList_i: one operation serves both tables.
  int32_t CreateIterator(CmxPathBlockList_i** out) override;

  // CmxPathBlockList_i. Changing operations return MX_E_NOTSUPPORTED and change
  // nothing; the cursor operations use this view's cursor; the rest are
  // answered by the viewed list.
  int32_t Reserve(uint32_t count) override;
  int32_t Compact() override;
  int32_t Clear() override;
  int32_t CopyFrom(CmxPathBlockList_i* source) override;
  int32_t Clone(CmxPathBlockList_i** out, bool empty) override;
  bool MoveFirst() override;
  bool MoveEnd() override;
  BlockInfo_i* Next() override;
  BlockInfo_i* Current() override;
  BlockInfo_i* Previous() override;
  uint32_t GetCount() override;
  bool HasBlocks() override;
  // Only onto a block: false for the end position, unlike the list's MoveTo.
  bool MoveTo(uint32_t position) override;
  uint32_t GetPosition() override;
  BlockInfo_i* GetAt(uint32_t position) override;
  int32_t GetRootKind() override;
  int32_t GetOption(uint32_t key, uint32_t* value) override;
  const char16_t* GetText() override;
  uint32_t GetFormat() override;

  // Takes a counted reference to list and the format code the view reports
  // (the list's own when format_code is null); done once, right after
  // creation.
  void Attach(CmxPathBlockList_i* list, const uint32_t* format_code = nullptr);

  void FinalRelease();

 protected:
  CmxPathBlockListView() = default;
  virtual ~CmxPathBlockListView();

 private:
  // The cursor kept within the list, which is not to change while it is
  // walked but is clamped all the same.
  uint32_t ClampedCursor();

  uint32_t cursor_ = 0;
  CmxPathBlockList_i* list_ = nullptr;  // one reference, from Attach until destruction
  bool own_format_ = false;             // format_ is reported instead of the list's
  uint32_t format_ = 0;
};

using CmxPathBlockListViewObject = CmxInterfaceImplObject<CmxPathBlockListView>;

// A new view of list, returned as its CmxPathBlockList_i with one
// reference. MX_E_POINTER for a null list or out; MX_E_OUTOFMEMORY when the
// view cannot be made.
int32_t CreatePathBlockListView(CmxPathBlockList_i* list, CmxPathBlockList_i** out);
// The same, reporting format_code as its format (GetFormat); GetList still
// gives the list as it is. For a code of the list's own family only.
int32_t CreatePathBlockListView(CmxPathBlockList_i* list, CmxPathBlockList_i** out,
                                uint32_t format_code);

}  // namespace mxCOMNs

#endif  // CONCORD_QUERY_PATH_BLOCK_LIST_VIEW_H_
