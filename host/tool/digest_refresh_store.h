// SPDX-License-Identifier: MIT
// A store that passes everything through to another, except that the IIM
// block it hands out reports itself changed. The policy refreshes the IPTC
// digest only for a changed IIM block; after the tool has brought a file
// whose digest was stale into step, the IIM bytes may be exactly what they
// were (IPTC held the values that won), and this is how the tool tells the
// policy that the digest is to describe them now.
#ifndef CONCORD_HOST_TOOL_DIGEST_REFRESH_STORE_H_
#define CONCORD_HOST_TOOL_DIGEST_REFRESH_STORE_H_

#include <atomic>

#include "concord/concord.h"

namespace concord::tool {

class DigestRefreshStore final : public CmxMetadataStore_i {
 public:
  // inner is borrowed and must outlive the view, which lives in its
  // owner's scope (Release never destroys it).
  explicit DigestRefreshStore(CmxMetadataStore_i* inner) : inner_(inner) {}
  DigestRefreshStore(const DigestRefreshStore&) = delete;
  DigestRefreshStore& operator=(const DigestRefreshStore&) = delete;
  ~DigestRefreshStore() = default;

  int32_t QueryInterface(const CmxIID* iid, void** out) override;
  uint32_t AddRef() override { return ++references_; }
  uint32_t Release() override { return --references_; }

  int32_t GetValue(CmxPathBlockList_i* path, CmxVariant_i* out) override;
  int32_t SetValue(CmxPathBlockList_i* path, CmxVariant_i* in) override {
    return inner_->SetValue(path, in);
  }
  int32_t RemoveValue(CmxPathBlockList_i* path) override { return inner_->RemoveValue(path); }
  int32_t Exists(CmxPathBlockList_i* path, bool* out) override { return inner_->Exists(path, out); }
  uint16_t GetFormatCode() override { return inner_->GetFormatCode(); }
  int32_t PrepareRatingWrite() override { return inner_->PrepareRatingWrite(); }

 private:
  CmxMetadataStore_i* inner_;
  std::atomic<uint32_t> references_{1};
};

}  // namespace concord::tool

#endif  // CONCORD_HOST_TOOL_DIGEST_REFRESH_STORE_H_
