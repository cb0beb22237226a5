// SPDX-License-Identifier: MIT
#include "item_store.h"

namespace {

// The forms this store keeps: the root kind a path reports for the form, the
// key's first word and the identifiers of the block that holds its items
// (IPTC is "iptc" in a TIFF file, "iim" in a JPEG file).
struct Form {
  int32_t root_kind;
  const char* name;
  int32_t block;
  int32_t other_block;
};

constexpr Form kForms[] = {
    {CMX_ROOT_IFD, "IFD", CMX_BLOCK_ID_IFD, CMX_BLOCK_ID_IFD},
    {CMX_ROOT_EXIF, "EXIF", CMX_BLOCK_ID_EXIF, CMX_BLOCK_ID_EXIF},
    {CMX_ROOT_GPS, "GPS", CMX_BLOCK_ID_GPS, CMX_BLOCK_ID_GPS},
    {CMX_ROOT_IPTC, "IPTC", CMX_BLOCK_ID_IPTC, CMX_BLOCK_ID_IIM},
    {CMX_ROOT_XMP, "XMP", CMX_BLOCK_ID_XMP, CMX_BLOCK_ID_XMP},
};

// XMP names in paths are ASCII; anything else is refused.
bool Ascii(const char16_t* text, std::string* out) {
  for (; text != nullptr && *text != 0; ++text) {
    if (*text >= 0x80) return false;
    out->push_back(static_cast<char>(*text));
  }
  return !out->empty();
}

// No exception may leave an interface operation; the only one here is the
// allocation failure of a text or a map node.
template <class Operation>
int32_t Guarded(Operation operation) {
  try {
    return operation();
  } catch (...) {
    return MX_E_OUTOFMEMORY;
  }
}

}  // namespace

int32_t ItemStore::QueryInterface(const CmxIID* iid, void** out) {
  if (out == nullptr) return MX_E_POINTER;
  *out = nullptr;
  if (iid == nullptr) return MX_E_POINTER;
  if (*iid != IID_CmxUnknown_i) return MX_E_NOINTERFACE;
  *out = static_cast<CmxMetadataStore_i*>(this);
  AddRef();
  return MX_S_OK;
}

int32_t ItemStore::KeyOf(CmxPathBlockList_i* path, std::string* key, bool* form_only) {
  if (path == nullptr) return MX_E_POINTER;
  const Form* form = nullptr;
  for (const Form& candidate : kForms) {
    if (candidate.root_kind == path->GetRootKind()) form = &candidate;
  }
  if (form == nullptr) return MX_E_NOTSUPPORTED;
  // The form's block is the last one with its identifier; the item follows.
  const uint32_t count = path->GetCount();
  uint32_t at = count;
  for (uint32_t i = count; i-- > 0 && at == count;) {
    BlockInfo_i* block = path->GetAt(i);
    if (block != nullptr && (block->GetId() == form->block || block->GetId() == form->other_block))
      at = i;
  }
  if (at == count || path->GetAt(at)->GetLeadingIndex() > 0) return MX_E_NOTSUPPORTED;
  *key = form->name;
  *form_only = at + 1 == count;
  if (*form_only) return MX_S_OK;
  // One item block, no array items, no structures.
  BlockInfo_i* item = path->GetAt(at + 1);
  if (at + 2 != count || item == nullptr || item->GetIndexCount() != 0) return MX_E_NOTSUPPORTED;
  if (form->root_kind != CMX_ROOT_XMP) {
    if (item->GetKind() != CMX_BLOCK_IFD) return MX_E_NOTSUPPORTED;
    *key += " " + std::to_string(item->GetCode());
    return MX_S_OK;
  }
  if (item->GetKind() != CMX_BLOCK_XMP || item->GetId() != CMX_BLOCK_ID_XMP_PROPERTY)
    return MX_E_NOTSUPPORTED;
  std::string prefix, name;
  if (!Ascii(item->GetPrefix(), &prefix) || !Ascii(item->GetName(), &name)) return MX_E_INVALIDARG;
  *key += " " + prefix + ":" + name;
  return MX_S_OK;
}

// Every operation resolves its path first; a path that names nothing here
// ends it with the resolver's code.
template <class Operation>
int32_t ItemStore::OnItem(CmxPathBlockList_i* path, Operation operation) {
  return Guarded([&] {
    std::string key;
    bool form_only = false;
    const int32_t result = KeyOf(path, &key, &form_only);
    if (CMX_FAILED(result)) return result;
    return operation(key, form_only);
  });
}

int32_t ItemStore::GetValue(CmxPathBlockList_i* path, CmxVariant_i* out) {
  return OnItem(path, [&](std::string& key, bool form_only) -> int32_t {
    if (out == nullptr) return MX_E_POINTER;
    // No form object (the IIM block) is kept, so a form reads as absent.
    const std::u16string* text = form_only ? nullptr : Find(key);
    if (text == nullptr) return MX_E_ABSENT;
    out->Clear();
    return out->SetText(text->c_str());
  });
}

int32_t ItemStore::SetValue(CmxPathBlockList_i* path, CmxVariant_i* in) {
  return OnItem(path, [&](std::string& key, bool form_only) -> int32_t {
    if (in == nullptr) return MX_E_POINTER;
    uint16_t type = CMX_VT_EMPTY;
    const char16_t* text = nullptr;
    if (form_only || CMX_FAILED(in->GetType(&type)) || type != CMX_VT_TEXT ||
        CMX_FAILED(in->GetText(&text)) || text == nullptr)
      return MX_E_NOTSUPPORTED;
    items_[key] = text;
    return MX_S_OK;
  });
}

int32_t ItemStore::RemoveValue(CmxPathBlockList_i* path) {
  return OnItem(path, [&](std::string& key, bool form_only) -> int32_t {
    if (!form_only) return items_.erase(key) != 0 ? MX_S_OK : MX_E_ABSENT;
    // The whole form: every key that begins with its name and a space.
    key += " ";
    for (auto it = items_.lower_bound(key); it != items_.end() && it->first.starts_with(key);)
      it = items_.erase(it);
    return MX_S_OK;
  });
}

int32_t ItemStore::Exists(CmxPathBlockList_i* path, bool* out) {
  return OnItem(path, [&](std::string& key, bool form_only) -> int32_t {
    if (out == nullptr) return MX_E_POINTER;
    if (form_only) key += " ";
    const auto it = items_.lower_bound(key);
    *out = it != items_.end() && (form_only ? it->first.starts_with(key) : it->first == key);
    return MX_S_OK;
  });
}

const std::u16string* ItemStore::Find(const std::string& key) const {
  const auto it = items_.find(key);
  return it == items_.end() ? nullptr : &it->second;
}
