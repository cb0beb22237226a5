// SPDX-License-Identifier: MIT
// What the tool says about a file whose changes go to an XMP sidecar: the
// store's warnings about the choice of sidecar, where its XMP is read from
// (with -v), and after a change where it went and which of the original's
// forms were left as they are.
#ifndef CONCORD_HOST_TOOL_SIDECAR_NOTES_H_
#define CONCORD_HOST_TOOL_SIDECAR_NOTES_H_

#include <string>

#include "host/store/exiv_store.h"
#include "host/tool/file_runner.h"

namespace concord::tool {

// The store's warnings (of every file: the choice of sidecar, a malformed
// ICC profile kept, a leftover of an interrupted save) go to the outcome's
// error lines (they do not fail the file), the -v line to its notes; file as
// plain text shows it (ShownName).
void AddSidecarLines(const std::string& file, const store::ExivStore& store, bool verbose,
                     FileOutcome* outcome);

// "; in the sidecar IMG_1.xmp" or "; in a new sidecar IMG_1.xmp", then
// "; the original's Exif and IPTC were left as they are (see concord
// check)" when a change could not reach them. Empty for a file written in
// place.
std::string SidecarSummary(const store::ExivStore& store, bool sidecar_existed);

}  // namespace concord::tool

#endif  // CONCORD_HOST_TOOL_SIDECAR_NOTES_H_
