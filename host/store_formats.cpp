// SPDX-License-Identifier: MIT
#include "host/store_formats.h"

#include "host/store_load.h"
#include "host/store_png.h"
#include "host/store_sidecar.h"
#include "host/store_webp.h"

namespace concord_host {

// Routes loading and saving to the PNG, WebP or sidecar code. A save of PNG or WebP builds the new
// bytes in memory, loads them into a second state, compares that with the current one and only
// then replaces the file; the second state then becomes the store's.
bool LoadsElsewhere(std::span<const uint8_t> bytes) {
  return IsPngFile(bytes) || IsWebpFile(bytes);
}

// Anything that is not PNG goes to the WebP loader, so callers test with LoadsElsewhere first.
bool LoadElsewhere(const std::string& path, std::vector<uint8_t> bytes,
                   const FileIdentity& identity, StoreState* state, std::string* reason) {
  state->path = path;
  state->identity = identity;
  return IsPngFile(bytes) ? LoadPngState(std::move(bytes), state, reason)
                          : LoadWebpState(std::move(bytes), state, reason);
}

bool SavesElsewhere(const StoreState& state) {
  return state.sidecar != nullptr || state.format == kPngFormatCode ||
         state.format == kWebpFormatCode;
}

bool SaveElsewhere(std::unique_ptr<StoreState>* state, std::string* reason) {
  StoreState& current = **state;
  // Comes before the format test, so a state with a sidecar does not have its image rebuilt here,
  // even a PNG.
  if (current.sidecar != nullptr) return SaveSidecar(&current, reason);
  const bool png = current.format == kPngFormatCode;
  std::vector<uint8_t> written;
  if (!(png ? BuildPng(current, &written, reason) : BuildWebp(current, &written, reason)))
    return false;
  // Read back before it reaches the disk, as the check and as the state
  // after the save.
  auto fresh = std::make_unique<StoreState>();
  std::string error;
  if (!LoadStoreState(current.path, std::move(written), FileIdentity{}, fresh.get(), &error)) {
    *reason = "the written file would not read back (" + error + "); the file was left as it is";
    return false;
  }
  if (!(png ? VerifyPng(current, *fresh, reason) : VerifyWebp(current, *fresh, reason)))
    return false;
  FileIdentity identity;
  // Writes the very bytes that were loaded and compared. *state is replaced only after this
  // succeeds; current refers to the old state and must not be used after that.
  if (!ReplaceFileSafely(current.path, fresh->file, &current.identity, &identity, reason))
    return false;
  fresh->identity = identity;
  *state = std::move(fresh);
  return true;
}

}  // namespace concord_host
