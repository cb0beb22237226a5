// SPDX-License-Identifier: MIT
#include "host/store/store_path.h"

#include <algorithm>

#include "host/formats/photoshop_irb.h"
#include "host/store/exiv_store.h"

namespace concord::store {
namespace {

// The digest path names the very resource the file keeps the digest in.
static_assert(CMX_RESOURCE_IPTC_DIGEST == formats::kDigestResourceId);

// Names in paths are ASCII; anything else cannot name a namespace or tag.
bool Narrow(const char16_t* text, std::string* out) {
  out->clear();
  if (text == nullptr) return true;
  for (; *text != 0; ++text) {
    if (*text >= 0x80) return false;
    out->push_back(static_cast<char>(*text));
  }
  return true;
}

// The last block with the identifier, or -1.
int LastWithId(const std::vector<BlockInfo_i*>& blocks, int32_t id) {
  for (size_t i = blocks.size(); i-- > 0;) {
    if (blocks[i]->GetId() == id) return static_cast<int>(i);
  }
  return -1;
}

void AddIndexes(BlockInfo_i* block, std::vector<uint32_t>* indexes) {
  const uint32_t count = block->GetIndexCount();
  for (uint32_t i = 0; i < count; ++i) indexes->push_back(block->GetIndex(i));
}

// A tag or dataset below its container block, or the container itself.
int32_t CodedItem(const std::vector<BlockInfo_i*>& blocks, int container, StoreItem* item) {
  if (container < 0) return STORE_E_BADPATH;
  const size_t at = static_cast<size_t>(container);
  if (at == blocks.size() - 1) {
    item->root = true;
    return MX_S_OK;
  }
  // The item block follows; a path through a directory that repeats the
  // container (the GPS pointer tag below the GPS block) names the container.
  if (at + 2 != blocks.size()) return STORE_E_BADPATH;
  BlockInfo_i* last = blocks.back();
  if (last->GetKind() != CMX_BLOCK_IFD || last->GetIndexCount() != 0) return STORE_E_BADPATH;
  item->code = last->GetCode();
  return MX_S_OK;
}

int32_t XmpItem(const std::vector<BlockInfo_i*>& blocks, StoreItem* item) {
  item->form = StoreForm::kXmp;
  const int container = LastWithId(blocks, CMX_BLOCK_ID_XMP);
  if (container < 0) return STORE_E_BADPATH;
  size_t at = static_cast<size_t>(container) + 1;
  if (at == blocks.size()) {
    item->root = true;
    return MX_S_OK;
  }
  BlockInfo_i* step = blocks[at++];
  if (step->GetKind() != CMX_BLOCK_XMP) return STORE_E_BADPATH;
  switch (step->GetId()) {
    case CMX_BLOCK_ID_XMP_PROPERTY:
      item->shape = XmpShape::kSimple;
      break;
    case CMX_BLOCK_ID_XMP_ALT:
      item->shape = XmpShape::kLanguage;
      break;
    case CMX_BLOCK_ID_XMP_BAG:
      item->shape = XmpShape::kBag;
      break;
    case CMX_BLOCK_ID_XMP_SEQ:
      item->shape = XmpShape::kSeq;
      break;
    default:  // structures and selectors without a property
      return STORE_E_BADPATH;
  }
  if (!Narrow(step->GetPrefix(), &item->prefix) || !Narrow(step->GetName(), &item->name) ||
      item->prefix.empty() || item->name.empty())
    return STORE_E_BADPATH;
  AddIndexes(step, &item->indexes);
  std::string qualifier;
  if (!Narrow(step->GetQualifier(), &qualifier)) return STORE_E_BADPATH;
  if (!qualifier.empty()) {
    item->has_language = true;
    item->language = qualifier;
  }
  // Item selectors that follow the property apply to it; a further property
  // step (a path into a structure) is not mapped.
  for (; at < blocks.size(); ++at) {
    BlockInfo_i* selector = blocks[at];
    if (selector->GetKind() != CMX_BLOCK_XMP) return STORE_E_BADPATH;
    if (selector->GetId() == CMX_BLOCK_ID_XMP_ARRAY_ITEM) {
      AddIndexes(selector, &item->indexes);
    } else if (selector->GetId() == CMX_BLOCK_ID_XMP_QUALIFIED_ITEM) {
      if (!Narrow(selector->GetQualifier(), &qualifier) || qualifier.empty())
        return STORE_E_BADPATH;
      item->has_language = true;
      item->language = qualifier;
    } else {
      return STORE_E_BADPATH;
    }
  }
  if (item->has_language && item->shape != XmpShape::kLanguage) return STORE_E_BADPATH;
  if (!item->indexes.empty() && item->shape != XmpShape::kBag && item->shape != XmpShape::kSeq)
    return STORE_E_BADPATH;
  for (uint32_t index : item->indexes) {
    if (index == 0) return STORE_E_BADPATH;
  }
  return MX_S_OK;
}

}  // namespace

int32_t ResolveStoreItem(CmxPathBlockList_i* path, StoreItem* item) {
  if (path == nullptr || item == nullptr) return MX_E_POINTER;
  *item = StoreItem();
  const uint32_t count = path->GetCount();
  if (count == 0) return STORE_E_BADPATH;
  std::vector<BlockInfo_i*> blocks;
  blocks.reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    BlockInfo_i* block = path->GetAt(i);
    if (block == nullptr) return STORE_E_BADPATH;
    if (block->GetId() == CMX_BLOCK_ID_MAKERNOTE) return STORE_E_BADPATH;
    blocks.push_back(block);
  }
  // The digest: resource 1061 below the APP13 block (JPEG) or below the
  // Photoshop resources of the first directory (TIFF).
  BlockInfo_i* last = blocks.back();
  if (blocks.size() >= 2 && last->GetKind() == CMX_BLOCK_IFD) {
    const int32_t parent = blocks[blocks.size() - 2]->GetId();
    if (parent == CMX_BLOCK_ID_APP13 || parent == CMX_BLOCK_ID_PSIR) {
      if (last->GetCode() != CMX_RESOURCE_IPTC_DIGEST || last->GetIndexCount() != 0)
        return STORE_E_BADPATH;
      item->form = StoreForm::kDigest;
      return MX_S_OK;
    }
  }
  switch (path->GetRootKind()) {
    case CMX_ROOT_IFD: {
      item->form = StoreForm::kIfd;
      const int at = LastWithId(blocks, CMX_BLOCK_ID_IFD);
      if (at >= 0 && blocks[static_cast<size_t>(at)]->GetLeadingIndex() > 0) return STORE_E_BADPATH;
      return CodedItem(blocks, at, item);
    }
    case CMX_ROOT_EXIF:
      item->form = StoreForm::kExif;
      return CodedItem(blocks, LastWithId(blocks, CMX_BLOCK_ID_EXIF), item);
    case CMX_ROOT_GPS: {
      item->form = StoreForm::kGps;
      const int at = LastWithId(blocks, CMX_BLOCK_ID_GPS);
      // "/$(GPS)/{uint=0x8825}" repeats the GPS block: it names the directory.
      return CodedItem(blocks, at, item);
    }
    case CMX_ROOT_IPTC: {
      item->form = StoreForm::kIptc;
      const int at =
          std::max(LastWithId(blocks, CMX_BLOCK_ID_IPTC), LastWithId(blocks, CMX_BLOCK_ID_IIM));
      const int32_t result = CodedItem(blocks, at, item);
      if (CMX_SUCCEEDED(result) && !item->root && item->code > 255) return STORE_E_BADPATH;
      return result;
    }
    case CMX_ROOT_XMP:
      return XmpItem(blocks, item);
    default:
      return STORE_E_BADPATH;
  }
}

}  // namespace concord::store
