// SPDX-License-Identifier: MIT
// The store's vocabulary, shared by its rooms and by the hosts that use it:
// the format codes it reports to the policy, its result codes, the states
// of the IPTC digest, a GPS position, and the options a file is opened
// with. It depends on nothing, so that the store's state and its rooms need
// not see the store's class.
#ifndef CONCORD_HOST_STORE_TYPES_H_
#define CONCORD_HOST_STORE_TYPES_H_

#include <cstdint>
#include <memory>
#include <optional>

namespace concord::store {

inline constexpr uint16_t kJpegFormatCode = 0x0201;
inline constexpr uint16_t kTiffFormatCode = 0x0301;  // TIFF and DNG
// The files without an IIM block of their own are presented to the policy
// as members of the JPEG family, with codes of their own: their Exif is a
// TIFF block beside the image, as in a JPEG's APP1 segment, and their XMP
// one packet, so every JPEG path names an item they can hold; IPTC and the
// digest sit in a container (APP13) that the store reports absent, which
// keeps the policy from creating them. The TIFF family would tell the
// policy that the first image directory is the file itself, always
// present; the BMP family has none of the paths. Families 2 and 3 are also
// the ones whose dates the policy synchronises.
inline constexpr uint16_t kPngFormatCode = 0x0202;
inline constexpr uint16_t kWebpFormatCode = 0x0203;
// A read-only original with its XMP sidecar, or a sidecar on its own: the
// original's Exif and IIM block are read through the same paths, and only
// XMP is written.
inline constexpr uint16_t kSidecarFormatCode = 0x0204;

#define CONCORD_HOST_RESULT(value) static_cast<int32_t>(static_cast<uint32_t>(value))
// The store's own result codes (facility 0x030).
// The form or item is not in the file.
inline constexpr int32_t STORE_E_NOTFOUND = CONCORD_HOST_RESULT(0x80300404);
// The path names nothing this store maps (another root kind, an XMP
// structure, an unknown namespace prefix, indexes on an Exif tag).
inline constexpr int32_t STORE_E_BADPATH = CONCORD_HOST_RESULT(0x80300400);
// The value cannot be stored there: wrong type or shape, text that is not a
// number or an IIM date or time, text that is not valid UTF-16.
inline constexpr int32_t STORE_E_BADVALUE = CONCORD_HOST_RESULT(0x80300401);
// The tag describes the image data or points to a directory (image size,
// strips, tiles, Exif and GPS pointers, ...): the store never changes it.
inline constexpr int32_t STORE_E_PROTECTED = CONCORD_HOST_RESULT(0x80300403);
// The file's XMP packet cannot be parsed: it is kept byte for byte, and no
// XMP item can be set or removed.
inline constexpr int32_t STORE_E_XMP_UNREADABLE = CONCORD_HOST_RESULT(0x80300405);
// The form belongs to a read-only original (a camera raw or HEIF file, or
// any file with --sidecar always): only its XMP, kept in the sidecar, is
// written. Also the removal of an XMP property the original itself holds,
// which would show through again.
inline constexpr int32_t STORE_E_READONLY = CONCORD_HOST_RESULT(0x80300406);
// The file format has no place for the form: IPTC in PNG and WebP, Exif and
// IPTC in a sidecar opened on its own.
inline constexpr int32_t STORE_E_NOPLACE = CONCORD_HOST_RESULT(0x80300407);
// Success: the item to remove was not there.
inline constexpr int32_t STORE_S_NOTHING = CONCORD_HOST_RESULT(0x00300404);
#undef CONCORD_HOST_RESULT

// The IPTC digest state of a file, as a reader that compares resource 1061
// with the MD5 of the IIM block would see it.
enum class DigestState {
  kNone,     // no digest item
  kMatches,  // the digest equals the MD5 of the IIM bytes
  kDiffers,  // it does not (or there is no IIM block to match it)
};
const char* DigestStateName(DigestState state);  // "none", "matches", "differs"

// A GPS position in decimal degrees (north and east positive) and metres
// above sea level (below negative).
struct GpsPosition {
  double latitude = 0;
  double longitude = 0;
  std::optional<double> altitude;
};

// When a file's changes go to an XMP sidecar: kAuto for the read-only
// originals (camera raw and HEIF files), kAlways for every file (the file
// itself is then never written), kNever refuses the read-only originals.
enum class SidecarUse { kAuto, kAlways, kNever };
// The name of a sidecar made new: "IMG_1.xmp" or "IMG_1.CR3.xmp". An
// existing sidecar is found under either name.
enum class SidecarNaming { kName, kNameWithExtension };

enum class OpenFor {
  kReading,
  // The store holds the file under an exclusive lock until it is released:
  // another concord process opening the file for writing waits, then reads
  // what this one saved. Temporary files earlier runs left in the directory
  // are cleaned up first (Warnings tells of those kept).
  kWriting,
};

struct StoreOptions {
  SidecarUse sidecar = SidecarUse::kAuto;
  SidecarNaming naming = SidecarNaming::kName;
  OpenFor purpose = OpenFor::kReading;
};

// A save whose new file is written, not yet flushed nor in place.
struct StagedStoreSave;
struct StagedStoreSaveDeleter {
  void operator()(StagedStoreSave* staged) const;
};
using StagedStoreSavePtr = std::unique_ptr<StagedStoreSave, StagedStoreSaveDeleter>;

}  // namespace concord::store

#endif  // CONCORD_HOST_STORE_TYPES_H_
