// SPDX-License-Identifier: MIT
// The store keeps the whole file in memory. Exif and XMP live in exiv2's
// data objects; the IIM block and the Photoshop resources are this store's
// own, kept as the bytes they were read as, because exiv2 re-encodes IIM
// data on every write and cannot write the IPTC digest at all. A save lets
// exiv2 write Exif and XMP into a copy of the original bytes, then puts the
// IIM block and the resources in place itself, checks the result and only
// then replaces the file.
#include "host/exiv_store.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exiv2/exiv2.hpp>
#include <mutex>
#include <new>
#include <span>

#include "host/byte_reader.h"
#include "host/exif_values.h"
#include "host/iim_block.h"
#include "host/iim_data.h"
#include "host/jpeg_segments.h"
#include "host/md5_digest.h"
#include "host/photoshop_irb.h"
#include "host/safe_save.h"
#include "host/store_path.h"
#include "host/utf16.h"
#include "host/xmp_values.h"

namespace concord_host {

namespace {

// Implements a reference-counted metadata store for one JPEG or TIFF file. Paths are resolved to a
// StoreItem, whose form sends each read or change to the Exif, IPTC, XMP or digest helpers. These
// all work on one shared State, where flags record which parts were changed. Load fills that State
// when a file is opened and again from the bytes a save has built, so Verify can compare intention
// with result. A successful save replaces the State as a whole, which also resets the flags.
constexpr uint8_t kApplicationRecord = 2;
// Load reads the blocks behind this key and the next, and BuildTiff erases and rebuilds both tags.
// SetExif refuses them, so changes come through the IPTC and digest forms.
const char kIptcTagKey[] = "Exif.Image.IPTCNAA";
const char kResourcesTagKey[] = "Exif.Image.ImageResources";
const char kOrientationKey[] = "Exif.Image.Orientation";

// Load prefers the TIFF tag and turns to resource 1028 only when that tag is absent. BuildTiff
// uses the source to decide which type an unchanged block is written with.
enum class IimSource {
  kNone,
  kJpegResource,  // resource 1028 of the APP13 block
  kTiffTag,       // tag 33723
  kTiffResource,  // resource 1028 inside tag 34377
};

// No exception leaves an interface operation.
template <typename Body>
int32_t Guarded(Body&& body) noexcept {
  // The specific handlers have to precede the catch-all. Another standard exception, such as the
  // runtime_error from ImageBytes, ends in MX_E_UNEXPECTED.
  try {
    return body();
  } catch (const std::bad_alloc&) {
    return MX_E_OUTOFMEMORY;
  } catch (const Exiv2::AnyError&) {
    return STORE_E_BADVALUE;
  } catch (...) {
    return MX_E_UNEXPECTED;
  }
}

// The item a path names, handed to body under the same guard; a path the
// store does not map is answered without calling body.
template <typename Body>
int32_t AtItem(CmxPathBlockList_i* path, Body&& body) noexcept {
  // The resolving runs inside the guard as well, so an exception thrown while reading the path
  // also becomes a result code.
  return Guarded([&]() -> int32_t {
    StoreItem item;
    const int32_t result = ResolveStoreItem(path, &item);
    if (CMX_FAILED(result)) return result;
    return body(item);
  });
}

std::unique_ptr<Exiv2::Image> OpenImage(const std::vector<uint8_t>& bytes) {
  // exiv2 reads straight from this buffer and does not own it, so bytes has to outlive the
  // returned image and keep its contents. Releasing the factory's pointer passes ownership to the
  // unique_ptr.
  auto image = Exiv2::ImageFactory::open(bytes.data(), static_cast<long>(bytes.size()));
  return std::unique_ptr<Exiv2::Image>(image.release());
}

std::vector<uint8_t> ImageBytes(Exiv2::Image& image) {
  Exiv2::BasicIo& io = image.io();
  // The position after a write is not the start, so the stream is rewound before its whole size is
  // read. A short read throws, and the save then ends without touching the file.
  io.seek(0, Exiv2::BasicIo::beg);
  std::vector<uint8_t> bytes(static_cast<size_t>(io.size()));
  if (!bytes.empty() &&
      io.read(bytes.data(), static_cast<long>(bytes.size())) != static_cast<long>(bytes.size()))
    throw std::runtime_error("exiv2 could not hand back the written file");
  return bytes;
}

// Callers that store the bytes again have to use the same order for reading and writing. For a tag
// typed as LONG, a different order would swap the bytes within each group of four.
std::vector<uint8_t> DatumBytes(const Exiv2::Exifdatum& datum, Exiv2::ByteOrder order) {
  std::vector<uint8_t> bytes(static_cast<size_t>(datum.size()));
  if (!bytes.empty()) datum.copy(bytes.data(), order);
  return bytes;
}

// The names complete the refusal message in Load. JPEG and TIFF are accepted there before this is
// called, so they have no case here.
const char* ImageTypeName(int type) {
  switch (type) {
    case Exiv2::ImageType::png:
      return "a PNG image";
    case Exiv2::ImageType::gif:
      return "a GIF image";
    case Exiv2::ImageType::bmp:
      return "a BMP image";
    case Exiv2::ImageType::psd:
      return "a Photoshop document";
    case Exiv2::ImageType::jp2:
      return "a JPEG 2000 image";
    case Exiv2::ImageType::none:
      return "not an image exiv2 recognises";
    default:
      return "a format this store does not write";
  }
}

// The flag is only ever set to true, so several calls can share it, as RemoveExif does for two
// groups. Continuing from the iterator that erase returns keeps the loop valid after a removal.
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

// A key can occur more than once in exiv2's Exif data, so the search repeats until none is left.
// It starts afresh each time because erasing invalidates the iterator.
bool EraseKey(Exiv2::ExifData* exif, const std::string& key) {
  bool erased = false;
  for (auto it = exif->findKey(Exiv2::ExifKey(key)); it != exif->end();
       it = exif->findKey(Exiv2::ExifKey(key))) {
    exif->erase(it);
    erased = true;
  }
  return erased;
}

// The image data of a TIFF: the bytes of every strip and tile of every
// directory, in tag order.
bool TiffImageData(const Exiv2::ExifData& exif, std::span<const uint8_t> file,
                   std::vector<std::pair<std::string, std::vector<uint8_t>>>* data,
                   std::string* reason) {
  // When the result is false, data can contain directories completed before the failing one. The
  // caller should then look at the reason only.
  data->clear();
  for (const Exiv2::Exifdatum& offsets : exif) {
    const uint16_t tag = offsets.tag();
    if (tag != 0x0111 && tag != 0x0144) continue;
    const uint16_t counts_tag = tag == 0x0111 ? 0x0117 : 0x0145;
    // The counts come from the group of the offsets, so a main image and a sub-image are not mixed
    // up. Both tables need the same number of entries, since they are read in pairs.
    const auto counts = exif.findKey(Exiv2::ExifKey(counts_tag, offsets.groupName()));
    if (counts == exif.end() || counts->count() != offsets.count()) {
      *reason = "the TIFF directory " + offsets.groupName() + " has no matching byte counts";
      return false;
    }
    std::vector<uint8_t> bytes;
    for (long i = 0; i < offsets.count(); ++i) {
      const long at = offsets.toLong(i);
      const long size = counts->toLong(i);
      if (at < 0 || size < 0 ||
          !RangeFits(static_cast<size_t>(at), static_cast<size_t>(size), file.size())) {
        *reason = "a strip or tile of the TIFF directory " + offsets.groupName() +
                  " lies outside the file";
        return false;
      }
      // The strips are joined without the gaps between them: offsets 8 and 208 with counts 100 and
      // 50 give 150 bytes. This makes the result independent of where in the file the strips lie,
      // which Verify relies on.
      bytes.insert(bytes.end(), file.begin() + at, file.begin() + at + size);
    }
    // The key names directory and tag, so equal bytes found under another directory do not compare
    // as equal.
    data->emplace_back(offsets.key(), std::move(bytes));
  }
  return true;
}

std::string Hex(std::span<const uint8_t> bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string text;
  for (uint8_t b : bytes) {
    // The high half comes first, so the byte A7 hex becomes "a7".
    text.push_back(kDigits[b >> 4]);
    text.push_back(kDigits[b & 15]);
  }
  return text;
}

}  // namespace

// ---------------------------------------------------------------------------
// State

struct ExivStore::State {
  std::string path;
  // Recorded when the file was read or last replaced. Save hands it to ReplaceFileSafely together
  // with the new contents.
  FileIdentity identity;
  std::vector<uint8_t> file;  // as read, or as last saved
  // Load sets this to the JPEG or TIFF code before anything depends on it, and nothing changes it
  // later.
  uint16_t format = 0;
  // The IIM and resource tags of a TIFF are taken out in this order, and BuildTiff reads the IIM
  // bytes back in with it, so both directions agree.
  Exiv2::ByteOrder byte_order = Exiv2::invalidByteOrder;

