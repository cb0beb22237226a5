// SPDX-License-Identifier: MIT
// Every path is parsed with the store's own format code, so the two items
// are found wherever the file's family keeps them. Running out of memory
// throws (store_access.h): a digest or a block that could not be read for
// want of memory is not an absent one.
#include "policy/iim_digest.h"

#include <cstring>
#include <memory>

#include "policy/store_access.h"
#include "query/query_parser.h"
#include "query/quick_lookup_table.h"
#include "values/memory_stream.h"

namespace ConcordNs {
namespace {

using mxCOMNs::CmxPtr;

constexpr const char16_t* kIimPath = u"/$(IPTC)";
constexpr const char16_t* kDigestPath = u"/$(IIM-HASH)";

// The IIM block behind an object value.
int32_t IimBlockOf(CmxVariant_i* value, CmxPtr<CmxIimBlock_i>& out) {
  CmxPtr<CmxUnknown_i> object;
  const int32_t got = value->GetObject(object.Put());
  if (CMX_FAILED(got)) return got;
  return object->QueryInterface(&IID_CmxIimBlock_i, out.PutVoid());
}

}  // namespace

int32_t ComputeIimDigest(CmxIimBlock_i* block, uint8_t (&out)[kIimDigestSize]) {
  if (block == nullptr) return CONCORD_E_POINTER;
  CmxPtr<CmxStream_i> stream;
  int32_t hr = ThrowIfOutOfMemory(mxCOMNs::CreateMemoryStream(stream.Put()));
  if (CMX_FAILED(hr)) return hr;
  // The host writes into our stream, so its failure may be the stream's.
  if (hr = ThrowIfOutOfMemory(block->Serialize(stream.get())); CMX_FAILED(hr)) return hr;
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
}

namespace {

// The comparison over two lists that are made to hold "/$(IIM-HASH)" and
// "/$(IPTC)" when asked: parsed afresh into a scratch list, or parsed once
// for the family. The store always sees a fresh view.
template <typename DigestList, typename IimList>
int32_t CompareDigestAt(CmxMetadataStore_i* store, DigestList digest_list, IimList iim_list) {
  uint8_t stored[kIimDigestSize] = {};
  uint8_t fresh[kIimDigestSize] = {};
  CmxPathBlockList_i* list = nullptr;
  if (CMX_FAILED(digest_list(&list))) return IIM_DIGEST_NONE;
  const VariantRef value = NewVariant();
  if (CMX_FAILED(GetValueAt(store, list, value.get()))) return IIM_DIGEST_NONE;
  // A digest of another type or length counts as present and all zero.
  uint32_t count = 0;
  const uint8_t* bytes = nullptr;
  if (CMX_SUCCEEDED(value->GetCount(&count)) && count == kIimDigestSize &&
      CMX_SUCCEEDED(value->GetUndefinedArray(&bytes, &count)) && count == kIimDigestSize) {
    std::memcpy(stored, bytes, kIimDigestSize);
  }

  value->Clear();
  if (CMX_SUCCEEDED(iim_list(&list)) && CMX_FAILED(GetValueAt(store, list, value.get()))) {
    value->Clear();
  }
  uint16_t type = CMX_VT_EMPTY;
  value->GetType(&type);
  if (type == CMX_VT_OBJECT) {
    CmxPtr<CmxIimBlock_i> block;
    if (CMX_FAILED(IimBlockOf(value.get(), block))) return IIM_DIGEST_UNREADABLE;
    if (CMX_FAILED(ComputeIimDigest(block.get(), fresh))) return IIM_DIGEST_UNREADABLE;
  }
  return std::memcmp(stored, fresh, kIimDigestSize) == 0 ? IIM_DIGEST_MATCHES : IIM_DIGEST_DIFFERS;
}

}  // namespace

int32_t CompareIimDigest(CmxMetadataStore_i* store, mxCOMNs::CmxQueryParser* parser,
                         CmxPathBlockList_i* list) {
  if (store == nullptr || parser == nullptr || list == nullptr) return IIM_DIGEST_NONE;
  const auto parsed = [&](const char16_t* text) {
    return [=](CmxPathBlockList_i** out) {
      list->Clear();
      *out = list;
      return ParseFor(store, text, list, *parser);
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

int32_t CompareIimDigest(CmxMetadataStore_i* store, const IimDigestPaths& paths) {
  if (store == nullptr) return IIM_DIGEST_NONE;
  // Paths of another family would not name the store's items: those are
  // parsed for the store as every caller of the parsing form does.
  const uint32_t format_code = store->GetFormatCode();
  if (paths.family == nullptr || paths.digest.get() == nullptr || paths.iim.get() == nullptr ||
      mxCOMNs::QuickLookUpTable::FindMacroTable(format_code) != paths.family) {
    const PathRef scratch = NewList();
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

int32_t UpdateIimDigest(CmxMetadataStore_i* store) {
  if (store == nullptr) return CONCORD_E_POINTER;
  const PathRef list = NewList();
  const VariantRef value = NewVariant();
  mxCOMNs::CmxQueryParser parser;

  int32_t hr = ParseFor(store, kIimPath, list.get(), parser);
  if (CMX_FAILED(hr)) return hr;
  int32_t last = ThrowIfOutOfMemory(store->GetValue(list.get(), value.get()));
  // No IIM data: nothing to keep a digest of.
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
    hr = ThrowIfOutOfMemory(value->SetUInt8Array(digest, kIimDigestSize));
    if (CMX_FAILED(hr)) return hr;
    if (hr = ParseFor(store, kDigestPath, list.get(), parser); CMX_FAILED(hr)) return hr;
    return store->SetValue(list.get(), value.get());
  }
  if (removed != 0) {
    if (hr = ParseFor(store, kDigestPath, list.get(), parser); CMX_FAILED(hr)) return hr;
    return store->RemoveValue(list.get());
  }
  return last;
}

int32_t RemoveIimAndDigest(CmxMetadataStore_i* store) {
  if (store == nullptr) return CONCORD_E_POINTER;
  const PathRef list = NewList();
  const VariantRef value = NewVariant();  // made as the upkeep always does; not needed here
  mxCOMNs::CmxQueryParser parser;

  int32_t hr = ParseFor(store, kIimPath, list.get(), parser);
  if (CMX_FAILED(hr)) return hr;
  // A file without IIM data is no failure; one that ran out of memory is.
  ThrowIfOutOfMemory(store->RemoveValue(list.get()));

  list->Clear();
  if (hr = ParseFor(store, kDigestPath, list.get(), parser); CMX_FAILED(hr)) return hr;
  const int32_t removed = ThrowIfOutOfMemory(store->RemoveValue(list.get()));
  return CMX_FAILED(removed) ? MX_S_OK : removed;
}

}  // namespace ConcordNs
