// SPDX-License-Identifier: MIT
// What a store holds of its file: the file itself, open (and locked for an
// update), its kind, its metadata as read (a JPEG's head, a TIFF's
// skeleton, the chunks of a PNG or WebP file; never its image data), Exif
// and XMP in exiv2's data objects, the IIM block and the Photoshop
// resources as this host's own (exiv2 re-encodes IIM data on every write
// and cannot write the IPTC digest), and what changed since the file was
// read. The store owns one and hands it to each of its rooms (loading, the
// Exif, IIM and XMP items, saving); nothing else sees it.
#ifndef CONCORD_HOST_STORE_STATE_H_
#define CONCORD_HOST_STORE_STATE_H_

#include <algorithm>
#include <cstdint>
#include <exiv2/exiv2.hpp>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/disk/source_file.h"
#include "host/formats/iim_data.h"
#include "host/formats/jpeg_head.h"
#include "host/formats/md5_digest.h"
#include "host/formats/metadata_payloads.h"
#include "host/formats/photoshop_irb.h"
#include "host/formats/png_chunks.h"
#include "host/formats/tiff_skeleton.h"
#include "host/formats/webp_chunks.h"
#include "host/store/exif_entries.h"
#include "host/store/file_kind.h"
#include "host/store/sidecar_link.h"
#include "host/store/store_types.h"
#include "host/store/xmp_packet.h"

namespace concord::store {

// The file's Exif, as exiv2 decoded it, and what it held when it was read:
// a save that creates the first directory, the Exif sub-directory or the
// GPS directory adds the tags the standard requires in it.
struct ExifForm {
  ExifEntries data;
  // As the file held it: a save writes what differs from this, and only
  // that.
  ExifEntries original;
  bool changed = false;
  bool had_any = false;
  bool had_exif_directory = false;
  bool had_gps_directory = false;
};

enum class IimSource {
  kNone,
  kJpegResource,  // resource 1028 of the APP13 block
  kTiffTag,       // tag 33723
  kTiffResource,  // resource 1028 inside tag 34377
};

// The IIM block and the IPTC digest (image resource 1061) that describes
// it, kept in step with the store's own IPTC changes.
struct IimForm {
  IimSource source = IimSource::kNone;
  Exiv2::TypeId tag_type = Exiv2::unsignedLong;  // of tag 33723 as read
  bool present = false;
  std::vector<uint8_t> original;  // the block's bytes as read
  formats::IimData data;
  bool changed = false;
  bool removed = false;
  // A TIFF keeps the block as LONGs, padded with zeros.
  bool padded_to_longs = false;

  std::optional<std::vector<uint8_t>> digest;
  bool digest_changed = false;
  mutable std::optional<formats::Md5Digest> fresh_digest;  // of Bytes(), once asked

  // The IIM bytes the file holds now (unchanged) or will hold once saved.
  std::vector<uint8_t> Bytes() const {
    if (!present) return {};
    if (!changed) return original;
    std::vector<uint8_t> bytes = data.Encode();
    if (padded_to_longs) bytes.resize((bytes.size() + 3) / 4 * 4, 0);
    return bytes;
  }

  // The digest a reader computes from the IIM bytes; 16 zero bytes without
  // an IIM block. Every read of a property asks whether the digest
  // matches, so it is computed once for each state of the block.
  formats::Md5Digest FreshDigest() const {
    if (!fresh_digest) fresh_digest = present ? formats::Md5Of(Bytes()) : formats::Md5Digest{};
    return *fresh_digest;
  }

  // To be called on every change of the block (present, data, changed).
  void BlockChanged() { fresh_digest.reset(); }

  bool DigestMatches() const {
    if (!digest || digest->size() != 16) return false;
    const formats::Md5Digest fresh = FreshDigest();
    return std::equal(fresh.begin(), fresh.end(), digest->begin());
  }

  // After an IPTC change: a digest that matched before is kept matching.
  void KeepDigestInStep(bool was_in_step) {
    if (!was_in_step) return;
    if (present) {
      const formats::Md5Digest fresh = FreshDigest();
      digest = std::vector<uint8_t>(fresh.begin(), fresh.end());
    } else {
      digest.reset();
    }
    digest_changed = true;
  }
};

struct StoreState {
  std::string path;
  FileKind kind;
  // The file as read or as last saved, held open (and locked for an
  // update); null while a save checks what it is about to write, and for
  // an original whose changes go to a sidecar.
  std::unique_ptr<disk::SourceFile> source;

  formats::JpegHead jpeg;      // a JPEG's segments before its scan
  formats::TiffSkeleton tiff;  // a TIFF's metadata, its strips and tiles left on the disk
  formats::PngLayout png;      // a PNG's chunks, its image data left on the disk
  formats::WebpLayout webp;    // a WebP's chunks, likewise
  // A PNG's or WebP's Exif and XMP payloads as read: a save writes them
  // back as they are unless they changed. A packet that was read is not
  // here but in xmp.Data().xmpPacket().
  formats::MetadataPayloads payloads;
  uint32_t pixel_width = 0;  // as exiv2 read them; 0 when unknown
  uint32_t pixel_height = 0;

  // What a reader should know, each a sentence: a malformed ICC profile kept
  // as it is, a temporary file an interrupted save left, ...
  std::vector<std::string> warnings;
  // IPTC resources found more than once, each a sentence; the first is read
  // and a save keeps only it.
  std::vector<std::string> duplicates;

  ExifForm exif;
  XmpPacket xmp;
  IimForm iim;
  std::vector<formats::IrbResource> resources;  // as read

  // Set when the file itself is only read and its changes go to an XMP
  // sidecar; xmp then holds the sidecar's properties and those of the
  // original's own XMP that the sidecar lacks.
  std::unique_ptr<SidecarLink> sidecar;

  bool Modified() const {
    return exif.changed || xmp.changed || iim.changed || iim.removed || iim.digest_changed;
  }
};

}  // namespace concord::store

#endif  // CONCORD_HOST_STORE_STATE_H_
