// SPDX-License-Identifier: MIT
// What kind of file a path holds, decided once when it is opened, into one
// value that every later step reads (loading, the rooms, saving): its
// format, how its metadata is read, whether it is written in place (JPEG,
// TIFF and DNG, PNG, WebP) or only ever read with its changes going to an
// XMP sidecar (camera raw files, whose maker notes and private data a
// rewrite damages, the HEIF family, which nothing here can write, and any
// file opened with SidecarUse::kAlways), or is an XMP sidecar read and
// written on its own; and so which forms a change may reach.
//
// The content decides, with one exception: a file whose extension names a
// camera raw format is never written, whatever its bytes look like, since
// NEF, ARW and their kin are TIFF files to a reader that looks only at the
// header.
#ifndef CONCORD_HOST_FILE_KIND_H_
#define CONCORD_HOST_FILE_KIND_H_

#include <cstdint>
#include <span>
#include <string>

#include "host/disk/source_file.h"
#include "host/store/store_types.h"

namespace concord::store {

enum class FileFormat {
  kJpeg,
  kTiff,  // TIFF and DNG
  kPng,
  kWebp,
  kRaw,   // camera raw formats other than DNG
  kHeif,  // HEIC, HEIF, AVIF and CR3: ISO base-media files
  kXmp,   // an XMP sidecar
};

// "JPEG", "TIFF", "PNG", "WebP", "camera raw", "HEIF", "XMP".
const char* FileFormatName(FileFormat format);

// Where the store finds the metadata of a file, and so which code reads
// it: the four containers written in place, a file exiv2 reads whole from
// the disk (camera raw, HEIF), or none (an XMP sidecar on its own, which
// is only the packet, and a camera raw format exiv2 cannot read, whose
// metadata is its sidecar alone).
enum class Container { kJpeg, kTiff, kPng, kWebp, kWhole, kNone };

struct FileKind {
  FileFormat format = FileFormat::kJpeg;
  Container container = Container::kJpeg;
  // The file itself is only read; its changes go to an XMP sidecar.
  bool writes_sidecar = false;
  // The code the policy is told (kJpegFormatCode and its kin): the JPEG
  // family for JPEG, PNG, WebP and sidecars, the TIFF family for TIFF.
  uint16_t format_code = kJpegFormatCode;

  bool IsJpeg() const { return container == Container::kJpeg; }
  bool IsTiff() const { return container == Container::kTiff; }
  bool IsChunked() const { return container == Container::kPng || container == Container::kWebp; }
  // An XMP file opened on its own: the file is the sidecar.
  bool IsXmpOnly() const { return format == FileFormat::kXmp; }
  // Whether the file itself has a place for an IIM block and its digest
  // that a change may reach (PNG and WebP have none; a file whose changes
  // go to a sidecar keeps its own).
  bool WritesIptc() const { return !writes_sidecar && (IsJpeg() || IsTiff()); }
  // A TIFF written in place: its first image directory is the image itself,
  // always there and never removed.
  bool FirstDirectoryIsTheImage() const { return !writes_sidecar && IsTiff(); }
};

// Whether the format's files are never written, only read beside a sidecar.
bool IsReadOnlyOriginal(FileFormat format);

// The kind a file of the format is, opened with the options.
FileKind KindOf(FileFormat format, const StoreOptions& options);

// Reads the file's first bytes and decides its kind. False, with a
// plain-words reason, for a file that cannot be read, is not a regular file
// or is of no format listed here ("not an image concord handles (a GIF
// image)").
bool IdentifyFile(const std::string& path, const StoreOptions& options, FileKind* kind,
                  std::string* reason);
// The same for a file already open, from its first bytes.
bool IdentifyFile(const disk::SourceFile& source, const StoreOptions& options, FileKind* kind,
                  std::string* reason);

// The extensions (lower case, without the dot) of the files a walk takes,
// with the format each names and that format's name for messages ("DNG"
// for a TIFF file by its own name).
struct FileExtension {
  const char* extension;
  FileFormat format;
  const char* name;
};
std::span<const FileExtension> KnownFileExtensions();

// The format a path's extension names (any case), or nullptr.
const FileExtension* FindFileExtension(const std::string& path);

}  // namespace concord::store

#endif  // CONCORD_HOST_FILE_KIND_H_
