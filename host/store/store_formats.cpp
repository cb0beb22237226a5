// SPDX-License-Identifier: MIT
#include "host/store/store_formats.h"

#include <cstdint>
#include <vector>

#include "host/store/store_png.h"
#include "host/store/store_sidecar.h"
#include "host/store/store_webp.h"

namespace concord::store {

// Routes PNG and WebP files and sidecar states to their own loaders and savers. The first bytes
// pick the loader, while a save goes by the state: the sidecar first, then the format code. A save
// in place rebuilds the file as a layout with a fresh state, replaces the file on disk, and only
// then swaps the fresh state in.
bool LoadsElsewhere(const disk::ByteSource& file) {
  uint8_t start[12] = {};
  std::string ignored;
  const size_t size = file.Size() < sizeof start ? static_cast<size_t>(file.Size()) : sizeof start;
  if (!file.ReadAt(0, std::span<uint8_t>(start, size), &ignored)) return false;
  const std::span<const uint8_t> bytes(start, size);
  return IsPngFile(bytes) || IsWebpFile(bytes);
}

bool LoadElsewhere(const std::string& path, const disk::ByteSource& file, StoreState* state,
                   std::string* reason) {
  state->path = path;
  uint8_t start[8] = {};
  std::string ignored;
  // Whatever isn't recognised as PNG goes to the WebP loader, even after a failed read, so callers
  // ask LoadsElsewhere first.
  const bool png =
      file.Size() >= sizeof start && file.ReadAt(0, start, &ignored) && IsPngFile(start);
  return png ? LoadPngState(file, state, reason) : LoadWebpState(file, state, reason);
}

bool SavesElsewhere(const StoreState& state) {
  return state.sidecar != nullptr || state.format == kPngFormatCode ||
         state.format == kWebpFormatCode;
}

bool RebuildElsewhere(const StoreState& state, disk::NewFileLayout* out,
                      std::unique_ptr<StoreState>* fresh, std::string* reason) {
  return state.format == kPngFormatCode ? RebuildPng(state, out, fresh, reason)
                                        : RebuildWebp(state, out, fresh, reason);
}

bool SaveElsewhere(std::unique_ptr<StoreState>* state, const disk::SaveOptions& options,
                   std::string* reason) {
  StoreState& current = **state;
  // Tested before the source and the format, so a PNG with a sidecar never reaches the rebuild.
  if (current.sidecar != nullptr) return SaveSidecar(&current, reason);
  if (current.source == nullptr) {
    *reason = "the file was read from memory and has no file to write; it was left as it is";
    return false;
  }
  disk::NewFileLayout layout;
  std::unique_ptr<StoreState> fresh;
  if (!RebuildElsewhere(current, &layout, &fresh, reason)) return false;
  const disk::NewFileContent content = layout.Content();
  std::unique_ptr<disk::SourceFile> replacement;
  if (!disk::ReplaceFileSafely(*current.source, content, options, &replacement, reason))
    return false;
  // The old source has to be moved out before the swap below, which destroys the state that
  // current refers to.
  fresh->source = replacement ? std::move(replacement) : std::move(current.source);
  *state = std::move(fresh);
  return true;
}

}  // namespace concord::store