  Exiv2::ExifData exif;
  bool exif_changed = false;

  Exiv2::XmpData xmp;
  mutable XmpIndex xmp_index;  // invalidated by every change to xmp
  // True also for a packet that has no properties or cannot be parsed, which is why the presence
  // of XMP is not judged by xmp alone.
  bool xmp_packet_present = false;
  bool xmp_unreadable = false;  // a packet exiv2 cannot parse: kept, never rewritten
  bool xmp_changed = false;

  IimSource iim_source = IimSource::kNone;
  // Meaningful only when the source is the TIFF tag; it lets an unchanged block be written back
  // with the type it had.
  Exiv2::TypeId iim_tag_type = Exiv2::unsignedLong;
  // A block without any dataset still counts as present. Presence and iim_removed are never true
  // together: SetIptc clears the removal, and removing the whole block clears the presence.
  bool iim_present = false;
  // Stays as read even after edits. IimBytes returns it as long as iim_changed is false, so an
  // untouched block is not encoded again.
  std::vector<uint8_t> iim_original;
  IimData iim;
  // Says that the datasets in iim, and no longer iim_original, are what a save has to write.
  bool iim_changed = false;
  bool iim_removed = false;

  std::vector<IrbResource> resources;  // as read
  // No digest and an empty digest are different states. A digest read from a file can have any
  // length, while SetDigest accepts 16 bytes only.
  std::optional<std::vector<uint8_t>> digest;
  bool digest_changed = false;

  bool Modified() const {
    return exif_changed || xmp_changed || iim_changed || iim_removed || digest_changed;
  }

  // The IIM bytes the file holds now (unchanged) or will hold once saved.
  std::vector<uint8_t> IimBytes() const {
    if (!iim_present) return {};
    if (!iim_changed) return iim_original;
    std::vector<uint8_t> bytes = iim.Encode();
    // TIFF keeps the block as LONGs, padded with zeros.
    if (format == kTiffFormatCode) bytes.resize((bytes.size() + 3) / 4 * 4, 0);
    return bytes;
  }

  // The digest a reader computes from the IIM bytes; 16 zero bytes without
  // an IIM block.
  Md5Digest FreshDigest() const { return iim_present ? Md5Of(IimBytes()) : Md5Digest{}; }

  bool DigestMatches() const {
    // A stored digest of another length cannot match, and this test also keeps std::equal from
    // reading past its end.
    if (!digest || digest->size() != 16) return false;
    const Md5Digest fresh = FreshDigest();
    return std::equal(fresh.begin(), fresh.end(), digest->begin());
  }

