// SPDX-License-Identifier: MIT
#include "host/store/store_save.h"

#include <algorithm>
#include <span>
#include <utility>

#include "host/formats/jpeg_segments.h"
#include "host/store/exif_required_tags.h"
#include "host/store/exiv_image.h"
#include "host/store/store_chunked.h"
#include "host/store/store_exif.h"
#include "host/store/store_load.h"
#include "host/store/store_sidecar.h"

namespace concord::store {
namespace {

void PrepareXmp(const StoreState& state, Exiv2::Image* image) {
  if (!state.xmp.changed) {
    // The packet as it was read, byte for byte: a TIFF's image holds it in
    // its XMP data, which the state took over at load.
    image->setXmpData(state.xmp.Data());
    image->writeXmpFromPacket(true);
    return;
  }
  if (state.xmp.Empty()) {
    image->clearXmpData();
    image->clearXmpPacket();
  } else {
    image->setXmpData(state.xmp.Data());
  }
  image->writeXmpFromPacket(false);
}

// Later copies of a resource are dropped: readers disagree on which copy
// counts, so a file keeps one, the one the store read and changed.
void KeepFirstOnly(std::vector<formats::IrbResource>* resources, uint16_t id) {
  bool seen = false;
  std::erase_if(*resources, [&](const formats::IrbResource& r) {
    if (r.id != id) return false;
    const bool later = seen;
    seen = true;
    return later;
  });
}

std::vector<formats::IrbResource> ResourcesToWrite(const StoreState& state, bool with_iim) {
  std::vector<formats::IrbResource> resources = state.resources;
  const std::vector<uint8_t> iim = state.iim.Bytes();
  // A block without datasets is still a block, and the digest may describe
  // it: dropping the resource would leave a digest of a block the file no
  // longer has, read back as IPTC changed behind the other forms' back.
  formats::SetResource(&resources, formats::kIptcResourceId,
                       with_iim && state.iim.present ? std::optional(iim) : std::nullopt);
  formats::SetResource(&resources, formats::kDigestResourceId, state.iim.digest);
  KeepFirstOnly(&resources, formats::kIptcResourceId);
  KeepFirstOnly(&resources, formats::kDigestResourceId);
  return resources;
}

// What the file had before this save, for the tags a directory it creates
// must hold; a JPEG's JFIF density stands for its resolution.
ExifCreation ExifCreationOf(const StoreState& state) {
  ExifCreation before;
  before.jpeg = state.kind.IsJpeg();
  before.had_exif = state.exif.had_any;
  before.had_exif_directory = state.exif.had_exif_directory;
  before.had_gps_directory = state.exif.had_gps_directory;
  before.pixel_width = state.pixel_width;
  before.pixel_height = state.pixel_height;
  if (!state.kind.IsJpeg()) return before;
  static constexpr uint8_t kJfif[] = {'J', 'F', 'I', 'F', 0};
  for (const formats::JpegSegment& segment : state.jpeg.layout.segments) {
    if (segment.marker != 0xE0 || segment.payload_size < 12) continue;
    const uint8_t* p = state.jpeg.bytes.data() + segment.payload_offset;
    if (!std::equal(std::begin(kJfif), std::end(kJfif), p)) continue;
    before.density_unit = p[7];
    before.density_x = static_cast<uint16_t>((p[8] << 8) | p[9]);
    before.density_y = static_cast<uint16_t>((p[10] << 8) | p[11]);
    break;
  }
  return before;
}

// The new file, described: the metadata to write and the ranges of the old
// file to copy after it.
struct Rebuilt {
  std::vector<uint8_t> head;
  disk::NewFileContent content;
  std::unique_ptr<StoreState> fresh;           // the head read back
  std::vector<formats::TiffImagePart> placed;  // TIFF: where each strip and tile went
};

// The image exiv2 read at load, when this is the state's first save; else
// the metadata read again (a JPEG's view made into *view, which must
// outlive the image).
std::unique_ptr<Exiv2::Image> ExivImageToRewrite(StoreState& state, std::vector<uint8_t>* view) {
  if (state.exiv_image) return std::move(state.exiv_image);
  if (state.kind.IsJpeg()) *view = formats::ExivJpegView(state.jpeg);
  std::unique_ptr<Exiv2::Image> image =
      OpenExivImage(state.kind.IsJpeg() ? *view : state.tiff.bytes);
  image->readMetadata();
  return image;
}

bool RebuildJpeg(StoreState& state, Rebuilt* out, std::string* reason) {
  std::vector<uint8_t> view;
  std::unique_ptr<Exiv2::Image> image = ExivImageToRewrite(state, &view);
  Exiv2::ExifData exif = state.exif.data;
  AddRequiredExifTags(ExifCreationOf(state), &exif);
  image->setExifData(exif);
  PrepareXmp(state, image.get());
  image->clearIptcData();  // the resource block is put in below
  image->writeMetadata();
  // The packet just written (the non-const accessor would encode it afresh).
  const std::string& packet = std::as_const(*image).xmpPacket();
  const std::vector<formats::IrbResource> resources = ResourcesToWrite(state, true);
  const std::vector<uint8_t> block =
      resources.empty() ? std::vector<uint8_t>() : formats::EncodeIrb(resources);
  formats::JpegHead head;
  if (!formats::AssembleJpegHead(ExivImageBytes(*image), state.jpeg, block, &head, reason))
    return false;
  // Everything from the first scan on is the old file's, copied as it is.
  const uint64_t scan = state.jpeg.bytes.size();
  const uint64_t tail = state.jpeg.file_size - scan;
  head.file_size = head.bytes.size() + tail;
  out->head = head.bytes;
  out->content.copies = {{scan, head.bytes.size(), tail}};
  out->content.size = head.file_size;
  out->fresh = std::make_unique<StoreState>();
  std::string error;
  out->fresh->kind = state.kind;
  if (!LoadWrittenJpegState(state.path, std::move(head), state.xmp.Data(), packet,
                            state.xmp.unreadable, out->fresh.get(), &error)) {
    *reason = "the written file would not read back (" + error + "); the file was left as it is";
    return false;
  }
  return true;
}

bool RebuildTiff(StoreState& state, Rebuilt* out, std::string* reason) {
  if (!state.tiff.unsupported.empty()) {
    *reason =
        "cannot write this TIFF file: " + state.tiff.unsupported + "; the file was left as it is";
    return false;
  }
  std::vector<uint8_t> view;
  std::unique_ptr<Exiv2::Image> image = ExivImageToRewrite(state, &view);
  Exiv2::ExifData exif = state.exif.data;
  AddRequiredExifTags(ExifCreationOf(state), &exif);
  // exiv2 lays out the strips and tiles it read from the skeleton: it is
  // handed their entries as it read them.
  for (const Exiv2::Exifdatum& datum : state.tiff_image_tags) {
    const auto it = exif.findKey(Exiv2::ExifKey(datum.key()));
    if (it != exif.end()) {
      it->setValue(&datum.value());
    } else {
      exif.add(datum);
    }
  }
  EraseExifKey(&exif, kIptcTagKey);
  EraseExifKey(&exif, kResourcesTagKey);
  const std::vector<uint8_t> iim = state.iim.Bytes();
  if (state.iim.present && !iim.empty()) {
    // exiv2 rewrites the IIM tag from its own IPTC data, re-encoded, and
    // removes the first IIM tag it finds when that data is empty: a first,
    // throw-away tag is removed and the block given here is written as is.
    Exiv2::ULongValue placeholder;
    placeholder.value_.push_back(0);
    exif.add(Exiv2::ExifKey(kIptcTagKey), &placeholder);
    Exiv2::TypeId type = Exiv2::unsignedLong;
    if (!state.iim.changed)
      type = state.iim.source == IimSource::kTiffTag ? state.iim.tag_type : Exiv2::undefined;
    if (type == Exiv2::unsignedLong && iim.size() % 4 != 0) type = Exiv2::undefined;
    auto created = Exiv2::Value::create(type);
    std::unique_ptr<Exiv2::Value> value(created.release());
    value->read(iim.data(), static_cast<long>(iim.size()), state.exif.byte_order);
    exif.add(Exiv2::ExifKey(kIptcTagKey), value.get());
  }
  // The IIM block goes into its tag; exiv2 would drop a copy in the resources.
  const std::vector<formats::IrbResource> resources = ResourcesToWrite(state, false);
  if (!resources.empty()) {
    const std::vector<uint8_t> block = formats::EncodeIrb(resources);
    Exiv2::DataValue value(Exiv2::unsignedByte);
    value.read(block.data(), static_cast<long>(block.size()));
    exif.add(Exiv2::ExifKey(kResourcesTagKey), &value);
  }
  image->setExifData(exif);
  image->clearIptcData();
  PrepareXmp(state, image.get());
  image->writeMetadata();
  out->head = ExivImageBytes(*image);
  formats::TiffImagePlacement placement;
  std::string error;
  if (!formats::PlaceTiffImageData(&out->head, state.tiff.parts, &placement, &error)) {
    *reason = error + "; the file was left as it is";
    return false;
  }
  out->content.copies = std::move(placement.copies);
  out->content.size = placement.file_size;
  out->placed = std::move(placement.placed);
  formats::TiffSkeleton skeleton;
  out->fresh = std::make_unique<StoreState>();
  out->fresh->kind = state.kind;
  if (!formats::ReadTiffSkeleton(disk::MemoryByteSource(out->head, out->content.size), &skeleton,
                                 &error) ||
      !LoadTiffState(state.path, std::move(skeleton), out->fresh.get(), &error)) {
    *reason = "the written file would not read back (" + error + "); the file was left as it is";
    return false;
  }
  return true;
}

std::string Hex(std::span<const uint8_t> bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string text;
  for (uint8_t b : bytes) {
    text.push_back(kDigits[b >> 4]);
    text.push_back(kDigits[b & 15]);
  }
  return text;
}

// The image data is never read for the check: it is checked by
// construction. The new file's strips, tiles or scan are copied by range
// from the old file (locked, its identity checked again before the rename,
// so those ranges hold what was read), and the new metadata, read back,
// must point at exactly the places they were copied to: a JPEG's scan
// right after its new head, a TIFF's every strip and tile where its
// original was placed. The segments a JPEG's image needs (tables, frame)
// are in the head and are compared byte for byte.
bool SameImageData(const StoreState& state, const Rebuilt& rebuilt, std::string* reason) {
  const StoreState& written = *rebuilt.fresh;
  bool same = true;
  if (state.kind.IsJpeg()) {
    same = formats::JpegImageData(state.jpeg.bytes, state.jpeg.layout) ==
               formats::JpegImageData(written.jpeg.bytes, written.jpeg.layout) &&
           rebuilt.content.copies.size() == 1 &&
           rebuilt.content.copies[0].to == written.jpeg.bytes.size() &&
           rebuilt.content.copies[0].from == state.jpeg.bytes.size();
  } else {
    std::vector<formats::TiffImagePart> found = written.tiff.parts;
    std::vector<formats::TiffImagePart> intended = rebuilt.placed;
    std::sort(found.begin(), found.end());
    std::sort(intended.begin(), intended.end());
    same = found == intended;
  }
  if (!same) *reason = "the image data would have changed; the file was left as it is";
  return same;
}

// The written file, as read back into a store's state, must hold the IIM
// block and digest intended and the original's image data.
bool Verify(const StoreState& state, const Rebuilt& rebuilt, std::string* reason) {
  const StoreState& written = *rebuilt.fresh;
  if (!SameImageData(state, rebuilt, reason)) return false;
  const std::vector<uint8_t> expected_iim = state.iim.Bytes();
  const std::vector<uint8_t> no_iim;
  if ((written.iim.present ? written.iim.original : no_iim) != expected_iim) {
    *reason = "the IPTC-IIM block was not written as intended; the file was left as it is";
    return false;
  }
  if (written.iim.digest != state.iim.digest) {
    *reason = "the IPTC digest was not written as intended (expected " +
              (state.iim.digest ? Hex(*state.iim.digest) : std::string("none")) +
              "); the file was left as it is";
    return false;
  }
  return true;
}

}  // namespace

struct StagedStoreSave {
  Rebuilt rebuilt;
  std::unique_ptr<disk::StagedReplacement> replacement;
};

SaveStage StageStoreSave(std::unique_ptr<StoreState>* state, const disk::SaveOptions& options,
                         StagedStoreSavePtr* staged, std::string* reason) {
  staged->reset();
  if ((*state)->kind.writes_sidecar)
    return SaveSidecar(state->get(), reason) ? SaveStage::kSaved : SaveStage::kFailed;
  if ((*state)->kind.IsChunked())
    return SaveChunked(state, options, reason) ? SaveStage::kSaved : SaveStage::kFailed;
  StoreState& current = **state;
  if (current.source == nullptr) {
    *reason = "the file was read from memory and has no file to write; it was left as it is";
    return SaveStage::kFailed;
  }
  StagedStoreSavePtr made(new StagedStoreSave());
  Rebuilt& rebuilt = made->rebuilt;
  const bool built = current.kind.IsJpeg() ? RebuildJpeg(current, &rebuilt, reason)
                                           : RebuildTiff(current, &rebuilt, reason);
  if (!built || !Verify(current, rebuilt, reason)) return SaveStage::kFailed;
  rebuilt.content.head = rebuilt.head;
  if (!disk::StageReplacement(*current.source, rebuilt.content, options, &made->replacement,
                              reason))
    return SaveStage::kFailed;
  *staged = std::move(made);
  return SaveStage::kStaged;
}

uint64_t StagedSaveSize(const StagedStoreSave& staged) { return staged.replacement->Size(); }

bool FlushStagedSave(StagedStoreSave& staged, std::string* reason) {
  return staged.replacement->Flush(reason);
}

bool FinishStoreSave(std::unique_ptr<StoreState>* state, StagedStoreSavePtr staged,
                     std::string* reason) {
  std::unique_ptr<disk::SourceFile> replacement;
  if (!staged->replacement->Commit(&replacement, reason)) return false;
  StoreState& current = **state;
  Rebuilt& rebuilt = staged->rebuilt;
  rebuilt.fresh->source = replacement ? std::move(replacement) : std::move(current.source);
  *state = std::move(rebuilt.fresh);
  return true;
}

void StagedStoreSaveDeleter::operator()(StagedStoreSave* staged) const { delete staged; }

bool SaveStoreState(std::unique_ptr<StoreState>* state, const disk::SaveOptions& options,
                    std::string* reason) {
  StagedStoreSavePtr staged;
  switch (StageStoreSave(state, options, &staged, reason)) {
    case SaveStage::kFailed:
      return false;
    case SaveStage::kSaved:
      return true;
    case SaveStage::kStaged:
      break;
  }
  return FlushStagedSave(*staged, reason) && FinishStoreSave(state, std::move(staged), reason);
}

}  // namespace concord::store
