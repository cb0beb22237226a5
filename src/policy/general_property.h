// SPDX-License-Identifier: MIT
// The frame every condition shares, and the general property algorithm that
// most of them use unchanged: which form a read takes (the read precedence,
// with the IPTC digest as the witness of changes made behind the other
// forms' back), which forms a write touches and may create, and how a
// removal spreads. The algorithm is one piece of code over a FormPaths
// record; a kind of property changes it only through the five hooks at the
// end, and a row only through its functions (condition_row.h).
#ifndef CONCORD_POLICY_GENERAL_PROPERTY_H_
#define CONCORD_POLICY_GENERAL_PROPERTY_H_

#include <cstdint>

#include "concord/concord.h"
#include "policy/concord_info.h"
#include "policy/condition_row.h"
#include "policy/condition_table_i.h"
#include "policy/form_paths.h"
#include "runtime/com_ptr.h"

namespace mxCOMNs {
class CmxQueryParser;
}

namespace ConcordNs {

using PathRef = mxCOMNs::CmxPtr<CmxPathBlockList_i>;

// What a table asks of a condition.
enum Operation : uint32_t {
  kOperationRead = 1,
  kOperationWrite = 2,
  kOperationRemove = 4,
};

// Running out of memory inside any operation throws std::bad_alloc; the
// policy's guard reports it. Every other failure is a result code.
class ConditionBase {
 public:
  // A condition for the row, with no path parsed yet.
  explicit ConditionBase(const ConditionRow& row) : row_(row) {}
  virtual ~ConditionBase() = default;
  ConditionBase(const ConditionBase&) = delete;
  ConditionBase& operator=(const ConditionBase&) = delete;

  // --- What the table calls (virtual, so a table may hold any condition) ---

  // Parses the row's paths in the row's order with the format code; stops
  // at the first failure, leaving the paths not yet parsed null.
  // MX_E_POINTER for a null parser.
  virtual int32_t Initialize(uint32_t format_code, mxCOMNs::CmxQueryParser* parser);
  // Operation 1 reads, 2 writes, 4 removes; any other operation is not this
  // condition's. A null query, store or info, or a null value to a read or
  // write, gives CONCORD_E_POINTER.
  virtual int32_t Handle(CmxPathBlockList_i* query, CmxMetadataStore_i* store, ConcordInfo* info,
                         uint32_t operation, CmxVariant_i* value);
  // The row's synchronisation, else CONCORD_I_NOSYNC (nothing to do).
  virtual int32_t Synchronize(CmxMetadataStore_i* store, ConcordInfo* info,
                              ConditionTable_i* table);

  // --- The requests: the row's function where it has one, else the kind's
  // algorithm; here the general one. A query that is not the condition's is
  // answered CONCORD_E_NOTMINE. ---

  // value receives the property; after a failure the general algorithm
  // leaves it empty.
  virtual int32_t Read(CmxPathBlockList_i* query, CmxMetadataStore_i* store, ConcordInfo* info,
                       CmxVariant_i* value);
  // value is borrowed and never changed.
  virtual int32_t Write(CmxPathBlockList_i* query, CmxMetadataStore_i* store, ConcordInfo* info,
                        CmxVariant_i* value);
  virtual int32_t Remove(CmxPathBlockList_i* query, CmxMetadataStore_i* store, ConcordInfo* info);

  // --- The general algorithm ---

  const ConditionRow& Row() const { return row_; }
  // The parsed path of a slot, or null when the row has none or it is not
  // parsed.
  CmxPathBlockList_i* PathAt(PathSlot slot) const { return paths_[slot].get(); }
  // The Exif, IPTC and XMP paths under the primary-form rule.
  FormPaths Paths() const {
    return FormPaths::WithPrimaryForm(PathAt(kExifPath), PathAt(kIptcPath), PathAt(kXmpPath),
                                      row_.exif_in_ifd0);
  }