  // After an IPTC change: a digest that matched before is kept matching.
  void KeepDigestInStep(bool was_in_step) {
    // The caller has to obtain was_in_step from DigestMatches before it changes the block. A
    // digest that was missing or already different is left alone, so an earlier mismatch stays
    // visible to readers.
    if (!was_in_step) return;
    if (iim_present) {
      const Md5Digest fresh = FreshDigest();
      digest = std::vector<uint8_t>(fresh.begin(), fresh.end());
    } else {
      digest.reset();
    }
    digest_changed = true;
  }
};

namespace {

using State = ExivStore::State;

// Builds a complete state from the bytes of a file: format, then exiv2's data, the image data
// check, the resources, the IIM block and the digest. Each step needs results of the earlier ones.
// On failure the state is partly filled, so callers discard it, and the reason tells what was
// wrong.
bool Load(const std::string& path, std::vector<uint8_t> bytes, const FileIdentity& identity,
          State* state, std::string* reason) {
  state->path = path;
  state->identity = identity;
  int type = Exiv2::ImageType::none;
  try {
    type = Exiv2::ImageFactory::getType(bytes.data(), static_cast<long>(bytes.size()));
  } catch (const std::exception&) {
    // Too short to tell: not an image of any kind.
  }
  if (type == Exiv2::ImageType::jpeg) {
    state->format = kJpegFormatCode;
  } else if (type == Exiv2::ImageType::tiff) {
    state->format = kTiffFormatCode;
  } else {
    *reason = std::string("not a JPEG or TIFF file (") + ImageTypeName(type) + ")";
    return false;
  }
  std::unique_ptr<Exiv2::Image> image;
  try {
    image = OpenImage(bytes);
    image->readMetadata();
  } catch (const std::exception& e) {
    *reason = std::string("corrupt or unreadable file: ") + e.what();
    return false;
  }
  // The image is dropped below: its data is taken over, not copied.
  state->exif = std::move(image->exifData());
  // The property data is moved together with the packet text it holds, which is read from it just
  // below.
  state->xmp = std::move(image->xmpData());
  state->xmp_index.Invalidate();
  state->byte_order = image->byteOrder();
  // readMetadata has decoded the packet once already and kept it, as read,
  // in the XMP data (TIFF files keep it nowhere else). Image::xmpPacket()
  // would encode the data afresh, and every decode and encode holds exiv2's
  // process-wide XMP lock, so neither is repeated here.
  const std::string& packet = state->xmp.xmpPacket();
  state->xmp_packet_present = !packet.empty();
  // A packet exiv2 cannot parse leaves no properties behind; so does a valid
  // one that has none, and only for that rare packet is a second parse
  // needed to tell the two apart.
  if (!packet.empty() && state->xmp.empty()) {
    Exiv2::XmpData check;
    state->xmp_unreadable = Exiv2::XmpParser::decode(check, packet) != 0;
  }

  if (state->format == kTiffFormatCode) {
    // exiv2 reads what it can of a truncated TIFF; a file whose image data
    // is not all there is not one to write back.
    std::vector<std::pair<std::string, std::vector<uint8_t>>> data;
    std::string error;
    // A TIFF needs at least one strip or tile table, and each entry has to lie inside the file.
    // The collected bytes are used for this check only.
    if (!TiffImageData(state->exif, bytes, &data, &error) || data.empty()) {
      *reason = "corrupt TIFF file: " +
                (error.empty() ? std::string("it has no strips or tiles") : error);
      return false;
    }
  }
  std::vector<uint8_t> resource_block;
  if (state->format == kJpegFormatCode) {
    JpegLayout layout;
    if (!ParseJpegLayout(bytes, &layout, reason)) return false;
    // A JPEG without Photoshop segments gives an empty block here, and a TIFF without the tag
    // leaves it empty too. ParseIrb is then skipped and the resource list stays empty.
    resource_block = PhotoshopResourceBlock(bytes, layout);
  } else {
    const auto it = state->exif.findKey(Exiv2::ExifKey(kResourcesTagKey));
    if (it != state->exif.end()) resource_block = DatumBytes(*it, state->byte_order);
  }
  if (!resource_block.empty() && !ParseIrb(resource_block, &state->resources, reason)) return false;

  // The tag is looked at before the resource, so when a TIFF holds the block in both places the
  // tag wins. ResourcesToWrite then drops the copy in the resources when the file is saved.
  if (state->format == kTiffFormatCode) {
    const auto it = state->exif.findKey(Exiv2::ExifKey(kIptcTagKey));
    if (it != state->exif.end()) {
      state->iim_source = IimSource::kTiffTag;
      state->iim_tag_type = it->typeId();
      state->iim_original = DatumBytes(*it, state->byte_order);
    }
  }
  if (state->iim_source == IimSource::kNone) {
    // The resource list has to be parsed by now. This is the only place a JPEG's block comes from.
    if (const IrbResource* iptc = FindResource(state->resources, kIptcResourceId)) {
      state->iim_source =
          state->format == kJpegFormatCode ? IimSource::kJpegResource : IimSource::kTiffResource;
      state->iim_original = iptc->data;
    }
  }
  if (state->iim_source != IimSource::kNone) {
    std::string error;
    if (!IimData::Parse(state->iim_original, &state->iim, &error)) {
      *reason = "corrupt IPTC-IIM block: " + error;
      return false;
    }
    // Set only after the parse succeeded, and also for a block that turns out to hold no datasets.
    state->iim_present = true;
  }
  if (const IrbResource* digest = FindResource(state->resources, kDigestResourceId))
    state->digest = digest->data;
  // The bytes move in last, because the image, the layout and the strip check above all read from
  // them.
  state->file = std::move(bytes);
  return true;
}

// ---------------------------------------------------------------------------
// Exif and TIFF tags

int32_t ExifKeyOf(const StoreItem& item, std::string* key) {
  // The range test comes before the narrowing cast. Without it the code 0x10112 would be cut to
  // 0x0112 and address a different tag.
  if (item.code > 0xFFFF) return STORE_E_BADPATH;
  *key = Exiv2::ExifKey(static_cast<uint16_t>(item.code), ExifGroupOf(item.form)).key();
  return MX_S_OK;
}

// The directory a tag of the item's form lives in, as exiv2 numbers it.
int ExifIfdOf(StoreForm form) {
  // The numbers only let a key be built; the directory id follows from the group name. The ids are
  // computed on the first call and kept, since reads ask for them often.
  static const int kImage = Exiv2::ExifKey(0x0112, "Image").ifdId();
  static const int kPhoto = Exiv2::ExifKey(0x8298, "Photo").ifdId();
  static const int kGps = Exiv2::ExifKey(0x0001, "GPSInfo").ifdId();
  return form == StoreForm::kIfd ? kImage : form == StoreForm::kExif ? kPhoto : kGps;
}

// The first datum of the item's tag, like findKey, but by directory and tag
// number: findKey builds every datum's key text to compare it, and reads
// through the policy ask for a tag several times per property.
Exiv2::ExifData::const_iterator FindExifTag(const Exiv2::ExifData& exif, const StoreItem& item) {
  const int ifd = ExifIfdOf(item.form);
  return std::find_if(exif.begin(), exif.end(), [&](const Exiv2::Exifdatum& datum) {
    // The code is compared at its full width, so one above 0xFFFF matches nothing instead of
    // wrapping round to a valid tag.
    return datum.tag() == item.code && datum.ifdId() == ifd;
  });
}

// These tags hold whole XMP, IPTC and Photoshop blocks inside the main directory. GetExif refuses
// them and ExifExists reports them as absent, so a caller does not meet the same data twice.
bool IsFormTag(const StoreItem& item) {
  return item.form == StoreForm::kIfd &&
         (item.code == 0x02BC || item.code == 0x83BB || item.code == 0x8649);
}

int32_t GetExif(const State& state, const StoreItem& item, CmxVariant_i* out) {
  if (item.root) return STORE_E_BADPATH;
  // Comes before the lookup, so the answer is the same whether or not the tag is in the file.
  if (IsFormTag(item)) return STORE_E_PROTECTED;  // read through its own form
  if (item.code > 0xFFFF) return STORE_E_BADPATH;
  const auto it = FindExifTag(state.exif, item);
  if (it == state.exif.end()) return STORE_E_NOTFOUND;
  return ExifDatumToVariant(*it, out);
}

int32_t SetExif(State* state, const StoreItem& item, CmxVariant_i* in) {
  if (item.root) return STORE_E_BADPATH;
  // The narrowed code can look protected by accident: 0x10100 is cut to 0x0100. The inner choice
  // lets the range error win, so such a code is answered as a bad path.
  if (IsProtectedTag(item.form, static_cast<uint16_t>(item.code)) || item.code > 0xFFFF)
    return item.code > 0xFFFF ? STORE_E_BADPATH : STORE_E_PROTECTED;
  std::string key;
  int32_t result = ExifKeyOf(item, &key);
  if (CMX_FAILED(result)) return result;
  const Exiv2::ExifKey exif_key(key);
  auto it = state->exif.findKey(exif_key);
  // Text is parsed by the type the tag already has, or by exiv2's default type for a new tag.
  // Other variants bring their own type.
  const Exiv2::TypeId target = it != state->exif.end() ? it->typeId() : exif_key.defaultTypeId();
  std::unique_ptr<Exiv2::Value> value;
  result = VariantToExifValue(in, target, &value);
  if (CMX_FAILED(result)) return result;
  // The conversion is finished before anything is stored, so a refused value leaves the tag as it
  // was. An existing datum is reused here, because add would append a second one with the same
  // key.
  if (it != state->exif.end()) {
    it->setValue(value.get());
  } else {
    state->exif.add(exif_key, value.get());
  }
  // The flag is set even when the new value equals the old one, so such a write still leads to a
  // save.
  state->exif_changed = true;
  return MX_S_OK;
}

int32_t RemoveExif(State* state, const StoreItem& item) {
  bool erased = false;
  if (item.root) {
    switch (item.form) {
      case StoreForm::kIfd:
        if (state->format == kTiffFormatCode) return STORE_E_PROTECTED;  // the image itself
        // In a JPEG the main directory is the root of all Exif data, so removing it also takes the
        // Photo and GPS groups. The emptiness has to be noted before clear.
        erased = !state->exif.empty();
        state->exif.clear();
        break;
      case StoreForm::kExif:
        EraseGroup(&state->exif, "Photo", &erased);
        // The interoperability directory hangs below the Exif directory and would have no parent
        // once that is gone. The shared flag reports success if either group had a tag.
        EraseGroup(&state->exif, "Iop", &erased);
        break;
      default:
        EraseGroup(&state->exif, "GPSInfo", &erased);
        break;
    }
  } else {
    if (item.code > 0xFFFF) return STORE_E_BADPATH;
    if (IsProtectedTag(item.form, static_cast<uint16_t>(item.code))) return STORE_E_PROTECTED;
    std::string key;
    const int32_t result = ExifKeyOf(item, &key);
    if (CMX_FAILED(result)) return result;
    // Removes all datums with this key, whereas SetExif replaces only the first.
    erased = EraseKey(&state->exif, key);
  }
  if (!erased) return STORE_S_NOTHING;
  state->exif_changed = true;
  return MX_S_OK;
}

bool ExifExists(const State& state, const StoreItem& item) {
  if (item.root) {
    switch (item.form) {
      case StoreForm::kIfd:
        // A TIFF has a main directory by its format, so the root exists there whatever tags are
        // left.
        return state.format == kTiffFormatCode || !state.exif.empty();
      case StoreForm::kExif:
        return HasGroup(state.exif, "Photo");
      default:
        return HasGroup(state.exif, "GPSInfo");
    }
  }
  // This answers false where GetExif would return an error, since Exists reports absence as a
  // normal result.
  if (item.code > 0xFFFF || IsFormTag(item)) return false;
  return FindExifTag(state.exif, item) != state.exif.end();
}

// ---------------------------------------------------------------------------
// IPTC datasets

int32_t TextsOfVariant(CmxVariant_i* in, std::vector<std::u16string>* texts) {
  uint16_t type = 0;
  int32_t result = in->GetType(&type);
  if (CMX_FAILED(result)) return result;
  // The full type is compared, flag included, so a single text and an array of texts take separate
  // branches and other types are refused.
  if (type == CMX_VT_TEXT) {
    const char16_t* text = nullptr;
    result = in->GetText(&text);
    // The text is assigned only after a successful getter, because the pointer is still null
    // otherwise.
    if (CMX_SUCCEEDED(result)) texts->assign(1, text);
    return result;
  }
  if (type == (CMX_VT_TEXT | CMX_VT_ARRAY)) {
    const char16_t* const* items = nullptr;
    uint32_t count = 0;
    result = in->GetTextArray(&items, &count);
    if (CMX_FAILED(result)) return result;
    texts->assign(items, items + count);
    return MX_S_OK;
  }
  return STORE_E_BADVALUE;
}

// A 16-bit dataset from a number or the text of one.
int32_t UInt16Of(CmxVariant_i* in, std::vector<uint8_t>* bytes) {
  uint16_t type = 0;
  int32_t result = in->GetType(&type);
  if (CMX_FAILED(result)) return result;
  uint32_t value = 0;
  if (type == CMX_VT_UINT16) {
    uint16_t v = 0;
    result = in->GetUInt16(&v);
    value = v;
  } else if (type == CMX_VT_UINT32) {
    result = in->GetUInt32(&value);
  } else if (type == CMX_VT_INT32) {
    int32_t v = 0;
    result = in->GetInt32(&v);
    // The sign is tested before the cast, which would turn -1 into 4294967295.
    if (v < 0) return STORE_E_BADVALUE;
    value = static_cast<uint32_t>(v);
  } else if (type == CMX_VT_TEXT) {
    const char16_t* text = nullptr;
    result = in->GetText(&text);
    if (CMX_FAILED(result)) return result;
    // An empty text has no digits and would otherwise pass as the number 0.
    if (*text == 0) return STORE_E_BADVALUE;
    for (; *text != 0; ++text) {
      // The size is checked before each further digit, so value is at most 65535 when multiplied
      // and 32 bits are enough. "655360" is refused at its last digit; "70000" ends the loop at
      // 70000 and is refused by the range test below.
      if (*text < u'0' || *text > u'9' || value > 0xFFFF) return STORE_E_BADVALUE;
      value = value * 10 + static_cast<uint32_t>(*text - u'0');
    }
  } else {
    return STORE_E_BADVALUE;
  }
  if (CMX_FAILED(result)) return result;
  // The bytes are written high byte first, as IIM stores numbers: 300 becomes 01 2C hex.
  if (value > 0xFFFF) return STORE_E_BADVALUE;
  *bytes = {static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value & 0xFF)};
  return MX_S_OK;
}

// Only arrays are accepted, so even a single byte has to arrive as an array of one. Serves binary
// datasets and the digest item.
int32_t BytesOf(CmxVariant_i* in, std::vector<uint8_t>* bytes) {
  uint16_t type = 0;
  int32_t result = in->GetType(&type);
  if (CMX_FAILED(result)) return result;
  const uint8_t* elements = nullptr;
  uint32_t count = 0;
  if (type == (CMX_VT_UINT8 | CMX_VT_ARRAY)) {
    result = in->GetUInt8Array(&elements, &count);
  } else if (type == (CMX_VT_UNDEFINED | CMX_VT_ARRAY)) {
    result = in->GetUndefinedArray(&elements, &count);
  } else {
    return STORE_E_BADVALUE;
  }
  if (CMX_FAILED(result)) return result;
  bytes->assign(elements, elements + count);
  return MX_S_OK;
}

int32_t GetIptc(const State& state, const StoreItem& item, CmxVariant_i* out) {
  if (item.root) {
    // A block removed since the last save is still handed out as an object that carries the
    // removed state. Only a file that had none and got none answers not found.
    if (!state.iim_present && !state.iim_removed) return STORE_E_NOTFOUND;
    IimBlock* block = IimBlock::Create(state.IimBytes(), state.iim_present && state.iim_changed,
                                       state.iim_removed && !state.iim_present);
    if (block == nullptr) return MX_E_OUTOFMEMORY;
    const int32_t result = out->SetObject(block);
    // The reference obtained from Create is given up on success and on failure alike; without this
    // the block would leak.
    block->Release();
    return result;
  }
  // Dataset numbers are one byte, so the test has to come before the narrowing cast.
  if (!state.iim_present || item.code > 255) return STORE_E_NOTFOUND;
  const auto number = static_cast<uint8_t>(item.code);
  const std::vector<const IimDataset*> found = state.iim.Find(kApplicationRecord, number);
  if (found.empty()) return STORE_E_NOTFOUND;
  // Number and binary datasets give only their first occurrence; the text kinds below gather all
  // of them.
  const std::vector<uint8_t>& first = found.front()->data;
  switch (DatasetKind(number)) {
    case IimKind::kUInt16:
      // The two bytes are read high byte first: 01 2C hex gives 300. A dataset of any other length
      // is damaged as a number and goes out as raw bytes through the case below.
      if (first.size() == 2)
        return out->SetUInt16(static_cast<uint16_t>((first[0] << 8) | first[1]));
      [[fallthrough]];
    case IimKind::kBinary: {
      static const uint8_t kNone = 0;
      return out->SetUndefinedArray(first.empty() ? &kNone : first.data(),
                                    static_cast<uint32_t>(first.size()));
    }
    default:
      break;
  }
  std::vector<std::u16string> texts;
  for (const IimDataset* dataset : found) {
    std::u16string text = state.iim.DecodeText(dataset->data);
    // Dates and times are handed out in the IIM forms even when a writer
    // stored them otherwise; a time without zone is read as UTC, as exiv2
    // reads it. The stored bytes stay as they are.
    std::string form;
    const IimKind kind = DatasetKind(number);
    // Text that cannot be read as a date or time is handed out as it was decoded.
    if ((kind == IimKind::kDate && NormaliseIimDate(text, &form)) ||
        (kind == IimKind::kTime && NormaliseIimTime(text, &form))) {
      // A form of six characters is a time without its zone, so "143000" becomes "143000+0000".
      if (kind == IimKind::kTime && form.size() == 6) form += "+0000";
      text.assign(form.begin(), form.end());
    }
    texts.push_back(std::move(text));
  }
  // One dataset is returned as plain text, several as an array, so a repeatable dataset changes
  // its variant type with the number of entries.
  if (texts.size() == 1) return out->SetText(texts.front().c_str());
  // The pointers are collected only after texts is complete. Growing the vector can move the
  // strings, which would leave earlier c_str() pointers dangling.
  std::vector<const char16_t*> pointers;
  for (const std::u16string& text : texts) pointers.push_back(text.c_str());
  return out->SetTextArray(pointers.data(), static_cast<uint32_t>(pointers.size()));
}

int32_t SetIptc(State* state, const StoreItem& item, CmxVariant_i* in) {
  if (item.root || item.code > 255) return STORE_E_BADPATH;
  const auto number = static_cast<uint8_t>(item.code);
  // The change is made on a copy and taken over only when all of it worked.
  IimData next = state->iim;
  const bool creating = !state->iim_present;
  // A new block starts from cleared data, so nothing left over from an earlier one is carried into
  // it.
  if (creating) next.Clear();
  std::vector<std::vector<uint8_t>> values;
  bool switched = false;
  int32_t result = MX_S_OK;
  switch (DatasetKind(number)) {
    case IimKind::kUInt16: {
      std::vector<uint8_t> bytes;
      result = UInt16Of(in, &bytes);
      values.push_back(std::move(bytes));
      break;
    }
    case IimKind::kBinary: {
      std::vector<uint8_t> bytes;
      result = BytesOf(in, &bytes);
      values.push_back(std::move(bytes));
      break;
    }
    default: {
      std::vector<std::u16string> texts;
      result = TextsOfVariant(in, &texts);
      if (CMX_FAILED(result)) return result;
      // Several texts are accepted only for datasets that may repeat; otherwise the call is
      // refused before any is encoded.
      if (texts.size() > 1 && !DatasetRepeats(number)) return STORE_E_BADVALUE;
      for (const std::u16string& text : texts) {
        std::string form;
        std::vector<uint8_t> bytes;
        if (DatasetKind(number) == IimKind::kDate) {
          if (!NormaliseIimDate(text, &form)) return STORE_E_BADVALUE;
          bytes.assign(form.begin(), form.end());
        } else if (DatasetKind(number) == IimKind::kTime) {
          if (!NormaliseIimTime(text, &form)) return STORE_E_BADVALUE;
          bytes.assign(form.begin(), form.end());
        } else {
          bool now_switched = false;
          if (!next.EncodeText(text, &bytes, &now_switched)) return STORE_E_BADVALUE;
          // The flag is kept once set. It counts as a change in its own right below, even if the
          // dataset's own bytes turn out the same.
          switched = switched || now_switched;
          // IIM's limits, cut at a character boundary; XMP and Exif keep the
          // whole text.
          const size_t limit = DatasetLimit(number);
          // A limit of 0 means none. With a limit of 32 and a two-byte UTF-8 character on bytes 32
          // and 33, the text is cut to 31 bytes, while other charsets are cut at exactly 32.
          if (limit != 0 && bytes.size() > limit) {
            const std::string_view chars(reinterpret_cast<const char*>(bytes.data()), bytes.size());
            bytes.resize(next.Charset() == IimCharset::kUtf8 ? Utf8PrefixLength(chars, limit)
                                                             : limit);
          }
        }
        values.push_back(std::move(bytes));
      }
      break;
    }
  }
  // Catches the failures of the number and binary cases, which still put an empty entry in values.
  // Nothing has reached the state at this point.
  if (CMX_FAILED(result)) return result;
  if (creating) next.EnsureRecordVersion();
  // Replace has to stand first: with creating or switched before it, the short circuit would skip
  // the call and the new values would be lost.
  const bool changed = next.Replace(kApplicationRecord, number, values) || creating || switched;
  if (!changed) return MX_S_OK;
  // Measured while the state still holds the old block, since DigestMatches computes from what is
  // there now.
  const bool was_in_step = state->DigestMatches();
  state->iim = std::move(next);
  state->iim_present = true;
  // Writing after a removal takes the removal back; the file will again have a block.
  state->iim_removed = false;
  state->iim_changed = true;
  state->KeepDigestInStep(was_in_step);
  return MX_S_OK;
}

int32_t RemoveIptc(State* state, const StoreItem& item) {
  if (!state->iim_present) return STORE_S_NOTHING;
  // Has to be read before either branch changes the block, for the same reason as in SetIptc.
  const bool was_in_step = state->DigestMatches();
  if (item.root) {
    state->iim.Clear();
    state->iim_present = false;
    state->iim_removed = true;
    // The removal flag alone now marks the change. With no block present, IimBytes returns nothing
    // and there are no datasets to encode.
    state->iim_changed = false;
    state->KeepDigestInStep(was_in_step);
    return MX_S_OK;
  }
  if (item.code > 255) return STORE_E_BADPATH;
  IimData next = state->iim;
  // An empty list of values removes all datasets with this number, and false means there were
  // none. Even when the last dataset goes, the block stays present, just empty.
  if (!next.Replace(kApplicationRecord, static_cast<uint8_t>(item.code), {}))
    return STORE_S_NOTHING;
  state->iim = std::move(next);
  state->iim_changed = true;
  state->KeepDigestInStep(was_in_step);
  return MX_S_OK;
}

// ---------------------------------------------------------------------------
// The digest item

int32_t SetDigest(State* state, CmxVariant_i* in) {
  std::vector<uint8_t> bytes;
  const int32_t result = BytesOf(in, &bytes);
  if (CMX_FAILED(result)) return result;
  // An MD5 digest has exactly 16 bytes. It is not compared with the current block, so a caller may
  // store one that differs.
  if (bytes.size() != 16) return STORE_E_BADVALUE;
  // An absent digest differs from any bytes, so the first write counts as a change. Writing the
  // same digest again does not mark the store as modified.
  if (state->digest != bytes) {
    state->digest = std::move(bytes);
    state->digest_changed = true;
  }
  return MX_S_OK;
}

// ---------------------------------------------------------------------------
// Writing

void PrepareXmp(const State& state, Exiv2::Image* image) {
  // An unreadable packet also takes this branch, as SetValue and RemoveValue refuse to change it.
  // The image must have been read before, because the packet comes from there.
  if (!state.xmp_changed) {
    image->writeXmpFromPacket(true);  // the packet as it was read, byte for byte
    return;
  }
  if (state.xmp.empty()) {
    // Both the properties and the packet text have to go, or one of them could bring the removed
    // XMP back into the file.
    image->clearXmpData();
    image->clearXmpPacket();
  } else {
    image->setXmpData(state.xmp);
  }
  // Tells exiv2 to write from the properties, not from the old packet that readMetadata left in
  // the image.
  image->writeXmpFromPacket(false);
}

std::vector<IrbResource> ResourcesToWrite(const State& state, bool with_iim) {
  // Works on a copy, so a save that fails later leaves the state's list as it was read. Resources
  // other than the IPTC block and the digest are carried over.
  std::vector<IrbResource> resources = state.resources;
  const std::vector<uint8_t> iim = state.IimBytes();
  // A block without datasets is still a block, and the digest may describe
  // it: dropping the resource would leave a digest of a block the file no
  // longer has, read back as IPTC changed behind the other forms' back.
  SetResource(&resources, kIptcResourceId,
              with_iim && state.iim_present ? std::optional(iim) : std::nullopt);
  // An empty optional takes the digest resource out, so a removed digest does not survive from the
  // list as read.
  SetResource(&resources, kDigestResourceId, state.digest);
  return resources;
}

bool BuildJpeg(const State& state, std::vector<uint8_t>* out, std::string* reason) {
  // The save starts from the stored file bytes and not from an image kept since opening, so exiv2
  // sees the original each time. A second attempt after a failure begins from the same place.
  std::unique_ptr<Exiv2::Image> image = OpenImage(state.file);
  image->readMetadata();
  image->setExifData(state.exif);
  PrepareXmp(state, image.get());
  image->clearIptcData();  // the resource block is written below
  image->writeMetadata();
  const std::vector<uint8_t> written = ImageBytes(*image);
  JpegLayout layout;
  std::string error;
  // Exif and XMP may have changed size, which moves the later segments. The layout therefore has
  // to come from the bytes just written and not from the original.
  if (!ParseJpegLayout(written, &layout, &error)) {
    *reason = "exiv2 wrote a JPEG file that cannot be read back: " + error;
    return false;
  }
  const std::vector<IrbResource> resources = ResourcesToWrite(state, true);
  // With no resources left, an empty block is passed on, rather than an encoded block with nothing
  // in it.
  const std::vector<uint8_t> block =
      resources.empty() ? std::vector<uint8_t>() : EncodeIrb(resources);
  return ReplacePhotoshopSegments(written, layout, block, out);
}

bool BuildTiff(const State& state, std::vector<uint8_t>* out, std::string* /*reason*/) {
  std::unique_ptr<Exiv2::Image> image = OpenImage(state.file);
  image->readMetadata();
  // The two block tags are rebuilt in a copy, because the state must keep its own data in case the
  // save fails.
  Exiv2::ExifData exif = state.exif;
  EraseKey(&exif, kIptcTagKey);
  EraseKey(&exif, kResourcesTagKey);
  const std::vector<uint8_t> iim = state.IimBytes();
  if (state.iim_present && !iim.empty()) {
    // exiv2 rewrites the IIM tag from its own IPTC data, re-encoded, and
    // removes the first IIM tag it finds when that data is empty: a first,
    // throw-away tag is removed and the block given here is written as is.
    Exiv2::ULongValue placeholder;
    placeholder.value_.push_back(0);
    // The placeholder has to be added before the real tag, since exiv2 takes away the first one it
    // finds. In the other order the real block would be lost.
    exif.add(Exiv2::ExifKey(kIptcTagKey), &placeholder);
    // A changed block is written as LONGs, which fits because IimBytes pads it to a multiple of
    // four for TIFF. An unchanged one keeps its tag type, or becomes undefined if it came from the
    // resources.
    Exiv2::TypeId type = Exiv2::unsignedLong;
    if (!state.iim_changed)
      type = state.iim_source == IimSource::kTiffTag ? state.iim_tag_type : Exiv2::undefined;
    // LONG cannot hold a remainder: an unchanged block of 10 bytes would lose its last two, so it
    // is written as undefined bytes.
    if (type == Exiv2::unsignedLong && iim.size() % 4 != 0) type = Exiv2::undefined;
    auto created = Exiv2::Value::create(type);
    std::unique_ptr<Exiv2::Value> value(created.release());
    // Has to use the file's byte order, the same one Load used to take the bytes out. exiv2 then
    // writes each LONG back to the same four bytes.
    value->read(iim.data(), static_cast<long>(iim.size()), state.byte_order);
    exif.add(Exiv2::ExifKey(kIptcTagKey), value.get());
  }
  // The IIM block goes into its tag; exiv2 would drop a copy in the resources.
  const std::vector<IrbResource> resources = ResourcesToWrite(state, false);
  if (!resources.empty()) {
    // The resources are written as plain bytes, so no byte order is involved. If none are left,
    // the tag erased above simply stays away.
    const std::vector<uint8_t> block = EncodeIrb(resources);
    Exiv2::DataValue value(Exiv2::unsignedByte);
    value.read(block.data(), static_cast<long>(block.size()));
    exif.add(Exiv2::ExifKey(kResourcesTagKey), &value);
  }
  image->setExifData(exif);
  image->clearIptcData();
  // Comes after readMetadata, whose packet it may keep, and before writeMetadata, which acts on
  // the choice made here.
  PrepareXmp(state, image.get());
  image->writeMetadata();
  *out = ImageBytes(*image);
  return true;
}

// The written file, as read back into a store's state, must hold the IIM
// block and digest intended and the original's image data, byte for byte.
bool Verify(const State& state, const State& written, std::string* reason) {
  std::string error;
  if (state.format == kJpegFormatCode) {
    JpegLayout before;
    JpegLayout after;
    // Both files are parsed again, because the segments before the image data can differ in number
    // and length.
    if (!ParseJpegLayout(state.file, &before, &error) ||
        !ParseJpegLayout(written.file, &after, &error)) {
      *reason = "the written JPEG file cannot be read back: " + error;
      return false;
    }
    // The positions may differ; only the image bytes themselves have to be equal.
    if (JpegImageData(state.file, before) != JpegImageData(written.file, after)) {
      *reason = "the image data would have changed; the file was left as it is";
      return false;
    }
  } else {
    // The store's Exif data has changed since the file was read: the
    // original's strips are found through the original's own directories.
    std::unique_ptr<Exiv2::Image> original = OpenImage(state.file);
    original->readMetadata();
    std::vector<std::pair<std::string, std::vector<uint8_t>>> data_before;
    std::vector<std::pair<std::string, std::vector<uint8_t>>> data_after;
    if (!TiffImageData(original->exifData(), state.file, &data_before, &error) ||
        !TiffImageData(written.exif, written.file, &data_after, &error)) {
      *reason = "the TIFF image data cannot be located: " + error;
      return false;
    }
    // Compares keys and joined bytes but no offsets, so exiv2 may move strips within the file. A
    // missing directory, a changed order or a single changed byte fails the check.
    if (data_before != data_after) {
      *reason = "the image data would have changed; the file was left as it is";
      return false;
    }
  }
  const std::vector<uint8_t> expected_iim = state.IimBytes();
  const std::vector<uint8_t> no_iim;
  // An absent block counts as zero bytes, so a removed block must really be gone or empty. The
  // comparison uses the bytes as read back, not a new encoding of them.
  if ((written.iim_present ? written.iim_original : no_iim) != expected_iim) {
    *reason = "the IPTC-IIM block was not written as intended; the file was left as it is";
    return false;
  }
  // The optionals are compared as a whole: a digest that appeared, vanished or changed is an error
  // in each case.
  if (written.digest != state.digest) {
    *reason = "the IPTC digest was not written as intended (expected " +
              (state.digest ? Hex(*state.digest) : std::string("none")) +
              "); the file was left as it is";
    return false;
  }
  return true;
}

// Degrees, minutes and seconds as three rationals (seconds to 1/10000).
Exiv2::URationalValue DegreesValue(double degrees) {
  // The sign is dropped here, because the rationals are unsigned; SetGpsPosition puts the
  // direction into the reference tag.
  const double magnitude = std::fabs(degrees);
  auto whole = static_cast<uint32_t>(magnitude);
  const double minutes_all = (magnitude - whole) * 60.0;
  auto minutes = static_cast<uint32_t>(minutes_all);
  // Counts in units of 1/10000 second. For 48.8584 degrees the minutes are 51.504, and 0.504 *
  // 600000 gives 302400, which is 30.24 seconds.
  auto seconds = static_cast<uint32_t>(std::llround((minutes_all - minutes) * 60.0 * 10000.0));
  // Rounding can reach a full minute, which has to be carried. 12.9999999999 gives 12, 59 and
  // 600000; the carries turn this into 13 degrees, 0 minutes and 0 seconds.
  if (seconds >= 600000) seconds -= 600000, ++minutes;
  if (minutes >= 60) minutes -= 60, ++whole;
  Exiv2::URationalValue value;
  value.value_ = {{whole, 1}, {minutes, 1}, {seconds, 10000}};
  return value;
}

std::optional<double> DegreesOf(const Exiv2::ExifData& exif, const char* key, const char* ref_key,
                                char negative) {
  const auto it = exif.findKey(Exiv2::ExifKey(key));
  const auto ref = exif.findKey(Exiv2::ExifKey(ref_key));
  // Without the reference tag the hemisphere is unknown, so no value is given rather than one with
  // a guessed sign.
  if (it == exif.end() || ref == exif.end() || it->count() != 3) return std::nullopt;
  double degrees = 0;
  double scale = 1;
  // The scale runs through 1, 60 and 3600. The rationals 33/1, 51/1 and 3000/100 add up to 33 +
  // 0.85 + 0.00833, about 33.8583, which becomes negative for a reference of "S".
  for (long i = 0; i < 3; ++i, scale *= 60) {
    const Exiv2::Rational r = it->toRational(i);
    // Some files hold 0/0 for an unknown position, and a zero denominator cannot be divided by.
    if (r.second == 0) return std::nullopt;
    degrees += static_cast<double>(r.first) / r.second / scale;
  }
  const std::string direction = ref->toString();
  return !direction.empty() && direction[0] == negative ? -degrees : degrees;
}

}  // namespace

