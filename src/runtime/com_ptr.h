// SPDX-License-Identifier: MIT
// An owning interface pointer: releases its one reference when it goes.
#ifndef CONCORD_RUNTIME_COM_PTR_H_
#define CONCORD_RUNTIME_COM_PTR_H_

#include <utility>

namespace mxCOMNs {

template <class I>
class CmxPtr {
 public:
  CmxPtr() = default;
  // Takes over a reference the caller already owns.
  static CmxPtr Adopt(I* raw) {
    CmxPtr p;
    p.ptr_ = raw;
    return p;
  }
  // Adds a reference of its own.
  static CmxPtr Share(I* raw) {
    if (raw != nullptr) raw->AddRef();
    return Adopt(raw);
  }
  CmxPtr(const CmxPtr& other) : ptr_(other.ptr_) {
    if (ptr_ != nullptr) ptr_->AddRef();
  }
  CmxPtr(CmxPtr&& other) noexcept : ptr_(std::exchange(other.ptr_, nullptr)) {}
  CmxPtr& operator=(CmxPtr other) noexcept {
    std::swap(ptr_, other.ptr_);
    return *this;
  }
  ~CmxPtr() { Reset(); }

  void Reset() {
    if (ptr_ != nullptr) std::exchange(ptr_, nullptr)->Release();
  }
  // Releases what is held and hands out the slot for an out-parameter.
  I** Put() {
    Reset();
    return &ptr_;
  }
  void** PutVoid() { return reinterpret_cast<void**>(Put()); }
  I* Detach() { return std::exchange(ptr_, nullptr); }

  I* get() const { return ptr_; }
  I* operator->() const { return ptr_; }
  explicit operator bool() const { return ptr_ != nullptr; }

 private:
  I* ptr_ = nullptr;
};

}  // namespace mxCOMNs

#endif  // CONCORD_RUNTIME_COM_PTR_H_
