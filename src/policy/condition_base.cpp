// SPDX-License-Identifier: MIT
// The general property algorithm. Every store access goes through a fresh
// view of the path, so the store may move the cursor freely and the
// condition's shared paths are never changed by a request.
#include "policy/condition_base.h"

#include "policy/iim_digest.h"
#include "policy/store_access.h"
#include "query/path_block_list.h"
#include "query/query_parser.h"
#include "runtime/result_guard.h"
#include "values/variant.h"

namespace ConcordNs {
namespace {

using mxCOMNs::CmxPtr;
using mxCOMNs::CmxQueryParser;
using VariantRef = CmxPtr<CmxVariant_i>;

// The form a query addresses by its root kind, or 0 for none of the three.
int32_t FormOfRootKind(int32_t kind) {
  switch (kind) {
    case CMX_ROOT_IFD:
    case CMX_ROOT_EXIF:
      return kFormExif;
    case CMX_ROOT_XMP:
      return kFormXmp;
    case CMX_ROOT_IPTC:
      return kFormIptc;
    default:
      return 0;
  }
}

CmxPathBlockList_i* PathOf(const FormPaths& paths, MetadataForm form) {
  switch (form) {
    case kFormExif:
      return paths.exifPath;
    case kFormXmp:
      return paths.xmpPath;
    case kFormIptc:
      return paths.iptcPath;
  }
  return nullptr;
}

bool MayCreate(const FormPaths& paths, MetadataForm form) {
  switch (form) {
    case kFormExif:
      return paths.createExif;
    case kFormXmp:
      return paths.createXmp;
    case kFormIptc:
      return paths.createIptc;
  }
  return false;
}

// The root whose presence tells whether the file has the form.
const char16_t* RootOf(const FormPaths& paths, MetadataForm form) {
  switch (form) {
    case kFormExif:
      return paths.exifInIfd0 ? u"/$(IFD)" : u"/$(EXIF)";
    case kFormXmp:
      return u"/$(XMP)";
    case kFormIptc:
      return u"/$(IPTC)";
  }
  return u"";
}

// True when the query's last block addresses items of an array.
bool LastBlockHasIndexes(CmxPathBlockList_i* query) {
  const uint32_t count = query->GetCount();
  if (count == 0) return false;
  BlockInfo_i* last = query->GetAt(count - 1);
  return last != nullptr && last->GetIndexCount() != 0;
}

bool SameText(const char16_t* a, const char16_t* b) {
  if (a == nullptr) a = u"";
  if (b == nullptr) b = u"";
  while (*a != 0 && *a == *b) {
    ++a;
    ++b;
  }
  return *a == *b;
}

// The two forms written or removed after the queried one, in their fixed
// order.
struct OtherForms {
  MetadataForm first;
  MetadataForm second;
};

OtherForms OthersAfter(MetadataForm queried) {
  switch (queried) {
    case kFormIptc:
      return {kFormXmp, kFormExif};
    case kFormXmp:
      return {kFormIptc, kFormExif};
    case kFormExif:
      break;
  }
  return {kFormIptc, kFormXmp};
}

}  // namespace

int32_t ConditionBase::Read(CmxPathBlockList_i*, CmxMetadataStore_i*, ConcordInfo*, CmxVariant_i*) {
  return CONCORD_E_NOTMINE;
}

int32_t ConditionBase::Write(CmxPathBlockList_i*, CmxMetadataStore_i*, ConcordInfo*,
                             CmxVariant_i*) {
  return CONCORD_E_NOTMINE;
}

int32_t ConditionBase::Remove(CmxPathBlockList_i*, CmxMetadataStore_i*, ConcordInfo*) {
  return CONCORD_E_NOTMINE;
}

int32_t ConditionBase::Handle(CmxPathBlockList_i* query, CmxMetadataStore_i* store,
                              ConcordInfo* info, uint32_t operation, CmxVariant_i* value) {
  if (operation != kOperationRead && operation != kOperationWrite &&
      operation != kOperationRemove) {
    return CONCORD_E_NOTMINE;
  }
  // The policy passes the host's list and value untested; a null one would
  // otherwise reach the store.
  if (query == nullptr || store == nullptr || info == nullptr) return CONCORD_E_POINTER;
  if (operation != kOperationRemove && value == nullptr) return CONCORD_E_POINTER;
  switch (operation) {
    case kOperationRead:
      return Read(query, store, info, value);
    case kOperationWrite:
      return Write(query, store, info, value);
    default:
      return Remove(query, store, info);
  }
}

int32_t ConditionBase::Synchronize(CmxMetadataStore_i*, ConcordInfo*, ConditionTable_i*) {
  return CONCORD_I_NOSYNC;
}

bool ConditionBase::MatchesPath(CmxPathBlockList_i* condition_path, CmxPathBlockList_i* query,
                                CmxMetadataStore_i*, uint32_t* block_count) {
  if (condition_path == nullptr || query == nullptr) return false;
  const uint32_t count = condition_path->GetCount();
  if (query->GetCount() != count) return false;
  // From the last block on: paths of one form share their first blocks and
  // differ in the last, so a path of another property is refused at once.
  for (uint32_t i = count; i-- > 0;) {
    BlockInfo_i* own = condition_path->GetAt(i);
    BlockInfo_i* asked = query->GetAt(i);
    if (own == nullptr || asked == nullptr) return false;
    const int32_t kind = own->GetKind();
    if (asked->GetKind() != kind || asked->GetId() != own->GetId() ||
        asked->GetLeadingIndex() != own->GetLeadingIndex()) {
      return false;
    }
    if (kind == CMX_BLOCK_IFD && asked->GetCode() != own->GetCode()) return false;
    // Whole names: a longer property name that merely begins with the
    // condition's ("photoshop:CityCode") is another property.
    if (kind == CMX_BLOCK_XMP && (!SameText(asked->GetName(), own->GetName()) ||
                                  !SameText(asked->GetPrefix(), own->GetPrefix()))) {
      return false;
    }
  }
  if (block_count != nullptr) *block_count = count;
  return true;
}

int32_t ConditionBase::CheckUpdateOnly(CmxMetadataStore_i* store, CmxPathBlockList_i* query) {
  if (store == nullptr || query == nullptr) return CONCORD_E_POINTER;
  uint32_t update_only = 0;
  if (CMX_FAILED(query->GetOption(CMX_OPTION_UPDATE_ONLY, &update_only)) || update_only == 0) {
    return MX_S_OK;
  }
  bool exists = false;
  const int32_t hr = ExistsAt(store, query, &exists);
  if (CMX_FAILED(hr)) return hr;
  return exists ? hr : CONCORD_S_SKIPPED;
}

bool ConditionBase::PreferXmpOverIptc(CmxVariant_i*, CmxVariant_i*) { return false; }

bool ConditionBase::PreferExifOverIptc(CmxVariant_i*, CmxVariant_i*) { return false; }

bool ConditionBase::SelectQueriedForm(CmxPathBlockList_i* query, CmxMetadataStore_i* store,
                                      const FormPaths& paths, MetadataForm* form,
                                      uint32_t* xmp_block_count) {
  *xmp_block_count = 0;
  if (query == nullptr) return false;
  const int32_t selected = FormOfRootKind(query->GetRootKind());
  if (selected == 0) return false;
  *form = static_cast<MetadataForm>(selected);
  uint32_t count = 0;
  if (!MatchesPath(PathOf(paths, *form), query, store, &count)) return false;
  if (*form == kFormXmp) *xmp_block_count = count;
  return true;
}

int32_t ConditionBase::ReadProperty(CmxPathBlockList_i* query, CmxMetadataStore_i* store,
                                    ConcordInfo* info, const FormPaths& paths,
                                    CmxVariant_i* value) {
  MetadataForm form = kFormExif;
  uint32_t block_count = 0;
  if (!SelectQueriedForm(query, store, paths, &form, &block_count)) return CONCORD_E_NOTMINE;
  ReadSource source = static_cast<ReadSource>(0);
  const int32_t hr = ReadForms(store, query, info, paths, value, &source);
  if (CMX_FAILED(hr)) return hr;
  return AdjustReadValue(value, query, source, block_count);
}

int32_t ConditionBase::FindReadSource(CmxMetadataStore_i* store, ConcordInfo* info,
                                      const FormPaths& paths, ReadSource* source) {
  return ReadForms(store, nullptr, info, paths, nullptr, source);
}

int32_t ConditionBase::ReadForms(CmxMetadataStore_i* store, CmxPathBlockList_i* query,
                                 ConcordInfo* info, const FormPaths& paths, CmxVariant_i* value,
                                 ReadSource* source, VariantRef* xmp_read) {
  if (xmp_read != nullptr) xmp_read->Reset();
  ReadSource ignored = kReadSourceNone;
  if (source == nullptr) source = &ignored;
  *source = kReadSourceNone;
  if (store == nullptr || info == nullptr) return MX_E_INVALIDARG;
  if (value != nullptr) value->Clear();

  int32_t hr = MX_S_OK;
  // A form the condition has no path for is never read and stays absent.
  struct FormRead {
    VariantRef value;
    int32_t result = MX_E_ABSENT;
    bool present() const { return CMX_SUCCEEDED(result); }
  };
  FormRead exif, xmp, iptc;
  const int32_t kind = query != nullptr ? query->GetRootKind() : CMX_ROOT_NONE;
  auto read = [&](CmxPathBlockList_i* own, bool at_query, FormRead& form) -> int32_t {
    if (own == nullptr) return MX_S_OK;
    const int32_t created = NewVariant(form.value);
    if (CMX_FAILED(created)) return created;
    form.result = GetValueAt(store, at_query ? query : own, form.value.get());
    // A form that could not be read for want of memory is not absent: the
    // precedence would pass it over and answer with another form's value.
    return mxCOMNs::IsOutOfMemory(form.result) ? form.result : MX_S_OK;
  };
  if (hr = read(paths.exifPath, (kind >> 8) == 1, exif); CMX_FAILED(hr)) return hr;
  if (hr = read(paths.xmpPath, kind == CMX_ROOT_XMP, xmp); CMX_FAILED(hr)) return hr;
  if (hr = read(paths.iptcPath, kind == CMX_ROOT_IPTC, iptc); CMX_FAILED(hr)) return hr;
  if (xmp_read != nullptr && xmp.present()) *xmp_read = xmp.value;

  ReadSource chosen = kReadSourceNone;
  if (!iptc.present()) {
    // Without IPTC there is nothing to weigh: Exif, else XMP even when its
    // read failed, so the caller gets the XMP read's own code.
    chosen = exif.present() ? kReadSourceExif : kReadSourceXmp;
  } else if (!xmp.present() && !exif.present()) {
    chosen = kReadSourceIptc;
  } else {
    // Without the table's paths the comparison parses them itself.
    static const IimDigestPaths kParseForStore;
    const IimDigestPaths* fixed = info->GetDigestPaths();
    const int32_t digest = CompareIimDigest(store, fixed != nullptr ? *fixed : kParseForStore);
    if (CMX_FAILED(digest)) return digest;
    if (digest == IIM_DIGEST_NONE || digest == IIM_DIGEST_MATCHES) {
      chosen = exif.present() ? kReadSourceExif : kReadSourceXmp;
    } else if (digest == IIM_DIGEST_UNREADABLE || digest == IIM_DIGEST_DIFFERS) {
      // The IPTC block was changed behind the other forms' back: it wins
      // unless the other form still agrees with it.
      if (xmp.present()) {
        chosen =
            PreferXmpOverIptc(xmp.value.get(), iptc.value.get()) ? kReadSourceXmp : kReadSourceIptc;
      } else {
        chosen = PreferExifOverIptc(exif.value.get(), iptc.value.get()) ? kReadSourceExif
                                                                        : kReadSourceIptc;
      }
    }
  }
  if (chosen == kReadSourceNone) return MX_S_OK;

  const FormRead& from = chosen == kReadSourceExif ? exif : chosen == kReadSourceXmp ? xmp : iptc;
  if (value != nullptr && from.present()) {
    hr = from.value->CopyTo(value);
    if (CMX_FAILED(hr)) return hr;
  }
  *source = chosen;
  return from.result;
}

int32_t ConditionBase::WriteProperty(CmxPathBlockList_i* query, CmxMetadataStore_i* store,
                                     ConcordInfo* info, const FormPaths& paths,
                                     CmxVariant_i* value) {
  MetadataForm queried = kFormExif;
  uint32_t block_count = 0;
  if (!SelectQueriedForm(query, store, paths, &queried, &block_count)) {
    return CONCORD_E_NOTMINE;
  }
  const int32_t update = CheckUpdateOnly(store, query);
  if (update == CONCORD_S_SKIPPED || CMX_FAILED(update)) return update;

  // The queried form first, at exactly the queried path.
  CmxQueryParser parser;
  VariantRef converted;
  int32_t queried_result = ConvertForForm(value, converted.Put(), queried);
  if (CMX_SUCCEEDED(queried_result)) {
    queried_result = WriteForm(store, info, &parser, query, nullptr, RootOf(paths, queried),
                               MayCreate(paths, queried), converted.get());
  }
  // A failed queried form stops the write and is what the caller hears.
  if (CMX_FAILED(queried_result)) return queried_result;

  int32_t results[2] = {CONCORD_E_NOTMINE, CONCORD_E_NOTMINE};
  CmxVariant_i* source = value;
  VariantRef read_back;
  int32_t hr = MX_S_OK;
  if (queried == kFormXmp && LastBlockHasIndexes(query)) {
    // Only items of the XMP array were written: the other forms follow the
    // whole array as it is now. It is read into a variant of its own, so the
    // caller's value is never replaced.
    hr = NewVariant(read_back);
    const int32_t got = CMX_SUCCEEDED(hr) ? GetValueAt(store, paths.xmpPath, read_back.get()) : hr;
    if (CMX_SUCCEEDED(got)) {
      source = read_back.get();
    } else if (mxCOMNs::IsOutOfMemory(got)) {
      // The caller's items are not the array: the other forms are lost.
      hr = got;
    }
  }
  PathRef scratch;
  if (CMX_SUCCEEDED(hr)) hr = NewList(scratch);
  if (CMX_FAILED(hr)) {
    results[0] = hr;
  } else {
    const OtherForms others = OthersAfter(queried);
    const MetadataForm order[2] = {others.first, others.second};
    for (int i = 0; i < 2; ++i) {
      CmxPathBlockList_i* path = PathOf(paths, order[i]);
      if (path == nullptr) continue;
      VariantRef form_value;
      int32_t result = ConvertForForm(source, form_value.Put(), order[i]);
      if (CMX_SUCCEEDED(result)) {
        result = WriteForm(store, info, &parser, scratch.get(), path, RootOf(paths, order[i]),
                           MayCreate(paths, order[i]), form_value.get());
      }
      results[i] = result;
    }
  }
  // A form lost for want of memory fails the write: a partial success would
  // tell the host the file is as good as the forms allow.
  for (int32_t result : results) {
    if (mxCOMNs::IsOutOfMemory(result)) return result;
  }
  return CMX_SUCCEEDED(results[0]) && CMX_SUCCEEDED(results[1]) ? CONCORD_S_ALLDONE
                                                                : CONCORD_S_PARTIAL;
}

int32_t ConditionBase::WriteForm(CmxMetadataStore_i* store, ConcordInfo*,
                                 mxCOMNs::CmxQueryParser* parser, CmxPathBlockList_i* list,
                                 CmxPathBlockList_i* form_path, const char16_t* root_text,
                                 bool may_create, CmxVariant_i* value) {
  if (store == nullptr || parser == nullptr || list == nullptr) return CONCORD_E_POINTER;
  if (!may_create) {
    // When list is the write's target it must keep its path: the root is
    // parsed into a list of its own.
    PathRef own_scratch;
    CmxPathBlockList_i* root = list;
    if (form_path == nullptr) {
      const int32_t hr = NewList(own_scratch);
      if (CMX_FAILED(hr)) return hr;
      root = own_scratch.get();
    }
    bool exists = false;
    int32_t hr = parser->ParseInto(root_text, root, store->GetFormatCode());
    if (CMX_SUCCEEDED(hr)) hr = ExistsAt(store, root, &exists);
    // Running out of memory tells nothing about the root: skipping the form
    // as absent would report a write that never happened.
    if (mxCOMNs::IsOutOfMemory(hr)) return hr;
    if (CMX_FAILED(hr) || !exists) return CONCORD_S_NOTHING;
  }
  return SetValueAt(store, form_path != nullptr ? form_path : list, value);
}

int32_t ConditionBase::RemoveProperty(CmxPathBlockList_i* query, CmxMetadataStore_i* store,
                                      ConcordInfo* info, const FormPaths& paths) {
  MetadataForm queried = kFormExif;
  uint32_t block_count = 0;
  if (!SelectQueriedForm(query, store, paths, &queried, &block_count)) {
    return CONCORD_E_NOTMINE;
  }
  if (store == nullptr) return CONCORD_E_POINTER;
  const int32_t queried_result = RemoveValueAt(store, query);

  PathRef scratch;
  int32_t hr = NewList(scratch);
  if (CMX_FAILED(hr)) return hr;
  CmxQueryParser parser;
  int32_t results[2] = {CONCORD_E_NOTMINE, CONCORD_E_NOTMINE};
  if (queried == kFormXmp && LastBlockHasIndexes(query)) {
    // Items of the array went; the other forms follow what remains of it
    // instead of losing the property altogether.
    VariantRef rest;
    hr = NewVariant(rest);
    if (CMX_FAILED(hr)) return hr;
    hr = GetValueAt(store, paths.xmpPath, rest.get());
    if (mxCOMNs::IsOutOfMemory(hr)) return hr;
    if (CMX_SUCCEEDED(hr)) {
      const MetadataForm order[2] = {kFormIptc, kFormExif};
      for (int i = 0; i < 2; ++i) {
        CmxPathBlockList_i* path = PathOf(paths, order[i]);
        if (path == nullptr) continue;
        VariantRef form_value;
        int32_t result = ConvertForForm(rest.get(), form_value.Put(), order[i]);
        if (CMX_SUCCEEDED(result)) {
          result = WriteForm(store, info, &parser, scratch.get(), path, RootOf(paths, order[i]),
                             MayCreate(paths, order[i]), form_value.get());
        }
        results[i] = result;
      }
    }
  } else {
    const OtherForms others = OthersAfter(queried);
    const MetadataForm order[2] = {others.first, others.second};
    for (int i = 0; i < 2; ++i) {
      CmxPathBlockList_i* path = PathOf(paths, order[i]);
      if (path == nullptr) continue;
      results[i] = RemoveForm(store, info, &parser, scratch.get(), path, RootOf(paths, order[i]));
    }
  }
  // A form kept for want of memory fails the removal, as in a write; among
  // three failures it would even read as a path nobody owns.
  for (int32_t result : {queried_result, results[0], results[1]}) {
    if (mxCOMNs::IsOutOfMemory(result)) return result;
  }
  const int failed = (CMX_FAILED(queried_result) ? 1 : 0) + (CMX_FAILED(results[0]) ? 1 : 0) +
                     (CMX_FAILED(results[1]) ? 1 : 0);
  if (failed == 0) return CONCORD_S_ALLDONE;
  if (failed == 3) return CONCORD_E_NOTMINE;
  return CONCORD_S_PARTIAL;
}

int32_t ConditionBase::RemoveForm(CmxMetadataStore_i* store, ConcordInfo*,
                                  mxCOMNs::CmxQueryParser* parser, CmxPathBlockList_i* list,
                                  CmxPathBlockList_i* form_path, const char16_t* root_text) {
  if (store == nullptr || parser == nullptr || list == nullptr || form_path == nullptr) {
    return CONCORD_E_POINTER;
  }
  int32_t hr = parser->ParseInto(root_text, list, store->GetFormatCode());
  if (CMX_FAILED(hr)) return hr;
  bool exists = false;
  hr = ExistsAt(store, list, &exists);
  if (CMX_FAILED(hr) || !exists) return hr;
  return RemoveValueAt(store, form_path);
}

int32_t ConditionBase::ReadAtPath(const char16_t* path_text, CmxMetadataStore_i* store,
                                  mxCOMNs::CmxQueryParser* parser, CmxPathBlockList_i* list,
                                  CmxVariant_i* value) {
  if (store == nullptr || parser == nullptr || list == nullptr || value == nullptr) {
    return CONCORD_E_POINTER;
  }
  value->Clear();
  list->Clear();
  const int32_t hr = parser->ParseInto(path_text, list, store->GetFormatCode());
  if (CMX_FAILED(hr)) return hr;
  return GetValueAt(store, list, value);
}

int32_t ConditionBase::AdjustReadValue(CmxVariant_i*, CmxPathBlockList_i*, ReadSource, uint32_t) {
  return MX_S_OK;
}

int32_t ConditionBase::ConvertForForm(CmxVariant_i* value, CmxVariant_i** converted, MetadataForm) {
  if (converted == nullptr) return CONCORD_E_POINTER;
  *converted = value;
  if (value != nullptr) value->AddRef();
  return MX_S_OK;
}

int32_t ConditionBase::ParsePaths(mxCOMNs::CmxQueryParser* parser, uint32_t format_code,
                                  std::initializer_list<PathToParse> paths) {
  if (parser == nullptr) return MX_E_POINTER;
  for (const PathToParse& path : paths) {
    const int32_t hr = parser->Parse(path.text, path.member->Put(), format_code);
    if (CMX_FAILED(hr)) return hr;
  }
  return MX_S_OK;
}

}  // namespace ConcordNs
