// SPDX-License-Identifier: MIT
#include "host/store/store_chunked.h"

#include "host/store/store_png.h"
#include "host/store/store_webp.h"

namespace concord::store {

// Rebuilds a PNG or WebP file from its state and puts the result in the old file's place; a
// container other than PNG takes the WebP path. SaveChunked hands over the fresh state only after
// both the rebuild and the replacement succeed, so a failure returns before *state is reassigned.
bool RebuildChunked(const StoreState& state, disk::NewFileLayout* out,
                    std::unique_ptr<StoreState>* fresh, std::string* reason) {
  return state.kind.container == Container::kPng ? RebuildPng(state, out, fresh, reason)
                                                 : RebuildWebp(state, out, fresh, reason);
}

bool SaveChunked(std::unique_ptr<StoreState>* state, const disk::SaveOptions& options,
                 std::string* reason) {
  StoreState& current = **state;
  if (current.source == nullptr) {
    *reason = "the file was read from memory and has no file to write; it was left as it is";
    return false;
  }
  disk::NewFileLayout layout;
  std::unique_ptr<StoreState> fresh;
  if (!RebuildChunked(current, &layout, &fresh, reason)) return false;
  const disk::NewFileContent content = layout.Content();
  std::unique_ptr<disk::SourceFile> replacement;
  if (!disk::ReplaceFileSafely(*current.source, content, options, &replacement, reason))
    return false;
  // Has to come before *state is assigned, which destroys the object current refers to, along with
  // any source still in it.
  fresh->source = replacement ? std::move(replacement) : std::move(current.source);
  *state = std::move(fresh);
  return true;
}

}  // namespace concord::store
