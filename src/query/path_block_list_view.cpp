// SPDX-License-Identifier: MIT
#include "query/path_block_list_view.h"

#include <utility>

namespace mxCOMNs {

// Puts a private cursor, and optionally a private format code, in front of a shared list. MakeView
// creates the object, attaches the list and hands out one interface; afterwards content questions
// are forwarded, while moves change only this object. Reads at the cursor go through ClampedCursor
// and then GetAt, so they follow the list's current count. With no list attached the count is 0,
// lookups give null, and GetList and CreateIterator fail with MX_E_FAIL.
CmxPathBlockListView::~CmxPathBlockListView() { FinalRelease(); }

// The pointer is cleared before the reference is dropped, so the destructor's repeated call finds
// null and releases nothing twice.
void CmxPathBlockListView::FinalRelease() {
  if (list_ != nullptr) std::exchange(list_, nullptr)->Release();
}

// The new list is counted before the old one is released; attaching the list already held
// therefore cannot drop its last reference in between.
void CmxPathBlockListView::Attach(CmxPathBlockList_i* list, const uint32_t* format_code) {
  if (list != nullptr) list->AddRef();
  if (list_ != nullptr) list_->Release();
  list_ = list;
  cursor_ = 0;
  // A separate flag lets a requested code of 0 be reported as 0 instead of falling back to the
  // list's code.
  own_format_ = format_code != nullptr;
  format_ = format_code != nullptr ? *format_code : 0;
}

int32_t CmxPathBlockListView::GetList(CmxPathBlockList_i** out) {
  if (out == nullptr) return MX_E_POINTER;
  *out = nullptr;
  if (list_ == nullptr) return MX_E_FAIL;
  return list_->QueryInterface(&IID_CmxPathBlockList_i, reinterpret_cast<void**>(out));
}

int32_t CmxPathBlockListView::CreateIterator(CmxPathBlockList_i** out) {
  if (out == nullptr) return MX_E_POINTER;
  *out = nullptr;
  if (list_ == nullptr) return MX_E_FAIL;
  // The new view is built on list_ rather than on this view, so views do not stack up; its cursor
  // starts at 0.
  return own_format_ ? CreatePathBlockListView(list_, out, format_)
                     : CreatePathBlockListView(list_, out);
}

int32_t CmxPathBlockListView::Reserve(uint32_t) { return MX_E_NOTSUPPORTED; }
int32_t CmxPathBlockListView::Compact() { return MX_E_NOTSUPPORTED; }
int32_t CmxPathBlockListView::Clear() { return MX_E_NOTSUPPORTED; }
int32_t CmxPathBlockListView::CopyFrom(CmxPathBlockList_i*) { return MX_E_NOTSUPPORTED; }

int32_t CmxPathBlockListView::Clone(CmxPathBlockList_i** out, bool) {
  if (out != nullptr) *out = nullptr;
  return MX_E_NOTSUPPORTED;
}

// The clamped value is stored: a cursor of 5 over a list now holding 3 blocks becomes 3 and stays
// 3 if the list grows again.
uint32_t CmxPathBlockListView::ClampedCursor() {
  const uint32_t count = GetCount();
  if (cursor_ > count) cursor_ = count;
  return cursor_;
}

bool CmxPathBlockListView::MoveFirst() {
  cursor_ = 0;
  return true;
}

bool CmxPathBlockListView::MoveEnd() {
  cursor_ = GetCount();
  return true;
}

BlockInfo_i* CmxPathBlockListView::Next() {
  BlockInfo_i* block = GetAt(ClampedCursor());
  // A null block leaves the cursor in place.
  if (block != nullptr) ++cursor_;
  return block;
}

BlockInfo_i* CmxPathBlockListView::Current() { return GetAt(ClampedCursor()); }

BlockInfo_i* CmxPathBlockListView::Previous() {
  if (ClampedCursor() == 0) return nullptr;
  // Steps back before reading: from position 3 it returns block 2, which Next would then return
  // again.
  return GetAt(--cursor_);
}

uint32_t CmxPathBlockListView::GetCount() { return list_ != nullptr ? list_->GetCount() : 0; }

bool CmxPathBlockListView::HasBlocks() { return list_ != nullptr && list_->HasBlocks(); }

bool CmxPathBlockListView::MoveTo(uint32_t position) {
  if (position >= GetCount()) return false;
  cursor_ = position;
  return true;
}

uint32_t CmxPathBlockListView::GetPosition() { return ClampedCursor(); }

BlockInfo_i* CmxPathBlockListView::GetAt(uint32_t position) {
  return list_ != nullptr ? list_->GetAt(position) : nullptr;
}

int32_t CmxPathBlockListView::GetRootKind() {
  return list_ != nullptr ? list_->GetRootKind() : CMX_ROOT_NONE;
}

int32_t CmxPathBlockListView::GetOption(uint32_t key, uint32_t* value) {
  if (value == nullptr) return MX_E_POINTER;
  return list_ != nullptr ? list_->GetOption(key, value) : MX_E_QUERY_NOOPTION;
}

const char16_t* CmxPathBlockListView::GetText() {
  return list_ != nullptr ? list_->GetText() : u"";
}

uint32_t CmxPathBlockListView::GetFormat() {
  if (own_format_) return format_;
  return list_ != nullptr ? list_->GetFormat() : 0;
}

namespace {

int32_t MakeView(CmxPathBlockList_i* list, CmxPathBlockList_i** out, const uint32_t* format_code) {
  if (out == nullptr) return MX_E_POINTER;
  *out = nullptr;
  if (list == nullptr) return MX_E_POINTER;
  CmxPathBlockListViewObject* view = nullptr;
  if (CMX_FAILED(CmxPathBlockListViewObject::CreateObject(&view))) {
    return MX_E_OUTOFMEMORY;
  }
  view->Attach(list, format_code);
  const int32_t result =
      view->QueryInterface(&IID_CmxPathBlockList_i, reinterpret_cast<void**>(out));
  // Drops the creation reference; if the query failed, this destroys the view and with it the
  // reference on the list.
  view->Release();
  return result;
}

}  // namespace

int32_t CreatePathBlockListView(CmxPathBlockList_i* list, CmxPathBlockList_i** out) {
  return MakeView(list, out, nullptr);
}

int32_t CreatePathBlockListView(CmxPathBlockList_i* list, CmxPathBlockList_i** out,
                                uint32_t format_code) {
  return MakeView(list, out, &format_code);
}

}  // namespace mxCOMNs
