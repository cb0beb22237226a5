// SPDX-License-Identifier: MIT
#include "host/store/file_kind.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <exiv2/exiv2.hpp>
#include <exiv2/webpimage.hpp>
#include <iterator>

#include "host/formats/ascii_case.h"
#include "host/formats/sidecar_names.h"
#include "host/store/exiv_image.h"

namespace concord::store {
namespace {

// Rows must be lower case, because FindFileExtension lower-cases the path's extension and compares
// for equality. The format column also decides who wins in IdentifyFormat: a row marked kRaw or
// kHeif overrides JPEG, TIFF, PNG or WebP bytes, while the other rows give way to the content. So
// "dng" as kTiff is written in place, and "cr3" as kHeif is not.
constexpr FileExtension kExtensions[] = {
    {"jpg", FileFormat::kJpeg, "JPEG"},      {"jpeg", FileFormat::kJpeg, "JPEG"},
    {"jpe", FileFormat::kJpeg, "JPEG"},      {"tif", FileFormat::kTiff, "TIFF"},
    {"tiff", FileFormat::kTiff, "TIFF"},     {"dng", FileFormat::kTiff, "DNG"},
    {"png", FileFormat::kPng, "PNG"},        {"webp", FileFormat::kWebp, "WebP"},
    {"heic", FileFormat::kHeif, "HEIF"},     {"heif", FileFormat::kHeif, "HEIF"},
    {"hif", FileFormat::kHeif, "HEIF"},      {"avif", FileFormat::kHeif, "AVIF"},
    {"cr3", FileFormat::kHeif, "CR3"},       {"cr2", FileFormat::kRaw, "camera raw"},
    {"crw", FileFormat::kRaw, "camera raw"}, {"nef", FileFormat::kRaw, "camera raw"},
    {"nrw", FileFormat::kRaw, "camera raw"}, {"arw", FileFormat::kRaw, "camera raw"},
    {"srf", FileFormat::kRaw, "camera raw"}, {"sr2", FileFormat::kRaw, "camera raw"},
    {"orf", FileFormat::kRaw, "camera raw"}, {"raf", FileFormat::kRaw, "camera raw"},
    {"rw2", FileFormat::kRaw, "camera raw"}, {"rwl", FileFormat::kRaw, "camera raw"},
    {"pef", FileFormat::kRaw, "camera raw"}, {"srw", FileFormat::kRaw, "camera raw"},
    {"dcr", FileFormat::kRaw, "camera raw"}, {"kdc", FileFormat::kRaw, "camera raw"},
    {"erf", FileFormat::kRaw, "camera raw"}, {"3fr", FileFormat::kRaw, "camera raw"},
    {"mef", FileFormat::kRaw, "camera raw"}, {"mos", FileFormat::kRaw, "camera raw"},
    {"iiq", FileFormat::kRaw, "camera raw"}, {"mrw", FileFormat::kRaw, "MRW"},
    {"x3f", FileFormat::kRaw, "X3F"},
};

// Enough of the file's start for every header test exiv2 makes.
constexpr size_t kHeaderSize = 4096;

// A file shorter than kHeaderSize is no failure: header then holds just the bytes there are,
// possibly none, and IdentifyFormat judges from those.
bool ReadHeader(const std::string& path, std::vector<uint8_t>* header, std::string* reason) {
  // O_NONBLOCK: a FIFO would otherwise hold the open until a writer comes.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    *reason = std::string("cannot read the file: ") + std::strerror(errno);
    return false;
  }
  // The check is made on the open descriptor, so it speaks of the same file that is read below
  // even if the path is replaced meanwhile.
  struct stat status {};
  if (::fstat(fd, &status) != 0) {
    // close may overwrite errno, so it is kept before the descriptor goes.
    const int error = errno;
    ::close(fd);
    *reason = std::string("cannot read the file: ") + std::strerror(error);
    return false;
  }
  // A FIFO or a directory can be opened read-only without an error and is turned away here, before
  // a read.
  if (!S_ISREG(status.st_mode)) {
    ::close(fd);
    *reason = "not a regular file";
    return false;
  }
  // Only the header is wanted: read-ahead would fetch image data too.
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_RANDOM);
  header->resize(kHeaderSize);
  size_t done = 0;
  // read may deliver less than asked, so the loop goes on until the buffer is full or the file
  // ends. An interrupted call is simply repeated.
  while (done < header->size()) {
    const ssize_t n = ::read(fd, header->data() + done, header->size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int error = errno;
      ::close(fd);
      *reason = std::string("cannot read the file: ") + std::strerror(error);
      return false;
    }
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  ::close(fd);
  // Cuts the buffer to what was read: a 100-byte file leaves 100 bytes, not 3996 zeros after them
  // that would pass for content.
  header->resize(done);
  return true;
}

// The format the first bytes show, and the extension's say for the files
// that are never written. *unread: a camera raw file, by its extension,
// whose bytes exiv2 does not know (Sigma's X3F and the like).
bool IdentifyFormat(const std::string& path, std::span<const uint8_t> header, FileFormat* format,
                    bool* unread, std::string* reason) {
  // Stays none when the header is empty or getType throws; the tests by name further down still
  // get their turn.
  int type = Exiv2::ImageType::none;
  try {
    if (!header.empty())
      type = Exiv2::ImageFactory::getType(header.data(), static_cast<long>(header.size()));
  } catch (const std::exception&) {
    // Too short to tell: not an image of any kind.
  }
  const FileExtension* named = FindFileExtension(path);
  // True for the HEIF family as well as for camera raw, since IsReadOnlyOriginal covers both.
  const bool raw_name = named != nullptr && IsReadOnlyOriginal(named->format);
  switch (type) {
    // In these four cases a read-only name beats the bytes. A NEF file shows up as TIFF but comes
    // out as kRaw, so it is not rewritten; a DNG has a kTiff row and stays kTiff.
    case Exiv2::ImageType::jpeg:
      *format = raw_name ? named->format : FileFormat::kJpeg;
      return true;
    case Exiv2::ImageType::tiff:
      *format = raw_name ? named->format : FileFormat::kTiff;
      return true;
    case Exiv2::ImageType::png:
      *format = raw_name ? named->format : FileFormat::kPng;
      return true;
    case Exiv2::ImageType::webp:
      *format = raw_name ? named->format : FileFormat::kWebp;
      return true;
    // Bytes that exiv2 recognises as camera raw need no help from the name: a CR2 file renamed to
    // .jpg is still kRaw.
    case Exiv2::ImageType::cr2:
    case Exiv2::ImageType::crw:
    case Exiv2::ImageType::orf:
    case Exiv2::ImageType::rw2:
    case Exiv2::ImageType::raf:
    case Exiv2::ImageType::mrw:
      *format = FileFormat::kRaw;
      return true;
    case Exiv2::ImageType::xmp:
      *format = FileFormat::kXmp;
      return true;
    default:
      break;
  }
#ifdef EXV_ENABLE_BMFF
  // With an exiv2 built without BMFF this test is gone. A .heic file whose type comes out as none
  // is then accepted by its name below, as unread.
  if (type == Exiv2::ImageType::bmff) {
    *format = FileFormat::kHeif;
    return true;
  }
#endif
  // exiv2 knows an XMP file only by its first 80 bytes; a shorter one, named
  // as a sidecar, is taken when it starts like XML (its parse says the rest).
  if (formats::HasSidecarExtension(path)) {
    // The comparison gives 1 or 0 and is then multiplied by 3, so the scan starts just after a
    // UTF-8 byte order mark, or at 0 without one.
    size_t at = header.size() >= 3 && header[0] == 0xEF && header[1] == 0xBB && header[2] == 0xBF;
    at *= 3;
    while (at < header.size() &&
           (header[at] == ' ' || header[at] == '\n' || header[at] == '\r' || header[at] == '\t'))
      ++at;
    // An empty file, or one of white space alone, also counts as a sidecar here.
    if (at == header.size() || header[at] == '<') {
      *format = FileFormat::kXmp;
      return true;
    }
  }
  // A raw format exiv2 cannot read still has a sidecar to hold its
  // metadata.
  if (raw_name && type == Exiv2::ImageType::none) {
    *format = named->format;
    *unread = true;
    return true;
  }
  *reason = std::string("not an image concord handles (") + ExivImageTypeName(type) + ")";
  return false;
}

}  // namespace

