// SPDX-License-Identifier: MIT
// A condition with one path per form (any of them may be missing), read,
// written and removed by the general algorithm.
#ifndef CONCORD_POLICY_BASE_COND_GENERAL_PROP_H_
#define CONCORD_POLICY_BASE_COND_GENERAL_PROP_H_

#include <cstdint>

#include "policy/condition_base.h"

namespace ConcordNs {

class BaseCondGeneralProp : public ConditionBase {
 public:
  ~BaseCondGeneralProp() override = default;

 protected:
  // exif_in_ifd0: the condition's Exif tag lies in the first image
  // directory, so a non-creating Exif write asks for "/$(IFD)".
  explicit BaseCondGeneralProp(bool exif_in_ifd0 = false) : exif_in_ifd0_(exif_in_ifd0) {}

  // The members as a FormPaths record under the primary-form rule.
  FormPaths Paths() const {
    return FormPaths::WithPrimaryForm(exif_path_.get(), iptc_path_.get(), xmp_path_.get(),
                                      exif_in_ifd0_);
  }

  // The general pattern: a condition that follows the general algorithm
  // unchanged answers Read, Write and Remove with these.
  int32_t ReadGeneral(CmxPathBlockList_i* query, CmxMetadataStore_i* store, ConcordInfo* info,
                      CmxVariant_i* value) {
    return ReadProperty(query, store, info, Paths(), value);
  }
  int32_t WriteGeneral(CmxPathBlockList_i* query, CmxMetadataStore_i* store, ConcordInfo* info,
                       CmxVariant_i* value) {
    return WriteProperty(query, store, info, Paths(), value);
  }
  int32_t RemoveGeneral(CmxPathBlockList_i* query, CmxMetadataStore_i* store, ConcordInfo* info) {
    return RemoveProperty(query, store, info, Paths());
  }

  // Null until Initialize parses them; null for a form the condition lacks.
  PathRef exif_path_;
  PathRef iptc_path_;
  PathRef xmp_path_;

 private:
  const bool exif_in_ifd0_;
};

// A condition that answers Read, Write and Remove with the general pattern
// of its base, unchanged; the concrete class supplies only its paths.
template <class Base>
class GeneralPattern : public Base {
 public:
  int32_t Read(CmxPathBlockList_i* query, CmxMetadataStore_i* store, ConcordInfo* info,
               CmxVariant_i* value) override {
    return this->ReadGeneral(query, store, info, value);
  }
  int32_t Write(CmxPathBlockList_i* query, CmxMetadataStore_i* store, ConcordInfo* info,
                CmxVariant_i* value) override {
    return this->WriteGeneral(query, store, info, value);
  }
  int32_t Remove(CmxPathBlockList_i* query, CmxMetadataStore_i* store, ConcordInfo* info) override {
    return this->RemoveGeneral(query, store, info);
  }

 protected:
  using Base::Base;
};

}  // namespace ConcordNs

#endif  // CONCORD_POLICY_BASE_COND_GENERAL_PROP_H_
