// SPDX-License-Identifier: MIT
#include "policy/mwg_condition_table.h"

#include <utility>

#include "query/query_parser.h"
#include "runtime/result_guard.h"

namespace ConcordNs {
namespace {

// Only the low 16 bits tell a refusal: a condition may refuse with any
// facility or severity.
constexpr uint32_t kNotMineLowBits = static_cast<uint32_t>(CONCORD_E_NOTMINE) & 0xffffu;

bool IsRefusal(int32_t result) {
  return (static_cast<uint32_t>(result) & 0xffffu) == kNotMineLowBits;
}

}  // namespace

int32_t MWGConditionTable::Create(MWGConditionTable** out) {
  if (out == nullptr) return CONCORD_E_POINTER;
  *out = nullptr;
  return mxCOMNs::GuardedCall(mxCOMNs::kTableBuildGuard, [&] {
    std::vector<std::unique_ptr<ConditionBase>> conditions;
    conditions.reserve(kConditionCount);
    for (const ConditionRow& row : ConditionRows()) conditions.push_back(CreateCondition(row));
    *out = new MWGConditionTable(std::move(conditions));
    return MX_S_OK;
  });
}

MWGConditionTable::MWGConditionTable(
    std::vector<std::unique_ptr<ConditionBase>> conditions) noexcept
    : conditions_(std::move(conditions)) {}

MWGConditionTable::~MWGConditionTable() = default;

int32_t MWGConditionTable::Initialize(uint32_t format_code) {
  if (initialized_) return MX_S_OK;
  // Set first, so a pass that reported failures is never repeated.
  initialized_ = true;
  // A path the family lacks is the family's; a path that could not be
  // stored is a failure of this build, which must not be kept as the
  // family's table for the rest of the process: it throws, and the guard
  // reports it.
  return mxCOMNs::GuardedCall(mxCOMNs::kTableBuildGuard, [&] {
    mxCOMNs::CmxQueryParser parser;
    int32_t result = MX_S_OK;
    for (const std::unique_ptr<ConditionBase>& condition : conditions_) {
      const int32_t initialized =
          mxCOMNs::ThrowIfOutOfMemory(condition->Initialize(format_code, &parser));
      if (CMX_FAILED(initialized)) result = CONCORD_S_PARTIAL;
    }
    // A family without the digest has no paths for it, and its reads never
    // weigh IPTC.
    mxCOMNs::ThrowIfOutOfMemory(digest_paths_.Parse(format_code));
    return result;
  });
}

int32_t MWGConditionTable::Dispatch(CmxPathBlockList_i* query, CmxMetadataStore_i* store,
                                    ConcordInfo* info, uint32_t operation, CmxVariant_i* value) {
  int32_t result = MX_S_OK;
  for (const std::unique_ptr<ConditionBase>& condition : conditions_) {
    result = condition->Handle(query, store, info, operation, value);
    if (!IsRefusal(result)) return result;
  }
  return result;
}

int32_t MWGConditionTable::Synchronize(CmxMetadataStore_i* store, ConcordInfo* info) {
  int32_t result = MX_S_OK;
  for (const std::unique_ptr<ConditionBase>& condition : conditions_) {
    result = condition->Synchronize(store, info, this);
    if (CMX_FAILED(result)) return result;
  }
  return result;
}

ConditionBase* MWGConditionTable::GetCondition(uint32_t index) {
  return index < conditions_.size() ? conditions_[index].get() : nullptr;
}

}  // namespace ConcordNs