// ---------------------------------------------------------------------------
// Set-up and opening

void InitializeExiv2(bool quiet) {
  static std::once_flag once;
  // Runs once per process, so only the first caller's quiet setting counts. A host that wants a
  // particular setting has to call this before it opens its first store. The one-time guard also
  // keeps two threads from setting up the XMP parser at once.
  std::call_once(once, [quiet] {
    Exiv2::XmpParser::initialize();
    RegisterXmpNamespaces();
    if (quiet) Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
  });
}

const char* DigestStateName(DigestState state) {
  switch (state) {
    case DigestState::kMatches:
      return "matches";
    case DigestState::kDiffers:
      return "differs";
    // Covers kNone and also any value outside the named states.
    default:
      return "none";
  }
}

// The store counts its references, so the smart pointer gives up one instead of deleting. Others
// who hold a reference keep the store alive.
void ExivStoreRelease::operator()(ExivStore* store) const {
  if (store != nullptr) store->Release();
}

ExivStorePtr OpenExivStore(const std::string& path, std::string* reason) {
  std::string ignored;
  // Lets the code below write a reason without testing the pointer each time.
  if (reason == nullptr) reason = &ignored;
  try {
    InitializeExiv2();
    std::vector<uint8_t> bytes;
    FileIdentity identity;
    if (!ReadWholeFile(path, &bytes, &identity, reason)) return nullptr;
    auto state = std::make_unique<ExivStore::State>();
    // A state that Load refused is destroyed here with its unique_ptr, so a store never exists
    // around half-read data.
    if (!Load(path, std::move(bytes), identity, state.get(), reason)) return nullptr;
    return ExivStorePtr(new ExivStore(std::move(state)));
  } catch (const std::bad_alloc&) {
    *reason = "not enough memory to read the file";
  } catch (const std::exception& e) {
    *reason = std::string("cannot read the file: ") + e.what();
  }
  return nullptr;
}

