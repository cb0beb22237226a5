// SPDX-License-Identifier: MIT
// The batch calls of concord._concord (read_many, check_many, sync_many,
// write_many), added to the module by its definition.
#ifndef CONCORD_PYTHON_BATCH_CALLS_H_
#define CONCORD_PYTHON_BATCH_CALLS_H_

#include <pybind11/pybind11.h>

#include "concord/files.h"

// Raises concord.Error for a failed call; never returns.
using RaiseFunction = void (*)(const concord_error& err);

void AddBatchCalls(pybind11::module_& m, RaiseFunction raise);

#endif  // CONCORD_PYTHON_BATCH_CALLS_H_
