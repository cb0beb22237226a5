// SPDX-License-Identifier: MIT
// The object model as a host meets it: identity, reference counts, the
// living-object count and the two exports.
#include <gtest/gtest.h>

#include "concord/concord.h"
#include "policy/condition_table_mgr.h"
#include "runtime/com_ptr.h"
#include "runtime/global_registry.h"
#include "support/result_assert.h"

namespace {

using mxCOMNs::CmxPtr;

// {00000000-0000-0000-0000-000000000000}: implemented by nobody.
constexpr CmxIID kForeignIid = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};

// The returned pointer holds the only reference, so the factory goes away with it unless the
// caller takes more.
CmxPtr<CmxConcordFactory_i> MakeFactory() {
  CmxPtr<CmxConcordFactory_i> factory;
  EXPECT_HR(MX_S_OK,
            CreateObject(&CLSID_CmxConcordFactory, &IID_CmxConcordFactory_i, factory.PutVoid()));
  return factory;
}

TEST(CreateObject, ChecksOutPointerBeforeClass) {
  EXPECT_HR(MX_E_POINTER,
            CreateObject(&CLSID_CmxConcordFactory, &IID_CmxConcordFactory_i, nullptr));
  // Both the class and the out pointer are wrong here; the pointer error must win.
  EXPECT_HR(MX_E_POINTER, CreateObject(&kForeignIid, &IID_CmxConcordFactory_i, nullptr));
}

TEST(CreateObject, RefusesForeignClassWithoutWritingOut) {
  // A non-null marker that is never dereferenced. It tells an untouched out pointer apart from one
  // that was set to null.
  void* out = reinterpret_cast<void*>(0x1);
  EXPECT_HR(MX_E_CLASSNOTAVAILABLE, CreateObject(&kForeignIid, &IID_CmxConcordFactory_i, &out));
  EXPECT_EQ(out, reinterpret_cast<void*>(0x1));
  // A null class identifier is answered like an unknown class, not as a bad pointer.
  EXPECT_HR(MX_E_CLASSNOTAVAILABLE, CreateObject(nullptr, &IID_CmxConcordFactory_i, &out));
}

// The factory answers its own interface and the root; the policy comes only
// from CreatePolicy.
TEST(CreateObject, InterfaceChoice) {
  // Other objects may be alive already, so only the difference from this value is checked.
  const uint32_t before = GetLivingObjectCount();
  struct Row {
    const CmxIID* iid;
    int32_t expected;
  } rows[] = {
      {&IID_CmxConcordFactory_i, MX_S_OK},
      {&IID_CmxUnknown_i, MX_S_OK},
      {&IID_CmxConcord_i, MX_E_NOINTERFACE},
      {&IID_CmxVariant_i, MX_E_NOINTERFACE},
  };
  for (const Row& row : rows) {
    void* out = reinterpret_cast<void*>(0x1);
    EXPECT_HR(row.expected, CreateObject(&CLSID_CmxConcordFactory, row.iid, &out));
    if (CMX_SUCCEEDED(row.expected)) {
      ASSERT_NE(out, nullptr);
      // CreateObject hands over one reference. Adopt takes it without adding another, so the
      // object is released at the end of the row and the next row starts from the same count.
      CmxPtr<CmxUnknown_i> held = CmxPtr<CmxUnknown_i>::Adopt(static_cast<CmxUnknown_i*>(out));
      CmxPtr<CmxConcordFactory_i> factory;
      EXPECT_HR(MX_S_OK, held->QueryInterface(&IID_CmxConcordFactory_i, factory.PutVoid()));
      // Two pointers are held by now, but to one object: the count follows objects, not references
      // or interfaces.
      EXPECT_EQ(GetLivingObjectCount(), before + 1);
    } else {
      // A refused interface clears the out pointer, unlike a refused class, which leaves it as it
      // was.
      EXPECT_EQ(out, nullptr);
      EXPECT_EQ(GetLivingObjectCount(), before);
    }
  }
}

