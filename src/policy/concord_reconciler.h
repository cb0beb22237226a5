// SPDX-License-Identifier: MIT
// The policy object a host works with: it checks arguments and the mode,
// turns path texts into block lists and hands every request to the condition
// table selected for the file's format. It holds no metadata and no
// per-call state.
#ifndef CONCORD_POLICY_CONCORD_RECONCILER_H_
#define CONCORD_POLICY_CONCORD_RECONCILER_H_

#include <cstdint>

#include "concord/concord.h"
#include "policy/concord_info.h"
#include "policy/parsed_query_cache.h"
#include "runtime/interface_impl.h"

namespace ConcordNs {

class MWGConditionTable;

class CmxConcordReconciler : public mxCOMNs::CmxInterfaceImplObjectRoot<mxCOMNs::MultiThreadPolicy>,
                             public CmxConcord_i,
                             public ConcordInfo {
 public:
  CMX_BEGIN_INTERFACE_MAP(CmxConcordReconciler, CmxConcord_i)
  CMX_INTERFACE_ENTRY(CmxConcord_i)
  CMX_END_INTERFACE_MAP()

  int32_t SetMode(uint32_t mode) override;
  uint32_t GetMode() override { return mode_; }
  int32_t SetFormatCode(uint32_t code) override;
  uint32_t GetFormatCode() override { return format_code_; }
  const IimDigestPaths* GetDigestPaths() override;
  int32_t Read(CmxPathBlockList_i* path, CmxMetadataStore_i* store, CmxVariant_i* value) override;
  int32_t ReadText(const char16_t* path, CmxMetadataStore_i* store, CmxVariant_i* value) override;
  int32_t Write(CmxPathBlockList_i* path, CmxMetadataStore_i* store, CmxVariant_i* value) override;
  int32_t WriteText(const char16_t* path, CmxMetadataStore_i* store, CmxVariant_i* value) override;
  int32_t Remove(CmxPathBlockList_i* path, CmxMetadataStore_i* store) override;
  int32_t RemoveText(const char16_t* path, CmxMetadataStore_i* store) override;
  int32_t Synchronize(CmxMetadataStore_i* store) override;

  // The manager must exist before any policy can select a table.
  int32_t FinalConstruct();
  void FinalRelease() {
    table_ = nullptr;
    parsed_queries_.Clear();
  }

  ConcordInfo* Info() { return this; }

 protected:
  CmxConcordReconciler() = default;
  virtual ~CmxConcordReconciler() = default;

 private:
  int32_t Dispatch(uint32_t operation, CmxPathBlockList_i* path, CmxMetadataStore_i* store,
                   CmxVariant_i* value);
  int32_t DispatchText(uint32_t operation, const char16_t* path, CmxMetadataStore_i* store,
                       CmxVariant_i* value);

  uint32_t mode_ = CMX_MODE_KEEP_IIM;
  uint32_t format_code_ = 0;
  MWGConditionTable* table_ = nullptr;  // owned by the table manager
  ParsedQueryCache parsed_queries_;     // of ReadText, WriteText and RemoveText
};

using CmxConcordReconcilerObject = mxCOMNs::CmxInterfaceImplObject<CmxConcordReconciler>;

}  // namespace ConcordNs

#endif  // CONCORD_POLICY_CONCORD_RECONCILER_H_
