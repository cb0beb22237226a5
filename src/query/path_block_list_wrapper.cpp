// SPDX-License-Identifier: MIT
#include "query/path_block_list_wrapper.h"

#include <utility>

namespace mxCOMNs {

// Walks a list through a cursor kept outside it: moves touch only this object, content questions
// go to the held list, and operations that would change the list are refused.
// CreatePathBlockListIterator makes the wrapper and attaches the list before anyone else sees it.
// Until then, or after FinalRelease, the wrapper behaves as an empty list with root kind
// CMX_ROOT_NONE and format 0.
CmxPathBlockListWrapper::~CmxPathBlockListWrapper() { FinalRelease(); }

// Runs again from the destructor; emptying list_ first makes the second run do nothing.
void CmxPathBlockListWrapper::FinalRelease() {
  if (list_ != nullptr) std::exchange(list_, nullptr)->Release();
}

void CmxPathBlockListWrapper::Attach(CmxPathBlockList_i* list) {
  // Counting first keeps the list alive when the same one is attached again. The cursor restarts
  // at 0 in either case.
  if (list != nullptr) list->AddRef();
  if (list_ != nullptr) list_->Release();
  list_ = list;
  cursor_ = 0;
}

int32_t CmxPathBlockListWrapper::GetList(CmxPathBlockList_i** out) {
  if (out == nullptr) return MX_E_POINTER;
  *out = nullptr;
  if (list_ == nullptr) return MX_E_FAIL;
  return list_->QueryInterface(&IID_CmxPathBlockList_i, reinterpret_cast<void**>(out));
}

int32_t CmxPathBlockListWrapper::CreateIterator(CmxPathBlockList_i** out) {
  if (out == nullptr) return MX_E_POINTER;
  *out = nullptr;
  if (list_ == nullptr) return MX_E_FAIL;
  // Wraps the held list directly, so iterators made from iterators add no extra layer of calls.
  return CreatePathBlockListIterator(list_, out);
}

int32_t CmxPathBlockListWrapper::Reserve(uint32_t) { return MX_E_NOTSUPPORTED; }
int32_t CmxPathBlockListWrapper::Compact() { return MX_E_NOTSUPPORTED; }
int32_t CmxPathBlockListWrapper::Clear() { return MX_E_NOTSUPPORTED; }
int32_t CmxPathBlockListWrapper::CopyFrom(CmxPathBlockList_i*) { return MX_E_NOTSUPPORTED; }

int32_t CmxPathBlockListWrapper::Clone(CmxPathBlockList_i** out, bool) {
  // The refusal still nulls out, so the caller is not left with an old pointer.
  if (out != nullptr) *out = nullptr;
  return MX_E_NOTSUPPORTED;
}

// Pulls the cursor back to the end if the list has become shorter, and keeps the corrected value.
uint32_t CmxPathBlockListWrapper::ClampedCursor() {
  const uint32_t count = GetCount();
  if (cursor_ > count) cursor_ = count;
  return cursor_;
}

bool CmxPathBlockListWrapper::MoveFirst() {
  cursor_ = 0;
  return true;
}

bool CmxPathBlockListWrapper::MoveEnd() {
  cursor_ = GetCount();
  return true;
}

BlockInfo_i* CmxPathBlockListWrapper::Next() {
  BlockInfo_i* block = GetAt(ClampedCursor());
  if (block != nullptr) ++cursor_;
  return block;
}

BlockInfo_i* CmxPathBlockListWrapper::Current() { return GetAt(ClampedCursor()); }

// The mirror of Next: after MoveEnd on 3 blocks, calls give blocks 2, 1 and 0, then null with the
// cursor left at 0.
BlockInfo_i* CmxPathBlockListWrapper::Previous() {
  if (ClampedCursor() == 0) return nullptr;
  return GetAt(--cursor_);
}

uint32_t CmxPathBlockListWrapper::GetCount() { return list_ != nullptr ? list_->GetCount() : 0; }

bool CmxPathBlockListWrapper::HasBlocks() { return list_ != nullptr && list_->HasBlocks(); }

bool CmxPathBlockListWrapper::MoveTo(uint32_t position) {
  // An empty list refuses position 0 too; a refused move keeps the old cursor.
  if (position >= GetCount()) return false;
  cursor_ = position;
  return true;
}

uint32_t CmxPathBlockListWrapper::GetPosition() { return ClampedCursor(); }

BlockInfo_i* CmxPathBlockListWrapper::GetAt(uint32_t position) {
  return list_ != nullptr ? list_->GetAt(position) : nullptr;
}

int32_t CmxPathBlockListWrapper::GetRootKind() {
  return list_ != nullptr ? list_->GetRootKind() : CMX_ROOT_NONE;
}

int32_t CmxPathBlockListWrapper::GetOption(uint32_t key, uint32_t* value) {
  // Checked before the list, so a null value gives MX_E_POINTER even when nothing is attached.
  if (value == nullptr) return MX_E_POINTER;
  return list_ != nullptr ? list_->GetOption(key, value) : MX_E_QUERY_NOOPTION;
}

const char16_t* CmxPathBlockListWrapper::GetText() {
  return list_ != nullptr ? list_->GetText() : u"";
}

uint32_t CmxPathBlockListWrapper::GetFormat() { return list_ != nullptr ? list_->GetFormat() : 0; }

int32_t CreatePathBlockListIterator(CmxPathBlockList_i* list, CmxPathBlockList_i** out) {
  if (out == nullptr) return MX_E_POINTER;
  *out = nullptr;
  if (list == nullptr) return MX_E_POINTER;
  CmxPathBlockListWrapperObject* wrapper = nullptr;
  if (CMX_FAILED(CmxPathBlockListWrapperObject::CreateObject(&wrapper))) {
    return MX_E_OUTOFMEMORY;
  }
  wrapper->Attach(list);
  const int32_t result =
      wrapper->QueryInterface(&IID_CmxPathBlockList_i, reinterpret_cast<void**>(out));
  // The caller's reference comes from the query above; this one gives up the reference held since
  // creation.
  wrapper->Release();
  return result;
}

}  // namespace mxCOMNs
