// SPDX-License-Identifier: MIT
#include "host/tool/sidecar_notes.h"

#include <vector>

#include "host/tool/text.h"

namespace concord::tool {
namespace {

// As plain text shows it.
std::string BaseName(const std::string& path) {
  // "/a/b.jpg" gives "b.jpg", and a path without a slash is shown whole.
  const size_t slash = path.rfind('/');
  return ShownName(slash == std::string::npos ? path : path.substr(slash + 1));
}

}  // namespace

// Warnings are added for every file, verbose or not. They go to the errors list, but nothing here
// marks the outcome as failed. The notes are for verbose runs on files whose changes go to a
// sidecar.
void AddSidecarLines(const std::string& file, const store::ExivStore& store, bool verbose,
                     FileOutcome* outcome) {
  for (const std::string& warning : store.Warnings())
    outcome->errors.push_back(file + ": warning: " + OneLine(warning));
  if (!store.WritesSidecar() || !verbose) return;
  // Tested first, because a lone XMP file also passes the sidecar test above but has no original
  // to speak of.
  if (store.IsXmpOnly()) {
    outcome->notes.push_back(file + ": an XMP file on its own: read and written as XMP only");
  } else if (store.SidecarExists()) {
    outcome->notes.push_back(file + ": the original is only read; its XMP comes from the sidecar " +
                             BaseName(store.SidecarPath()) + " and the original's own");
  } else {
    outcome->notes.push_back(file +
                             ": the original is only read; it has no sidecar yet (a change "
                             "makes " +
                             BaseName(store.SidecarPath()) + ")");
  }
}

// Builds a tail for a sentence the caller has begun, hence the leading semicolon. Whether the
// sidecar existed is passed in, as a save may have created it by now.
std::string SidecarSummary(const store::ExivStore& store, bool sidecar_existed) {
  if (!store.WritesSidecar() || store.IsXmpOnly()) return {};
  std::string text = std::string(sidecar_existed ? "; in the sidecar " : "; in a new sidecar ") +
                     BaseName(store.SidecarPath());
  const store::ExivStore::LeftAlone left = store.LeftAsTheyAre();
  std::vector<std::string> forms;
  if (left.exif) forms.push_back("Exif");
  if (left.iptc) forms.push_back("IPTC");
  if (left.xmp) forms.push_back("own XMP");
  if (forms.empty()) return text;
  text += "; the original's ";
  for (size_t i = 0; i < forms.size(); ++i) {
    // The last form is joined with "and", the ones between with commas: "Exif, IPTC and own XMP",
    // or "Exif and IPTC" for two.
    if (i != 0) text += i + 1 == forms.size() ? " and " : ", ";
    text += forms[i];
  }
  return text + (forms.size() == 1 ? " was" : " were") + " left as " +
         (forms.size() == 1 ? "it is" : "they are");
}

}  // namespace concord::tool
