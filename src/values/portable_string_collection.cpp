// SPDX-License-Identifier: MIT
#include "values/portable_string_collection.h"

#include <algorithm>
#include <cstddef>
#include <string_view>

#include "runtime/com_ptr.h"
#include "runtime/result_guard.h"
#include "values/portable_string.h"

namespace mxStringNs {

namespace {

// Keeps an ordered list of strings as raw CmxString_i pointers, each non-null one owning a
// reference. A null slot stands for an empty string whose object has not been created yet; the
// reading methods treat it as empty text, and GetAt creates the object on demand. Adding copies
// the caller's text into a new string, and the assign methods change an entry in place through
// GetAt. The vector knows nothing of references, so code that drops entries must release them
// itself.
constexpr char16_t kEmptyText[] = u"";

}  // namespace

int32_t CmxPortableStringCollection::Grow(uint64_t count) {
  const uint64_t capacity = entries_.capacity();
  if (count <= capacity) return MX_S_OK;
  const uint64_t limit = entries_.max_size();
  if (count > limit) return MX_E_OUTOFMEMORY;
  // Growing by half keeps repeated adds cheap, but never gives less than was asked. Capacity 10
  // with count 11 gives 15, and with count 40 gives 40; capacity 1 has no half to add, so count 2
  // gives 2.
  const uint64_t wanted = std::min(limit, std::max(capacity + capacity / 2, count));
  return mxCOMNs::GuardedCall(mxCOMNs::kValueGuard, [&] {
    entries_.reserve(static_cast<size_t>(wanted));
    return MX_S_OK;
  });
}

// Reserves for the count asked, without the headroom Grow adds, and never shrinks.
int32_t CmxPortableStringCollection::Reserve(uint64_t count) {
  if (count <= entries_.capacity()) return MX_S_OK;
  if (count > entries_.max_size()) return MX_E_OUTOFMEMORY;
  return mxCOMNs::GuardedCall(mxCOMNs::kValueGuard, [&] {
    entries_.reserve(static_cast<size_t>(count));
    return MX_S_OK;
  });
}

int32_t CmxPortableStringCollection::Resize(uint64_t count) {
  const uint64_t size = entries_.size();
  // Shrinking must go through RemoveRange so that the dropped entries are released. New slots stay
  // null, so growing creates no string objects.
  if (count < size) return RemoveRange(count, size);
  const int32_t grown = Grow(count);
  if (CMX_FAILED(grown)) return grown;
  // The room exists, so this cannot allocate.
  entries_.resize(static_cast<size_t>(count), nullptr);
  return MX_S_OK;
}

int32_t CmxPortableStringCollection::Clear() {
  std::vector<CmxString_i*> gone;
  // Emptied before any Release, so code run by a release finds no entry that is already given up.
  // The swap also frees the storage.
  gone.swap(entries_);
  for (CmxString_i* entry : gone) {
    if (entry != nullptr) entry->Release();
  }
  return MX_S_OK;
}

int32_t CmxPortableStringCollection::Compact() {
  return mxCOMNs::GuardedCall(mxCOMNs::kValueGuard, [&] {
    // The pointers move to the new storage with their references.
    std::vector<CmxString_i*> exact(entries_);
    entries_.swap(exact);
    return MX_S_OK;
  });
}

// Exactly one of source and text is non-null; the callers check this. Until the end the smart
// pointer owns the new string, so an early return releases it.
int32_t CmxPortableStringCollection::Add(CmxString_i* source, const char16_t* text) {
  mxCOMNs::CmxPtr<CmxString_i> entry;
  int32_t result = CreatePortableStringInstance(entry.PutVoid());
  if (CMX_FAILED(result)) return result;
  result = source != nullptr ? entry->AssignString(source) : entry->AssignText(text);
  if (CMX_FAILED(result)) return result;
  // Room is made first because push_back must not throw once Detach has given up ownership: the
  // reference would be lost.
  if (entries_.size() == entries_.capacity()) {
    result = Grow(static_cast<uint64_t>(entries_.size()) + 1);
    if (CMX_FAILED(result)) return result;
  }
  entries_.push_back(entry.Detach());
  return MX_S_OK;
}

int32_t CmxPortableStringCollection::AddString(CmxString_i* source) {
  if (source == nullptr) return MX_E_POINTER;
  return Add(source, nullptr);
}

int32_t CmxPortableStringCollection::AddText(const char16_t* text) {
  if (text == nullptr) return MX_E_POINTER;
  return Add(nullptr, text);
}

int32_t CmxPortableStringCollection::CompareAt(uint64_t index, CmxString_i* other) {
  // An index out of range gives -1, which a caller cannot tell from "smaller".
  if (index >= entries_.size()) return -1;
  CmxString_i* entry = entries_[index];
  if (entry != nullptr) return entry->Compare(other);
  // Answers as a real entry would for a null argument, so a null slot and an empty string compare
  // alike.
  if (other == nullptr) return -1;
  return CompareUnits(std::u16string_view(), TextOf(other));
}

int32_t CmxPortableStringCollection::CompareTextAt(uint64_t index, const char16_t* text) {
  if (index >= entries_.size()) return -1;
  CmxString_i* entry = entries_[index];
  if (entry != nullptr) return entry->CompareText(text);
  if (text == nullptr) return -1;
  return CompareUnits(std::u16string_view(), std::u16string_view(text));
}

// Null means the index is out of range; a null slot lends a static empty text and stays null. The
// pointer is borrowed from the entry.
const char16_t* CmxPortableStringCollection::GetTextAt(uint64_t index) {
  if (index >= entries_.size()) return nullptr;
  CmxString_i* entry = entries_[index];
  return entry != nullptr ? entry->GetText() : kEmptyText;
}

int32_t CmxPortableStringCollection::GetAt(uint64_t index, CmxString_i** out) {
  if (out == nullptr) return MX_E_POINTER;
  if (index >= entries_.size()) return MX_E_OUTOFRANGE;
  // A reference to the slot, so that a string created below is stored in the collection and not
  // just in a local.
  CmxString_i*& entry = entries_[index];
  if (entry == nullptr) {
    const int32_t created = CreatePortableStringInstance(reinterpret_cast<void**>(&entry));
    if (CMX_FAILED(created)) return created;
  }
  // The creation reference belongs to the collection, and this one to the caller. Both share one
  // object, so a change made through either shows in the other.
  entry->AddRef();
  *out = entry;
  return MX_S_OK;
}

int32_t CmxPortableStringCollection::AssignRangeAt(uint64_t index, const char16_t* first,
                                                   const char16_t* last) {
  // Tested before GetAt, so that a call with null pointers does not create a string in an empty
  // slot.
  if (first == nullptr || last == nullptr) return MX_E_POINTER;
  mxCOMNs::CmxPtr<CmxString_i> entry;
  const int32_t found = GetAt(index, entry.Put());
  if (CMX_FAILED(found)) return found;
  return entry->AssignRange(first, last);
}

int32_t CmxPortableStringCollection::AssignStringAt(uint64_t index, CmxString_i* source) {
  if (source == nullptr) return MX_E_POINTER;
  mxCOMNs::CmxPtr<CmxString_i> entry;
  const int32_t found = GetAt(index, entry.Put());
  if (CMX_FAILED(found)) return found;
  // The entry object stays the same and only its text changes, so anyone who got it from GetAt
  // sees the new text.
  return entry->AssignString(source);
}

int32_t CmxPortableStringCollection::AssignTextAt(uint64_t index, const char16_t* text) {
  if (text == nullptr) return MX_E_POINTER;
  mxCOMNs::CmxPtr<CmxString_i> entry;
  const int32_t found = GetAt(index, entry.Put());
  if (CMX_FAILED(found)) return found;
  return entry->AssignText(text);
}

int32_t CmxPortableStringCollection::RemoveAt(uint64_t index) {
  // index + 1 wraps only for the largest index, which is out of range anyway.
  return RemoveRange(index, index + 1);
}

// The range excludes last: 1 to 3 removes entries 1 and 2. Equal bounds remove nothing, but first
// must still be a valid index, so an empty collection refuses every range.
int32_t CmxPortableStringCollection::RemoveRange(uint64_t first, uint64_t last) {
  const uint64_t size = entries_.size();
  if (first >= size || last > size || first > last) return MX_E_OUTOFRANGE;
  // Removal never allocates, so it cannot fail half-way.
  const auto begin = entries_.begin() + static_cast<std::ptrdiff_t>(first);
  const auto end = entries_.begin() + static_cast<std::ptrdiff_t>(last);
  for (auto it = begin; it != end; ++it) {
    // Released before erase, which would drop the pointers and leave their references held.
    if (*it != nullptr) (*it)->Release();
  }
  entries_.erase(begin, end);
  return MX_S_OK;
}

int32_t CreateStringCollection(CmxStringVector_i** out) {
  return CmxPortableStringCollectionObject::CreateInstance(out);
}

}  // namespace mxStringNs
