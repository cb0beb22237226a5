// SPDX-License-Identifier: MIT
#include "policy/condition_table_mgr.h"

#include <atomic>
#include <new>

#include "concord/concord.h"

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

MWGConditionTable* MWGConditionTableMgr::GetTable(uint32_t /*format_code*/) {
  // No format family has condition rules yet, so no code finds a table.
  return nullptr;
}

void MWGConditionTableMgr::DestroyTables() { tables_.clear(); }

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
