// SPDX-License-Identifier: MIT
#include "host/store/store_exif.h"

#include <algorithm>
#include <optional>
#include <string>

#include "host/formats/tiff_tags.h"
#include "host/store/exif_values.h"
#include "host/store/exiv_image.h"

namespace concord::store {
namespace {

void EraseGroup(Exiv2::ExifData* exif, const std::string& group, bool* erased) {
  for (auto it = exif->begin(); it != exif->end();) {
    if (it->groupName() == group) {
      it = exif->erase(it);
      *erased = true;
    } else {
      ++it;
    }
  }
}

bool HasGroup(const Exiv2::ExifData& exif, const std::string& group) {
  return std::any_of(exif.begin(), exif.end(),
                     [&](const Exiv2::Exifdatum& d) { return d.groupName() == group; });
}

int32_t ExifKeyOf(const StoreItem& item, std::string* key) {
  if (item.code > 0xFFFF) return STORE_E_BADPATH;
  *key = Exiv2::ExifKey(static_cast<uint16_t>(item.code), ExifGroupOf(item.form)).key();
  return MX_S_OK;
}

// The directory a tag of the item's form lives in, as exiv2 numbers it.
int ExifIfdOf(StoreForm form) {
  static const int kImage = Exiv2::ExifKey(formats::tiff_tag::kOrientation, "Image").ifdId();
  static const int kPhoto = Exiv2::ExifKey(formats::tiff_tag::kCopyright, "Photo").ifdId();
  static const int kGps = Exiv2::ExifKey(0x0001, "GPSInfo").ifdId();
  return form == StoreForm::kIfd ? kImage : form == StoreForm::kExif ? kPhoto : kGps;
}

// The first datum of the item's tag, like findKey, but by directory and tag
// number: findKey builds every datum's key text to compare it, and reads
// through the policy ask for a tag several times per property.
Exiv2::ExifData::const_iterator FindExifTag(const Exiv2::ExifData& exif, const StoreItem& item) {
  const int ifd = ExifIfdOf(item.form);
  return std::find_if(exif.begin(), exif.end(), [&](const Exiv2::Exifdatum& datum) {
    return datum.tag() == item.code && datum.ifdId() == ifd;
  });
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
bool SameFraction(const Exiv2::Exifdatum& datum, const Exiv2::Value& value) {
  const std::optional<std::string> held = FractionDigits(datum.toString());
  return held && held == FractionDigits(value.toString());
}

}  // namespace

bool EraseExifKey(Exiv2::ExifData* exif, const std::string& key) {
  bool erased = false;
  for (auto it = exif->findKey(Exiv2::ExifKey(key)); it != exif->end();
       it = exif->findKey(Exiv2::ExifKey(key))) {
    exif->erase(it);
    erased = true;
  }
  return erased;
}

Exiv2::ExifData::const_iterator FindExifKey(const Exiv2::ExifData& exif,
                                            const Exiv2::ExifKey& key) {
  const uint16_t tag = key.tag();
  const int ifd = key.ifdId();
  return std::find_if(exif.begin(), exif.end(), [&](const Exiv2::Exifdatum& datum) {
    return datum.tag() == tag && datum.ifdId() == ifd;
  });
}

Exiv2::ExifData::iterator FindExifKey(Exiv2::ExifData& exif, const Exiv2::ExifKey& key) {
  const uint16_t tag = key.tag();
  const int ifd = key.ifdId();
  return std::find_if(exif.begin(), exif.end(), [&](const Exiv2::Exifdatum& datum) {
    return datum.tag() == tag && datum.ifdId() == ifd;
  });
}

namespace {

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
bool IsBlankText(const Exiv2::Exifdatum& datum) {
  if (datum.typeId() != Exiv2::asciiString) return false;
  const std::string text = datum.toString();
  return text.find_first_not_of(std::string(" \0\t", 3)) == std::string::npos;
}

StoreItem InFirstDirectory(StoreItem item) {
  item.form = StoreForm::kIfd;
  return item;
}

// The item alone, as its path names it.
int32_t RemoveOneItem(StoreState* state, const StoreItem& item) {
  bool erased = false;
  if (item.root) {
    switch (item.form) {
      case StoreForm::kIfd:
        if (state->kind.FirstDirectoryIsTheImage()) return STORE_E_PROTECTED;
        erased = !state->exif.data.empty();
        state->exif.data.clear();
        break;
      case StoreForm::kExif:
        EraseGroup(&state->exif.data, "Photo", &erased);
        EraseGroup(&state->exif.data, "Iop", &erased);
        break;
      default:
        EraseGroup(&state->exif.data, "GPSInfo", &erased);
        break;
    }
  } else {
    if (item.code > 0xFFFF) return STORE_E_BADPATH;
    if (IsProtectedTag(item.form, static_cast<uint16_t>(item.code))) return STORE_E_PROTECTED;
    std::string key;
    const int32_t result = ExifKeyOf(item, &key);
    if (CMX_FAILED(result)) return result;
    erased = EraseExifKey(&state->exif.data, key);
  }
  if (!erased) return STORE_S_NOTHING;
  state->exif.changed = true;
  return MX_S_OK;
}

}  // namespace

int32_t GetExifItem(const StoreState& state, const StoreItem& item, CmxVariant_i* out) {
  if (IsExifCopyright(item)) {
    const StoreItem first = InFirstDirectory(item);
    if (FindExifTag(state.exif.data, first) != state.exif.data.end())
      return GetExifItem(state, first, out);
  }
  if (item.root) return STORE_E_BADPATH;
  if (IsFormTag(item)) return STORE_E_PROTECTED;
  if (item.code > 0xFFFF) return STORE_E_BADPATH;
  const auto it = FindExifTag(state.exif.data, item);
  if (it == state.exif.data.end() || IsBlankText(*it)) return STORE_E_NOTFOUND;
  return ExifDatumToVariant(*it, out);
}

int32_t SetExifItem(StoreState* state, const StoreItem& item, CmxVariant_i* in) {
  if (IsExifCopyright(item)) {
    const int32_t set = SetExifItem(state, InFirstDirectory(item), in);
    if (CMX_SUCCEEDED(set) && RemoveOneItem(state, item) == MX_S_OK) state->exif.changed = true;
    return set;
  }
  if (item.root) return STORE_E_BADPATH;
  if (item.code > 0xFFFF) return STORE_E_BADPATH;
  if (IsProtectedTag(item.form, static_cast<uint16_t>(item.code))) return STORE_E_PROTECTED;
  std::string key;
  int32_t result = ExifKeyOf(item, &key);
  if (CMX_FAILED(result)) return result;
  const Exiv2::ExifKey exif_key(key);
  auto it = FindExifKey(state->exif.data, exif_key);
  const Exiv2::TypeId target =
      it != state->exif.data.end() ? it->typeId() : exif_key.defaultTypeId();
  std::unique_ptr<Exiv2::Value> value;
  result = VariantToExifValue(in, target, &value);
  if (CMX_FAILED(result)) return result;
  if (it != state->exif.data.end() && IsSubSecondTag(item) && SameFraction(*it, *value))
    return MX_S_OK;
  if (it != state->exif.data.end()) {
    it->setValue(value.get());
  } else {
    state->exif.data.add(exif_key, value.get());
  }
  state->exif.changed = true;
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
        return HasGroup(state.exif.data, "Photo");
      default:
        return HasGroup(state.exif.data, "GPSInfo");
    }
  }
  if (item.code > 0xFFFF || IsFormTag(item)) return false;
  const auto it = FindExifTag(state.exif.data, item);
  return it != state.exif.data.end() && !IsBlankText(*it);
}

