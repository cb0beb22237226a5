// SPDX-License-Identifier: MIT
// The general property algorithm. Every store access goes through a fresh
// view of the path (store_access.h), so the store may move the cursor freely
// and the condition's shared paths are never changed by a request.
#include "policy/general_property.h"

#include "policy/iim_digest.h"
#include "policy/store_access.h"
#include "query/block_info.h"
#include "query/query_parser.h"

namespace ConcordNs {
namespace {

using mxCOMNs::CmxQueryParser;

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
// order: IPTC before XMP before Exif, the queried form left out.
struct OtherForms {
  MetadataForm form[2];
};

OtherForms OthersAfter(MetadataForm queried) {
  switch (queried) {
    case kFormIptc:
      return {{kFormXmp, kFormExif}};
    case kFormXmp:
      return {{kFormIptc, kFormExif}};
    case kFormExif:
      break;
  }
  return {{kFormIptc, kFormXmp}};
}

// Runs step (form, its path) for each form after the queried one that has a
// path, in order, keeping each result; a form without a path keeps
// CONCORD_E_NOTMINE.
template <class Step>
void ForEachOtherForm(const FormPaths& paths, MetadataForm queried, int32_t (&results)[2],
                      Step&& step) {
  const OtherForms others = OthersAfter(queried);
  for (int i = 0; i < 2; ++i) {
    results[i] = CONCORD_E_NOTMINE;
    CmxPathBlockList_i* path = PathOf(paths, others.form[i]);
    if (path != nullptr) results[i] = step(others.form[i], path);
  }
}

}  // namespace

int32_t ConditionBase::Initialize(uint32_t format_code, CmxQueryParser* parser) {
  if (parser == nullptr) return MX_E_POINTER;
  for (const RowPath& path : row_.paths) {
    if (path.text == nullptr) break;
    const int32_t hr =
        ThrowIfOutOfMemory(parser->Parse(path.text, paths_[path.slot].Put(), format_code));
    if (CMX_FAILED(hr)) return hr;
  }
  return MX_S_OK;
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

int32_t ConditionBase::Synchronize(CmxMetadataStore_i* store, ConcordInfo* info,
                                   ConditionTable_i* table) {
  if (row_.synchronize != nullptr) return row_.synchronize(*this, store, info, table);
  return CONCORD_I_NOSYNC;
}

int32_t ConditionBase::Read(CmxPathBlockList_i* query, CmxMetadataStore_i* store, ConcordInfo* info,
                            CmxVariant_i* value) {
  if (row_.read != nullptr) return row_.read(*this, query, store, info, value);
  return ReadProperty(query, store, info, Paths(), value);
}

int32_t ConditionBase::Write(CmxPathBlockList_i* query, CmxMetadataStore_i* store,
                             ConcordInfo* info, CmxVariant_i* value) {
  if (row_.write != nullptr) return row_.write(*this, query, store, info, value);
  return WriteProperty(query, store, info, Paths(), value);
}

int32_t ConditionBase::Remove(CmxPathBlockList_i* query, CmxMetadataStore_i* store,
                              ConcordInfo* info) {
  if (row_.remove != nullptr) return row_.remove(*this, query, store, info, nullptr);
  return RemoveProperty(query, store, info, Paths());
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

int32_t ConditionBase::AdjustReadValue(CmxVariant_i*, CmxPathBlockList_i*, ReadSource, uint32_t) {
  return MX_S_OK;
}

int32_t ConditionBase::ConvertForForm(CmxVariant_i* value, CmxVariant_i** converted, MetadataForm) {
  if (converted == nullptr) return CONCORD_E_POINTER;
  *converted = value;
  if (value != nullptr) value->AddRef();
  return MX_S_OK;
}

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
  ReadSource source = kReadSourceNone;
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

  // A form the condition has no path for is never read and stays absent.
  struct FormRead {
    VariantRef value;
    int32_t result = MX_E_ABSENT;
    bool present() const { return CMX_SUCCEEDED(result); }
  };
  FormRead exif, xmp, iptc;
  const int32_t kind = query != nullptr ? query->GetRootKind() : CMX_ROOT_NONE;
  const auto read = [&](CmxPathBlockList_i* own, bool at_query, FormRead& form) {
    if (own == nullptr) return;
    form.value = NewVariant();
    form.result = GetValueAt(store, at_query ? query : own, form.value.get());
  };
  read(paths.exifPath, (kind >> 8) == 1, exif);
  read(paths.xmpPath, kind == CMX_ROOT_XMP, xmp);
  read(paths.iptcPath, kind == CMX_ROOT_IPTC, iptc);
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
    const int32_t copied = ThrowIfOutOfMemory(from.value->CopyTo(value));
    if (CMX_FAILED(copied)) return copied;
  }
  *source = chosen;
  return from.result;
}

int32_t ConditionBase::WriteProperty(CmxPathBlockList_i* query, CmxMetadataStore_i* store,
                                     ConcordInfo*, const FormPaths& paths, CmxVariant_i* value) {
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
    queried_result = WriteForm(store, parser, query, nullptr, paths, queried, converted.get());
  }
  // A failed queried form stops the write and is what the caller hears.
  if (CMX_FAILED(queried_result)) return queried_result;

