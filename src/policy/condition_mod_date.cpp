// SPDX-License-Identifier: MIT
#include "policy/condition_mod_date.h"

#include <string>

#include "policy/date_time_format.h"
#include "policy/system_time.h"
#include "policy/time_value.h"
#include "query/query_parser.h"
#include "runtime/com_ptr.h"
#include "runtime/result_guard.h"
#include "values/variant.h"

namespace ConcordNs {

// Parses the paths of a date without an IPTC form, whose Exif date sits under IFD but its fraction
// under EXIF. Synchronize takes the current time, formats it as XMP text and passes it to the
// inherited Write with the XMP query.
int32_t CConditionModDate::Initialize(uint32_t format_code, mxCOMNs::CmxQueryParser* parser) {
  return ParsePaths(parser, format_code,
                    {{&exif_date_path_, u"/$(IFD)/{uint=0x0132}"},
                     {&exif_subsecond_path_, u"/$(EXIF)/{uint=0x9290}"},
                     {&xmp_path_, u"/$(XMP)/xmp:ModifyDate"}});
}

int32_t CConditionModDate::Synchronize(CmxMetadataStore_i* store, ConcordInfo* info,
                                       ConditionTable_i*) {
  if (store == nullptr || info == nullptr) return CONCORD_E_POINTER;
  const uint32_t family = store->GetFormatCode() & 0xff00u;
  // The mask drops the low byte, so 0x0201 counts as family 0x200, while 0x0400 gets
  // CONCORD_I_NOSYNC and nothing is written.
  if (family != 0x200 && family != 0x300) return CONCORD_I_NOSYNC;
  return mxCOMNs::GuardedCall(mxCOMNs::kPolicyGuard, [&]() -> int32_t {
    const TimeValue now = InZone(CurrentUtcTime(), WholeMinutes(SystemZoneOffset()));
    BrokenDownTime fields;
    if (!TimeValueToFields(now, fields)) return MX_E_FAIL;
    const std::u16string text = FormatXmpDate(fields);

    mxCOMNs::CmxPtr<CmxVariant_i> value;
    int32_t hr = mxCOMNs::CreateVariant(value.Put());
    if (CMX_FAILED(hr)) return hr;
    hr = value->SetText(text.c_str());
    if (CMX_FAILED(hr)) return hr;
    PathRef path;
    mxCOMNs::CmxQueryParser parser;
    // The query is parsed for this store's own format code, not taken from xmp_path_, which was
    // parsed with the code given to Initialize.
    hr = parser.Parse(u"/$(XMP)/xmp:ModifyDate", path.Put(), store->GetFormatCode());
    if (CMX_FAILED(hr)) return hr;
    return Write(path.get(), store, info, value.get());
  });
}

}  // namespace ConcordNs
