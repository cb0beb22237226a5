// SPDX-License-Identifier: MIT
// The check that a rewrite of a chunked file (PNG, WebP) keeps every chunk
// it does not rebuild, made without reading the image data: the copies
// take exactly the old file's kept stretches, and the new file, its layout
// read back, holds kept chunks where the copies put them and nowhere else.
#ifndef CONCORD_HOST_KEPT_STRETCHES_H_
#define CONCORD_HOST_KEPT_STRETCHES_H_

#include <cstdint>
#include <span>

#include "host/disk/new_file.h"

namespace concord::formats {

// Whether the copies' sources, in order and joined where one continues the
// last, are the old stretches whole (a stretch may end short at limit, the
// end of a container whose last chunk lacks its pad byte), and their
// places, in order, lie within the new file's stretches, which hold as
// many bytes as the old ones.
bool StretchesCopied(std::span<const disk::FileStretch> old_kept, uint64_t limit,
                     std::span<const disk::RangeCopy> copies,
                     std::span<const disk::FileStretch> new_kept);

}  // namespace concord::formats

#endif  // CONCORD_HOST_KEPT_STRETCHES_H_
