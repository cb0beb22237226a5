// SPDX-License-Identifier: MIT
// The file formats the tool knows by their extension: one row per
// extension, matched in any case. A directory walk takes only the rows
// marked for walks; a file named on the command line is tried whatever its
// extension, since the store tells formats apart by their content.
#ifndef CONCORD_HOST_TOOL_FILE_FORMATS_H_
#define CONCORD_HOST_TOOL_FILE_FORMATS_H_

#include <span>
#include <string>
#include <string_view>

namespace concord_tool {

enum class FileFormat { kJpeg, kTiff, kDng };

struct FileFormatRow {
  const char* extension;  // lower case, without the dot
  FileFormat format;
  const char* format_name;  // "JPEG"
  // Taken by a directory walk without --ext. A format the store reads only
  // through another (DNG through its TIFF structure) is left to be named.
  bool walked;
};

std::span<const FileFormatRow> FileFormatRows();

// The row of the path's extension (the text after its last dot, in any
// case), or null.
const FileFormatRow* FindFileFormat(std::string_view path);

// The row of an extension as --ext gives it ("jpg", ".JPG"), or null.
const FileFormatRow* FindExtension(std::string_view extension);

// "jpg, jpeg, jpe, tif, tiff, dng": for help texts and messages.
std::string ExtensionList(bool walked_only);

// "JPEG or TIFF": the formats of the rows, each once.
std::string FormatNames(bool walked_only);

}  // namespace concord_tool

#endif  // CONCORD_HOST_TOOL_FILE_FORMATS_H_
