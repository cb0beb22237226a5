// SPDX-License-Identifier: MIT
// A store that shows the policy one metadata form of another store and
// hides the rest, so that the policy's own read (with its conversions of
// lists and dates) gives what that one form holds. The check command reads
// each property through three such views. Reads only.
#ifndef CONCORD_HOST_TOOL_FORM_VIEW_STORE_H_
#define CONCORD_HOST_TOOL_FORM_VIEW_STORE_H_

#include <atomic>
#include <string>
#include <vector>

#include "concord/concord.h"
#include "host/store/exiv_store.h"
#include "host/tool/property_table.h"

namespace concord::tool {

class FormViewStore final : public CmxMetadataStore_i {
 public:
  // inner is borrowed and must outlive the view. The view lives in its
  // owner's scope: Release never destroys it.
  FormViewStore(CmxMetadataStore_i* inner, Form visible) : inner_(inner), visible_(visible) {}
  // The same over the host's store, noting in *reads the change key of
  // every path read through the view (see ExivStore::GetValueNotingKey).
  FormViewStore(store::ExivStore* inner, Form visible, std::vector<std::string>* reads)
      : inner_(inner), visible_(visible), keys_(inner), reads_(reads) {}
  FormViewStore(const FormViewStore&) = delete;
  FormViewStore& operator=(const FormViewStore&) = delete;
  ~FormViewStore() = default;

  int32_t QueryInterface(const CmxIID* iid, void** out) override;
  uint32_t AddRef() override { return ++references_; }
  uint32_t Release() override { return --references_; }

  int32_t GetValue(CmxPathBlockList_i* path, CmxVariant_i* out) override;
  int32_t SetValue(CmxPathBlockList_i* path, CmxVariant_i* in) override;
  int32_t RemoveValue(CmxPathBlockList_i* path) override;
  int32_t Exists(CmxPathBlockList_i* path, bool* out) override;
  uint16_t GetFormatCode() override { return inner_->GetFormatCode(); }
  int32_t PrepareRatingWrite() override { return MX_E_NOTSUPPORTED; }

 private:
  bool Visible(CmxPathBlockList_i* path) const;
  void NoteRead(std::string key);

  CmxMetadataStore_i* inner_;
  Form visible_;
  store::ExivStore* keys_ = nullptr;
  std::vector<std::string>* reads_ = nullptr;
  std::atomic<uint32_t> references_{1};
};

}  // namespace concord::tool

#endif  // CONCORD_HOST_TOOL_FORM_VIEW_STORE_H_