ExivStore::ExivStore(std::unique_ptr<State> state) : state_(std::move(state)) {}
ExivStore::~ExivStore() = default;

// ---------------------------------------------------------------------------
// CmxMetadataStore_i

int32_t ExivStore::QueryInterface(const CmxIID* iid, void** out) {
  if (out == nullptr || iid == nullptr) return MX_E_POINTER;
  // Only the base interface id is answered. For any other id the out pointer is set to null, so a
  // caller that ignores the code does not use a stale one.
  if (*iid == IID_CmxUnknown_i) {
    *out = static_cast<CmxMetadataStore_i*>(this);
    AddRef();
    return MX_S_OK;
  }
  *out = nullptr;
  return MX_E_NOINTERFACE;
}

// Relaxed order is enough for counting up, since the caller already holds a reference that keeps
// the object alive.
uint32_t ExivStore::AddRef() { return references_.fetch_add(1, std::memory_order_relaxed) + 1; }

uint32_t ExivStore::Release() {
  // The last release has to see all writes made by other threads before the object is deleted,
  // which is what acquire and release order provide. The count is returned from the local, because
  // the member is gone after the delete.
  const uint32_t left = references_.fetch_sub(1, std::memory_order_acq_rel) - 1;
  if (left == 0) delete this;
  return left;
}

