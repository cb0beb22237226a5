// SPDX-License-Identifier: MIT
#include "host/store/store_webp.h"

#include <algorithm>
#include <cstring>

#include "host/formats/kept_stretches.h"
#include "host/formats/webp_chunks.h"
#include "host/store/store_payloads.h"

namespace concord::store {
namespace {

// The canvas and every flag but Exif and XMP as they were; for a VP8X
// chunk added to a simple file, the canvas of its image.
bool SameCanvas(const formats::WebpLayout& before, const formats::WebpLayout& after,
                uint8_t flags) {
  if (after.vp8x.empty())
    return before.vp8x.empty() && flags == (before.alpha ? formats::kWebpAlphaFlag : 0);
  if (after.vp8x[0] != flags || after.width != before.width || after.height != before.height)
    return false;
  return before.vp8x.empty() ||
         (after.vp8x.size() == before.vp8x.size() &&
          std::equal(before.vp8x.begin() + 1, before.vp8x.end(), after.vp8x.begin() + 1));
}

}  // namespace

bool LoadWebpState(const disk::ByteSource& source, StoreState* state, std::string* reason) {
  formats::WebpLayout layout;
  formats::MetadataPayloads payloads;
  if (!formats::ReadWebpLayout(source, &layout, reason) ||
      !formats::ReadWebpMetadata(source, layout, &payloads, reason))
    return false;
  if (!DecodePayloads(std::move(payloads), "WebP", state, reason)) return false;
  state->webp = std::move(layout);
  return true;
}

bool RebuildWebp(const StoreState& state, disk::NewFileLayout* out,
                 std::unique_ptr<StoreState>* fresh, std::string* reason) {
  formats::MetadataPayloads update;
  if (!EncodePayloads(state, &update, reason)) return false;
  if (!formats::PlanWebpRewrite(state.webp, update, out, reason)) {
    *reason += "; the file was left as it is";
    return false;
  }
  const auto flags = formats::WebpFlagsFor(state.webp, update);
  // The layout holds its own copy of the new payloads: they are let go
  // before the written file is read back, which holds them once more.
  update = formats::MetadataPayloads();
  const disk::NewFileContent content = out->Content();
  std::unique_ptr<StoreState> written = ReadBackChunked(state, content, &LoadWebpState, reason);
  if (written == nullptr) return false;
  // The image data is not read again: the new file's image chunks must lie
  // exactly where the old ones were copied to, and the bytes after the
  // container follow it as they did.
  const formats::WebpLayout& before = state.webp;
  const formats::WebpLayout& after = written->webp;
  std::span<const disk::RangeCopy> copies = content.copies;
  bool trailing = after.size == after.riff_end;
  if (before.size > before.riff_end) {
    const disk::RangeCopy* last = copies.empty() ? nullptr : &copies.back();
    trailing = last != nullptr && last->from == before.riff_end && last->to == after.riff_end &&
               last->length == before.size - before.riff_end &&
               after.size - after.riff_end == last->length;
    if (trailing) copies = copies.first(copies.size() - 1);
  }
  if (!trailing || !SameCanvas(before, after, flags) ||
      !formats::StretchesCopied(before.kept, before.riff_end, copies, after.kept)) {
    *reason = "the image data would have changed; the file was left as it is";
    return false;
  }
  if (!PayloadsWritten(state, *written, reason)) return false;
  *fresh = std::move(written);
  return true;
}

}  // namespace concord::store
