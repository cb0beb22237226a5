// SPDX-License-Identifier: MIT
// What a store holds of its file: the bytes as read, Exif and XMP in exiv2's
// data objects, the IIM block and the Photoshop resources as this host's own
// (exiv2 re-encodes IIM data on every write and cannot write the IPTC
// digest), and what changed since the file was read. Every room of the
// store (loading, the Exif, IIM and XMP items, saving) works on this.
#ifndef CONCORD_HOST_STORE_STATE_H_
#define CONCORD_HOST_STORE_STATE_H_

#include <algorithm>
#include <cstdint>
#include <exiv2/exiv2.hpp>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/exiv_store.h"
#include "host/iim_data.h"
#include "host/md5_digest.h"
#include "host/photoshop_irb.h"
#include "host/safe_save.h"
#include "host/sidecar_link.h"
#include "host/xmp_index.h"

namespace concord_host {

enum class IimSource {
  kNone,
  kJpegResource,  // resource 1028 of the APP13 block
  kTiffTag,       // tag 33723
  kTiffResource,  // resource 1028 inside tag 34377
};

struct ExivStore::State {
  std::string path;
  FileIdentity identity;
  std::vector<uint8_t> file;  // as read, or as last saved
  uint16_t format = 0;
  Exiv2::ByteOrder byte_order = Exiv2::invalidByteOrder;

  Exiv2::ExifData exif;
  bool exif_changed = false;

  Exiv2::XmpData xmp;
  mutable XmpIndex xmp_index;  // invalidated by every change to xmp
  bool xmp_packet_present = false;
  bool xmp_unreadable = false;  // a packet exiv2 cannot parse: kept, never rewritten
  bool xmp_changed = false;

  IimSource iim_source = IimSource::kNone;
  Exiv2::TypeId iim_tag_type = Exiv2::unsignedLong;
  bool iim_present = false;
  std::vector<uint8_t> iim_original;
  IimData iim;
  bool iim_changed = false;
  bool iim_removed = false;

  std::vector<IrbResource> resources;  // as read
  std::optional<std::vector<uint8_t>> digest;
  bool digest_changed = false;

  // Set when the file itself is only read and its changes go to an XMP
  // sidecar; xmp then holds the sidecar's properties and those of the
  // original's own XMP that the sidecar lacks.
  std::unique_ptr<SidecarLink> sidecar;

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
    if (!digest || digest->size() != 16) return false;
    const Md5Digest fresh = FreshDigest();
    return std::equal(fresh.begin(), fresh.end(), digest->begin());
  }

  // After an IPTC change: a digest that matched before is kept matching.
  void KeepDigestInStep(bool was_in_step) {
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

using StoreState = ExivStore::State;

}  // namespace concord_host

#endif  // CONCORD_HOST_STORE_STATE_H_
