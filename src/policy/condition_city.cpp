// SPDX-License-Identifier: MIT
#include "policy/condition_city.h"

namespace ConcordNs {

int32_t CConditionCity::Initialize(uint32_t format_code, mxCOMNs::CmxQueryParser* parser) {
  return ParsePaths(parser, format_code,
                    {{&iptc_path_, u"/$(IPTC)/{int=90}"}, {&xmp_path_, u"/$(XMP)/photoshop:City"}});
}

int32_t CConditionCity::Read(CmxPathBlockList_i* query, CmxMetadataStore_i* store,
                             ConcordInfo* info, CmxVariant_i* value) {
  return ReadGeneral(query, store, info, value);
}

int32_t CConditionCity::Write(CmxPathBlockList_i* query, CmxMetadataStore_i* store,
                              ConcordInfo* info, CmxVariant_i* value) {
  return WriteGeneral(query, store, info, value);
}

int32_t CConditionCity::Remove(CmxPathBlockList_i* query, CmxMetadataStore_i* store,
                               ConcordInfo* info) {
  return RemoveGeneral(query, store, info);
}

}  // namespace ConcordNs