  // The read precedence over every form, the queried one at the query
  // itself, then AdjustReadValue for the queried form.
  int32_t ReadProperty(CmxPathBlockList_i* query, CmxMetadataStore_i* store, ConcordInfo* info,
                       const FormPaths& paths, CmxVariant_i* value);
  // The queried form at exactly the query, then the others in their fixed
  // order, each converted for its form and created only when it may be.
  int32_t WriteProperty(CmxPathBlockList_i* query, CmxMetadataStore_i* store, ConcordInfo* info,
                        const FormPaths& paths, CmxVariant_i* value);
  // The queried item, then the other forms' items where the file has the
  // form; after items of the XMP array, the others follow what remains.
  int32_t RemoveProperty(CmxPathBlockList_i* query, CmxMetadataStore_i* store, ConcordInfo* info,
                         const FormPaths& paths);
  // The precedence over the condition's own paths only; reports the source
  // and reads into no caller's value.
  int32_t FindReadSource(CmxMetadataStore_i* store, ConcordInfo* info, const FormPaths& paths,
                         ReadSource* source);
  // Reads every form the paths have (the queried one at the query itself
  // when a query is given) and picks the source by the read precedence. The
  // value, when given, is cleared first and receives the chosen form's
  // value; the result is the chosen form's read result. xmp_read, when
  // given, receives the XMP form's value as read, or null when it was not.
  // MX_E_INVALIDARG without store or info.
  int32_t ReadForms(CmxMetadataStore_i* store, CmxPathBlockList_i* query, ConcordInfo* info,
                    const FormPaths& paths, CmxVariant_i* value, ReadSource* source,
                    mxCOMNs::CmxPtr<CmxVariant_i>* xmp_read = nullptr);
  // 0 unless the query carries the update-only option: then the store's
  // Exists result for the query, CONCORD_S_SKIPPED when the item is missing,
  // or the store's failure.
  int32_t CheckUpdateOnly(CmxMetadataStore_i* store, CmxPathBlockList_i* query);

  // --- The hooks a kind of property changes ---

  // Whether query names the same item as condition_path, block by block;
  // trailing indexes and qualifiers are not compared, so a query for items
  // of the condition's array matches. On a match block_count (when given)
  // receives the condition path's block count.
  virtual bool MatchesPath(CmxPathBlockList_i* condition_path, CmxPathBlockList_i* query,
                           CmxMetadataStore_i* store, uint32_t* block_count);
  // Reshapes a value read from source into the shape of the queried form;
  // 0 and no change here.
  virtual int32_t AdjustReadValue(CmxVariant_i* value, CmxPathBlockList_i* query, ReadSource source,
                                  uint32_t query_block_count);
  // The value to write into form, with one reference for the caller: here
  // the same value.
  virtual int32_t ConvertForForm(CmxVariant_i* value, CmxVariant_i** converted, MetadataForm form);
  // Tie-breaks of the read precedence when the digest reports a changed IPTC
  // block: whether the other form still agrees with IPTC. False here.
  virtual bool PreferXmpOverIptc(CmxVariant_i* xmp_value, CmxVariant_i* iptc_value);
  virtual bool PreferExifOverIptc(CmxVariant_i* exif_value, CmxVariant_i* iptc_value);

 private:
  // The form the query's root kind addresses, which must have a path that
  // MatchesPath accepts. For an XMP query xmp_block_count receives the
  // path's block count, else 0.
  bool SelectQueriedForm(CmxPathBlockList_i* query, CmxMetadataStore_i* store,
                         const FormPaths& paths, MetadataForm* form, uint32_t* xmp_block_count);
  // Converts source for each form after the queried one and writes it
  // there; results receives each form's result (CONCORD_E_NOTMINE for a
  // form without a path).
  void WriteOtherForms(CmxMetadataStore_i* store, mxCOMNs::CmxQueryParser& parser,
                       const FormPaths& paths, MetadataForm queried, CmxVariant_i* source,
                       int32_t (&results)[2]);
  // Writes value at form_path, or at target when form_path is null. A form
  // that may not be created is skipped with CONCORD_S_NOTHING when its root
  // is missing from the file (or cannot be asked about).
  int32_t WriteForm(CmxMetadataStore_i* store, mxCOMNs::CmxQueryParser& parser,
                    CmxPathBlockList_i* target, CmxPathBlockList_i* form_path,
                    const FormPaths& paths, MetadataForm form, CmxVariant_i* value);
  // Removes the item at form_path when the file has the form's root.
  int32_t RemoveForm(CmxMetadataStore_i* store, mxCOMNs::CmxQueryParser& parser,
                     CmxPathBlockList_i* scratch, CmxPathBlockList_i* form_path,
                     const FormPaths& paths, MetadataForm form);

  const ConditionRow row_;
  PathRef paths_[kPathSlotCount];
};

}  // namespace ConcordNs

#endif  // CONCORD_POLICY_GENERAL_PROPERTY_H_