int32_t ExivStore::GetValue(CmxPathBlockList_i* path, CmxVariant_i* out) {
  if (path == nullptr || out == nullptr) return MX_E_POINTER;
  return AtItem(path, [&](const StoreItem& item) -> int32_t {
    const State& state = *state_;
    switch (item.form) {
      case StoreForm::kIptc:
        return GetIptc(state, item, out);
      case StoreForm::kXmp:
        if (item.root) return STORE_E_BADPATH;
        // The index is mutable, so a read through the constant state can still pass it on for use
        // and refresh.
        return GetXmpValue(state.xmp, &state.xmp_index, item, out);
      case StoreForm::kDigest:
        // The digest is returned as raw bytes in whatever length the file had; checking it against
        // the block is left to GetDigestState.
        if (!state.digest) return STORE_E_NOTFOUND;
        {
          static const uint8_t kNone = 0;
          return out->SetUndefinedArray(state.digest->empty() ? &kNone : state.digest->data(),
                                        static_cast<uint32_t>(state.digest->size()));
        }
      default:
        return GetExif(state, item, out);
    }
  });
}

int32_t ExivStore::SetValue(CmxPathBlockList_i* path, CmxVariant_i* in) {
  if (path == nullptr || in == nullptr) return MX_E_POINTER;
  return AtItem(path, [&](const StoreItem& item) -> int32_t {
    State& state = *state_;
    switch (item.form) {
      case StoreForm::kIptc:
        return SetIptc(&state, item, in);
      case StoreForm::kXmp: {
        if (item.root) return STORE_E_BADPATH;
        // The packet's contents are unknown, and writing new properties would replace it with a
        // packet that lacks them.
        if (state.xmp_unreadable) return STORE_E_PROTECTED;
        bool changed = false;
        const int32_t set = SetXmpValue(&state.xmp, item, in, &changed);
        // The index is dropped even when the call failed, because a failing change may already
        // have altered part of the data.
        state.xmp_index.Invalidate();
        if (changed) state.xmp_changed = true;
        return set;
      }
      case StoreForm::kDigest:
        return SetDigest(&state, in);
      default:
        return SetExif(&state, item, in);
    }
  });
}