  CmxVariant_i* source = value;
  VariantRef read_back;
  if (queried == kFormXmp && LastBlockHasIndexes(query)) {
    // Only items of the XMP array were written: the other forms follow the
    // whole array as it is now. It is read into a variant of its own, so the
    // caller's value is never replaced.
    read_back = NewVariant();
    if (CMX_SUCCEEDED(GetValueAt(store, paths.xmpPath, read_back.get()))) source = read_back.get();
  }
  int32_t results[2];
  WriteOtherForms(store, parser, paths, queried, source, results);
  return CMX_SUCCEEDED(results[0]) && CMX_SUCCEEDED(results[1]) ? CONCORD_S_ALLDONE
                                                                : CONCORD_S_PARTIAL;
}

void ConditionBase::WriteOtherForms(CmxMetadataStore_i* store, CmxQueryParser& parser,
                                    const FormPaths& paths, MetadataForm queried,
                                    CmxVariant_i* source, int32_t (&results)[2]) {
  const PathRef scratch = NewList();
  ForEachOtherForm(paths, queried, results, [&](MetadataForm form, CmxPathBlockList_i* path) {
    VariantRef form_value;
    const int32_t converted = ConvertForForm(source, form_value.Put(), form);
    if (CMX_FAILED(converted)) return converted;
    return WriteForm(store, parser, scratch.get(), path, paths, form, form_value.get());
  });
}

int32_t ConditionBase::WriteForm(CmxMetadataStore_i* store, CmxQueryParser& parser,
                                 CmxPathBlockList_i* list, CmxPathBlockList_i* form_path,
                                 const FormPaths& paths, MetadataForm form, CmxVariant_i* value) {
  if (!MayCreate(paths, form)) {
    // When list is the write's target it must keep its path: the root is
    // parsed into a list of its own.
    PathRef own_scratch;
    CmxPathBlockList_i* root = list;
    if (form_path == nullptr) {
      own_scratch = NewList();
      root = own_scratch.get();
    }
    bool exists = false;
    const int32_t hr = RootExists(store, RootOf(paths, form), root, parser, &exists);
    if (CMX_FAILED(hr) || !exists) return CONCORD_S_NOTHING;
  }
  return SetValueAt(store, form_path != nullptr ? form_path : list, value);
}

int32_t ConditionBase::RemoveProperty(CmxPathBlockList_i* query, CmxMetadataStore_i* store,
                                      ConcordInfo*, const FormPaths& paths) {
  MetadataForm queried = kFormExif;
  uint32_t block_count = 0;
  if (!SelectQueriedForm(query, store, paths, &queried, &block_count)) {
    return CONCORD_E_NOTMINE;
  }
  if (store == nullptr) return CONCORD_E_POINTER;
  const int32_t queried_result = RemoveValueAt(store, query);

  CmxQueryParser parser;
  int32_t results[2] = {CONCORD_E_NOTMINE, CONCORD_E_NOTMINE};
  if (queried == kFormXmp && LastBlockHasIndexes(query)) {
    // Items of the array went; the other forms follow what remains of it
    // instead of losing the property altogether.
    const VariantRef rest = NewVariant();
    if (CMX_SUCCEEDED(GetValueAt(store, paths.xmpPath, rest.get()))) {
      WriteOtherForms(store, parser, paths, queried, rest.get(), results);
    }
  } else {
    const PathRef scratch = NewList();
    ForEachOtherForm(paths, queried, results, [&](MetadataForm form, CmxPathBlockList_i* path) {
      return RemoveForm(store, parser, scratch.get(), path, paths, form);
    });
  }
  const int failed = (CMX_FAILED(queried_result) ? 1 : 0) + (CMX_FAILED(results[0]) ? 1 : 0) +
                     (CMX_FAILED(results[1]) ? 1 : 0);
  if (failed == 0) return CONCORD_S_ALLDONE;
  if (failed == 3) return CONCORD_E_NOTMINE;
  return CONCORD_S_PARTIAL;
}

int32_t ConditionBase::RemoveForm(CmxMetadataStore_i* store, CmxQueryParser& parser,
                                  CmxPathBlockList_i* scratch, CmxPathBlockList_i* form_path,
                                  const FormPaths& paths, MetadataForm form) {
  bool exists = false;
  const int32_t hr = RootExists(store, RootOf(paths, form), scratch, parser, &exists);
  if (CMX_FAILED(hr) || !exists) return hr;
  return RemoveValueAt(store, form_path);
}

}  // namespace ConcordNs
