// SPDX-License-Identifier: MIT
#include "policy/condition_table_mgr.h"

#include <atomic>
#include <new>

#include "concord/concord.h"
#include "policy/mwg_condition_table.h"
#include "query/quick_lookup_table.h"

namespace ConcordNs {
namespace {

// Published once, after the manager is fully built and registered; the
// acquire load on the fast path pairs with the release store below, so a
// reader that sees the pointer sees a complete manager.
constinit std::atomic<MWGConditionTableMgr*> g_manager{nullptr};

}  // namespace

int32_t MWGConditionTableMgr::Create(MWGConditionTableMgr** out) {
  if (out == nullptr) return MX_E_POINTER;
  *out = new (std::nothrow) MWGConditionTableMgr();
  return *out != nullptr ? MX_S_OK : MX_E_OUTOFMEMORY;
}

MWGConditionTable* MWGConditionTableMgr::GetTable(uint32_t format_code) {
  // The family's macro table is its identity: every code that expands paths
  // the same way shares one table.
  const void* family = mxCOMNs::QuickLookUpTable::FindMacroTable(format_code);
  if (family == nullptr) return nullptr;

  // Held across creation and initialisation, so a table is built once and
  // nobody sees one that is not initialised.
  std::lock_guard<mxCOMNs::ProcessLock> hold(lock_);
  if (auto found = tables_.find(family); found != tables_.end()) return found->second;

  MWGConditionTable* table = nullptr;
  if (CMX_FAILED(MWGConditionTable::Create(&table))) return nullptr;
  // The first caller's code initialises the table for the whole family.
  if (CMX_FAILED(table->Initialize(format_code))) {
    delete table;
    return nullptr;
  }
  try {
    tables_.emplace(family, table);
  } catch (...) {
    delete table;
    return nullptr;
  }
  return table;
}

size_t MWGConditionTableMgr::TableCount() {
  std::lock_guard<mxCOMNs::ProcessLock> hold(lock_);
  return tables_.size();
}

void MWGConditionTableMgr::DestroyTables() {
  for (auto& [family, table] : tables_) delete table;
  tables_.clear();
}

void MWGConditionTableMgr::Terminate() {
  DestroyTables();
  // The pointer is never reset while the library is loaded; Terminate runs
  // only at unload.
  delete this;
}

MWGConditionTableMgr::~MWGConditionTableMgr() { DestroyTables(); }

int32_t EnsureTableManager() {
  if (g_manager.load(std::memory_order_acquire) != nullptr) return MX_S_OK;
  std::lock_guard<mxCOMNs::ProcessLock> hold(mxCOMNs::ManagerCreationLock());
  if (g_manager.load(std::memory_order_relaxed) != nullptr) return MX_S_OK;
  MWGConditionTableMgr* manager = nullptr;
  int32_t result = MWGConditionTableMgr::Create(&manager);
  if (CMX_FAILED(result)) return result;
  result = mxCOMNs::RegisterGlobalObject(manager);
  if (CMX_FAILED(result)) {
    delete manager;
    return result;
  }
  g_manager.store(manager, std::memory_order_release);
  return result;
}

MWGConditionTableMgr* TableManager() { return g_manager.load(std::memory_order_acquire); }

}  // namespace ConcordNs
