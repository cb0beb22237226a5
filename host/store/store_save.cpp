// SPDX-License-Identifier: MIT
#include "host/store/store_save.h"

#include <algorithm>
#include <span>
#include <utility>

#include "host/disk/new_file_source.h"
#include "host/formats/jpeg_rewrite.h"
#include "host/formats/jpeg_segments.h"
#include "host/formats/tiff_edit.h"
#include "host/formats/tiff_tags.h"
#include "host/store/exif_edits.h"
#include "host/store/exif_required_tags.h"
#include "host/store/exiv_image.h"
#include "host/store/store_chunked.h"
#include "host/store/store_exif.h"
#include "host/store/store_load.h"
#include "host/store/store_sidecar.h"
#include "host/store/xmp_encode.h"

namespace concord::store {
namespace {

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

// The new file, described: the metadata to write, the ranges of the old
// file to copy, the pieces placed among them; and the file as it will read
// back.
struct Rebuilt {
  disk::NewFileLayout layout;
  std::unique_ptr<StoreState> fresh;  // the new metadata read back
  // A JPEG's Exif block was written anew, to be checked against the data
  // it is to hold (the new state's).
  bool exif_written = false;
  // A JPEG's scan and what follows it move by this many bytes.
  int64_t shift = 0;
  std::vector<formats::FilePatch> patches;  // a JPEG's trailer offsets, in the old file
};

// The Exif data a save writes: the store's, with the tags each directory
// it creates requires.
ExifEntries IntendedExif(const StoreState& state) {
  ExifEntries intended = state.exif.data;
  MoveEarlierCopyright(&intended);
  AddRequiredExifTags(ExifCreationOf(state), &intended);
  RaiseExifVersionForOffsets(state.exif.original, &intended);
  return intended;
}

// Whether the Exif block is to be written anew: a change, or a copyright to
// move where readers find it.
bool ExifToWrite(const StoreState& state) {
  if (state.exif.changed) return true;
  ExifEntries exif = state.exif.data;
  return MoveEarlierCopyright(&exif);
}

bool RebuildJpeg(const StoreState& state, Rebuilt* out, std::string* reason) {
  formats::JpegHeadEdits edits;
  std::optional<std::vector<uint8_t>> exif;
  std::optional<ExifEntries> intended;
  if (ExifToWrite(state)) {
    intended = IntendedExif(state);
    if (!EditedExifBlock(formats::ExifPayload(state.jpeg), state.exif.original, *intended,
                         formats::kJpegExifLimit, &exif, reason))
      return false;
    edits.exif =
        exif ? formats::JpegPayloadEdit::Replace(*exif) : formats::JpegPayloadEdit::Remove();
    if (!exif) intended->clear();
  }
  std::string packet;
  if (state.xmp.changed) {
    if (state.xmp.Empty()) {
      edits.xmp = formats::JpegPayloadEdit::Remove();
    } else {
      if (!EncodeXmpPacket(state.xmp, XmpLayout::kJpeg, &packet, reason)) return false;
      edits.xmp = formats::JpegPayloadEdit::Replace(
          std::span(reinterpret_cast<const uint8_t*>(packet.data()), packet.size()));
    }
  } else if (!state.xmp.unreadable) {
    packet = state.xmp.Data().xmpPacket();
  }
  const std::vector<formats::IrbResource> resources = ResourcesToWrite(state, true);
  const std::vector<uint8_t> block =
      resources.empty() ? std::vector<uint8_t>() : formats::EncodeIrb(resources);
  if (block != formats::PhotoshopResourceBlock(state.jpeg.bytes, state.jpeg.layout) ||
      !state.duplicates.empty())
    edits.photoshop = formats::JpegPayloadEdit::Replace(block);

  formats::RewrittenJpegHead rewritten;
  if (!formats::RewriteJpegHead(state.jpeg, edits, &rewritten, reason)) {
    *reason += "; the file was left as it is";
    return false;
  }
  formats::JpegTrailerOffsets trailers;
  if (!formats::FindJpegTrailerOffsets(*state.source, state.jpeg, rewritten.shift, &trailers,
                                       reason)) {
    *reason = "cannot read the end of the file: " + *reason + "; the file was left as it is";
    return false;
  }
  // Offsets that would point at the wrong bytes once the metadata before
  // them grows: the write is refused rather than leave them so.
  std::vector<std::string> problems = rewritten.problems;
  problems.insert(problems.end(), trailers.problems.begin(), trailers.problems.end());
  if (!problems.empty()) {
    *reason = "cannot write this JPEG file without breaking data that points into it (" +
              problems.front() + "); the file was left as it is";
    return false;
  }
  out->shift = rewritten.shift;
  out->patches = trailers.patches;
  if (!formats::LayOutJpegFile(state.jpeg.file_size, state.jpeg.bytes.size(), rewritten.head.bytes,
                               trailers.patches, &out->layout, reason)) {
    *reason += "; the file was left as it is";
    return false;
  }
  out->fresh = std::make_unique<StoreState>();
  out->fresh->kind = state.kind;
  WrittenJpeg written;
  written.head = std::move(rewritten.head);
  written.exif = intended ? &*intended : nullptr;
  written.xmp = &state.xmp.Data();
  written.packet = &packet;
  written.unreadable = state.xmp.unreadable;
  std::string error;
  if (!WrittenJpegState(state, std::move(written), out->fresh.get(), &error)) {
    *reason = "the written file would not read back (" + error + "); the file was left as it is";
    return false;
  }
  out->exif_written = exif.has_value();
  return true;
}

// The bytes a block tag held as read: the XMP packet's are kept by the XMP
// form, not by the entry.
std::span<const uint8_t> HeldBytes(const StoreState& state, const ExifEntry& held) {
  if (held.directory == formats::TiffDirectoryId::kIfd0 &&
      held.tag == formats::tiff_tag::kXmpPacket) {
    const std::string& packet = state.xmp.Data().xmpPacket();
    return {reinterpret_cast<const uint8_t*>(packet.data()), packet.size()};
  }
  return held.bytes;
}

// A TIFF tag that holds a block of its own (XMP, IIM, resources), to be set
// to bytes or removed; nothing when it holds them already. type is the tag's
// type as read, or the one given.
void SetBlockTag(const StoreState& state, uint16_t tag,
                 const std::optional<std::vector<uint8_t>>& bytes, uint16_t type,
                 std::vector<formats::TiffChange>* changes) {
  const ExifEntry* held = state.exif.original.Find(formats::TiffDirectoryId::kIfd0, tag);
  const bool present = held != nullptr;
  if (!bytes || bytes->empty()) {
    if (present)
      changes->push_back(formats::TiffChange::Remove(formats::TiffDirectoryId::kIfd0, tag));
    return;
  }
  if (present && std::ranges::equal(HeldBytes(state, *held), *bytes)) return;
  const uint32_t size = static_cast<uint32_t>(bytes->size());
  if (type == Exiv2::unsignedLong && size % 4 != 0) type = Exiv2::undefined;
  const uint32_t count = type == Exiv2::unsignedLong ? size / 4 : size;
  changes->push_back(
      formats::TiffChange::Set(formats::TiffDirectoryId::kIfd0, tag, type, count, *bytes));
}

// A TIFF's own blocks: the XMP packet (tag 700), the IIM block (33723) and
// the image resources (34377), which exiv2's Exif data holds as read.
bool TiffBlockChanges(const StoreState& state, std::vector<formats::TiffChange>* changes,
                      std::string* reason) {
  if (state.xmp.changed) {
    std::optional<std::vector<uint8_t>> bytes;
    if (!state.xmp.Empty()) {
      std::string packet;
      if (!EncodeXmpPacket(state.xmp, XmpLayout::kCompact, &packet, reason)) return false;
      bytes.emplace(packet.begin(), packet.end());
    }
    SetBlockTag(state, formats::tiff_tag::kXmpPacket, bytes, Exiv2::unsignedByte, changes);
  }
  const std::vector<uint8_t> iim = state.iim.Bytes();
  Exiv2::TypeId type = Exiv2::unsignedLong;
  if (!state.iim.changed)
    type = state.iim.source == IimSource::kTiffTag ? state.iim.tag_type : Exiv2::undefined;
  SetBlockTag(state, formats::tiff_tag::kIptcNaa,
              state.iim.present ? std::optional(iim) : std::nullopt, static_cast<uint16_t>(type),
              changes);
  // The IIM block goes into its tag, not into the resources.
  const std::vector<formats::IrbResource> resources = ResourcesToWrite(state, false);
  SetBlockTag(state, formats::tiff_tag::kImageResources,
              resources.empty() ? std::nullopt : std::optional(formats::EncodeIrb(resources)),
              Exiv2::unsignedByte, changes);
  return true;
}

bool RebuildTiff(const StoreState& state, Rebuilt* out, std::string* reason) {
  std::vector<formats::TiffChange> changes;
  if (!ExifEdits(state.exif.original, IntendedExif(state), &changes, reason)) {
    *reason += "; the file was left as it is";
    return false;
  }
  if (!TiffBlockChanges(state, &changes, reason)) return false;
  formats::TiffEditPlan plan;
  std::string error;
  if (!formats::PlanTiffEdit(*state.source, changes, formats::TiffSizeLimit(), &plan, &error)) {
    *reason =
        "cannot place the changes in this TIFF file: " + error + "; the file was left as it is";
    return false;
  }
  // The plan's bytes move into the layout; the changes they were made from
  // are let go before the written file is read back.
  out->layout = formats::TiffEditFileLayout(std::move(plan));
  changes = {};
  const disk::NewFileContent content = out->layout.Content();
  formats::TiffSkeleton skeleton;
  out->fresh = std::make_unique<StoreState>();
  out->fresh->kind = state.kind;
  if (!formats::ReadTiffSkeleton(disk::NewFileSource(content, *state.source), &skeleton, &error) ||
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

// Whether the copies put the old file's bytes from..from+length at to + shift,
// apart from the patches placed among them.
bool CopiedWithShift(const disk::NewFileLayout& layout, uint64_t from, uint64_t length,
                     int64_t shift, std::span<const formats::FilePatch> patches) {
  uint64_t at = from;
  size_t patch = 0;
  for (const disk::RangeCopy& copy : layout.copies) {
    while (patch < patches.size() && patches[patch].offset == at)
      at += patches[patch++].bytes.size();
    if (copy.from != at || static_cast<int64_t>(copy.to) - static_cast<int64_t>(copy.from) != shift)
      return false;
    at += copy.length;
  }
  while (patch < patches.size() && patches[patch].offset == at) at += patches[patch++].bytes.size();
  return at == from + length && patch == patches.size();
}

// The image data is never read for the check: it is checked by
// construction. The new file's strips, tiles or scan are copied by range
// from the old file (locked, its identity checked again before the rename,
// so those ranges hold what was read), and the new metadata, read back,
// must point at exactly the places they were copied to: a JPEG's scan
// right after its new head, a TIFF's every strip and tile where it was,
// copied onto itself. The segments a JPEG's image needs (tables, frame) are
// in the head and are compared byte for byte.
bool SameImageData(const StoreState& state, const Rebuilt& rebuilt, std::string* reason) {
  const StoreState& written = *rebuilt.fresh;
  bool same = true;
  if (state.kind.IsJpeg()) {
    const uint64_t old_head = state.jpeg.bytes.size();
    same = formats::JpegImageData(state.jpeg.bytes, state.jpeg.layout) ==
               formats::JpegImageData(written.jpeg.bytes, written.jpeg.layout) &&
           static_cast<int64_t>(written.jpeg.bytes.size()) - static_cast<int64_t>(old_head) ==
               rebuilt.shift &&
           CopiedWithShift(rebuilt.layout, old_head, state.jpeg.file_size - old_head, rebuilt.shift,
                           rebuilt.patches);
  } else {
    std::vector<formats::TiffImagePart> found = written.tiff.parts;
    std::vector<formats::TiffImagePart> kept = state.tiff.parts;
    std::sort(found.begin(), found.end());
    std::sort(kept.begin(), kept.end());
    same = found == kept;
    for (const formats::TiffImagePart& part : kept) {
      const bool copied = std::any_of(rebuilt.layout.copies.begin(), rebuilt.layout.copies.end(),
                                      [&](const disk::RangeCopy& copy) {
                                        return copy.from == copy.to && copy.from <= part.offset &&
                                               part.offset + part.size <= copy.from + copy.length;
                                      });
      same = same && (copied || part.size == 0);
    }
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
  if (state.kind.IsJpeg()) {
    // The head was read back by the project's own reader; the Exif block
    // written is walked the same way.
    std::string error;
    if (rebuilt.exif_written &&
        !ExifBlockHolds(formats::ExifPayload(written.jpeg), written.exif.data, &error)) {
      *reason = error + "; the file was left as it is";
      return false;
    }
  } else if (std::string error; !ExifEntriesHold(written.exif.data, IntendedExif(state), &error)) {
    *reason = error + "; the file was left as it is";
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
  if (!disk::StageReplacement(*current.source, rebuilt.layout.Content(), options,
                              &made->replacement, reason))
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
