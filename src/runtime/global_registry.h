// SPDX-License-Identifier: MIT
// Process-wide singletons and locks. The registry terminates every registered
// singleton, in registration order, when the library is unloaded.
#ifndef CONCORD_RUNTIME_GLOBAL_REGISTRY_H_
#define CONCORD_RUNTIME_GLOBAL_REGISTRY_H_

#include <cstdint>
#include <mutex>

namespace mxCOMNs {

class ManagedGlobalObject {
 public:
  ManagedGlobalObject() = default;
  ManagedGlobalObject(const ManagedGlobalObject&) = delete;
  ManagedGlobalObject& operator=(const ManagedGlobalObject&) = delete;
  virtual ~ManagedGlobalObject() = default;

  // Called once at unload: release what is held and destroy this object.
  virtual void Terminate() = 0;
  // Called once, under the registry lock, right after registration.
  virtual void OnRegistered() {}

  bool registered() const { return registered_; }

 private:
  friend int32_t RegisterGlobalObject(ManagedGlobalObject* object);
  bool registered_ = false;
};

// 0, or MX_E_ALREADYREGISTERED when the object is registered already (the
// registry is then unchanged), or MX_E_POINTER for null.
int32_t RegisterGlobalObject(ManagedGlobalObject* object);

// Runs at unload, single-threaded and without a lock: terminates every
// registered object from the first registered to the last, then empties the
// registry.
void TerminateGlobalObjects();

// A process-wide lock with the flag that tells whether it has been created
// and not yet deleted.
class ProcessLock {
 public:
  ProcessLock() noexcept : initialized_(true) {}
  ~ProcessLock() { initialized_ = false; }
  ProcessLock(const ProcessLock&) = delete;
  ProcessLock& operator=(const ProcessLock&) = delete;

  void lock() { mutex_.lock(); }
  void unlock() { mutex_.unlock(); }
  bool initialized() const { return initialized_; }

 private:
  std::mutex mutex_;
  bool initialized_;
};

// Lock order: manager creation before registry; a condition-table manager's
// own lock before vocabulary creation before registry.
ProcessLock& RegistryLock();
ProcessLock& VocabularyCreationLock();
ProcessLock& ManagerCreationLock();

// For tests: how many singletons are registered.
size_t RegisteredGlobalObjectCount();

}  // namespace mxCOMNs

#endif  // CONCORD_RUNTIME_GLOBAL_REGISTRY_H_
