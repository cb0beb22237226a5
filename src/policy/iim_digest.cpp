// SPDX-License-Identifier: MIT
// Every path is parsed with the store's own format code, so the two items
// are found wherever the file's family keeps them.
#include "policy/iim_digest.h"

#include <cstring>
#include <memory>

#include "query/path_block_list.h"
#include "query/query_parser.h"
#include "query/quick_lookup_table.h"
#include "runtime/com_ptr.h"
#include "runtime/result_guard.h"
#include "values/memory_stream.h"
#include "values/variant.h"

namespace ConcordNs {
namespace {

using mxCOMNs::CmxPtr;

constexpr const char16_t* kIimPath = u"/$(IPTC)";
constexpr const char16_t* kDigestPath = u"/$(IIM-HASH)";

int32_t NewList(CmxPtr<CmxPathBlockList_i>& out) {
  return mxCOMNs::CmxPathBlockListObject::CreateInstance(&IID_CmxPathBlockList_i, out.PutVoid());
}

// The IIM block behind an object value.
int32_t IimBlockOf(CmxVariant_i* value, CmxPtr<CmxIimBlock_i>& out) {
  CmxPtr<CmxUnknown_i> object;
  const int32_t got = value->GetObject(object.Put());
  if (CMX_FAILED(got)) return got;
  return object->QueryInterface(&IID_CmxIimBlock_i, out.PutVoid());
}

}  // namespace

int32_t ComputeIimDigest(CmxIimBlock_i* block, uint8_t (&out)[kIimDigestSize]) noexcept {
  if (block == nullptr) return CONCORD_E_POINTER;
  return mxCOMNs::GuardedCall(mxCOMNs::kPolicyGuard, [&]() -> int32_t {
    CmxPtr<CmxStream_i> stream;
    int32_t hr = mxCOMNs::CreateMemoryStream(stream.Put());
    if (CMX_FAILED(hr)) return hr;
    if (hr = block->Serialize(stream.get()); CMX_FAILED(hr)) return hr;
    uint64_t size = 0;
    if (hr = stream->GetSize(&size); CMX_FAILED(hr)) return hr;
    // A zero size leaves the buffer without storage; the stream refuses to
    // read into none, which is the answer for an empty serialisation.
    std::unique_ptr<uint8_t[]> buffer;
    if (size != 0) buffer.reset(new uint8_t[size]());
    uint64_t read = 0;
    if (hr = stream->Read(buffer.get(), size, &read); CMX_FAILED(hr)) return hr;
    uint8_t digest[kIimDigestSize];
    ComputeMd5(buffer.get(), static_cast<size_t>(size), digest);
    std::memcpy(out, digest, sizeof digest);
    return MX_S_OK;
  });
}

namespace {

// The comparison over two lists that are made to hold "/$(IIM-HASH)" and
// "/$(IPTC)" when asked: parsed afresh into a scratch list, or parsed once
// for the family. The store always sees a fresh view.
template <typename DigestList, typename IimList>
int32_t CompareDigestAt(CmxMetadataStore_i* store, DigestList digest_list,
                        IimList iim_list) noexcept {
  using mxCOMNs::IsOutOfMemory;
  // The answer decides which form a read takes: a digest or a block that
  // could not be read for want of memory is not an absent one, so that
  // failure is passed on instead of being answered.
  const auto or_answer = [](int32_t failure, int32_t answer) {
    return IsOutOfMemory(failure) ? failure : answer;
  };
  const int32_t answer = mxCOMNs::GuardedCall(mxCOMNs::kPolicyGuard, [&]() -> int32_t {
    uint8_t stored[kIimDigestSize] = {};
    uint8_t fresh[kIimDigestSize] = {};
    CmxPathBlockList_i* list = nullptr;
    int32_t hr = digest_list(&list);
    if (CMX_FAILED(hr)) return or_answer(hr, IIM_DIGEST_NONE);
    CmxPtr<CmxPathBlockList_i> view;
    hr = list->CreateIterator(view.Put());
    if (CMX_FAILED(hr)) return or_answer(hr, IIM_DIGEST_NONE);
    view->MoveFirst();
    CmxPtr<CmxVariant_i> value;
    hr = mxCOMNs::CreateVariant(value.Put());
    if (CMX_FAILED(hr)) return or_answer(hr, IIM_DIGEST_NONE);
    hr = store->GetValue(view.get(), value.get());
    if (CMX_FAILED(hr)) return or_answer(hr, IIM_DIGEST_NONE);
    // A digest of another type or length counts as present and all zero.
    uint32_t count = 0;
    const uint8_t* bytes = nullptr;
    if (CMX_SUCCEEDED(value->GetCount(&count)) && count == kIimDigestSize &&
        CMX_SUCCEEDED(value->GetUndefinedArray(&bytes, &count)) && count == kIimDigestSize) {
      std::memcpy(stored, bytes, kIimDigestSize);
    }

    value->Clear();
    view.Reset();
    hr = iim_list(&list);
    if (IsOutOfMemory(hr)) return hr;
    if (CMX_SUCCEEDED(hr)) hr = list->CreateIterator(view.Put());
    if (IsOutOfMemory(hr)) return hr;
    if (CMX_SUCCEEDED(hr)) {
      view->MoveFirst();
      hr = store->GetValue(view.get(), value.get());
      if (IsOutOfMemory(hr)) return hr;
      if (CMX_FAILED(hr)) value->Clear();
    }
    uint16_t type = CMX_VT_EMPTY;
    value->GetType(&type);
    if (type == CMX_VT_OBJECT) {
      CmxPtr<CmxIimBlock_i> block;
      hr = IimBlockOf(value.get(), block);
      if (CMX_FAILED(hr)) return or_answer(hr, IIM_DIGEST_UNREADABLE);
      hr = ComputeIimDigest(block.get(), fresh);
      if (CMX_FAILED(hr)) return or_answer(hr, IIM_DIGEST_UNREADABLE);
    }
    return std::memcmp(stored, fresh, kIimDigestSize) == 0 ? IIM_DIGEST_MATCHES
                                                           : IIM_DIGEST_DIFFERS;
  });
  // Only an exception past the first step can land here: nothing was read
  // that could be trusted.
  return CMX_FAILED(answer) && !IsOutOfMemory(answer) ? IIM_DIGEST_NONE : answer;
}

}  // namespace

int32_t CompareIimDigest(CmxMetadataStore_i* store, mxCOMNs::CmxQueryParser* parser,
                         CmxPathBlockList_i* list) noexcept {
  if (store == nullptr || parser == nullptr || list == nullptr) return IIM_DIGEST_NONE;
  const uint32_t format_code = store->GetFormatCode();
  const auto parsed = [&](const char16_t* text) {
    return [=](CmxPathBlockList_i** out) {
      list->Clear();
      *out = list;
      return parser->ParseInto(text, list, format_code);
    };
  };
  return CompareDigestAt(store, parsed(kDigestPath), parsed(kIimPath));
}

int32_t IimDigestPaths::Parse(uint32_t format_code) {
  family = nullptr;
  digest.Reset();
  iim.Reset();
  mxCOMNs::CmxQueryParser parser;
  CmxPtr<CmxPathBlockList_i> parsed_digest;
  CmxPtr<CmxPathBlockList_i> parsed_iim;
  int32_t hr = parser.Parse(kDigestPath, parsed_digest.Put(), format_code);
  if (CMX_SUCCEEDED(hr)) hr = parser.Parse(kIimPath, parsed_iim.Put(), format_code);
  if (CMX_FAILED(hr)) return hr;
  family = mxCOMNs::QuickLookUpTable::FindMacroTable(format_code);
  digest = std::move(parsed_digest);
  iim = std::move(parsed_iim);
  return MX_S_OK;
}

int32_t CompareIimDigest(CmxMetadataStore_i* store, const IimDigestPaths& paths) noexcept {
  if (store == nullptr) return IIM_DIGEST_NONE;
  // Paths of another family would not name the store's items: those are
  // parsed for the store as every caller of the parsing form does.
  const uint32_t format_code = store->GetFormatCode();
  if (paths.family == nullptr || paths.digest.get() == nullptr || paths.iim.get() == nullptr ||
      mxCOMNs::QuickLookUpTable::FindMacroTable(format_code) != paths.family) {
    CmxPtr<CmxPathBlockList_i> scratch;
    const int32_t made = NewList(scratch);
    if (CMX_FAILED(made)) return made;
    mxCOMNs::CmxQueryParser parser;
    return CompareIimDigest(store, &parser, scratch.get());
  }
  const auto fixed = [](CmxPathBlockList_i* path) {
    return [=](CmxPathBlockList_i** out) {
      *out = path;
      return MX_S_OK;
    };
  };
  return CompareDigestAt(store, fixed(paths.digest.get()), fixed(paths.iim.get()));
}

int32_t UpdateIimDigest(CmxMetadataStore_i* store) noexcept {
  if (store == nullptr) return CONCORD_E_POINTER;
  return mxCOMNs::GuardedCall(mxCOMNs::kPolicyGuard, [&]() -> int32_t {
    CmxPtr<CmxPathBlockList_i> list;
    int32_t hr = NewList(list);
    if (CMX_FAILED(hr)) return hr;
    CmxPtr<CmxVariant_i> value;
    if (hr = mxCOMNs::CreateVariant(value.Put()); CMX_FAILED(hr)) return hr;
    const uint32_t format_code = store->GetFormatCode();
    mxCOMNs::CmxQueryParser parser;

    if (hr = parser.ParseInto(kIimPath, list.get(), format_code); CMX_FAILED(hr)) return hr;
    int32_t last = store->GetValue(list.get(), value.get());
    // No IIM data: nothing to keep a digest of. Running out of memory while
    // getting it is no proof of that.
    if (mxCOMNs::IsOutOfMemory(last)) return last;
    if (CMX_FAILED(last)) return MX_S_OK;

    uint8_t changed = 0, changed_too = 0, removed = 0;
    CmxPtr<CmxIimBlock_i> block;
    uint16_t type = CMX_VT_EMPTY;
    value->GetType(&type);
    if (type == CMX_VT_OBJECT) {
      if (hr = IimBlockOf(value.get(), block); CMX_FAILED(hr)) return hr;
      last = block->GetChangeFlags(&changed, &changed_too, &removed);
      if (CMX_FAILED(last)) return last;
    }
    value->Clear();
    list->Clear();

    if (changed != 0 || changed_too != 0) {
      uint8_t digest[kIimDigestSize];
      if (hr = ComputeIimDigest(block.get(), digest); CMX_FAILED(hr)) return hr;
      if (hr = value->SetUInt8Array(digest, kIimDigestSize); CMX_FAILED(hr)) return hr;
      if (hr = parser.ParseInto(kDigestPath, list.get(), format_code); CMX_FAILED(hr)) return hr;
      return store->SetValue(list.get(), value.get());
    }
    if (removed != 0) {
      if (hr = parser.ParseInto(kDigestPath, list.get(), format_code); CMX_FAILED(hr)) return hr;
      return store->RemoveValue(list.get());
    }
    return last;
  });
}

int32_t RemoveIimAndDigest(CmxMetadataStore_i* store) noexcept {
  if (store == nullptr) return CONCORD_E_POINTER;
  return mxCOMNs::GuardedCall(mxCOMNs::kPolicyGuard, [&]() -> int32_t {
    CmxPtr<CmxPathBlockList_i> list;
    int32_t hr = NewList(list);
    if (CMX_FAILED(hr)) return hr;
    CmxPtr<CmxVariant_i> value;  // made as the upkeep always does; not needed here
    if (hr = mxCOMNs::CreateVariant(value.Put()); CMX_FAILED(hr)) return hr;
    const uint32_t format_code = store->GetFormatCode();
    mxCOMNs::CmxQueryParser parser;

    if (hr = parser.ParseInto(kIimPath, list.get(), format_code); CMX_FAILED(hr)) return hr;
    store->RemoveValue(list.get());  // a file without IIM data is no failure

    list->Clear();
    if (hr = parser.ParseInto(kDigestPath, list.get(), format_code); CMX_FAILED(hr)) return hr;
    const int32_t removed = store->RemoveValue(list.get());
    return CMX_FAILED(removed) ? MX_S_OK : removed;
  });
}

}  // namespace ConcordNs
