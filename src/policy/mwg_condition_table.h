// SPDX-License-Identifier: MIT
// One condition for each of the fourteen rows (conditions.cpp), initialised
// for one format family. Every request is offered to the conditions in index order
// until one claims it. After its one-time initialisation the table and its
// conditions never change, so one table serves requests from any thread.
#ifndef CONCORD_POLICY_MWG_CONDITION_TABLE_H_
#define CONCORD_POLICY_MWG_CONDITION_TABLE_H_

#include <cstdint>
#include <memory>
#include <vector>

#include "concord/concord.h"
#include "policy/concord_info.h"
#include "policy/condition_table_i.h"
#include "policy/conditions.h"
#include "policy/general_property.h"
#include "policy/iim_digest.h"

namespace ConcordNs {

class MWGConditionTable final : public ConditionTable_i {
 public:
  // A new, uninitialised table with a condition for each row.
  // CONCORD_E_POINTER for a null out; CONCORD_E_OUTOFMEMORY, with nothing
  // left behind, when an allocation fails.
  static int32_t Create(MWGConditionTable** out);

  // A table of the given conditions, in index order.
  explicit MWGConditionTable(std::vector<std::unique_ptr<ConditionBase>> conditions) noexcept;
  ~MWGConditionTable() override;

  // Lets every condition parse its paths for the format, once: later calls
  // return 0 and do nothing, even after a first call that reported failures.
  // CONCORD_S_PARTIAL when a condition failed; it stays in the table and is
  // asked like the others. CONCORD_E_OUTOFMEMORY when a condition failed for
  // want of memory: such a table lacks paths its family has and must not be
  // shared.
  int32_t Initialize(uint32_t format_code);

  // The first answer whose low 16 bits are not those of CONCORD_E_NOTMINE;
  // the last condition's refusal when nobody owns the path, 0 without
  // conditions. operation: 1 read, 2 write, 4 remove.
  int32_t Dispatch(CmxPathBlockList_i* query, CmxMetadataStore_i* store, ConcordInfo* info,
                   uint32_t operation, CmxVariant_i* value);

  // Every condition synchronises in index order; the first negative result
  // stops the pass and is returned, else the last condition's result.
  int32_t Synchronize(CmxMetadataStore_i* store, ConcordInfo* info);

  // "/$(IIM-HASH)" and "/$(IPTC)" for the family, or null when the family
  // has neither.
  const IimDigestPaths* DigestPaths() const {
    return digest_paths_.family != nullptr ? &digest_paths_ : nullptr;
  }

  ConditionBase* GetCondition(uint32_t index) override;
  uint32_t GetConditionCount() const { return static_cast<uint32_t>(conditions_.size()); }

 private:
  std::vector<std::unique_ptr<ConditionBase>> conditions_;
  IimDigestPaths digest_paths_;
  bool initialized_ = false;
};

}  // namespace ConcordNs

#endif  // CONCORD_POLICY_MWG_CONDITION_TABLE_H_
