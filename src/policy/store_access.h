// SPDX-License-Identifier: MIT
// The policy's calls into the store, the parser and new lists and variants.
// Every store access goes through a fresh view of the path, so the store may
// move the cursor freely and the conditions' shared, parsed paths are never
// changed by a request. Every call here that runs out of memory throws
// std::bad_alloc (ThrowIfOutOfMemory): its failure is then never mistaken
// for a missing item or form, and the policy's guard reports it.
#ifndef CONCORD_POLICY_STORE_ACCESS_H_
#define CONCORD_POLICY_STORE_ACCESS_H_

#include <cstdint>

#include "concord/concord.h"
#include "query/path_block_list.h"
#include "query/path_block_list_view.h"
#include "query/query_parser.h"
#include "query/quick_lookup_table.h"
#include "runtime/com_ptr.h"
#include "runtime/result_guard.h"
#include "values/variant.h"

namespace ConcordNs {

using PathRef = mxCOMNs::CmxPtr<CmxPathBlockList_i>;
using VariantRef = mxCOMNs::CmxPtr<CmxVariant_i>;
using mxCOMNs::ThrowIfOutOfMemory;

inline PathRef NewList() {
  PathRef list;
  ThrowIfOutOfMemory(
      mxCOMNs::CmxPathBlockListObject::CreateInstance(&IID_CmxPathBlockList_i, list.PutVoid()));
  return list;
}

inline VariantRef NewVariant() {
  VariantRef value;
  ThrowIfOutOfMemory(mxCOMNs::CreateVariant(value.Put()));
  return value;
}

// Parses text into list with the store's own format code.
inline int32_t ParseFor(CmxMetadataStore_i* store, const char16_t* text, CmxPathBlockList_i* list,
                        mxCOMNs::CmxQueryParser& parser) {
  return ThrowIfOutOfMemory(parser.ParseInto(text, list, store->GetFormatCode()));
}

// Runs call on a fresh view of path that reports the store's own format
// code. A path parsed for another code of the store's family (a condition's
// path, parsed once for the family with the code of the first file asked)
// is the same path for the store, and is handed over as the store's.
template <class Call>
int32_t ThroughView(CmxMetadataStore_i* store, CmxPathBlockList_i* path, Call&& call) {
  const uint32_t store_code = store->GetFormatCode();
  const uint32_t path_code = path->GetFormat();
  PathRef view;
  const int32_t made = ThrowIfOutOfMemory(
      path_code != store_code && mxCOMNs::QuickLookUpTable::SameFamily(path_code, store_code)
          ? mxCOMNs::CreatePathBlockListView(path, view.Put(), store_code)
          : path->CreateIterator(view.Put()));
  if (CMX_FAILED(made)) return made;
  return ThrowIfOutOfMemory(call(view.get()));
}

inline int32_t GetValueAt(CmxMetadataStore_i* store, CmxPathBlockList_i* path,
                          CmxVariant_i* value) {
  return ThroughView(store, path,
                     [&](CmxPathBlockList_i* view) { return store->GetValue(view, value); });
}

inline int32_t SetValueAt(CmxMetadataStore_i* store, CmxPathBlockList_i* path,
                          CmxVariant_i* value) {
  return ThroughView(store, path,
                     [&](CmxPathBlockList_i* view) { return store->SetValue(view, value); });
}

// A form the condition has no path for has nothing to remove.
inline int32_t RemoveValueAt(CmxMetadataStore_i* store, CmxPathBlockList_i* path) {
  if (path == nullptr) return CONCORD_S_NOTHING;
  return ThroughView(store, path,
                     [&](CmxPathBlockList_i* view) { return store->RemoveValue(view); });
}

inline int32_t ExistsAt(CmxMetadataStore_i* store, CmxPathBlockList_i* path, bool* exists) {
  *exists = false;
  return ThroughView(store, path,
                     [&](CmxPathBlockList_i* view) { return store->Exists(view, exists); });
}

// Whether the file has the form whose root is root_text ("/$(XMP)"), asked
// through scratch, which is left holding the root's path. The result is the
// parser's or the store's: negative when it could not tell.
inline int32_t RootExists(CmxMetadataStore_i* store, const char16_t* root_text,
                          CmxPathBlockList_i* scratch, mxCOMNs::CmxQueryParser& parser,
                          bool* exists) {
  *exists = false;
  const int32_t parsed = ParseFor(store, root_text, scratch, parser);
  if (CMX_FAILED(parsed)) return parsed;
  return ExistsAt(store, scratch, exists);
}

// A new text variant.
inline VariantRef TextVariant(const char16_t* text) {
  VariantRef value = NewVariant();
  ThrowIfOutOfMemory(value->SetText(text));
  return value;
}

}  // namespace ConcordNs

#endif  // CONCORD_POLICY_STORE_ACCESS_H_
