// SPDX-License-Identifier: MIT
#include "policy/condition_rating.h"

#include "policy/store_access.h"
#include "runtime/com_ptr.h"
#include "runtime/bad_num_cast.h"
#include "values/change_type.h"
#include "values/num_cast.h"
#include "values/variant.h"

namespace ConcordNs {

int32_t CConditionRating::Initialize(uint32_t format_code, mxCOMNs::CmxQueryParser* parser) {
  return ParsePaths(parser, format_code, {{&xmp_path_, u"/$(XMP)/xmp:Rating"}});
}

bool CConditionRating::IsRatingQuery(CmxPathBlockList_i* query, CmxMetadataStore_i* store) {
  return query != nullptr && query->GetRootKind() == CMX_ROOT_XMP &&
         MatchesPath(xmp_path_.get(), query, store, nullptr);
}

int32_t CConditionRating::Read(CmxPathBlockList_i* query, CmxMetadataStore_i* store,
                               ConcordInfo* info, CmxVariant_i* value) {
  if (!IsRatingQuery(query, store)) return CONCORD_E_NOTMINE;
  if (value == nullptr) return CONCORD_E_POINTER;
  FormPaths paths;
  paths.xmpPath = xmp_path_.get();
  paths.createXmp = true;
  ReadSource source = kReadSourceNone;
  int32_t hr = ReadForms(store, query, info, paths, value, &source);
  if (CMX_FAILED(hr)) return hr;

  // The read is the caller's output, so the clamped text is handed back in
  // the caller's own variant.
  hr = mxCOMNs::ChangeType(value, CMX_VT_FLOAT);
  if (CMX_FAILED(hr)) return hr;
  float rating = 0.0f;
  hr = value->GetFloat(&rating);
  if (CMX_FAILED(hr)) return hr;
  if (rating > kHighest || rating < kLowest) {
    value->Clear();
    hr = value->SetFloat(rating > kHighest ? kHighest : kLowest);
    if (CMX_FAILED(hr)) return hr;
  }
  return mxCOMNs::ChangeType(value, CMX_VT_TEXT);
}

int32_t CConditionRating::Write(CmxPathBlockList_i* query, CmxMetadataStore_i* store, ConcordInfo*,
                                CmxVariant_i* value) {
  if (!IsRatingQuery(query, store)) return CONCORD_E_NOTMINE;
  if (store == nullptr || value == nullptr) return CONCORD_E_POINTER;
  // The host asked to hear of every rating write before anything is judged;
  // its answer has no bearing on the write.
  store->PrepareRatingWrite();

  int32_t hr = CheckUpdateOnly(store, query);
  if (hr == CONCORD_S_SKIPPED || CMX_FAILED(hr)) return hr;

  uint16_t type = CMX_VT_EMPTY;
  hr = value->GetType(&type);
  if (CMX_FAILED(hr)) return hr;
  if (type != CMX_VT_TEXT) return CONCORD_E_TYPEMISMATCH;
  const char16_t* text = nullptr;
  hr = value->GetText(&text);
  if (text == nullptr) return hr;

  float rating = 0.0f;
  try {
    rating = mxUtilNs::num_cast::to_float(text);
  } catch (const mxUtilNs::bad_num_cast&) {
    return CONCORD_E_BADNUMBER;
  }

  // The caller's value is its input and stays as it was: the clamping and
  // the conversion work on a copy.
  mxCOMNs::CmxPtr<CmxVariant_i> stored;
  hr = mxCOMNs::CreateVariant(stored.Put());
  if (CMX_FAILED(hr)) return hr;
  if (rating > kHighest || rating < kLowest) {
    hr = stored->SetFloat(rating > kHighest ? kHighest : kLowest);
  } else {
    hr = stored->SetText(text);
  }
  if (CMX_FAILED(hr)) return hr;
  hr = mxCOMNs::ChangeType(stored.get(), CMX_VT_TEXT);
  if (CMX_FAILED(hr)) return hr;
  // The one form of the rating, at exactly the queried path, through a
  // view like every other store access: the query may be a list the policy
  // keeps for later requests, whose cursor the store must not move.
  return SetValueAt(store, query, stored.get());
}

int32_t CConditionRating::Remove(CmxPathBlockList_i* query, CmxMetadataStore_i* store,
                                 ConcordInfo*) {
  if (!IsRatingQuery(query, store)) return CONCORD_E_NOTMINE;
  if (store == nullptr) return CONCORD_E_POINTER;
  mxCOMNs::CmxPtr<CmxPathBlockList_i> view;
  const int32_t hr = query->CreateIterator(view.Put());
  if (CMX_FAILED(hr)) return hr;
  return store->RemoveValue(view.get());
}

}  // namespace ConcordNs
