// SPDX-License-Identifier: MIT
#include "runtime/global_registry.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "concord/concord.h"
#include "policy/condition_table_mgr.h"
#include "support/result_assert.h"

namespace {

// Lives until the registry terminates it at exit.
class Singleton final : public mxCOMNs::ManagedGlobalObject {
 public:
  // Deletes itself, so an instance must come from new and must not be touched once it has been
  // terminated.
  void Terminate() override { delete this; }
  void OnRegistered() override { ++registrations; }
  int registrations = 0;
};

TEST(GlobalRegistry, RegistersOnceAndRefusesTheSecondTime) {
  // The test never deletes the object: once registered, it belongs to the registry.
  auto* object = new Singleton;
  // Counted relative to a starting value, because other tests in the same process may have
  // registered objects.
  const size_t before = mxCOMNs::RegisteredGlobalObjectCount();
  EXPECT_FALSE(object->registered());
  EXPECT_HR(MX_S_OK, mxCOMNs::RegisterGlobalObject(object));
  EXPECT_TRUE(object->registered());
  EXPECT_EQ(object->registrations, 1);
  EXPECT_HR(MX_E_ALREADYREGISTERED, mxCOMNs::RegisterGlobalObject(object));
  // The refused call must not announce the object again or add a second entry, which would
  // terminate it twice.
  EXPECT_EQ(object->registrations, 1);
  EXPECT_EQ(mxCOMNs::RegisteredGlobalObjectCount(), before + 1);
  EXPECT_HR(MX_E_POINTER, mxCOMNs::RegisterGlobalObject(nullptr));
}

TEST(GlobalRegistry, LocksExistFromLoad) {
  EXPECT_TRUE(mxCOMNs::RegistryLock().initialized());
  EXPECT_TRUE(mxCOMNs::VocabularyCreationLock().initialized());
  EXPECT_TRUE(mxCOMNs::ManagerCreationLock().initialized());
}

// Threads creating the manager at once create and register exactly one.
TEST(EnsureTableManager, ConcurrentCallersShareOneManager) {
  constexpr int kThreads = 16;
  std::vector<ConcordNs::MWGConditionTableMgr*> seen(kThreads);
  std::atomic<int> ready{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&, i] {
      ready.fetch_add(1);
      // Spins until all 16 threads are running, so that their calls to EnsureTableManager overlap.
      while (ready.load() < kThreads) {
      }
      EXPECT_HR(MX_S_OK, ConcordNs::EnsureTableManager());
      // Each thread stores into its own element; the elements are compared only after the joins.
      seen[i] = ConcordNs::TableManager();
    });
  }
  for (std::thread& t : threads) t.join();
  ASSERT_NE(seen[0], nullptr);
  for (auto* manager : seen) EXPECT_EQ(manager, seen[0]);
  EXPECT_TRUE(seen[0]->registered());
}

}  // namespace
