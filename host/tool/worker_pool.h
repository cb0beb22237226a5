// SPDX-License-Identifier: MIT
// Runs the files in forked worker processes, because exiv2's XMP toolkit
// serialises every decode and encode behind one process-wide lock and
// threads therefore do not scale; each worker sends every outcome back over
// its own pipe.
#ifndef CONCORD_HOST_TOOL_WORKER_POOL_H_
#define CONCORD_HOST_TOOL_WORKER_POOL_H_

#include <functional>
#include <string>
#include <vector>

#include "host/tool/file_runner.h"

namespace concord::tool {

// Called in the parent once per file, in the order the outcomes arrive.
using OutcomeDelivery = std::function<void(size_t index, FileOutcome outcome)>;

// Forks up to workers processes, each inheriting processor, which must have
// been made (and exiv2 initialised) on the only thread of this process. The
// workers take the files one at a time from a shared counter. A file whose
// worker dies before reporting it fails with one error line. Returns false,
// having delivered nothing, when not one worker could be started.
bool RunInWorkerProcesses(const std::vector<std::string>& files, size_t workers,
                          FileProcessor& processor, const OutcomeDelivery& deliver);

}  // namespace concord::tool

#endif  // CONCORD_HOST_TOOL_WORKER_POOL_H_