TEST(QueryInterface, NullOutAndForeignIdentifier) {
  CmxPtr<CmxConcordFactory_i> factory = MakeFactory();
  EXPECT_HR(MX_E_POINTER, factory->QueryInterface(&IID_CmxConcordFactory_i, nullptr));
  void* out = reinterpret_cast<void*>(0x1);
  EXPECT_HR(MX_E_NOINTERFACE, factory->QueryInterface(&kForeignIid, &out));
  EXPECT_EQ(out, nullptr);
  // Neither call changed the count.
  EXPECT_EQ(factory->AddRef(), 2u);
  // Back at 1, the reference still owned by the smart pointer.
  EXPECT_EQ(factory->Release(), 1u);
}

TEST(QueryInterface, PolicyAnswersOnlyItsInterfaceAndRoot) {
  CmxPtr<CmxConcordFactory_i> factory = MakeFactory();
  CmxPtr<CmxConcord_i> policy;
  ASSERT_HR(MX_S_OK, factory->CreatePolicy(nullptr, policy.Put()));
  const CmxIID* refused[] = {&IID_CmxConcordFactory_i, &IID_CmxVariant_i, &IID_CmxStream_i,
                             &IID_CmxPathBlockList_i, &kForeignIid};
  for (const CmxIID* iid : refused) {
    void* out = reinterpret_cast<void*>(0x1);
    EXPECT_HR(MX_E_NOINTERFACE, policy->QueryInterface(iid, &out));
    EXPECT_EQ(out, nullptr);
  }
  void* root = nullptr;
  ASSERT_HR(MX_S_OK, policy->QueryInterface(&IID_CmxUnknown_i, &root));
  // The root interface has the same address as the policy's own, so hosts can compare root
  // pointers to tell whether two references mean one object.
  EXPECT_EQ(root, static_cast<void*>(policy.get()));
  // The query added a reference that the raw pointer will not drop by itself; left in place, it
  // would keep the policy alive and upset later living-object counts.
  static_cast<CmxUnknown_i*>(root)->Release();
}

TEST(LivingObjects, CountsFactoryAndPolicy) {
  const uint32_t before = GetLivingObjectCount();
  {
    CmxPtr<CmxConcordFactory_i> factory = MakeFactory();
    EXPECT_EQ(GetLivingObjectCount(), before + 1);
    CmxPtr<CmxConcord_i> policy;
    ASSERT_HR(MX_S_OK, factory->CreatePolicy(nullptr, policy.Put()));
    EXPECT_EQ(GetLivingObjectCount(), before + 2);
    // An extra reference changes the policy's own count but creates no new object.
    EXPECT_EQ(policy->AddRef(), 2u);
    EXPECT_EQ(policy->Release(), 1u);
  }
  // Both smart pointers went out of scope with the block, the policy first and then the factory.
  EXPECT_EQ(GetLivingObjectCount(), before);
}

TEST(CreatePolicy, NullOutLeavesNoPolicy) {
  CmxPtr<CmxConcordFactory_i> factory = MakeFactory();
  const uint32_t before = GetLivingObjectCount();
  EXPECT_HR(MX_E_POINTER, factory->CreatePolicy(nullptr, nullptr));
  EXPECT_EQ(GetLivingObjectCount(), before);
}

TEST(CreatePolicy, ManyPoliciesShareOneManager) {
  CmxPtr<CmxConcordFactory_i> factory = MakeFactory();
  CmxPtr<CmxConcord_i> first;
  ASSERT_HR(MX_S_OK, factory->CreatePolicy(nullptr, first.Put()));
  // Read after the first policy exists, because creating a policy is what guarantees the manager.
  ConcordNs::MWGConditionTableMgr* manager = ConcordNs::TableManager();
  ASSERT_NE(manager, nullptr);
  // Also taken after the first policy, so that the manager's own registration is already included
  // and the 20 further policies must add nothing.
  const size_t registered = mxCOMNs::RegisteredGlobalObjectCount();
  for (int i = 0; i < 20; ++i) {
    CmxPtr<CmxConcord_i> policy;
    // The first argument is an arbitrary non-null value that points to no object; creation must
    // succeed with it just as it does with null.
    ASSERT_HR(MX_S_OK, factory->CreatePolicy(reinterpret_cast<void*>(0x1234), policy.Put()));
  }
  EXPECT_EQ(ConcordNs::TableManager(), manager);
  EXPECT_EQ(mxCOMNs::RegisteredGlobalObjectCount(), registered);
}

}  // namespace
