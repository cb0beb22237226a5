// SPDX-License-Identifier: MIT
// A metadata store written from the installed header alone: it keeps texts
// by item key and maps each parsed path to a key through the path's root
// kind and the block identifiers of <concord/concord.h>, as a real store
// finds the directory, dataset or XMP property a path names.
//
// Keys are the form and the item: "XMP xmp:Rating", "EXIF 33432",
// "IPTC 116". It holds simple XMP properties and the tags and datasets of
// the Exif/TIFF directories and the IIM records; any other path is refused
// with MX_E_NOTSUPPORTED. The object lives on the caller's stack: Release
// never destroys it.
#ifndef CONCORD_LINKED_HOST_ITEM_STORE_H_
#define CONCORD_LINKED_HOST_ITEM_STORE_H_

#include <concord/concord.h>

#include <map>
#include <string>

class ItemStore final : public CmxMetadataStore_i {
 public:
  explicit ItemStore(uint16_t format_code) : format_code_(format_code) {}
  ItemStore(const ItemStore&) = delete;
  ItemStore& operator=(const ItemStore&) = delete;
  ~ItemStore() = default;

  int32_t QueryInterface(const CmxIID* iid, void** out) override;
  uint32_t AddRef() override { return ++references_; }
  uint32_t Release() override { return --references_; }

  int32_t GetValue(CmxPathBlockList_i* path, CmxVariant_i* out) override;
  int32_t SetValue(CmxPathBlockList_i* path, CmxVariant_i* in) override;
  int32_t RemoveValue(CmxPathBlockList_i* path) override;
  int32_t Exists(CmxPathBlockList_i* path, bool* out) override;
  uint16_t GetFormatCode() override { return format_code_; }
  int32_t PrepareRatingWrite() override { return MX_S_OK; }

  // The stored text of a key, or null.
  const std::u16string* Find(const std::string& key) const;

 private:
  // The key of the item a path names. A path that ends at the form's own
  // block ("/$(XMP)") names the form: the key is the form alone.
  static int32_t KeyOf(CmxPathBlockList_i* path, std::string* key, bool* form_only);
  // Runs operation(key, form_only) on the item a path names, guarded.
  template <class Operation>
  int32_t OnItem(CmxPathBlockList_i* path, Operation operation);

  uint32_t references_ = 1;
  uint16_t format_code_;
  std::map<std::string, std::u16string> items_;
};

#endif  // CONCORD_LINKED_HOST_ITEM_STORE_H_