int32_t ExivStore::RemoveValue(CmxPathBlockList_i* path) {
  if (path == nullptr) return MX_E_POINTER;
  return AtItem(path, [&](const StoreItem& item) -> int32_t {
    State& state = *state_;
    switch (item.form) {
      case StoreForm::kIptc:
        return RemoveIptc(&state, item);
      case StoreForm::kXmp: {
        if (state.xmp_unreadable) return STORE_E_PROTECTED;
        if (item.root) {
          // A packet without properties still counts as something to remove, so both conditions
          // are needed.
          if (state.xmp.empty() && !state.xmp_packet_present) return STORE_S_NOTHING;
          state.xmp.clear();
          state.xmp_index.Invalidate();
          // Without this, HasXmp and Exists would go on reporting XMP that the next save takes
          // out.
          state.xmp_packet_present = false;
          state.xmp_changed = true;
          return MX_S_OK;
        }
        bool changed = false;
        const int32_t removed = RemoveXmpValue(&state.xmp, item, &changed);
        state.xmp_index.Invalidate();
        if (changed) state.xmp_changed = true;
        return removed;
      }
      case StoreForm::kDigest:
        // Removing a digest that is not there leaves the flag alone, so the store does not become
        // modified by it.
        if (!state.digest) return STORE_S_NOTHING;
        state.digest.reset();
        state.digest_changed = true;
        return MX_S_OK;
      default:
        return RemoveExif(&state, item);
    }
  });
}

int32_t ExivStore::Exists(CmxPathBlockList_i* path, bool* out) {
  if (path == nullptr || out == nullptr) return MX_E_POINTER;
  // Absence is a success with false in out. An error code means the path could not be resolved or
  // the lookup threw, and out should not be relied on then.
  return AtItem(path, [&](const StoreItem& item) -> int32_t {
    const State& state = *state_;
    switch (item.form) {
      case StoreForm::kIptc:
        *out = state.iim_present &&
               (item.root ||
                (item.code <= 255 &&
                 !state.iim.Find(kApplicationRecord, static_cast<uint8_t>(item.code)).empty()));
        break;
      case StoreForm::kXmp:
        *out = item.root ? (!state.xmp.empty() || state.xmp_packet_present)
                         : XmpValueExists(state.xmp, &state.xmp_index, item);
        break;
      case StoreForm::kDigest:
        *out = state.digest.has_value();
        break;
      default:
        *out = ExifExists(state, item);
        break;
    }
    return MX_S_OK;
  });
}

uint16_t ExivStore::GetFormatCode() { return state_->format; }

// Nothing has to be prepared in this store, so the call succeeds without touching the state.
int32_t ExivStore::PrepareRatingWrite() { return MX_S_OK; }

// ---------------------------------------------------------------------------
// The host's own operations

const std::string& ExivStore::Path() const { return state_->path; }
bool ExivStore::IsModified() const { return state_->Modified(); }
// Covers the datasets only. A change to the digest alone makes IsModified true but not this.
bool ExivStore::IptcChanged() const { return state_->iim_changed || state_->iim_removed; }
bool ExivStore::HasExif() const {
  return state_->format == kTiffFormatCode || !state_->exif.empty();
}
bool ExivStore::HasIptc() const { return state_->iim_present; }
// A packet that is empty or unreadable counts as XMP, in line with what Exists answers for the
// root.
bool ExivStore::HasXmp() const { return !state_->xmp.empty() || state_->xmp_packet_present; }

DigestState ExivStore::GetDigestState() const {
  // A digest of the wrong length is reported as differing and not as absent, because DigestMatches
  // rejects it.
  if (!state_->digest) return DigestState::kNone;
  return state_->DigestMatches() ? DigestState::kMatches : DigestState::kDiffers;
}

bool ExivStore::Save(std::string* reason) {
  std::string ignored;
  if (reason == nullptr) reason = &ignored;
  // An unmodified store is not written at all, so the file on disk keeps its bytes and its
  // identity.
  if (!state_->Modified()) return true;
  try {
    std::vector<uint8_t> written;
    const bool built = state_->format == kJpegFormatCode ? BuildJpeg(*state_, &written, reason)
                                                         : BuildTiff(*state_, &written, reason);
    if (!built) return false;
    // The bytes are read back once, before they reach the disk: as the
    // check that they hold what was intended, and as the store's state
    // after the save, as if the file had just been opened.
    auto fresh = std::make_unique<State>();
    std::string error;
    // The identity is left blank because these bytes are not on disk yet; the real one is filled
    // in after the replacement.
    if (!Load(state_->path, std::move(written), FileIdentity{}, fresh.get(), &error)) {
      *reason = "the written file would not read back (" + error + "); the file was left as it is";
      return false;
    }
    // Compares the old state, with its pending changes, against the new one. It has to run before
    // the replacement, while the original file is still there.
    if (!Verify(*state_, *fresh, reason)) return false;
    FileIdentity identity;
    // Takes the identity from when the file was read and returns that of the new file, which the
    // next save will need.
    if (!ReplaceFileSafely(state_->path, fresh->file, &state_->identity, &identity, reason))
      return false;
    fresh->identity = identity;
    // The swap comes last. If any step before it fails, the old state keeps its changes and flags,
    // and the caller can try to save again.
    state_ = std::move(fresh);
    return true;
  } catch (const std::bad_alloc&) {
    *reason = "not enough memory to write the file; it was left as it is";
  } catch (const std::exception& e) {
    *reason =
        std::string("cannot write the metadata: ") + e.what() + "; the file was left as it is";
  }
  return false;
}

