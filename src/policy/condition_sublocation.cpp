// SPDX-License-Identifier: MIT
#include "policy/condition_sublocation.h"

namespace ConcordNs {

int32_t CConditionSublocation::Initialize(uint32_t format_code, mxCOMNs::CmxQueryParser* parser) {
  return ParsePaths(
      parser, format_code,
      {{&iptc_path_, u"/$(IPTC)/{int=92}"}, {&xmp_path_, u"/$(XMP)/Iptc4xmpCore:Location"}});
}

int32_t CConditionSublocation::Read(CmxPathBlockList_i* query, CmxMetadataStore_i* store,
                                    ConcordInfo* info, CmxVariant_i* value) {
  return ReadGeneral(query, store, info, value);
}

int32_t CConditionSublocation::Write(CmxPathBlockList_i* query, CmxMetadataStore_i* store,
                                     ConcordInfo* info, CmxVariant_i* value) {
  return WriteGeneral(query, store, info, value);
}

int32_t CConditionSublocation::Remove(CmxPathBlockList_i* query, CmxMetadataStore_i* store,
                                      ConcordInfo* info) {
  return RemoveGeneral(query, store, info);
}

}  // namespace ConcordNs
