// SPDX-License-Identifier: MIT
#include "host/tool/file_formats.h"

#include <algorithm>
#include <vector>

#include "host/formats/ascii_case.h"

namespace concord::tool {
namespace {

// Every extension of the store's table is walked.
const std::vector<FileFormatRow>& Rows() {
  // Built on the first call and not changed after it, so the row pointers the find functions
  // return stay valid and two of them can be compared by address.
  static const std::vector<FileFormatRow> rows = [] {
    std::vector<FileFormatRow> made;
    for (const store::FileExtension& row : store::KnownFileExtensions())
      made.push_back({row.extension, row.format, row.name, true});
    return made;
  }();
  return rows;
}

bool SameExtension(std::string_view text, std::string_view row) {
  return formats::EqualsIgnoringAsciiCase(text, row);
}

}  // namespace

const FileFormatRow* FindExtension(std::string_view extension) {
  // Drops one dot at most: "..jpg" becomes ".jpg", which matches no row, as the rows are written
  // without a dot.
  if (!extension.empty() && extension.front() == '.') extension.remove_prefix(1);
  for (const FileFormatRow& row : Rows()) {
    if (SameExtension(extension, row.extension)) return &row;
  }
  return nullptr;
}

const FileFormatRow* FindFileFormat(std::string_view path) {
  const size_t slash = path.rfind('/');
  // The directories are cut off first, so that a dot in one of them does not count: "a.b/photo"
  // leaves "photo", which has no extension.
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const size_t dot = name.rfind('.');
  // ".jpg" alone is a hidden file's whole name, not an extension.
  if (dot == std::string_view::npos || dot == 0) return nullptr;
  return FindExtension(name.substr(dot + 1));
}

std::string ExtensionList(bool walked_only) {
  std::string out;
  for (const FileFormatRow& row : Rows()) {
    if (walked_only && !row.walked) continue;
    if (!out.empty()) out += ", ";
    out += row.extension;
  }
  return out;
}

std::string FormatNames(bool walked_only) {
  std::vector<std::string_view> names;
  for (const FileFormatRow& row : Rows()) {
    if (walked_only && !row.walked) continue;
    // Several extensions can share a format. The search compares the text and keeps a name where
    // it first appears, so the names follow the order of the table.
    if (std::find(names.begin(), names.end(), row.format_name) == names.end()) {
      names.push_back(row.format_name);
    }
  }
  std::string out;
  for (size_t i = 0; i < names.size(); ++i) {
    // i + 1 equals the size at the last name: three names give "A, B or C", two give "A or B", and
    // one stands alone.
    if (i != 0) out += i + 1 == names.size() ? " or " : ", ";
    out += names[i];
  }
  return out;
}

std::string WalkText() {
  return "Directories are walked recursively for " + FormatNames(true) + " files (" +
         ExtensionList(true) +
         "). An XMP sidecar (NAME.xmp or NAME.EXT.xmp) goes with its original and is never a "
         "file of its own; named on the command line, it is read and written as XMP only.";
}

}  // namespace concord::tool