const char* FileFormatName(FileFormat format) {
  switch (format) {
    case FileFormat::kJpeg:
      return "JPEG";
    case FileFormat::kTiff:
      return "TIFF";
    case FileFormat::kPng:
      return "PNG";
    case FileFormat::kWebp:
      return "WebP";
    case FileFormat::kRaw:
      return "camera raw";
    case FileFormat::kHeif:
      return "HEIF";
    case FileFormat::kXmp:
      return "XMP";
  }
  return "?";
}

// KindOf gives the same two formats Container::kWhole. The two lists must agree, or a format could
// win by name and still be written in place.
bool IsReadOnlyOriginal(FileFormat format) {
  return format == FileFormat::kRaw || format == FileFormat::kHeif;
}

// The span points into the static table, as do the rows FindFileExtension returns, so both stay
// valid for the whole run.
std::span<const FileExtension> KnownFileExtensions() { return kExtensions; }

const FileExtension* FindFileExtension(const std::string& path) {
  const size_t slash = path.rfind('/');
  const size_t dot = path.rfind('.');
  // A dot before the last slash belongs to a directory: "/a.b/photo" has no extension.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return nullptr;
  // Counts from the last dot, so "a.png.JPG" gives "jpg". A name ending in a dot gives an empty
  // text, which matches no row.
  const std::string extension = formats::AsciiLower(path.substr(dot + 1));
  for (const FileExtension& row : kExtensions) {
    if (extension == row.extension) return &row;
  }
  return nullptr;
}

