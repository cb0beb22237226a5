// SPDX-License-Identifier: MIT
#include "host/store/store_png.h"

#include <cstring>

#include "host/formats/kept_stretches.h"
#include "host/formats/png_chunks.h"
#include "host/store/store_payloads.h"

namespace concord::store {

bool LoadPngState(const disk::ByteSource& source, StoreState* state, std::string* reason) {
  formats::PngLayout layout;
  formats::PngMetadata metadata;
  if (!formats::ReadPngLayout(source, &layout, reason) ||
      !formats::ReadPngMetadata(source, layout, &metadata, reason))
    return false;
  formats::MetadataPayloads payloads;
  payloads.exif = std::move(metadata.exif);
  payloads.xmp = std::move(metadata.xmp);
  if (!DecodePayloads(std::move(payloads), "PNG", state, reason)) return false;
  state->png = std::move(layout);
  return true;
}

bool RebuildPng(const StoreState& state, disk::NewFileLayout* out,
                std::unique_ptr<StoreState>* fresh, std::string* reason) {
  formats::MetadataPayloads update;
  if (!EncodePayloads(state, &update, reason)) return false;
  if (!formats::PlanPngRewrite(state.png, update, out, reason)) {
    *reason += "; the file was left as it is";
    return false;
  }
  // The layout holds its own copy of the new payloads: they are let go
  // before the written file is read back, which holds them once more.
  update = formats::MetadataPayloads();
  const disk::NewFileContent content = out->Content();
  std::unique_ptr<StoreState> written = ReadBackChunked(state, content, &LoadPngState, reason);
  if (written == nullptr) return false;
  // The image data is not read again: the new file's header chunk must be
  // the old one, and its other chunks must lie exactly where the old ones
  // were copied to, right after the new metadata.
  const formats::PngLayout& after = written->png;
  if (after.ihdr != state.png.ihdr ||
      after.kept != std::vector<disk::FileStretch>{{content.head.size(),
                                                    content.size - content.head.size()}} ||
      !formats::StretchesCopied(state.png.kept, state.source->Size(), content.copies, after.kept)) {
    *reason = "the image data would have changed; the file was left as it is";
    return false;
  }
  if (!PayloadsWritten(state, *written, reason)) return false;
  *fresh = std::move(written);
  return true;
}

}  // namespace concord::store
