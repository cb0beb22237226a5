// SPDX-License-Identifier: MIT
// What a condition sees of the table that holds it: its neighbours by index.
#ifndef CONCORD_POLICY_CONDITION_TABLE_I_H_
#define CONCORD_POLICY_CONDITION_TABLE_I_H_

#include <cstdint>

namespace ConcordNs {

class ConditionBase;

class ConditionTable_i {
 public:
  // The condition at index, or null when index is not below the number of
  // conditions. The table keeps ownership.
  virtual ConditionBase* GetCondition(uint32_t index) = 0;
  virtual ~ConditionTable_i() = default;
};

}  // namespace ConcordNs

#endif  // CONCORD_POLICY_CONDITION_TABLE_I_H_