std::optional<uint16_t> ExivStore::GetOrientation() const {
  const auto it = state_->exif.findKey(Exiv2::ExifKey(kOrientationKey));
  if (it == state_->exif.end() || it->count() < 1) return std::nullopt;
  const long value = it->toLong(0);
  // Only the 16-bit range is checked, so a file with a meaningless orientation such as 9 still
  // returns that number.
  if (value < 0 || value > 0xFFFF) return std::nullopt;
  return static_cast<uint16_t>(value);
}

int32_t ExivStore::SetOrientation(uint16_t value) {
  // Exif defines the orientations 1 to 8. Reading is more lenient than writing, so a value that
  // was read may be refused here.
  if (value < 1 || value > 8) return STORE_E_BADVALUE;
  return Guarded([&]() -> int32_t {
    Exiv2::UShortValue orientation;
    orientation.value_.push_back(value);
    // Indexing creates the tag if it is missing, and the value is stored as a 16-bit number
    // whatever type the tag had before.
    state_->exif[kOrientationKey].setValue(&orientation);
    state_->exif_changed = true;
    return MX_S_OK;
  });
}

int32_t ExivStore::RemoveOrientation() {
  return Guarded([&]() -> int32_t {
    if (!EraseKey(&state_->exif, kOrientationKey)) return STORE_S_NOTHING;
    state_->exif_changed = true;
    return MX_S_OK;
  });
}

std::optional<GpsPosition> ExivStore::GetGpsPosition() const {
  try {
    const Exiv2::ExifData& exif = state_->exif;
    const auto latitude =
        DegreesOf(exif, "Exif.GPSInfo.GPSLatitude", "Exif.GPSInfo.GPSLatitudeRef", 'S');
    const auto longitude =
        DegreesOf(exif, "Exif.GPSInfo.GPSLongitude", "Exif.GPSInfo.GPSLongitudeRef", 'W');
    // A position needs both coordinates, so one that is missing or malformed gives no position at
    // all.
    if (!latitude || !longitude) return std::nullopt;
    GpsPosition position;
    position.latitude = *latitude;
    position.longitude = *longitude;
    const auto altitude = exif.findKey(Exiv2::ExifKey("Exif.GPSInfo.GPSAltitude"));
    // The altitude is optional: if it is missing or has a zero denominator, the position is
    // returned without it.
    if (altitude != exif.end() && altitude->count() == 1) {
      const Exiv2::Rational r = altitude->toRational(0);
      if (r.second != 0) {
        double metres = static_cast<double>(r.first) / r.second;
        const auto ref = exif.findKey(Exiv2::ExifKey("Exif.GPSInfo.GPSAltitudeRef"));
        // Reference 1 means below sea level, so 1205/10 with that reference gives -120.5 metres. A
        // missing reference counts as above.
        if (ref != exif.end() && ref->count() >= 1 && ref->toLong(0) == 1) metres = -metres;
        position.altitude = metres;
      }
    }
    return position;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

int32_t ExivStore::SetGpsPosition(const GpsPosition& position) {
  // Infinite and NaN values are refused first, as NaN would pass the comparisons that follow. The
  // altitude limit keeps the stored millimetres within 32 bits: 4.0e6 * 1000 is 4000000000, below
  // the maximum of 4294967295.
  if (!std::isfinite(position.latitude) || !std::isfinite(position.longitude) ||
      std::fabs(position.latitude) > 90 || std::fabs(position.longitude) > 180 ||
      (position.altitude &&
       (!std::isfinite(*position.altitude) || std::fabs(*position.altitude) > 4.0e6)))
    return STORE_E_BADVALUE;
  return Guarded([&]() -> int32_t {
    // The changes are made on a copy, so an exception half way does not leave a latitude without
    // its longitude in the state.
    Exiv2::ExifData exif = state_->exif;
    if (exif.findKey(Exiv2::ExifKey("Exif.GPSInfo.GPSVersionID")) == exif.end()) {
      const uint8_t version[] = {2, 3, 0, 0};
      Exiv2::DataValue value(Exiv2::unsignedByte);
      value.read(version, 4);
      exif.add(Exiv2::ExifKey("Exif.GPSInfo.GPSVersionID"), &value);
    }
    // The sign goes into the reference and DegreesValue stores the magnitude. Exactly zero counts
    // as north, and as east for the longitude.
    exif["Exif.GPSInfo.GPSLatitudeRef"] = position.latitude < 0 ? "S" : "N";
    const Exiv2::URationalValue latitude = DegreesValue(position.latitude);
    exif["Exif.GPSInfo.GPSLatitude"].setValue(&latitude);
    exif["Exif.GPSInfo.GPSLongitudeRef"] = position.longitude < 0 ? "W" : "E";
    const Exiv2::URationalValue longitude = DegreesValue(position.longitude);
    exif["Exif.GPSInfo.GPSLongitude"].setValue(&longitude);
    // The old altitude is erased first even if a new one follows, because add would otherwise
    // append a second datum. Without a new one, an altitude from the former place must not remain.
    EraseKey(&exif, "Exif.GPSInfo.GPSAltitudeRef");
    EraseKey(&exif, "Exif.GPSInfo.GPSAltitude");
    if (position.altitude) {
      const uint8_t below = *position.altitude < 0 ? 1 : 0;
      Exiv2::DataValue ref(Exiv2::unsignedByte);
      ref.read(&below, 1);
      exif.add(Exiv2::ExifKey("Exif.GPSInfo.GPSAltitudeRef"), &ref);
      // Metres are stored in thousandths: -12.5 sets the reference to 1 and the value to
      // 12500/1000.
      Exiv2::URationalValue metres;
      metres.value_.emplace_back(
          static_cast<uint32_t>(std::llround(std::fabs(*position.altitude) * 1000.0)), 1000);
      exif.add(Exiv2::ExifKey("Exif.GPSInfo.GPSAltitude"), &metres);
    }
    state_->exif = std::move(exif);
    state_->exif_changed = true;
    return MX_S_OK;
  });
}

int32_t ExivStore::RemoveGpsPosition() {
  return Guarded([&]() -> int32_t {
    Exiv2::ExifData& exif = state_->exif;
    bool erased = false;
    for (const char* key :
         {"Exif.GPSInfo.GPSLatitudeRef", "Exif.GPSInfo.GPSLatitude", "Exif.GPSInfo.GPSLongitudeRef",
          "Exif.GPSInfo.GPSLongitude", "Exif.GPSInfo.GPSAltitudeRef", "Exif.GPSInfo.GPSAltitude"}) {
      // EraseKey stands first so that it runs for each key; the other way round, the loop would
      // stop erasing after its first success.
      erased = EraseKey(&exif, key) || erased;
    }
    if (!erased) return STORE_S_NOTHING;
    // A directory left with nothing but its version goes too.
    const bool only_version = std::all_of(exif.begin(), exif.end(), [](const Exiv2::Exifdatum& d) {
      return d.groupName() != "GPSInfo" || d.tagName() == "GPSVersionID";
    });
    if (only_version) EraseKey(&exif, "Exif.GPSInfo.GPSVersionID");
    state_->exif_changed = true;
    return MX_S_OK;
  });
}

}  // namespace concord_host
