// SPDX-License-Identifier: MIT
#include "host/store/store_sidecar.h"

#include <sys/stat.h>

#include <optional>
#include <set>
#include <string_view>

#include "host/disk/durable_create.h"
#include "host/disk/safe_save.h"
#include "host/disk/save_journal.h"
#include "host/formats/ascii_case.h"
#include "host/formats/sidecar_names.h"
#include "host/store/store_load.h"
#include "host/store/store_original.h"
#include "host/store/xmp_decode.h"
#include "host/store/xmp_encode.h"

namespace concord::store {
namespace {

constexpr char kSidecarForExtensionKey[] = "Xmp.photoshop.SidecarForExtension";
constexpr std::string_view kXmlDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
// What an empty sidecar holds: exiv2 encodes no properties as no text.
constexpr std::string_view kEmptyXmp =
    "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n"
    " <rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"/>\n"
    "</x:xmpmeta>\n";

struct SidecarFile {
  std::string path;
  disk::FileIdentity identity;
  Exiv2::XmpData xmp;
};

std::string FileName(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool IsRegularFile(const std::string& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

bool ReadSidecar(const std::string& path, SidecarFile* sidecar, std::string* reason) {
  // Measured before it is read: a packet past the limit is never parsed.
  struct stat status {};
  if (::stat(path.c_str(), &status) == 0 &&
      static_cast<uint64_t>(status.st_size) > XmpPacketLimit() + kXmlDeclaration.size() + 1) {
    *reason = XmpTooLarge("the sidecar " + path, static_cast<uint64_t>(status.st_size)) +
              "; it was left as it is";
    return false;
  }
  std::vector<uint8_t> bytes;
  std::string error;
  if (!disk::ReadWholeFile(path, &bytes, &sidecar->identity, &error)) {
    *reason = "cannot read the sidecar " + path + ": " + error;
    return false;
  }
  sidecar->path = path;
  // Decoded where it lies, and without a copy of the packet kept beside the
  // properties: a sidecar is always written afresh.
  const std::string_view packet(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  std::string why;
  if (!DecodeXmpProperties(packet, &sidecar->xmp, &why)) {
    *reason = "the sidecar " + path + " is not readable XMP; it was left as it is";
    return false;
  }
  return true;
}

bool Newer(const disk::FileIdentity& a, const disk::FileIdentity& b) {
  if (a.modified_seconds != b.modified_seconds) return a.modified_seconds > b.modified_seconds;
  return a.modified_nanoseconds > b.modified_nanoseconds;
}

// The existing sidecar of an original, if any; *taken tells that the plain
// name belongs to another original.
bool FindSidecar(const formats::SidecarNames& names, bool writing,
                 std::optional<SidecarFile>* chosen, bool* taken,
                 std::vector<std::string>* warnings, std::string* reason) {
  std::vector<SidecarFile> found;
  std::set<std::string> seen;
  for (const std::string& candidate : names.candidates) {
    // A file system that ignores case shows one file under both endings.
    if (!IsRegularFile(candidate)) continue;
    disk::FinishInterruptedSave(candidate, writing, warnings);
    SidecarFile sidecar;
    if (!ReadSidecar(candidate, &sidecar, reason)) return false;
    const std::string identity =
        std::to_string(sidecar.identity.device) + ":" + std::to_string(sidecar.identity.inode);
    if (!seen.insert(identity).second) continue;
    if (formats::IsPlainSidecarName(names, candidate)) {
      const auto owner = sidecar.xmp.findKey(Exiv2::XmpKey(kSidecarForExtensionKey));
      if (owner != sidecar.xmp.end() &&
          !formats::EqualsIgnoringAsciiCase(owner->toString(), names.extension)) {
        *taken = true;
        continue;
      }
    }
    found.push_back(std::move(sidecar));
  }
  if (found.empty()) return true;
  size_t newest = 0;
  for (size_t i = 1; i < found.size(); ++i) {
    // On a tie the later candidate (the name with the extension) wins.
    if (!Newer(found[newest].identity, found[i].identity)) newest = i;
  }
  if (found.size() > 1) {
    std::string others;
    for (size_t i = 0; i < found.size(); ++i) {
      if (i != newest) others += (others.empty() ? "" : ", ") + FileName(found[i].path);
    }
    warnings->push_back("both " + FileName(found[newest].path) + " and " + others + " exist; " +
                        FileName(found[newest].path) + ", modified last, is read and written");
  }
  *chosen = std::move(found[newest]);
  return true;
}

// The property a key belongs to: "Xmp.dc.subject" for "Xmp.dc.subject[2]",
// "Xmp.iptcExt.LocationCreated" for its fields.
std::string PropertyOf(const std::string& key) {
  const size_t end = key.find_first_of("[/", key.find('.', 4) + 1);
  return end == std::string::npos ? key : key.substr(0, end);
}

// The sidecar's properties, and those of the original's own XMP it lacks.
Exiv2::XmpData Merge(Exiv2::XmpData sidecar, const Exiv2::XmpData& embedded) {
  Exiv2::XmpData merged = std::move(sidecar);
  std::set<std::string> held;
  for (const Exiv2::Xmpdatum& datum : merged) held.insert(PropertyOf(datum.key()));
  for (const Exiv2::Xmpdatum& datum : embedded) {
    if (held.count(PropertyOf(datum.key())) == 0) merged.add(datum);
  }
  return merged;
}

// The original's own XMP is only read, never written: a packet that cannot
// be parsed is noted (*unreadable) and left out.
bool LoadOriginal(const std::string& path, StoreState* state, bool* unreadable,
                  std::string* reason) {
  if (state->kind.container == Container::kWhole) {
    if (!LoadReadOnlyOriginal(path, state, reason)) return false;
  } else if (state->kind.container == Container::kNone) {
    const FileExtension* named = FindFileExtension(path);
    state->path = path;
    state->warnings.push_back(std::string("the original's own metadata was not read (no reader "
                                          "here knows ") +
                              (named ? named->name : "such") +
                              " files); only its sidecar is read and written");
  } else {
    // A file that could be written in place, kept as it is by choice: read
    // as when it is written, its metadata alone, and closed again.
    const std::unique_ptr<disk::SourceFile> source =
        disk::SourceFile::Open(path, disk::OpenPurpose::kRead, reason);
    if (source == nullptr || !LoadStoreState(path, *source, state, reason)) return false;
  }
  *unreadable = state->xmp.unreadable;
  if (state->xmp.unreadable) state->xmp.Load(Exiv2::XmpData());
  state->xmp.unreadable = false;
  return true;
}

}  // namespace

bool LoadSidecarBackedState(const std::string& path, const StoreOptions& options, StoreState* state,
                            std::string* reason) {
  auto link = std::make_unique<SidecarLink>();
  const FileFormat format = state->kind.format;
  if (state->kind.IsXmpOnly()) {
    SidecarFile sidecar;
    if (!ReadSidecar(path, &sidecar, reason)) return false;
    link->path = path;
    link->exists = true;
    link->identity = sidecar.identity;
    state->path = path;
    state->xmp.Load(std::move(sidecar.xmp));
  } else {
    if (IsReadOnlyOriginal(format) && options.sidecar == SidecarUse::kNever) {
      const FileExtension* named = FindFileExtension(path);
      *reason = std::string("a ") + (named ? named->name : FileFormatName(format)) +
                " file is never written, and --sidecar never refuses it the sidecar its changes "
                "would go to";
      return false;
    }
    if (!LoadOriginal(path, state, &link->embedded_unreadable, reason)) return false;
    link->embedded = state->xmp.Data();
    state->xmp.Load(Exiv2::XmpData());
    const formats::SidecarNames names = formats::SidecarNamesOf(path);
    link->original_extension = names.extension;
    std::optional<SidecarFile> sidecar;
    bool taken = false;
    if (!FindSidecar(names, options.purpose == OpenFor::kWriting, &sidecar, &taken, &link->warnings,
                     reason))
      return false;
    if (sidecar) {
      link->path = sidecar->path;
      link->exists = true;
      link->identity = sidecar->identity;
      state->xmp.Load(Merge(std::move(sidecar->xmp), link->embedded));
    } else {
      const bool plain = options.naming == SidecarNaming::kName && !taken;
      link->path = plain || names.with_extension.empty() ? names.plain : names.with_extension;
      state->xmp.Load(link->embedded);
    }
  }
  // The sidecar is there to be written, or will be: the XMP form is present.
  state->xmp.present = true;
  state->sidecar = std::move(link);
  return true;
}

bool SaveSidecar(StoreState* state, std::string* reason) {
  SidecarLink& link = *state->sidecar;
  if (!state->xmp.changed) return true;
  // Encoded from the store's own properties: a copy only when a new sidecar
  // whose name another file shares records the original's extension.
  std::optional<Exiv2::XmpData> marked;
  if (!link.exists && !state->kind.IsXmpOnly() &&
      link.path == formats::SidecarNamesOf(state->path).plain &&
      formats::NameIsShared(state->path)) {
    marked = state->xmp.Data();
    (*marked)[kSidecarForExtensionKey] = link.original_extension;
  }
  const Exiv2::XmpData& xmp = marked ? *marked : state->xmp.Data();
  std::string packet;
  std::string why;
  if (!EncodeXmpData(xmp, XmpLayout::kSidecar, &packet, &why)) {
    // why reads "cannot encode the XMP packet: <what>".
    const size_t detail = why.find(": ");
    *reason = "cannot encode the XMP for the sidecar " + link.path +
              (detail == std::string::npos ? std::string() : why.substr(detail));
    return false;
  }
  if (packet.empty()) packet = kEmptyXmp;
  if (packet.size() > XmpPacketLimit()) {
    *reason = XmpTooLarge("the XMP for the sidecar " + link.path, packet.size()) +
              "; the sidecar was left as it is";
    return false;
  }
  // What is written must read back whole before it replaces anything.
  Exiv2::XmpData check;
  if (!DecodeXmpProperties(packet, &check, &why) || check.count() != xmp.count()) {
    *reason = "the XMP written for the sidecar " + link.path + " would not read back";
    return false;
  }
  check.clear();
  std::string text;
  text.reserve(kXmlDeclaration.size() + packet.size() + 1);
  text += kXmlDeclaration;
  text += packet;
  packet = std::string();
  if (text.back() != '\n') text += '\n';
  const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(text.data()), text.size());
  disk::FileIdentity identity;
  std::string error;
  const bool written =
      link.exists ? disk::ReplaceFileSafely(link.path, bytes, &link.identity, &identity, &error)
                  : disk::CreateFileDurably(link.path, bytes, &identity, &error);
  if (!written) {
    *reason = "cannot write the sidecar " + link.path + ": " + error;
    return false;
  }
  link.exists = true;
  link.identity = identity;
  if (marked) state->xmp.Load(std::move(*marked));
  state->xmp.changed = false;
  return true;
}

}  // namespace concord::store
