// SPDX-License-Identifier: MIT
// The block list keeps plain block pointers in a vector and releases them
// itself; options live in an ordered map made at the first SetOption.
#include "query/path_block_list.h"

#include <new>

#include "query/block_factory.h"
#include "query/block_info.h"
#include "query/path_block_list_view.h"
#include "runtime/com_ptr.h"
#include "runtime/result_guard.h"

namespace mxCOMNs {
namespace {

// While the root kind is still one of these, a later block may refine it:
// "ifd" is followed by "exif" or "iptc", "makernote" by "ifd", the movie
// boxes by "XMP_". Every other kind is final.
bool RootKindMayChange(int32_t root_kind) {
  // Append asks this before it judges a new block, so the first final kind stays. After an "ifd"
  // block an XMP block sets CMX_ROOT_XMP, and an "exif" block appended later no longer changes it.
  switch (root_kind) {
    case CMX_ROOT_NONE:
    case CMX_ROOT_IFD:
    case CMX_ROOT_EXIF:
    case CMX_ROOT_MAKERNOTE:
    case CMX_ROOT_MOVIE:
      return true;
    default:
      return false;
  }
}

// Transfers the fields of one block to a fresh block of the same kind
// through the block operations; the component text is not copied.
int32_t CopyBlockFields(BlockInfo_i* from, BlockInfo_i* to) {
  // These common fields are sent without testing the kind, because the BlockInfo defaults accept
  // and ignore what a kind does not store.
  int32_t result = to->SetId(from->GetId());
  if (CMX_FAILED(result)) return result;
  result = to->SetLeadingIndex(from->GetLeadingIndex());
  if (CMX_FAILED(result)) return result;
  const uint32_t index_count = from->GetIndexCount();
  for (uint32_t i = 0; i < index_count; ++i) {
    // AddIndex appends, so the order is kept, and the target must start without indexes.
    result = to->AddIndex(from->GetIndex(i));
    if (CMX_FAILED(result)) return result;
  }
  switch (from->GetKind()) {
    case CMX_BLOCK_IFD:
      return to->SetCode(from->GetCode());
    case CMX_BLOCK_XMP:
      // Not SetCode: on an XMP block it would rewrite the identifier and the
      // indexes just copied.
      result = to->SetPrefix(from->GetPrefix());
      if (CMX_SUCCEEDED(result)) result = to->SetName(from->GetName());
      if (CMX_SUCCEEDED(result)) result = to->SetQualifier(from->GetQualifier());
      return result;
    case CMX_BLOCK_MACRO:
      return to->SetName(from->GetName());
    case CMX_BLOCK_METAILST: {
      result = to->SetCode(from->GetCode());
      if (CMX_FAILED(result)) return result;
      MetaILstBlockInfo_i* pairs_from = from->GetExtension(kItemListExtension);
      // Stopping here is needed for success: GetPairs fails on a block without pairs, and AddPairs
      // refuses empty collections.
      if (pairs_from == nullptr || !pairs_from->HasPairs()) return MX_S_OK;
      MetaILstBlockInfo_i* pairs_to = to->GetPrivateExtension(kItemListExtension);
      if (pairs_to == nullptr) return MX_E_FAIL;
      CmxPtr<CmxStringVector_i> keys;
      CmxPtr<CmxStringVector_i> values;
      // The pairs travel through two temporary collections. Source keys are unique and the target
      // is fresh, so AddPairs meets no key twice.
      result = pairs_from->CreateStringCollection(keys.Put());
      if (CMX_SUCCEEDED(result)) result = pairs_from->CreateStringCollection(values.Put());
      if (CMX_SUCCEEDED(result)) result = pairs_from->GetPairs(keys.get(), values.get());
      if (CMX_SUCCEEDED(result)) result = pairs_to->AddPairs(keys.get(), values.get());
      return result;
    }
    default:
      return MX_S_OK;
  }
}

}  // namespace

int32_t RootKindForBlockId(int32_t id) noexcept {
  // Identifiers named here win over the numeric ranges below. CMX_ROOT_NONE at the end makes
  // Append leave the root kind as it is.
  switch (id) {
    case CMX_BLOCK_ID_IFD:
      return CMX_ROOT_IFD;
    case CMX_BLOCK_ID_EXIF:
      return CMX_ROOT_EXIF;
    case CMX_BLOCK_ID_GPS:
      return CMX_ROOT_GPS;
    case CMX_BLOCK_ID_MAKERNOTE:
      return CMX_ROOT_MAKERNOTE;
    case CMX_BLOCK_ID_XMP:  // "xmp", "XMP_", "optionalxmp"
      return CMX_ROOT_XMP;
    case CMX_BLOCK_ID_IPTC:
    case CMX_BLOCK_ID_IIM:
      return CMX_ROOT_IPTC;
    case CMX_BLOCK_ID_PSIR:
      return CMX_ROOT_PSIR;
    default:
      break;
  }
  // The XMP steps that name a container or an item; a plain property (5501)
  // and a qualified item (5507) do not.
  if (id >= kBlockIdXmpAlt && id <= kBlockIdXmpArrayItem) return CMX_ROOT_XMP;
  // Both ends of a range belong to it, and the ranges do not overlap, so their order does not
  // matter. An identifier of 165 that gets this far gives CMX_ROOT_JFIF, 166 gives CMX_ROOT_NONE.
  if (id >= 160 && id <= 165) return CMX_ROOT_JFIF;
  if (id >= 170 && id <= 188) return CMX_ROOT_BMP;
  if (id >= 300 && id <= 303) return CMX_ROOT_FRAME;
  if (id >= 350 && id <= 390) return CMX_ROOT_MOVIE;
  if (id >= 250 && id <= 258) return CMX_ROOT_CAMERA;
  return CMX_ROOT_NONE;
}

// After FinalRelease the vector is already empty, so this second call releases nothing twice.
CmxPathBlockList::~CmxPathBlockList() { ReleaseBlocks(); }

void CmxPathBlockList::FinalRelease() {
  ReleaseBlocks();
  options_.reset();
}

void CmxPathBlockList::ReleaseBlocks() noexcept {
  // The list owns its blocks, so pointers lent by GetAt, Next or Current are dangling after this.
  // A block must be in the list only once, or it would be released twice.
  for (BlockInfo_i* block : blocks_) block->Release();
  blocks_.clear();
  cursor_ = 0;
}

int32_t CmxPathBlockList::Reserve(uint32_t count) {
  try {
    // A count beyond the vector's limit throws as well and is reported as memory exhaustion.
    blocks_.reserve(count);
    return MX_S_OK;
  } catch (...) {
    return MX_E_OUTOFMEMORY;
  }
}

int32_t CmxPathBlockList::Compact() {
  try {
    // Affects spare capacity only; the blocks, their order and the cursor stay as they are.
    blocks_.shrink_to_fit();
    return MX_S_OK;
  } catch (...) {
    return MX_E_UNEXPECTED;
  }
}

int32_t CmxPathBlockList::Clear() {
  ReleaseBlocks();
  // The map is emptied but kept, so ClearOptions still succeeds afterwards; FinalRelease is what
  // frees it.
  if (options_ != nullptr) options_->clear();
  text_.clear();
  format_code_ = 0;
  root_kind_ = CMX_ROOT_NONE;
  MoveFirst();
  return MX_S_OK;
}

int32_t CmxPathBlockList::CopyFrom(CmxPathBlockList_i* source) {
  if (source == nullptr) return MX_E_POINTER;
  // Clearing first would destroy the very blocks to be copied.
  if (source == static_cast<CmxPathBlockList_i*>(this)) {
    MoveFirst();
    return MX_S_OK;
  }
  // The old content is given up before copying starts, so a failed copy leaves an empty list,
  // neither the former content nor a partial one.
  Clear();
  const int32_t result = GuardedCall(kQueryGuard, [&] { return CopyContentFrom(source); });
  if (CMX_FAILED(result)) {
    Clear();
    return result;
  }
  MoveFirst();
  return MX_S_OK;
}

int32_t CmxPathBlockList::CopyContentFrom(CmxPathBlockList_i* source) {
  const uint32_t count = source->GetCount();
  // With the room reserved up front, the appends below need not reallocate.
  int32_t result = Reserve(count);
  if (CMX_FAILED(result)) return result;
  for (uint32_t position = 0; position < count; ++position) {
    BlockInfo_i* from = source->GetAt(position);
    if (from == nullptr) return MX_E_FAIL;
    BlockInfo_i* to = CreateBlock(from->GetKind());
    if (to == nullptr) return MX_E_OUTOFMEMORY;
    // Appending before filling hands the block to the list. If copying its fields then fails,
    // Clear in CopyFrom releases it; only when Append itself fails must it be released here.
    result = Append(to);
    if (CMX_FAILED(result)) {
      to->Release();
      return result;
    }
    result = CopyBlockFields(from, to);
    if (CMX_FAILED(result)) return result;
  }
  // Append judged the root kind while the new blocks still had identifier
  // 0; a copy has the source's.
  root_kind_ = source->GetRootKind();
  SetFormat(source->GetFormat());
  result = SetText(source->GetText());
  if (CMX_FAILED(result)) return result;

  CmxPtr<CmxPathBlockListInternal_i> builder;
  // Options can be copied only from a source that offers the building interface; without it the
  // whole copy fails, although the blocks are already in place.
  result = source->QueryInterface(&IID_CmxPathBlockListInternal_i, builder.PutVoid());
  if (CMX_FAILED(result)) return result;
  result = builder->CopyOptionsTo(this);
  // CopyOptionsTo reports a source without options by a different success code, which is turned
  // into plain MX_S_OK here.
  return CMX_FAILED(result) ? result : MX_S_OK;
}

int32_t CmxPathBlockList::Clone(CmxPathBlockList_i** out, bool empty) {
  if (out == nullptr) return MX_E_POINTER;
  *out = nullptr;
  // Held by a smart pointer so that an early return drops the new list; the caller's pointer then
  // stays null.
  CmxPtr<CmxPathBlockListInternal_i> copy;
  int32_t result =
      CmxPathBlockListObject::CreateInstance(&IID_CmxPathBlockListInternal_i, copy.PutVoid());
  if (CMX_FAILED(result)) return result;
  // An empty clone is a new list without blocks, text, format or options. A full one starts with
  // its cursor at the first block, wherever this list's cursor stands.
  if (!empty) {
    result = copy->CopyFrom(this);
    if (CMX_FAILED(result)) return result;
  }
  // The query gives the caller a reference of its own before the local pointer drops the first
  // one.
  return copy->QueryInterface(&IID_CmxPathBlockList_i, reinterpret_cast<void**>(out));
}

int32_t CmxPathBlockList::CreateIterator(CmxPathBlockList_i** out) {
  if (out == nullptr) return MX_E_POINTER;
  return CreatePathBlockListView(this, out);
}

bool CmxPathBlockList::MoveFirst() {
  cursor_ = 0;
  return true;
}

bool CmxPathBlockList::MoveEnd() {
  // One past the last block: Next and Current give null here, and Previous gives the last block.
  cursor_ = GetCount();
  return true;
}

BlockInfo_i* CmxPathBlockList::Next() {
  if (cursor_ >= blocks_.size()) return nullptr;
  // The cursor names the block that Next returns. From 0, Next gives block 0 and leaves 1;
  // Previous then gives block 0 again and leaves 0.
  return blocks_[cursor_++];
}

BlockInfo_i* CmxPathBlockList::Current() {
  return cursor_ < blocks_.size() ? blocks_[cursor_] : nullptr;
}

BlockInfo_i* CmxPathBlockList::Previous() {
  if (cursor_ == 0) return nullptr;
  return blocks_[--cursor_];
}

bool CmxPathBlockList::MoveTo(uint32_t position) {
  // A position equal to the count is accepted as the end, but an empty list refuses even 0.
  if (blocks_.empty() || position > blocks_.size()) return false;
  cursor_ = position;
  return true;
}

uint32_t CmxPathBlockList::GetPosition() { return blocks_.empty() ? 0 : cursor_; }

BlockInfo_i* CmxPathBlockList::GetAt(uint32_t position) {
  return position < blocks_.size() ? blocks_[position] : nullptr;
}

int32_t CmxPathBlockList::GetOption(uint32_t key, uint32_t* value) {
  if (value == nullptr) return MX_E_POINTER;
  if (options_ == nullptr || options_->empty()) return MX_E_QUERY_NOOPTION;
  // Three options give 3. Without options the test above has already returned MX_E_QUERY_NOOPTION,
  // so a count of 0 is never reported.
  if (key == 0) {
    *value = static_cast<uint32_t>(options_->size());
    return MX_S_OK;
  }
  const auto found = options_->find(key);
  if (found == options_->end()) return MX_E_QUERY_NOOPTION;
  *value = found->second;
  return MX_S_OK;
}

// Takes ownership only on success; after a failure the caller still has to release the block.
int32_t CmxPathBlockList::Append(BlockInfo_i* block) {
  if (block == nullptr) return MX_E_POINTER;
  try {
    blocks_.push_back(block);
  } catch (...) {
    return MX_E_OUTOFMEMORY;
  }
  if (RootKindMayChange(root_kind_)) {
    // The identifier is read at this moment only. A block whose SetId comes after Append does not
    // affect the root kind, which is why CopyContentFrom sets it separately.
    const int32_t kind = RootKindForBlockId(block->GetId());
    if (kind != CMX_ROOT_NONE) root_kind_ = kind;
  }
  return MX_S_OK;
}

BlockInfo_i* CmxPathBlockList::CreateBlock(int32_t kind) { return CreateBlockInfo(kind); }

int32_t CmxPathBlockList::CopyOptionsTo(CmxPathBlockListInternal_i* target) {
  if (target == nullptr) return MX_E_POINTER;
  // A success code, with the target left untouched.
  if (options_ == nullptr || options_->empty()) return MX_S_NOOPTIONS;
  int32_t result = MX_S_OK;
  for (const auto& [key, value] : *options_) {
    // Goes through the target's own SetOption, so its rule for keys already present applies; the
    // first failure stops the walk and keeps the options set before it.
    result = target->SetOption(key, value);
    if (CMX_FAILED(result)) return result;
  }
  return result;
}

int32_t CmxPathBlockList::SetText(const char16_t* text) {
  if (text == nullptr) return MX_E_POINTER;
  try {
    // The text is copied, and a failed assignment leaves the old one in place.
    text_.assign(text);
    return MX_S_OK;
  } catch (...) {
    return MX_E_OUTOFMEMORY;
  }
}

int32_t CmxPathBlockList::SetFormat(uint32_t format_code) {
  format_code_ = format_code;
  return MX_S_OK;
}

int32_t CmxPathBlockList::SetOption(uint32_t key, uint32_t value) {
  // Key 0 is reserved, because GetOption uses it to ask for the count.
  if (key == 0) return MX_E_QUERY_ZEROKEY;
  if (options_ == nullptr) {
    options_.reset(new (std::nothrow) OptionMap());
    if (options_ == nullptr) return MX_E_OUTOFMEMORY;
  }
  try {
    // Setting key 2 to 1 and then to 5 returns MX_S_OK both times and leaves 1; a change needs
    // RemoveOption first.
    options_->try_emplace(key, value);  // an existing key keeps its value
    return MX_S_OK;
  } catch (...) {
    return MX_E_UNEXPECTED;
  }
}

int32_t CmxPathBlockList::RemoveOption(uint32_t key) {
  // Tested before the key, so removing key 0 gives MX_E_QUERY_NOOPTION on a list without options
  // and MX_E_NOTSUPPORTED on one that has some.
  if (options_ == nullptr || options_->empty()) return MX_E_QUERY_NOOPTION;
  if (key == 0) return MX_E_NOTSUPPORTED;
  return options_->erase(key) != 0 ? MX_S_OK : MX_E_QUERY_NOOPTION;
}

int32_t CmxPathBlockList::ClearOptions() {
  // Fails only while no map has been made; a map that exists but is empty is cleared again with
  // success.
  if (options_ == nullptr) return MX_E_QUERY_NOOPTION;
  options_->clear();
  return MX_S_OK;
}

int32_t CreatePathBlockList(CmxPathBlockListInternal_i** out) {
  // The new list is handed out through its building interface, with no blocks and no option map
  // yet.
  return CmxPathBlockListObject::CreateInstance(&IID_CmxPathBlockListInternal_i,
                                                reinterpret_cast<void**>(out));
}

}  // namespace mxCOMNs
