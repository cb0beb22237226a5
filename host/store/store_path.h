// SPDX-License-Identifier: MIT
// The store's walk over a parsed query path: which form, and which item in
// it, a block list names. Only the list's public interface is used: its
// root kind and each block's kind, identifier, code, name, prefix,
// qualifier and indexes.
#ifndef CONCORD_HOST_STORE_PATH_H_
#define CONCORD_HOST_STORE_PATH_H_

#include <cstdint>
#include <string>
#include <vector>

#include "concord/concord.h"

namespace concord::store {

enum class StoreForm { kIfd, kExif, kGps, kIptc, kXmp, kDigest };

enum class XmpShape {
  kSimple,    // "ns:name"
  kLanguage,  // "<xmpalt>ns:name"
  kBag,       // "<xmpbag>ns:name"
  kSeq,       // "<xmpseq>ns:name"
};

struct StoreItem {
  StoreForm form = StoreForm::kIfd;
  bool root = false;  // the form itself, no item
  uint32_t code = 0;  // tag or dataset number
  // XMP
  std::string prefix;  // as written in the path ("dc", "Iptc4xmpCore")
  std::string name;
  XmpShape shape = XmpShape::kSimple;
  bool has_language = false;
  std::string language;
  std::vector<uint32_t> indexes;  // 1-based, CMX_INDEX_EVERY for all
};

// MX_E_POINTER for a null list; STORE_E_BADPATH for a list that names
// nothing the store maps.
int32_t ResolveStoreItem(CmxPathBlockList_i* path, StoreItem* item);

}  // namespace concord::store

#endif  // CONCORD_HOST_STORE_PATH_H_
