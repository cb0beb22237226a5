// SPDX-License-Identifier: MIT
#include "policy/condition_date_time.h"

#include "query/path_block_list.h"
#include "query/query_parser.h"
#include "runtime/com_ptr.h"
#include "runtime/result_guard.h"
#include "values/variant.h"

namespace ConcordNs {
namespace {

// Where the digitising date sits in the table, and its XMP path.
constexpr uint32_t kDateDigitizedIndex = 7;
constexpr const char16_t* kDigitizedXmpPath = u"/$(XMP)/photoshop:DateCreated";

}  // namespace

int32_t CConditionDateTime::Initialize(uint32_t format_code, mxCOMNs::CmxQueryParser* parser) {
  return ParsePaths(parser, format_code,
                    {{&exif_date_path_, u"/$(EXIF)/{uint=0x9003}"},
                     {&exif_subsecond_path_, u"/$(EXIF)/{uint=0x9291}"},
                     {&iptc_date_path_, u"/$(IPTC)/{int=55}"},
                     {&iptc_time_path_, u"/$(IPTC)/{int=60}"},
                     {&xmp_path_, u"/$(XMP)/photoshop:CreateDate"}});
}

int32_t CConditionDateTime::Synchronize(CmxMetadataStore_i* store, ConcordInfo* info,
                                        ConditionTable_i* table) {
  if (store == nullptr || info == nullptr) return CONCORD_E_POINTER;
  const uint32_t family = store->GetFormatCode() & 0xff00u;
  if ((family != 0x200 && family != 0x300) || !xmp_path_) return CONCORD_I_NOSYNC;
  return mxCOMNs::GuardedCall(mxCOMNs::kPolicyGuard, [&]() -> int32_t {
    mxCOMNs::CmxPtr<CmxVariant_i> value;
    int32_t hr = mxCOMNs::CreateVariant(value.Put());
    if (CMX_FAILED(hr)) return hr;
    {
      PathRef view;
      hr = xmp_path_->CreateIterator(view.Put());
      if (CMX_FAILED(hr)) return hr;
      hr = store->GetValue(view.get(), value.get());
      if (CMX_SUCCEEDED(hr)) return CONCORD_I_NOSYNC;
      // Out of memory, nothing is known about the XMP date: the fallbacks
      // below would overwrite a date that may be there. The failure stops
      // the table instead of passing as a synchronisation that failed.
      if (mxCOMNs::IsOutOfMemory(hr)) return hr;
    }

    // The other forms hold the date: write it back through XMP, which
    // brings every form into step.
    hr = Read(xmp_path_.get(), store, info, value.get());
    if (CMX_SUCCEEDED(hr)) return Write(xmp_path_.get(), store, info, value.get());
    if (mxCOMNs::IsOutOfMemory(hr)) return hr;

    // No creation date anywhere: the digitising date stands in for it.
    ConditionBase* digitized =
        table != nullptr ? table->GetCondition(kDateDigitizedIndex) : nullptr;
    if (digitized == nullptr) return CONCORD_I_SYNCFAILED;
    PathRef digitized_path;
    mxCOMNs::CmxQueryParser parser;
    hr = parser.Parse(kDigitizedXmpPath, digitized_path.Put(), store->GetFormatCode());
    if (CMX_SUCCEEDED(hr)) hr = digitized->Read(digitized_path.get(), store, info, value.get());
    if (CMX_SUCCEEDED(hr)) hr = Write(xmp_path_.get(), store, info, value.get());
    if (mxCOMNs::IsOutOfMemory(hr)) return hr;
    return CMX_FAILED(hr) ? CONCORD_I_SYNCFAILED : hr;
  });
}

}  // namespace ConcordNs