FileKind KindOf(FileFormat format, const StoreOptions& options) {
  FileKind kind;
  kind.format = format;
  switch (format) {
    case FileFormat::kJpeg:
      kind.container = Container::kJpeg;
      kind.format_code = kJpegFormatCode;
      break;
    case FileFormat::kTiff:
      kind.container = Container::kTiff;
      kind.format_code = kTiffFormatCode;
      break;
    case FileFormat::kPng:
      kind.container = Container::kPng;
      kind.format_code = kPngFormatCode;
      break;
    case FileFormat::kWebp:
      kind.container = Container::kWebp;
      kind.format_code = kWebpFormatCode;
      break;
    // No format code is set for these, nor for kXmp below: all three write a sidecar, and the
    // sidecar's code is put in after the switch.
    case FileFormat::kRaw:
    case FileFormat::kHeif:
      kind.container = Container::kWhole;
      break;
    case FileFormat::kXmp:
      kind.container = Container::kNone;
      break;
  }
  // With kAlways a JPEG keeps Container::kJpeg, so its metadata is still read from the file, while
  // its changes go to the sidecar.
  kind.writes_sidecar = kind.container == Container::kWhole || kind.container == Container::kNone ||
                        options.sidecar == SidecarUse::kAlways;
  // Must follow the switch, as it replaces the container's own code.
  if (kind.writes_sidecar) kind.format_code = kSidecarFormatCode;
  return kind;
}

static bool IdentifyFromHeader(const std::string& path, std::span<const uint8_t> header,
                               const StoreOptions& options, FileKind* kind, std::string* reason) {
  FileFormat format = FileFormat::kJpeg;
  bool unread = false;
  if (!IdentifyFormat(path, header, &format, &unread, reason)) return false;
  *kind = KindOf(format, options);
  // KindOf has already set writes_sidecar, because an unread file is of a read-only format. Only
  // the place to read from changes, so that exiv2 is not asked to open what it does not know.
  if (unread) kind->container = Container::kNone;
  return true;
}

bool IdentifyFile(const std::string& path, const StoreOptions& options, FileKind* kind,
                  std::string* reason) {
  std::vector<uint8_t> header;
  return ReadHeader(path, &header, reason) &&
         IdentifyFromHeader(path, header, options, kind, reason);
}

bool IdentifyFile(const disk::SourceFile& source, const StoreOptions& options, FileKind* kind,
                  std::string* reason) {
  // The buffer is sized to what the source has, so ReadAt is not asked for bytes past its end: a
  // 100-byte source gives a 100-byte header.
  std::vector<uint8_t> header(static_cast<size_t>(std::min<uint64_t>(source.Size(), kHeaderSize)));
  return source.ReadAt(0, header, reason) &&
         IdentifyFromHeader(source.path(), header, options, kind, reason);
}

}  // namespace concord::store
