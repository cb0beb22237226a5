// SPDX-License-Identifier: MIT
// A new file as a save describes it, read before it is written: its head
// and placed bytes from memory, its copied ranges from the old file, zeros
// where nothing lies. A save reads its metadata back through this, so the
// check of what it is about to write walks the new file's own layout
// without the image data being copied first.
#ifndef CONCORD_HOST_NEW_FILE_SOURCE_H_
#define CONCORD_HOST_NEW_FILE_SOURCE_H_

#include <cstdint>
#include <span>
#include <string>

#include "host/disk/byte_source.h"
#include "host/disk/new_file.h"

namespace concord::disk {

// content (its copies and placed bytes in order, as a save lays them out)
// and old must outlive this.
class NewFileSource final : public ByteSource {
 public:
  NewFileSource(const NewFileContent& content, const ByteSource& old)
      : content_(content), old_(old) {}
  uint64_t Size() const override { return content_.size; }
  bool ReadAt(uint64_t offset, std::span<uint8_t> out, std::string* reason) const override;

 private:
  const NewFileContent& content_;
  const ByteSource& old_;
};

}  // namespace concord::disk

#endif  // CONCORD_HOST_NEW_FILE_SOURCE_H_
