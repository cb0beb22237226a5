// SPDX-License-Identifier: MIT
#include "policy/condition_state.h"

namespace ConcordNs {

int32_t CConditionState::Initialize(uint32_t format_code, mxCOMNs::CmxQueryParser* parser) {
  return ParsePaths(
      parser, format_code,
      {{&iptc_path_, u"/$(IPTC)/{int=95}"}, {&xmp_path_, u"/$(XMP)/photoshop:State"}});
}

int32_t CConditionState::Read(CmxPathBlockList_i* query, CmxMetadataStore_i* store,
                              ConcordInfo* info, CmxVariant_i* value) {
  return ReadGeneral(query, store, info, value);
}

int32_t CConditionState::Write(CmxPathBlockList_i* query, CmxMetadataStore_i* store,
                               ConcordInfo* info, CmxVariant_i* value) {
  return WriteGeneral(query, store, info, value);
}

int32_t CConditionState::Remove(CmxPathBlockList_i* query, CmxMetadataStore_i* store,
                                ConcordInfo* info) {
  return RemoveGeneral(query, store, info);
}

}  // namespace ConcordNs
