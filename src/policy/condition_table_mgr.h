// SPDX-License-Identifier: MIT
// The process-wide manager that builds each format family's condition table
// once, on first demand, and shares it with every policy object.
#ifndef CONCORD_POLICY_CONDITION_TABLE_MGR_H_
#define CONCORD_POLICY_CONDITION_TABLE_MGR_H_

#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>

#include "runtime/global_registry.h"

namespace ConcordNs {

class MWGConditionTable;

class MWGConditionTableMgr final : public mxCOMNs::ManagedGlobalObject {
 public:
  // 0 and a new, empty manager; MX_E_POINTER for a null out;
  // MX_E_OUTOFMEMORY.
  static int32_t Create(MWGConditionTableMgr** out);

  // The shared, initialised table of the code's family, or null when the
  // code has no family or the table cannot be built.
  MWGConditionTable* GetTable(uint32_t format_code);

  // How many family tables have been built; takes the manager's lock.
  size_t TableCount();

  void Terminate() override;

  ~MWGConditionTableMgr() override;

 private:
  MWGConditionTableMgr() = default;
  void DestroyTables();

  // Keyed by the family's macro table, compared by identity.
  std::map<const void*, MWGConditionTable*> tables_;
  mxCOMNs::ProcessLock lock_;
};

// Creates and registers the manager once per process; 0 when it exists.
int32_t EnsureTableManager();

// The manager, or null before the first successful EnsureTableManager.
MWGConditionTableMgr* TableManager();

}  // namespace ConcordNs

#endif  // CONCORD_POLICY_CONDITION_TABLE_MGR_H_
