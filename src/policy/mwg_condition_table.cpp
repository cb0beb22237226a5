// SPDX-License-Identifier: MIT
#include "policy/mwg_condition_table.h"

#include <utility>

#include "policy/condition_city.h"
#include "policy/condition_copyright.h"
#include "policy/condition_country.h"
#include "policy/condition_creator.h"
#include "policy/condition_date_digitized.h"
#include "policy/condition_date_time.h"
#include "policy/condition_description.h"
#include "policy/condition_keywords.h"
#include "policy/condition_location_created.h"
#include "policy/condition_mod_date.h"
#include "policy/condition_orientation.h"
#include "policy/condition_rating.h"
#include "policy/condition_state.h"
#include "policy/condition_sublocation.h"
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
    conditions.push_back(std::make_unique<CConditionRating>());
    conditions.push_back(std::make_unique<CConditionDescription>());
    conditions.push_back(std::make_unique<CConditionKeywords>());
    conditions.push_back(std::make_unique<CConditionOrientation>());
    conditions.push_back(std::make_unique<CConditionCreator>());
    conditions.push_back(std::make_unique<CConditionCopyright>());
    conditions.push_back(std::make_unique<CConditionDateTime>());
    conditions.push_back(std::make_unique<CConditionDateDigitized>());
    conditions.push_back(std::make_unique<CConditionModDate>());
    conditions.push_back(std::make_unique<CConditionLocationCreated>());
    conditions.push_back(std::make_unique<CConditionCity>());
    conditions.push_back(std::make_unique<CConditionCountry>());
    conditions.push_back(std::make_unique<CConditionState>());
    conditions.push_back(std::make_unique<CConditionSublocation>());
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
  mxCOMNs::CmxQueryParser parser;
  int32_t result = MX_S_OK;
  for (const std::unique_ptr<ConditionBase>& condition : conditions_) {
    const int32_t initialized = condition->Initialize(format_code, &parser);
    // A path the family lacks is the family's; a path that could not be
    // stored is a failure of this build, which must not be kept as the
    // family's table for the rest of the process.
    if (mxCOMNs::IsOutOfMemory(initialized)) return CONCORD_E_OUTOFMEMORY;
    if (CMX_FAILED(initialized)) result = CONCORD_S_PARTIAL;
  }
  // A family without the digest has no paths for it, and its reads never
  // weigh IPTC; only a failure to store them is one of this build.
  const int32_t digest = digest_paths_.Parse(format_code);
  if (mxCOMNs::IsOutOfMemory(digest)) return CONCORD_E_OUTOFMEMORY;
  return result;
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
