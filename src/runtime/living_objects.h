// SPDX-License-Identifier: MIT
// The process-wide count of living component objects.
#ifndef CONCORD_RUNTIME_LIVING_OBJECTS_H_
#define CONCORD_RUNTIME_LIVING_OBJECTS_H_

#include <cstdint>

namespace mxCOMNs {

void IncrementLivingObjects();
void DecrementLivingObjects();
uint32_t LivingObjectCount();

}  // namespace mxCOMNs

#endif  // CONCORD_RUNTIME_LIVING_OBJECTS_H_
