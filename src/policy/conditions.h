// SPDX-License-Identifier: MIT
// The fourteen properties as rows of one table (conditions.cpp), and the
// conditions made from them.
#ifndef CONCORD_POLICY_CONDITIONS_H_
#define CONCORD_POLICY_CONDITIONS_H_

#include <cstdint>
#include <memory>
#include <span>

#include "policy/condition_row.h"

namespace ConcordNs {

// Each property's position in a condition table; index 0 is asked first.
enum ConditionIndex : uint32_t {
  kRating = 0,
  kDescription = 1,
  kKeywords = 2,
  kOrientation = 3,
  kCreator = 4,
  kCopyright = 5,
  kDateTime = 6,
  kDateDigitized = 7,
  kModDate = 8,
  kLocationCreated = 9,
  kCity = 10,
  kCountry = 11,
  kState = 12,
  kSublocation = 13,
  kConditionCount = 14,
};

// The rows in index order.
std::span<const ConditionRow> ConditionRows();

// A new, uninitialised condition of the row's kind. Throws std::bad_alloc.
std::unique_ptr<ConditionBase> CreateCondition(const ConditionRow& row);

}  // namespace ConcordNs

#endif  // CONCORD_POLICY_CONDITIONS_H_
