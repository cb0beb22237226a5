// SPDX-License-Identifier: MIT
#include "host/tool/digest_refresh_store.h"

#include <new>

namespace concord::tool {
namespace {

// The store's IIM block with the first change flag raised; everything else
// is the block's own.
class ChangedIimBlock final : public CmxIimBlock_i {
 public:
  // Takes over one reference to inner.
  explicit ChangedIimBlock(CmxIimBlock_i* inner) : inner_(inner) {}

  // Answers for the block interface and the base one with the same pointer, and counts the
  // reference the caller receives. Other interfaces are refused here and not passed to inner_,
  // which would hand out the unwrapped block.
  int32_t QueryInterface(const CmxIID* iid, void** out) override {
    if (out == nullptr) return MX_E_POINTER;
    if (iid != nullptr && (*iid == IID_CmxIimBlock_i || *iid == IID_CmxUnknown_i)) {
      *out = static_cast<CmxIimBlock_i*>(this);
      AddRef();
      return MX_S_OK;
    }
    *out = nullptr;
    return MX_E_NOINTERFACE;
  }
  // The count starts at 1 for whoever creates the object, so the creator owes one Release.
  uint32_t AddRef() override { return ++references_; }
  uint32_t Release() override {
    // The count is copied to a local because the object, and references_ with it, is gone after
    // delete.
    const uint32_t left = --references_;
    if (left == 0) delete this;
    return left;
  }

  int32_t HostOperation3() override { return inner_->HostOperation3(); }
  int32_t HostOperation4() override { return inner_->HostOperation4(); }
  int32_t HostOperation5() override { return inner_->HostOperation5(); }
  int32_t HostOperation6() override { return inner_->HostOperation6(); }
  int32_t HostOperation7() override { return inner_->HostOperation7(); }
  int32_t HostOperation8() override { return inner_->HostOperation8(); }
  int32_t HostOperation9() override { return inner_->HostOperation9(); }
  int32_t HostOperation10() override { return inner_->HostOperation10(); }
  int32_t HostOperation11() override { return inner_->HostOperation11(); }
  int32_t HostOperation12() override { return inner_->HostOperation12(); }
  int32_t HostOperation13() override { return inner_->HostOperation13(); }
  int32_t HostOperation14() override { return inner_->HostOperation14(); }
  int32_t GetChangeFlags(uint8_t* changed, uint8_t* changed_too, uint8_t* removed) override {
    const int32_t hr = inner_->GetChangeFlags(changed, changed_too, removed);
    // The flag is raised after the inner call, which would otherwise overwrite it, and only if
    // that call succeeded. The caller may pass null for it. The other two flags stay as the inner
    // block set them.
    if (CMX_SUCCEEDED(hr) && changed != nullptr) *changed = 1;
    return hr;
  }
  int32_t HostOperation16() override { return inner_->HostOperation16(); }
  int32_t Serialize(CmxStream_i* stream) override { return inner_->Serialize(stream); }

 private:
  // Private, so the object can end only through Release. It gives back the reference taken over in
  // the constructor.
  ~ChangedIimBlock() { inner_->Release(); }

  CmxIimBlock_i* inner_;
  std::atomic<uint32_t> references_{1};
};

}  // namespace

int32_t DigestRefreshStore::QueryInterface(const CmxIID* iid, void** out) {
  if (out == nullptr) return MX_E_POINTER;
  if (iid != nullptr && *iid == IID_CmxUnknown_i) {
    *out = static_cast<CmxMetadataStore_i*>(this);
    AddRef();
    return MX_S_OK;
  }
  *out = nullptr;
  return MX_E_NOINTERFACE;
}

// Passes the inner store's answer through, but swaps an IIM block for a ChangedIimBlock around it.
// When the value is not such a block, out and the result code stay as the inner store left them.
int32_t DigestRefreshStore::GetValue(CmxPathBlockList_i* path, CmxVariant_i* out) {
  const int32_t hr = inner_->GetValue(path, out);
  uint16_t type = CMX_VT_EMPTY;
  if (CMX_FAILED(hr) || out == nullptr || CMX_FAILED(out->GetType(&type)) ||
      type != CMX_VT_OBJECT) {
    return hr;
  }
  // Only the IIM item is an object; anything else passes unchanged.
  CmxUnknown_i* object = nullptr;
  if (CMX_FAILED(out->GetObject(&object)) || object == nullptr) return hr;
  CmxIimBlock_i* block = nullptr;
  const int32_t found =
      object->QueryInterface(&IID_CmxIimBlock_i, reinterpret_cast<void**>(&block));
  // QueryInterface gave block a reference of its own, so the one from GetObject can go at once,
  // whether or not the query succeeded.
  object->Release();
  if (CMX_FAILED(found) || block == nullptr) return hr;
  ChangedIimBlock* changed = new (std::nothrow) ChangedIimBlock(block);
  if (changed == nullptr) {
    // No wrapper exists to take over the reference to block, so it is released here.
    block->Release();
    return MX_E_OUTOFMEMORY;
  }
  const int32_t set = out->SetObject(changed);
  // Drops the creator's reference; from here on the wrapper lives by the references others hold.
  // This has to happen on both outcomes of SetObject, or a failure would leak the wrapper and the
  // block inside it.
  changed->Release();
  return CMX_FAILED(set) ? set : hr;
}

}  // namespace concord::tool
