// SPDX-License-Identifier: MIT
#include "policy/concord_reconciler.h"

#include "policy/condition_table_mgr.h"
#include "policy/iim_digest.h"
#include "policy/mwg_condition_table.h"
#include "query/path_block_list.h"
#include "query/query_parser.h"
#include "runtime/com_ptr.h"
#include "runtime/result_guard.h"

namespace ConcordNs {

// Construction succeeds or fails with the table manager. No table is chosen here: that is left to
// SetFormatCode, and with table_ null both Dispatch and Synchronize answer CONCORD_E_NOTALLOWED.
int32_t CmxConcordReconciler::FinalConstruct() { return EnsureTableManager(); }

// The mode values are ordered, so one upper bound is enough, and the writing code likewise
// compares with CMX_MODE_KEEP_IIM. A refused value leaves the current mode in place.
int32_t CmxConcordReconciler::SetMode(uint32_t mode) {
  if (mode > CMX_MODE_READ_ONLY) return MX_E_INVALIDARG;
  mode_ = mode;
  return MX_S_OK;
}

int32_t CmxConcordReconciler::SetFormatCode(uint32_t code) {
  if (code == format_code_) return MX_S_UNCHANGED;
  format_code_ = code;
  MWGConditionTableMgr* manager = TableManager();
  // A null manager and a null table both end as table_ == nullptr, reported as out of memory. The
  // table of the previous code is given up either way.
  table_ = manager != nullptr ? manager->GetTable(code) : nullptr;
  return table_ != nullptr ? MX_S_OK : MX_E_OUTOFMEMORY;
}

int32_t CmxConcordReconciler::Dispatch(uint32_t operation, CmxPathBlockList_i* path,
                                       CmxMetadataStore_i* store, CmxVariant_i* value) {
  if (store == nullptr) return CONCORD_E_POINTER;
  if (table_ == nullptr) return CONCORD_E_NOTALLOWED;
  // Refused before any condition sees the path, so in read-only mode a write to a path that no
  // condition owns gives this code and not CONCORD_E_NOTMINE.
  if (operation != kOperationRead && mode_ == CMX_MODE_READ_ONLY) return CONCORD_E_NOTALLOWED;
  // The list and the value are the conditions' to judge.
  return mxCOMNs::GuardedCall(mxCOMNs::kPolicyGuard, [&] {
    return table_->Dispatch(path, store, Info(), operation, value);
  });
}

int32_t CmxConcordReconciler::DispatchText(uint32_t operation, const char16_t* path,
                                           CmxMetadataStore_i* store, CmxVariant_i* value) {
  if (store == nullptr) return CONCORD_E_POINTER;
  // The mode is tested before the text is looked at.
  if (operation != kOperationRead && mode_ == CMX_MODE_READ_ONLY) return CONCORD_E_NOTALLOWED;
  // The store's own format code: macros expand for the file in the store,
  // whatever code selected the table.
  const uint32_t format_code = store->GetFormatCode();
  // A string_view must not be built from a null pointer, so a null path gets an empty view. It
  // also skips the lookup below and reaches the parser still null.
  const std::u16string_view text = path != nullptr ? std::u16string_view(path) : u"";
  mxCOMNs::CmxPtr<CmxPathBlockList_i> list;
  // The format code is part of the key because one text can expand to different blocks: the same
  // path asked for 0x200 and for 0x300 makes two entries.
  if (path != nullptr) list = parsed_queries_.Find(text, format_code);
  if (list.get() == nullptr) {
    const int32_t created =
        mxCOMNs::CmxPathBlockListObject::CreateInstance(&IID_CmxPathBlockList_i, list.PutVoid());
    if (CMX_FAILED(created)) return created;
    mxCOMNs::CmxQueryParser parser;
    const int32_t parsed = parser.ParseInto(path, list.get(), format_code);
    if (CMX_FAILED(parsed)) return parsed;
    // Reached only after a successful parse, so a text that fails is parsed again, with the same
    // error, on its next use.
    parsed_queries_.Add(text, format_code, list.get());
  }
  switch (operation) {
    case kOperationRead:
      return Read(list.get(), store, value);
    case kOperationWrite:
      return Write(list.get(), store, value);
    default:
      return Remove(list.get(), store);
  }
}

// Answered from the table selected now, so the paths change with SetFormatCode.
const IimDigestPaths* CmxConcordReconciler::GetDigestPaths() {
  return table_ != nullptr ? table_->DigestPaths() : nullptr;
}

int32_t CmxConcordReconciler::Read(CmxPathBlockList_i* path, CmxMetadataStore_i* store,
                                   CmxVariant_i* value) {
  return Dispatch(kOperationRead, path, store, value);
}

int32_t CmxConcordReconciler::Write(CmxPathBlockList_i* path, CmxMetadataStore_i* store,
                                    CmxVariant_i* value) {
  return Dispatch(kOperationWrite, path, store, value);
}

int32_t CmxConcordReconciler::Remove(CmxPathBlockList_i* path, CmxMetadataStore_i* store) {
  return Dispatch(kOperationRemove, path, store, nullptr);
}

int32_t CmxConcordReconciler::ReadText(const char16_t* path, CmxMetadataStore_i* store,
                                       CmxVariant_i* value) {
  return DispatchText(kOperationRead, path, store, value);
}

int32_t CmxConcordReconciler::WriteText(const char16_t* path, CmxMetadataStore_i* store,
                                        CmxVariant_i* value) {
  return DispatchText(kOperationWrite, path, store, value);
}

int32_t CmxConcordReconciler::RemoveText(const char16_t* path, CmxMetadataStore_i* store) {
  return DispatchText(kOperationRemove, path, store, nullptr);
}

int32_t CmxConcordReconciler::Synchronize(CmxMetadataStore_i* store) {
  if (store == nullptr) return CONCORD_E_POINTER;
  if (table_ == nullptr) return CONCORD_E_NOTALLOWED;
  const uint32_t mode = GetMode();
  if (mode > CMX_MODE_KEEP_IIM) return CONCORD_E_NOTALLOWED;
  return mxCOMNs::GuardedCall(mxCOMNs::kPolicyGuard, [&] {
    // A failure returns before the digest is touched; any success code goes on to it.
    const int32_t synchronized = table_->Synchronize(store, Info());
    if (CMX_FAILED(synchronized)) return synchronized;
    // Only JPEG and TIFF files carry the IPTC digest.
    const uint32_t family = store->GetFormatCode() & 0xff00u;
    // The mask drops the low byte, so 0x0201 counts as 0x200. The code is the store's own, not the
    // one that selected the table.
    if (family == 0x200 || family == 0x300) {
      // This runs after the table's pass because the digest must describe the IPTC block as that
      // pass left it. Its result replaces the one from the pass.
      return mode == CMX_MODE_DROP_IIM ? RemoveIimAndDigest(store) : UpdateIimDigest(store);
    }
    return synchronized;
  });
}

}  // namespace ConcordNs
