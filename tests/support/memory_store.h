// SPDX-License-Identifier: MIT
// The test host's metadata store: an in-memory CmxMetadataStore_i for one
// image file. Every block list it receives is mapped to an item key by
// walking the list's blocks through the public interfaces only, as a host
// would; it never looks inside the library's classes.
//
// Model:
//  - Forms are containers: "IFD0" (first image directory; "IFD1"... for
//    "[1]ifd"), "EXIF" and "GPS" (their sub-directories), "IPTC", "XMP",
//    "PSIR" (the image resources holding the IPTC digest) and "OTHER" (any
//    path of another root kind, keyed by its blocks).
//  - A form is present when it holds an item, when a test marked it present,
//    for IPTC when an IIM block was given, and for IFD0 also when EXIF or GPS
//    is present. Exists on the container's path reports that; GetValue of
//    "/$(IPTC)" gives the IIM block as an object when a test gave one.
//  - Exif tags, IPTC datasets and image resources are keyed by the last
//    block's code (and its trailing indexes, if any). XMP properties by their
//    "prefix:name" steps, with a language qualifier or array indexes as
//    selectors: a language addresses one item of a language alternative, an
//    index list the 1-based items of a text array (0xFFFFFFFF: all of them);
//    a get by indexes returns the selected items as a text array. A whole
//    language alternative reads and writes as its "x-default" item.
//  - Values are held as copies in HostVariants. Image resources are kept as
//    opaque bytes: a UInt8 array written there reads back as Undefined.
//  - A missing item reads as kStoreItemMissing; removing one gives the
//    missing-remove result (0 unless a test sets another).
//  - Every interface call is recorded, with the format code the list it was
//    handed reports; a test may make any operation on any
//    item fail with a code of its choice.
// Filling and inspecting helpers (Put..., Has, TextAt...) parse their path
// with the store's format code and are neither recorded nor failed.
#ifndef CONCORD_TESTS_SUPPORT_MEMORY_STORE_H_
#define CONCORD_TESTS_SUPPORT_MEMORY_STORE_H_

#include <cstdint>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "concord/concord.h"
#include "support/host_ref_count.h"
#include "support/host_variant.h"

namespace concord_test {

inline constexpr uint16_t kJpegFormat = 0x0201;
inline constexpr uint16_t kTiffFormat = 0x0301;
inline constexpr uint16_t kBmpFormat = 0x0501;

// The store's own code for an item that is not there.
inline constexpr int32_t kStoreItemMissing = static_cast<int32_t>(0x80300404u);

enum class StoreForm { kNone, kIfd, kExif, kGps, kIptc, kXmp, kImageResource, kOther };
enum class StoreOp {
  kGetValue,
  kSetValue,
  kRemoveValue,
  kExists,
  kGetFormatCode,
  kPrepareRatingWrite
};

const char* FormName(StoreForm form);
const char* OpName(StoreOp op);
void PrintTo(StoreForm form, std::ostream* os);
void PrintTo(StoreOp op, std::ostream* os);

// Where a block list points, as the store understands it.
struct ItemKey {
  StoreForm form = StoreForm::kNone;
  std::string container;  // "IFD0", "EXIF", "GPS", "IPTC", "XMP", "PSIR", "OTHER"
  std::string item;       // empty for the container itself
  // XMP selectors of the last property step.
  bool has_language = false;
  std::string language;  // lower-cased
  std::vector<uint32_t> indexes;
  int32_t xmp_id = 0;  // identifier of the last property step, 5501 to 5505

  bool IsContainer() const { return item.empty(); }
  // "EXIF 0x8298", "IFD0 0x013B", "IPTC 116", "XMP dc:rights['x-default']",
  // "XMP dc:creator[2]", "PSIR 1061", "IPTC".
  std::string Text() const;
};

// The store's walk: maps a parsed path to its key. MX_E_POINTER for a null
// list, MX_E_INVALIDARG for a list without blocks or one it cannot read.
int32_t ResolveItemKey(CmxPathBlockList_i* path, ItemKey* key);

struct StoreCall {
  StoreOp op;
  StoreForm form;       // kNone for GetFormatCode and PrepareRatingWrite
  std::string key;      // ItemKey::Text(), empty when there is no path
  uint16_t value_type;  // the type of the value handed to SetValue, else 0
  int32_t result;
  uint32_t path_format;  // the format code the path reports (GetFormat), 0 without a path
};
void PrintTo(const StoreCall& call, std::ostream* os);

class MemoryStore final : public CmxMetadataStore_i, public HostRefCount {
 public:
  // Scope-owned, or on the heap with Create() (see host_ref_count.h).
  explicit MemoryStore(uint16_t format_code = kJpegFormat);
  static MemoryStore* Create(uint16_t format_code = kJpegFormat);
  ~MemoryStore() override;

