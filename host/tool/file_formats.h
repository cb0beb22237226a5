// SPDX-License-Identifier: MIT
// The file formats the tool knows by their extension: one row per
// extension, matched in any case, made from the store's own table (which
// also decides that a camera raw file is only read). A directory walk takes
// the rows marked for walks; a file named on the command line is tried
// whatever its extension, since the store tells formats apart by their
// content. XMP sidecars are not rows: the walk pairs them with their
// originals.
#ifndef CONCORD_HOST_TOOL_FILE_FORMATS_H_
#define CONCORD_HOST_TOOL_FILE_FORMATS_H_

#include <span>
#include <string>
#include <string_view>

#include "host/store/file_kind.h"

namespace concord::tool {

struct FileFormatRow {
  const char* extension;  // lower case, without the dot
  store::FileFormat format;
  const char* format_name;  // "JPEG"
  bool walked;              // taken by a directory walk without --ext
};

// The row of the path's extension (the text after its last dot, in any
// case), or null.
const FileFormatRow* FindFileFormat(std::string_view path);

// The row of an extension as --ext gives it ("jpg", ".JPG"), or null.
const FileFormatRow* FindExtension(std::string_view extension);

// "jpg, jpeg, jpe, tif, tiff, dng, ...": for help texts and messages.
std::string ExtensionList(bool walked_only);

// "JPEG, TIFF, DNG, ... or camera raw": the formats of the rows, each once.
std::string FormatNames(bool walked_only);

// One sentence on how the walk takes files and sidecars, for the help text
// and the manual page.
std::string WalkText();

}  // namespace concord::tool

#endif  // CONCORD_HOST_TOOL_FILE_FORMATS_H_
