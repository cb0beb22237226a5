// SPDX-License-Identifier: MIT
// What kind of file a path holds, which decides how the store treats it:
// written in place (JPEG, TIFF and DNG, PNG, WebP), only ever read with its
// changes going to an XMP sidecar (camera raw files, whose maker notes and
// private data a rewrite damages, and the HEIF family, which nothing here
// can write), or an XMP sidecar read and written on its own.
//
// The content decides, with one exception: a file whose extension names a
// camera raw format is never written, whatever its bytes look like, since
// NEF, ARW and their kin are TIFF files to a reader that looks only at the
// header.
#ifndef CONCORD_HOST_FILE_FORMAT_H_
#define CONCORD_HOST_FILE_FORMAT_H_

#include <span>
#include <string>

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

// Whether the store leaves the file itself untouched and writes a sidecar.
bool IsReadOnlyOriginal(FileFormat format);

// False, with a plain-words reason, for a file that cannot be read or is of
// no format listed here ("not an image concord handles (a GIF image)").
bool IdentifyFileFormat(const std::string& path, FileFormat* format, std::string* reason);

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

#endif  // CONCORD_HOST_FILE_FORMAT_H_