  // --- CmxMetadataStore_i (recorded) ---
  int32_t QueryInterface(const CmxIID* iid, void** out) override;  // root identifier only
  uint32_t AddRef() override { return AddReference(); }
  uint32_t Release() override { return DropReference(); }
  int32_t GetValue(CmxPathBlockList_i* path, CmxVariant_i* out) override;
  int32_t SetValue(CmxPathBlockList_i* path, CmxVariant_i* in) override;
  int32_t RemoveValue(CmxPathBlockList_i* path) override;
  int32_t Exists(CmxPathBlockList_i* path, bool* out) override;
  uint16_t GetFormatCode() override;
  int32_t PrepareRatingWrite() override;

  // --- Setting up the file ---
  void SetFormatCode(uint16_t format_code) { format_code_ = format_code; }
  uint16_t FormatCode() const { return format_code_; }
  int32_t Put(const char16_t* path, CmxVariant_i& value);
  int32_t PutText(const char16_t* path, const char16_t* text);
  int32_t PutTexts(const char16_t* path, const std::vector<std::u16string>& texts);
  int32_t PutBytes(const char16_t* path, const std::vector<uint8_t>& bytes,
                   uint16_t type = CMX_VT_UNDEFINED | CMX_VT_ARRAY);
  // The form counts as present even without items (kIfd, kExif, kGps, kIptc,
  // kXmp, kImageResource).
  void MarkPresent(StoreForm form);
  // The IIM block handed out as "/$(IPTC)"; the store keeps a reference.
  // Null takes it away.
  void SetIimBlock(CmxIimBlock_i* block);
  // op on the item at path answers code and changes nothing.
  void FailOn(StoreOp op, const char16_t* path, int32_t code);
  void ClearFailures() { failures_.clear(); }
  void SetMissingRemoveResult(int32_t code) { missing_remove_result_ = code; }
  void SetPrepareRatingWriteResult(int32_t code) { prepare_rating_result_ = code; }

  // --- Inspecting (not recorded) ---
  bool Has(const char16_t* path);
  int32_t Get(const char16_t* path, CmxVariant_i& out);
  uint16_t TypeAt(const char16_t* path);
  std::u16string TextAt(const char16_t* path);
  std::vector<std::u16string> TextsAt(const char16_t* path);
  std::vector<uint8_t> BytesAt(const char16_t* path);
  bool IsPresent(StoreForm form) const;
  // Items held: Exif tags, IPTC datasets, resources and XMP properties.
  size_t ItemCount() const { return items_.size() + xmp_.size(); }

  const std::vector<StoreCall>& Calls() const { return calls_; }
  void ClearCalls() { calls_.clear(); }
  size_t CountCalls(StoreOp op) const;
  size_t CountCalls(StoreOp op, StoreForm form) const;
  // The forms that op reached, in call order.
  std::vector<StoreForm> FormsOf(StoreOp op) const;
  // The keys that op reached, in call order.
  std::vector<std::string> KeysOf(StoreOp op) const;
  uint32_t PrepareRatingWriteCalls() const { return prepare_rating_calls_; }

 private:
  explicit MemoryStore(OnHeapTag tag, uint16_t format_code);

  struct Item {
    ItemKey key;
    std::unique_ptr<HostVariant> value;
  };
  struct XmpProperty {
    bool alternative = false;
    std::unique_ptr<HostVariant> value;  // the whole value of a non-alternative
    std::vector<std::pair<std::string, std::unique_ptr<HostVariant>>> languages;
  };

  // Parses a helper's path; a bad path is the test's fault and reported.
  bool ParseKey(const char16_t* path, ItemKey* key);
  int32_t Record(StoreOp op, const ItemKey* key, uint16_t value_type, int32_t result,
                 CmxPathBlockList_i* path = nullptr);
  bool Injected(StoreOp op, const ItemKey& key, int32_t* code) const;

  bool ContainerPresent(const std::string& container) const;
  int32_t DoGet(const ItemKey& key, CmxVariant_i* out);
  int32_t DoSet(const ItemKey& key, CmxVariant_i* in);
  int32_t DoRemove(const ItemKey& key);
  bool DoExists(const ItemKey& key);
  int32_t GetXmp(const ItemKey& key, CmxVariant_i* out);
  int32_t SetXmp(const ItemKey& key, CmxVariant_i* in);
  int32_t RemoveXmp(const ItemKey& key);
  bool XmpExists(const ItemKey& key);

  uint16_t format_code_;
  std::map<std::string, Item> items_;  // by ItemKey::Text()
  std::map<std::string, XmpProperty> xmp_;
  std::vector<std::string> marked_present_;
  CmxIimBlock_i* iim_block_ = nullptr;  // one reference
  std::map<std::pair<StoreOp, std::string>, int32_t> failures_;
  int32_t missing_remove_result_ = MX_S_OK;
  int32_t prepare_rating_result_ = MX_S_OK;
  uint32_t prepare_rating_calls_ = 0;
  std::vector<StoreCall> calls_;
};

}  // namespace concord_test

#endif  // CONCORD_TESTS_SUPPORT_MEMORY_STORE_H_
