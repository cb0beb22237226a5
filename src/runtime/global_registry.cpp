// SPDX-License-Identifier: MIT
//
// Load and unload are realised with static objects of this one translation
// unit, so their order is fixed: the registry is constructed first and the
// three locks after it; at unload the locks go first (in reverse order) and
// the registry last, whose destruction terminates the singletons.
#include "runtime/global_registry.h"

#include <list>

#include "concord/concord.h"

namespace mxCOMNs {
namespace {

class Registry {
 public:
  ~Registry() { TerminateGlobalObjects(); }
  std::list<ManagedGlobalObject*> objects;
};

Registry g_registry;
ProcessLock g_registry_lock;
ProcessLock g_vocabulary_creation_lock;
ProcessLock g_manager_creation_lock;

}  // namespace

ProcessLock& RegistryLock() { return g_registry_lock; }
ProcessLock& VocabularyCreationLock() { return g_vocabulary_creation_lock; }
ProcessLock& ManagerCreationLock() { return g_manager_creation_lock; }

int32_t RegisterGlobalObject(ManagedGlobalObject* object) {
  if (object == nullptr) return MX_E_POINTER;
  std::lock_guard<ProcessLock> hold(g_registry_lock);
  if (object->registered_) return MX_E_ALREADYREGISTERED;
  try {
    g_registry.objects.push_back(object);
  } catch (...) {
    return MX_E_OUTOFMEMORY;
  }
  object->registered_ = true;
  object->OnRegistered();
  return 0;
}

void TerminateGlobalObjects() {
  // Terminate may not register anything new, so a plain walk is safe.
  for (ManagedGlobalObject* object : g_registry.objects) object->Terminate();
  g_registry.objects.clear();
}

size_t RegisteredGlobalObjectCount() {
  std::lock_guard<ProcessLock> hold(g_registry_lock);
  return g_registry.objects.size();
}

}  // namespace mxCOMNs
