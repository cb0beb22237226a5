// SPDX-License-Identifier: MIT
// A TIFF's metadata as the store reads and writes it: the input is read as
// a TIFF file by range into a skeleton (its strips and tiles replaced by
// placeholders, each strip or tile inside the file), then edited as a save
// edits it (values changed in place and out of line, an entry added, a
// sub-directory created and one removed). An edit that is made must walk
// again, and leave every strip and tile where it was with its bytes.
#include "host/formats/tiff_skeleton.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "host/disk/byte_source.h"
#include "host/formats/tiff_edit.h"

namespace {

using concord::disk::MemoryByteSource;
using concord::formats::TiffChange;
using concord::formats::TiffDirectoryId;
using concord::formats::TiffImagePart;
using concord::formats::TiffSkeleton;

void Require(bool condition) {
  if (!condition) __builtin_trap();
}

std::vector<uint8_t> Text(const char* text) { return {text, text + std::strlen(text) + 1}; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> file(data, data + size);
  TiffSkeleton skeleton;
  std::string reason;
  if (!concord::formats::ReadTiffSkeleton(MemoryByteSource(file), &skeleton, &reason)) {
    Require(!reason.empty());
    return 0;
  }
  Require(!skeleton.parts.empty());
  for (const TiffImagePart& part : skeleton.parts)
    Require(part.offset <= size && part.size <= size - part.offset);

  const bool big_endian = size > 0 && data[0] == 'M';
  const uint8_t two[2] = {0, 2};
  const std::vector<TiffChange> changes = {
      TiffChange::Set(TiffDirectoryId::kIfd0, 0x8298, 2, 8, Text("(c) Ann")),
      TiffChange::Set(TiffDirectoryId::kIfd0, 0x010E, 2, 33,
                      Text("A description longer than four")),
      TiffChange::Set(
          TiffDirectoryId::kIfd0, 0x4746, 3, 1,
          big_endian ? std::vector<uint8_t>{two[0], two[1]} : std::vector<uint8_t>{two[1], two[0]}),
      TiffChange::Set(TiffDirectoryId::kExif, 0x9003, 2, 20, Text("2027:01:05 10:00:00")),
      TiffChange::Remove(TiffDirectoryId::kIfd0, 0x8825),
  };
  concord::formats::TiffEditPlan plan;
  if (!concord::formats::PlanTiffEdit(MemoryByteSource(file), changes,
                                      concord::formats::TiffSizeLimit(), &plan, &reason)) {
    Require(!reason.empty());
    return 0;
  }
  // Small inputs make small files; the bound keeps the check's memory sane.
  Require(plan.size <= size + 8192);
  std::vector<uint8_t> written;
  Require(concord::formats::ApplyTiffEdit(file, plan, &written, &reason));
  Require(written.size() == plan.size);
  TiffSkeleton again;
  Require(concord::formats::ReadTiffSkeleton(MemoryByteSource(written), &again, &reason));
  std::vector<TiffImagePart> found = again.parts;
  std::vector<TiffImagePart> kept = skeleton.parts;
  std::sort(found.begin(), found.end());
  std::sort(kept.begin(), kept.end());
  Require(found == kept);
  for (const TiffImagePart& part : kept)
    Require(std::memcmp(data + part.offset, written.data() + part.offset, part.size) == 0);
  return 0;
}
