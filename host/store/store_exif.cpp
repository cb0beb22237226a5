// SPDX-License-Identifier: MIT
#include "host/store/store_exif.h"

#include <algorithm>
#include <optional>
#include <string>

#include "host/formats/tiff_tags.h"
#include "host/store/exif_values.h"

namespace concord::store {
namespace {

using Dir = TiffDirectoryId;

// The directory a tag of the item's form lives in.
Dir DirectoryOf(StoreForm form) {
  return form == StoreForm::kIfd ? Dir::kIfd0 : form == StoreForm::kExif ? Dir::kExif : Dir::kGps;
}

const ExifEntry* FindExifTag(const ExifEntries& exif, const StoreItem& item) {
  return exif.Find(DirectoryOf(item.form), static_cast<uint16_t>(item.code));
}

// The tags that hold another form are read and written through that form.
bool IsFormTag(const StoreItem& item) {
  return item.form == StoreForm::kIfd &&
         (item.code == formats::tiff_tag::kXmpPacket || item.code == formats::tiff_tag::kIptcNaa ||
          item.code == formats::tiff_tag::kImageResources);
}

bool IsSubSecondTag(const StoreItem& item) {
  return item.form == StoreForm::kExif && (item.code == formats::tiff_tag::kSubSecTime ||
                                           item.code == formats::tiff_tag::kSubSecTimeOriginal ||
                                           item.code == formats::tiff_tag::kSubSecTimeDigitized);
}

// The digits of a fraction of a second without the zeros that end it, or
// nothing for a text that is no such fraction. Writers pad the text with
// blanks or NULs to a fixed length.
std::optional<std::string> FractionDigits(std::string text) {
  while (!text.empty() && (text.back() == ' ' || text.back() == '\0')) text.pop_back();
  if (text.empty() ||
      !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  while (!text.empty() && text.back() == '0') text.pop_back();
  return text;
}

// Whether a sub-second tag already holds the fraction a write gives it in
// other digits: "25" and "250" are the same quarter of a second, and the
// digits a camera wrote are kept.
bool SameFraction(const ExifEntry& entry, const Exiv2::Value& value) {
  const std::optional<std::string> held = FractionDigits(entry.Text());
  return held && held == FractionDigits(value.toString());
}

// The copyright of the Exif sub-directory, as the policy names it, is the
// first image directory's: the Exif standard and every other reader keep it
// there. A file an earlier writer gave only the sub-directory's copy still
// reads it (and a load moves it, see MoveEarlierCopyright).
bool IsExifCopyright(const StoreItem& item) {
  return item.form == StoreForm::kExif && !item.root && item.code == formats::tiff_tag::kCopyright;
}

// A text of nothing but blanks or NULs, as cameras fill a field they leave
// empty ("ImageDescription" of 32 spaces): every reader takes it for none,
// and it is never copied into another form.
bool IsBlankText(const ExifEntry& entry) {
  if (entry.type != Exiv2::asciiString) return false;
  return std::all_of(entry.bytes.begin(), entry.bytes.end(),
                     [](uint8_t c) { return c == ' ' || c == '\0' || c == '\t'; });
}

StoreItem InFirstDirectory(StoreItem item) {
  item.form = StoreForm::kIfd;
  return item;
}

// The item alone, as its path names it.
int32_t RemoveOneItem(StoreState* state, const StoreItem& item) {
  bool erased = false;
  ExifEntries& exif = state->exif.data;
  if (item.root) {
    switch (item.form) {
      case StoreForm::kIfd:
        if (state->kind.FirstDirectoryIsTheImage()) return STORE_E_PROTECTED;
        erased = !exif.empty();
        exif.clear();
        break;
      case StoreForm::kExif:
        erased = exif.EraseDirectory(Dir::kExif);
        erased = exif.EraseDirectory(Dir::kInterop) || erased;
        break;
      default:
        erased = exif.EraseDirectory(Dir::kGps);
        break;
    }
  } else {
    if (item.code > 0xFFFF) return STORE_E_BADPATH;
    if (IsProtectedTag(item.form, static_cast<uint16_t>(item.code))) return STORE_E_PROTECTED;
    erased = exif.Erase(DirectoryOf(item.form), static_cast<uint16_t>(item.code));
  }
  if (!erased) return STORE_S_NOTHING;
  state->exif.changed = true;
  return MX_S_OK;
}

}  // namespace

int32_t GetExifItem(const StoreState& state, const StoreItem& item, CmxVariant_i* out) {
  if (IsExifCopyright(item)) {
    const StoreItem first = InFirstDirectory(item);
    if (FindExifTag(state.exif.data, first) != nullptr) return GetExifItem(state, first, out);
  }
  if (item.root) return STORE_E_BADPATH;
  if (IsFormTag(item)) return STORE_E_PROTECTED;
  if (item.code > 0xFFFF) return STORE_E_BADPATH;
  const ExifEntry* entry = FindExifTag(state.exif.data, item);
  if (entry == nullptr || IsBlankText(*entry)) return STORE_E_NOTFOUND;
  return ExifEntryToVariant(*entry, state.exif.data.BigEndian(), out);
}

int32_t SetExifItem(StoreState* state, const StoreItem& item, CmxVariant_i* in) {
  if (IsExifCopyright(item)) {
    const int32_t set = SetExifItem(state, InFirstDirectory(item), in);
    if (CMX_SUCCEEDED(set) && RemoveOneItem(state, item) == MX_S_OK) state->exif.changed = true;
    return set;
  }
  if (item.root) return STORE_E_BADPATH;
  if (item.code > 0xFFFF) return STORE_E_BADPATH;
  const auto tag = static_cast<uint16_t>(item.code);
  if (IsProtectedTag(item.form, tag)) return STORE_E_PROTECTED;
  const Dir directory = DirectoryOf(item.form);
  const ExifEntry* held = state->exif.data.Find(directory, tag);
  const Exiv2::TypeId target =
      held != nullptr ? static_cast<Exiv2::TypeId>(held->type) : RegisteredType(directory, tag);
  std::unique_ptr<Exiv2::Value> value;
  const int32_t result = VariantToExifValue(in, target, &value);
  if (CMX_FAILED(result)) return result;
  if (held != nullptr && IsSubSecondTag(item) && SameFraction(*held, *value)) return MX_S_OK;
  bool changed = false;
  if (!state->exif.data.SetValue(directory, tag, *value, &changed)) return STORE_E_BADVALUE;
  if (changed) state->exif.changed = true;
  return MX_S_OK;
}

int32_t RemoveExifItem(StoreState* state, const StoreItem& item) {
  if (!IsExifCopyright(item)) return RemoveOneItem(state, item);
  const int32_t first = RemoveOneItem(state, InFirstDirectory(item));
  const int32_t sub = RemoveOneItem(state, item);
  if (CMX_FAILED(first)) return first;
  if (CMX_FAILED(sub)) return sub;
  return first == MX_S_OK || sub == MX_S_OK ? MX_S_OK : STORE_S_NOTHING;
}

bool ExifItemExists(const StoreState& state, const StoreItem& item) {
  if (IsExifCopyright(item) && ExifItemExists(state, InFirstDirectory(item))) return true;
  if (item.root) {
    switch (item.form) {
      case StoreForm::kIfd:
        return state.kind.FirstDirectoryIsTheImage() || !state.exif.data.empty();
      case StoreForm::kExif:
        return state.exif.data.HasDirectory(Dir::kExif);
      default:
        return state.exif.data.HasDirectory(Dir::kGps);
    }
  }
  if (item.code > 0xFFFF || IsFormTag(item)) return false;
  const ExifEntry* entry = FindExifTag(state.exif.data, item);
  return entry != nullptr && !IsBlankText(*entry);
}

bool MoveEarlierCopyright(ExifEntries* exif) {
  const ExifEntry* in_sub = exif->Find(Dir::kExif, formats::tiff_tag::kCopyright);
  if (in_sub == nullptr) return false;
  const ExifEntry* in_first = exif->Find(Dir::kIfd0, formats::tiff_tag::kCopyright);
  if (in_first == nullptr) {
    ExifEntry moved = *in_sub;
    moved.directory = Dir::kIfd0;
    exif->Add(std::move(moved));
  } else if (in_first->Text() != in_sub->Text()) {
    return false;  // two different texts: neither is dropped
  }
  exif->Erase(Dir::kExif, formats::tiff_tag::kCopyright);
  return true;
}

namespace {

constexpr char kXmpOrientationKey[] = "Xmp.tiff.Orientation";

// The file's own XMP: a sidecar's orientation is an edit of its own (a raw
// converter's rotation), not a copy of the original's Exif tag.
bool HasOwnXmp(const StoreState& state) { return !state.sidecar && !state.xmp.unreadable; }

// A change of the Exif tag takes the XMP copy along, so that no reader is
// left with two orientations; no copy is made where the file has none.
void FollowWithXmpCopy(StoreState* state, std::optional<uint16_t> value) {
  if (!HasOwnXmp(*state)) return;
  const bool changed = state->xmp.Change([&](Exiv2::XmpData& xmp) {
    const auto it = xmp.findKey(Exiv2::XmpKey(kXmpOrientationKey));
    if (it == xmp.end()) return false;
    if (!value) {
      xmp.erase(it);
      return true;
    }
    if (it->toString() == std::to_string(*value)) return false;
    it->setValue(std::to_string(*value));
    return true;
  });
  if (changed) state->xmp.changed = true;
}

}  // namespace

std::optional<uint16_t> GetXmpOrientation(const StoreState& state) {
  if (!HasOwnXmp(state)) return std::nullopt;
  const auto it = state.xmp.Find(kXmpOrientationKey);
  if (it == state.xmp.Data().end() || it->count() < 1) return std::nullopt;
  const long value = it->toLong(0);
  if (!it->value().ok() || value < 0 || value > 0xFFFF) return std::nullopt;
  return static_cast<uint16_t>(value);
}

std::optional<uint16_t> GetSidecarOrientation(const StoreState& state) {
  if (!state.sidecar) return std::nullopt;
  const auto it = state.xmp.Find(kXmpOrientationKey);
  if (it == state.xmp.Data().end() || it->count() < 1) return std::nullopt;
  const long value = it->toLong(0);
  if (!it->value().ok() || value < 1 || value > 8) return std::nullopt;
  return static_cast<uint16_t>(value);
}

int32_t SetSidecarOrientation(StoreState* state, uint16_t value) {
  if (value < 1 || value > 8) return STORE_E_BADVALUE;
  if (state->xmp.unreadable) return STORE_E_XMP_UNREADABLE;
  const bool changed = state->xmp.Change([&](Exiv2::XmpData& xmp) {
    const auto it = xmp.findKey(Exiv2::XmpKey(kXmpOrientationKey));
    if (it != xmp.end() && it->toString() == std::to_string(value)) return false;
    xmp[kXmpOrientationKey] = std::to_string(value);
    return true;
  });
  if (changed) state->xmp.changed = true;
  return MX_S_OK;
}

int32_t RemoveSidecarOrientation(StoreState* state) {
  if (state->xmp.unreadable) return STORE_E_XMP_UNREADABLE;
  const Exiv2::XmpData& embedded = state->sidecar->embedded;
  if (embedded.findKey(Exiv2::XmpKey(kXmpOrientationKey)) != embedded.end()) {
    // Removed from the sidecar, the original's own would be read again.
    state->sidecar->left_xmp = true;
    return STORE_E_READONLY;
  }
  const bool changed = state->xmp.Change([&](Exiv2::XmpData& xmp) {
    const auto it = xmp.findKey(Exiv2::XmpKey(kXmpOrientationKey));
    if (it == xmp.end()) return false;
    xmp.erase(it);
    return true;
  });
  if (!changed) return STORE_S_NOTHING;
  state->xmp.changed = true;
  return MX_S_OK;
}

std::optional<uint16_t> GetExifOrientation(const StoreState& state) {
  const ExifEntry* entry = state.exif.data.Find(Dir::kIfd0, formats::tiff_tag::kOrientation);
  if (entry == nullptr) return std::nullopt;
  const std::vector<int64_t> numbers = entry->Integers(state.exif.data.BigEndian());
  if (numbers.empty() || numbers.front() < 0 || numbers.front() > 0xFFFF) return std::nullopt;
  return static_cast<uint16_t>(numbers.front());
}

int32_t SetExifOrientation(StoreState* state, uint16_t value) {
  if (value < 1 || value > 8) return STORE_E_BADVALUE;
  Exiv2::UShortValue orientation;
  orientation.value_.push_back(value);
  bool changed = false;
  state->exif.data.SetValue(Dir::kIfd0, formats::tiff_tag::kOrientation, orientation, &changed);
  if (changed) state->exif.changed = true;
  FollowWithXmpCopy(state, value);
  return MX_S_OK;
}

int32_t RemoveExifOrientation(StoreState* state) {
  if (!state->exif.data.Erase(Dir::kIfd0, formats::tiff_tag::kOrientation)) return STORE_S_NOTHING;
  state->exif.changed = true;
  FollowWithXmpCopy(state, std::nullopt);
  return MX_S_OK;
}

}  // namespace concord::store
