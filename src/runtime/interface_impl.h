// SPDX-License-Identifier: MIT
//
// The component object model: every object that crosses the library boundary
// is a class T built on CmxInterfaceImplObjectRoot and made concrete as
// CmxInterfaceImplObject<T>, which supplies QueryInterface over T's interface
// map, the reference count and creation.
//
// A component class states its interfaces as data and nothing else:
//
//   class CmxThing : public CmxInterfaceImplObjectRoot<MultiThreadPolicy>,
//                    public CmxThing_i {
//    public:
//     CMX_BEGIN_INTERFACE_MAP(CmxThing, CmxThing_i)
//       CMX_INTERFACE_ENTRY(CmxThing_i)
//     CMX_END_INTERFACE_MAP()
//     ... interface operations ...
//    protected:
//     virtual ~CmxThing();
//   };
//
// The second macro argument is the primary interface, answered for the root
// identifier.
#ifndef CONCORD_RUNTIME_INTERFACE_IMPL_H_
#define CONCORD_RUNTIME_INTERFACE_IMPL_H_

#include <atomic>
#include <cstdint>
#include <new>
#include <span>
#include <type_traits>

#include "concord/concord.h"
#include "runtime/living_objects.h"

namespace mxCOMNs {

// Holds the reference count and counts the object among the living ones for
// exactly as long as the object's members exist.
class CmxInterfaceImplBase {
 public:
  CmxInterfaceImplBase(const CmxInterfaceImplBase&) = delete;
  CmxInterfaceImplBase& operator=(const CmxInterfaceImplBase&) = delete;

 protected:
  CmxInterfaceImplBase() { IncrementLivingObjects(); }
  ~CmxInterfaceImplBase() { DecrementLivingObjects(); }

  std::atomic<uint32_t> ref_count_{0};
};

struct MultiThreadPolicy {
  // An increment needs no ordering: whoever adds a reference already holds
  // one. The decrement is acquire-release so that every write made through
  // any reference happens before the object is destroyed by the last one.
  static uint32_t Increment(std::atomic<uint32_t>& value) {
    return value.fetch_add(1, std::memory_order_relaxed) + 1;
  }
  static uint32_t Decrement(std::atomic<uint32_t>& value) {
    return value.fetch_sub(1, std::memory_order_acq_rel) - 1;
  }
};

template <class ThreadPolicy>
class CmxInterfaceImplObjectRoot : public CmxInterfaceImplBase {
 protected:
  uint32_t InternalAddRef() { return ThreadPolicy::Increment(ref_count_); }
  uint32_t InternalRelease() { return ThreadPolicy::Decrement(ref_count_); }

  // Hooks a class may hide with its own: FinalConstruct runs once the new
  // object holds its first reference (a failure destroys it), FinalRelease
  // when the last reference goes, before destruction.
  int32_t FinalConstruct() { return MX_S_OK; }
  void FinalRelease() {}
};

// One row of an interface map: the identifier and how to reach that
// interface from the object.
struct InterfaceMapEntry {
  const CmxIID* iid;
  void* (*cast)(void* self);
};

template <class T, class I>
void* InterfaceCast(void* self) {
  return static_cast<I*>(static_cast<T*>(self));
}

#define CMX_BEGIN_INTERFACE_MAP(Class, Primary)                         \
  using InterfaceMapOwner = Class;                                      \
  using PrimaryInterface = Primary;                                     \
  static std::span<const ::mxCOMNs::InterfaceMapEntry> InterfaceMap() { \
    static constexpr ::mxCOMNs::InterfaceMapEntry kEntries[] = {
#define CMX_INTERFACE_ENTRY(Interface) \
  {&IID_##Interface, &::mxCOMNs::InterfaceCast<InterfaceMapOwner, Interface>},
#define CMX_END_INTERFACE_MAP() \
  }                             \
  ;                             \
  return kEntries;              \
  }

template <class T>
class CmxInterfaceImplObject final : public T {
 public:
  using Primary = typename T::PrimaryInterface;

  int32_t QueryInterface(const CmxIID* iid, void** out) override {
    if (out == nullptr) return MX_E_POINTER;
    if (iid == nullptr) {
      *out = nullptr;
      return MX_E_POINTER;
    }
    for (const InterfaceMapEntry& entry : T::InterfaceMap()) {
      if (*entry.iid == *iid) {
        *out = entry.cast(static_cast<T*>(this));
        AddRef();
        return MX_S_OK;
      }
    }
    if (*iid == IID_CmxUnknown_i) {
      *out = static_cast<Primary*>(this);
      AddRef();
      return MX_S_OK;
    }
    *out = nullptr;
    return MX_E_NOINTERFACE;
  }

  uint32_t AddRef() override { return this->InternalAddRef(); }

  uint32_t Release() override {
    const uint32_t count = this->InternalRelease();
    if (count == 0) {
      this->FinalRelease();
      delete this;
    }
    return count;
  }

  // Creates an object and returns its interface for iid with one reference.
  // On any failure out is null and nothing stays alive or counted.
  static int32_t CreateInstance(const CmxIID* iid, void** out) {
    if (out == nullptr) return MX_E_POINTER;
    *out = nullptr;
    CmxInterfaceImplObject* object = nullptr;
    const int32_t created = CreateObject(&object);
    if (CMX_FAILED(created)) return created;
    const int32_t result = object->QueryInterface(iid, out);
    object->Release();
    return result;
  }

  // Short form: the primary interface with one reference.
  static int32_t CreateInstance(Primary** out) {
    return CreateInstance(&IID_CmxUnknown_i, reinterpret_cast<void**>(out));
  }

  // Internal form: the concrete object with one reference, for code of the
  // library that needs more than the interfaces.
  static int32_t CreateObject(CmxInterfaceImplObject** out) {
    static_assert(!std::is_destructible_v<T>, "component classes are destroyed by Release only");
    if (out == nullptr) return MX_E_POINTER;
    *out = nullptr;
    CmxInterfaceImplObject* object = nullptr;
    try {
      object = new CmxInterfaceImplObject();
    } catch (const std::bad_alloc&) {
      return MX_E_OUTOFMEMORY;
    } catch (...) {
      return MX_E_FAIL;
    }
    object->AddRef();
    const int32_t constructed = object->FinalConstruct();
    if (CMX_FAILED(constructed)) {
      object->Release();
      return constructed;
    }
    *out = object;
    return MX_S_OK;
  }

 private:
  ~CmxInterfaceImplObject() override = default;
};

}  // namespace mxCOMNs

#endif  // CONCORD_RUNTIME_INTERFACE_IMPL_H_
