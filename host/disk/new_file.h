// SPDX-License-Identifier: MIT
// What a save writes: the rebuilt metadata from memory at the start of the
// new file, then ranges of the old file copied to their new places by the
// kernel, and any metadata a format keeps after its image data (a WebP
// file's EXIF and XMP chunks) from memory again. The image data never
// passes through the process.
#ifndef CONCORD_HOST_NEW_FILE_H_
#define CONCORD_HOST_NEW_FILE_H_

#include <cstdint>
#include <span>
#include <vector>

namespace concord::disk {

// Bytes of an old file that a rewrite keeps as they are, copied to a new
// place.
struct FileStretch {
  uint64_t offset = 0;
  uint64_t length = 0;
  bool operator==(const FileStretch&) const = default;
};

struct RangeCopy {
  uint64_t from = 0;  // offset in the old file
  uint64_t to = 0;    // offset in the new file
  uint64_t length = 0;
};

struct PlacedBytes {
  std::span<const uint8_t> bytes;
  uint64_t to = 0;  // offset in the new file
};

struct NewFileContent {
  std::span<const uint8_t> head;  // written at offset 0
  std::vector<RangeCopy> copies;  // after the head, in order, not overlapping it
  // After the head, in order, overlapping neither it nor the copies.
  std::vector<PlacedBytes> placed;
  uint64_t size = 0;  // of the whole new file; what nothing covers reads as zeros
};

// The same with its bytes held: what a format's chunk code lays out.
// Content() lends them, and is valid while this lives unchanged.
struct NewFileLayout {
  struct Piece {
    uint64_t to = 0;
    std::vector<uint8_t> bytes;
  };
  std::vector<uint8_t> head;
  std::vector<RangeCopy> copies;
  std::vector<Piece> placed;
  uint64_t size = 0;

  NewFileContent Content() const {
    NewFileContent content;
    content.head = head;
    content.copies = copies;
    for (const Piece& piece : placed) content.placed.push_back({piece.bytes, piece.to});
    content.size = size;
    return content;
  }
};

}  // namespace concord::disk

#endif  // CONCORD_HOST_NEW_FILE_H_