bool MoveEarlierCopyright(Exiv2::ExifData* exif) {
  static const Exiv2::ExifKey kSub(formats::tiff_tag::kCopyright, "Photo");
  static const Exiv2::ExifKey kFirst(formats::tiff_tag::kCopyright, "Image");
  const auto in_sub = FindExifKey(*exif, kSub);
  if (in_sub == exif->end()) return false;
  const auto in_first = FindExifKey(*exif, kFirst);
  if (in_first == exif->end()) {
    std::unique_ptr<Exiv2::Value> value = in_sub->getValue();
    exif->add(kFirst, value.get());
  } else if (in_first->toString() != in_sub->toString()) {
    return false;  // two different texts: neither is dropped
  }
  EraseExifKey(exif, kSub.key());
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
  static const Exiv2::ExifKey kOrientation(kOrientationKey);
  const auto it = FindExifKey(state.exif.data, kOrientation);
  if (it == state.exif.data.end() || it->count() < 1) return std::nullopt;
  const long value = it->toLong(0);
  if (value < 0 || value > 0xFFFF) return std::nullopt;
  return static_cast<uint16_t>(value);
}

int32_t SetExifOrientation(StoreState* state, uint16_t value) {
  if (value < 1 || value > 8) return STORE_E_BADVALUE;
  Exiv2::UShortValue orientation;
  orientation.value_.push_back(value);
  state->exif.data[kOrientationKey].setValue(&orientation);
  state->exif.changed = true;
  FollowWithXmpCopy(state, value);
  return MX_S_OK;
}

int32_t RemoveExifOrientation(StoreState* state) {
  if (!EraseExifKey(&state->exif.data, kOrientationKey)) return STORE_S_NOTHING;
  state->exif.changed = true;
  FollowWithXmpCopy(state, std::nullopt);
  return MX_S_OK;
}

}  // namespace concord::store
