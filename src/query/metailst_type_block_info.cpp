// SPDX-License-Identifier: MIT
#include "query/metailst_type_block_info.h"

#include <new>
#include <string_view>

#include "values/portable_string_collection.h"

namespace mxCOMNs {

// Keeps the pairs of an item-list block in an ordered map and lends or copies them out. AddPair
// and AddPairs insert through EnsurePairs and never overwrite a value; GetPairKeys and GetPairs
// share WalkPairs, which appends to collections the caller supplies. Both extension getters hand
// out the block itself, so such a pointer is valid only as long as the block.
MetaILstTypeBlockInfo::~MetaILstTypeBlockInfo() = default;

MetaILstBlockInfo_i* MetaILstTypeBlockInfo::GetExtension(uint32_t selector) {
  // The cast selects the second base inside this object, so the address may differ from the
  // block's own pointer.
  return selector == kItemListExtension ? static_cast<MetaILstBlockInfo_i*>(this) : nullptr;
}

MetaILstBlockInfo_i* MetaILstTypeBlockInfo::GetPrivateExtension(uint32_t selector) {
  return selector == kItemListExtension ? static_cast<MetaILstBlockInfoPvt_i*>(this) : nullptr;
}

int32_t MetaILstTypeBlockInfo::SetLeadingIndex(int32_t index) {
  leading_index_ = index;
  return MX_S_OK;
}

int32_t MetaILstTypeBlockInfo::SetCode(uint32_t code) {
  code_ = code;
  return MX_S_OK;
}

const char16_t* MetaILstTypeBlockInfo::GetPairValue(const char16_t* key) {
  if (pairs_ == nullptr || key == nullptr) return nullptr;
  const auto found = pairs_->find(std::u16string_view(key));
  // A stored empty value comes back as an empty text, so null is kept for a missing key.
  return found != pairs_->end() ? found->second.c_str() : nullptr;
}

int32_t MetaILstTypeBlockInfo::GetPairKeys(CmxStringVector_i* keys) {
  if (keys == nullptr) return MX_E_POINTER;
  return WalkPairs(keys, nullptr);
}

int32_t MetaILstTypeBlockInfo::GetPairs(CmxStringVector_i* keys, CmxStringVector_i* values) {
  if (keys == nullptr || values == nullptr) return MX_E_POINTER;
  return WalkPairs(keys, values);
}

int32_t MetaILstTypeBlockInfo::WalkPairs(CmxStringVector_i* keys, CmxStringVector_i* values) {
  // A null values collection means that only keys are wanted; keys itself must not be null, which
  // both callers check.
  if (pairs_ == nullptr) return MX_E_FAIL;
  const uint64_t count = pairs_->size();
  int32_t result = keys->Reserve(count);
  if (CMX_FAILED(result)) return result;
  if (values != nullptr) {
    result = values->Reserve(count);
    if (CMX_FAILED(result)) return result;
  }
  // The map can exist and still be empty, when the first insertion failed after EnsurePairs had
  // made it. That case is answered like no map at all.
  if (count == 0) return MX_E_FAIL;
  // A failure midway leaves the collections as they are: when adding a value fails, its key is
  // already in keys.
  for (const auto& [key, value] : *pairs_) {
    result = keys->AddText(key.c_str());
    if (CMX_FAILED(result)) return result;
    if (values != nullptr) {
      result = values->AddText(value.c_str());
      if (CMX_FAILED(result)) return result;
    }
  }
  return result;
}

int32_t MetaILstTypeBlockInfo::CreateStringCollection(CmxStringVector_i** out) {
  if (out == nullptr) return MX_E_POINTER;
  return mxStringNs::CreateStringCollection(out);
}

bool MetaILstTypeBlockInfo::EnsurePairs() noexcept {
  if (pairs_ == nullptr) pairs_.reset(new (std::nothrow) PairMap());
  return pairs_ != nullptr;
}

int32_t MetaILstTypeBlockInfo::AddPair(const char16_t* key, const char16_t* value) {
  if (key == nullptr || value == nullptr) return MX_E_POINTER;
  if (!EnsurePairs()) return MX_E_INVALIDARG;
  return GuardedCall(kQueryGuard, [&] {
    // try_emplace leaves the map untouched when the key exists or when the
    // node cannot be allocated.
    return pairs_->try_emplace(key, value).second ? MX_S_OK : MX_E_FAIL;
  });
}

int32_t MetaILstTypeBlockInfo::AddPairs(CmxStringVector_i* keys, CmxStringVector_i* values) {
  if (keys == nullptr || values == nullptr) return MX_E_POINTER;
  const uint64_t count = keys->GetCount();
  // Tested before EnsurePairs, so a refused call creates no map.
  if (count != values->GetCount() || count == 0) return MX_E_INVALIDARG;
  if (!EnsurePairs()) return MX_E_INVALIDARG;
  return GuardedCall(kQueryGuard, [&] {
    // Keys a, b, a: the first two pairs are stored, the third insertion finds a present and the
    // call returns MX_E_FAIL with both still there.
    for (uint64_t i = 0; i < count; ++i) {
      const char16_t* key = keys->GetTextAt(i);
      const char16_t* value = values->GetTextAt(i);
      if (key == nullptr || value == nullptr) return MX_E_FAIL;  // a collection that lends no text
      if (!pairs_->try_emplace(key, value).second) return MX_E_FAIL;
    }
    return MX_S_OK;
  });
}

}  // namespace mxCOMNs
