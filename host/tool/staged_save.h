// SPDX-License-Identifier: MIT
// A file's save that is written but not yet flushed nor in place, handed
// from the file's processing to the batch that finishes it (save_batch):
// the outcome that carries it is final only once Finish has succeeded.
#ifndef CONCORD_HOST_TOOL_STAGED_SAVE_H_
#define CONCORD_HOST_TOOL_STAGED_SAVE_H_

#include <cstdint>
#include <string>

namespace concord::tool {

class StagedSave {
 public:
  virtual ~StagedSave() = default;
  // The new file's size.
  virtual uint64_t Bytes() const = 0;
  // Puts the new file on the disk; may run on another thread.
  virtual bool Flush(std::string* reason) = 0;
  // After Flush: puts it in place of the original.
  virtual bool Finish(std::string* reason) = 0;
};

}  // namespace concord::tool

#endif  // CONCORD_HOST_TOOL_STAGED_SAVE_H_
