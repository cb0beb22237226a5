// SPDX-License-Identifier: MIT
// The frame every condition shares, with the general property algorithm:
// which form a read takes (the read precedence, with the IPTC digest as the
// witness of changes made behind the other forms' back), which forms a write
// touches and may create, and how a removal spreads. The general operations
// take the paths as a FormPaths record, so conditions with other path
// members share them.
#ifndef CONCORD_POLICY_CONDITION_BASE_H_
#define CONCORD_POLICY_CONDITION_BASE_H_

#include <cstdint>
#include <initializer_list>

#include "concord/concord.h"
#include "policy/concord_info.h"
#include "policy/condition_i.h"
#include "policy/condition_table_i.h"
#include "policy/form_paths.h"
#include "runtime/com_ptr.h"

namespace mxCOMNs {
class CmxQueryParser;
}

namespace ConcordNs {

using PathRef = mxCOMNs::CmxPtr<CmxPathBlockList_i>;

class ConditionBase : public Condition_i {
 public:
  // Condition_i: a condition that claims nothing.
  int32_t Read(CmxPathBlockList_i* query, CmxMetadataStore_i* store, ConcordInfo* info,
               CmxVariant_i* value) override;
  int32_t Write(CmxPathBlockList_i* query, CmxMetadataStore_i* store, ConcordInfo* info,
                CmxVariant_i* value) override;
  int32_t Remove(CmxPathBlockList_i* query, CmxMetadataStore_i* store, ConcordInfo* info) override;

  // Parses the condition's fixed paths for the format; stops at the first
  // failure, leaving the paths not yet parsed null. MX_E_POINTER for a null
  // parser.
  virtual int32_t Initialize(uint32_t format_code, mxCOMNs::CmxQueryParser* parser) = 0;

  // Operation 1 reads, 2 writes, 4 removes; any other type is not this
  // condition's. A null query, store or info, or a null value to a read or
  // write, gives CONCORD_E_POINTER.
  virtual int32_t Handle(CmxPathBlockList_i* query, CmxMetadataStore_i* store, ConcordInfo* info,
                         uint32_t operation, CmxVariant_i* value);

  // CONCORD_I_NOSYNC: nothing to bring into step.
  virtual int32_t Synchronize(CmxMetadataStore_i* store, ConcordInfo* info,
                              ConditionTable_i* table);

  // Whether query names the same item as condition_path, block by block;
  // trailing indexes and qualifiers are not compared, so a query for items
  // of the condition's array matches. On a match block_count (when given)
  // receives the condition path's block count.
  virtual bool MatchesPath(CmxPathBlockList_i* condition_path, CmxPathBlockList_i* query,
                           CmxMetadataStore_i* store, uint32_t* block_count);

  // 0 unless the query carries the update-only option: then the store's
  // Exists result for the query, CONCORD_S_SKIPPED when the item is missing,
  // or the store's failure.
  virtual int32_t CheckUpdateOnly(CmxMetadataStore_i* store, CmxPathBlockList_i* query);

  // Tie-breaks of the read precedence when the digest reports a changed IPTC
  // block; false here.
  virtual bool PreferXmpOverIptc(CmxVariant_i* xmp_value, CmxVariant_i* iptc_value);
  virtual bool PreferExifOverIptc(CmxVariant_i* exif_value, CmxVariant_i* iptc_value);

  virtual int32_t ReadProperty(CmxPathBlockList_i* query, CmxMetadataStore_i* store,
                               ConcordInfo* info, const FormPaths& paths, CmxVariant_i* value);
  virtual int32_t WriteProperty(CmxPathBlockList_i* query, CmxMetadataStore_i* store,
                                ConcordInfo* info, const FormPaths& paths, CmxVariant_i* value);
  virtual int32_t RemoveProperty(CmxPathBlockList_i* query, CmxMetadataStore_i* store,
                                 ConcordInfo* info, const FormPaths& paths);

  // The precedence over the condition's own paths only; reports the source
  // and reads into no caller's value.
  virtual int32_t FindReadSource(CmxMetadataStore_i* store, ConcordInfo* info,
                                 const FormPaths& paths, ReadSource* source);

  // Reads every form the condition has (the queried one at the query itself
  // when a query is given) and picks the source by the read precedence. The
  // value, when given, is cleared first and receives the chosen form's
  // value; the result is the chosen form's read result. xmp_read, when
  // given, receives the XMP form's value as read, or null when it was not.
  virtual int32_t ReadForms(CmxMetadataStore_i* store, CmxPathBlockList_i* query, ConcordInfo* info,
                            const FormPaths& paths, CmxVariant_i* value, ReadSource* source,
                            mxCOMNs::CmxPtr<CmxVariant_i>* xmp_read = nullptr);

  // Writes value at form_path, or at list when form_path is null. A form
  // that may not be created is skipped with CONCORD_S_NOTHING when its root
  // (root_text) is missing from the file; list is then left as it was when
  // it is the target, and serves as the scratch list for the root otherwise.
  virtual int32_t WriteForm(CmxMetadataStore_i* store, ConcordInfo* info,
                            mxCOMNs::CmxQueryParser* parser, CmxPathBlockList_i* list,
                            CmxPathBlockList_i* form_path, const char16_t* root_text,
                            bool may_create, CmxVariant_i* value);

  // Removes the item at form_path when the file has the form's root; list
  // is the scratch list for the root.
  virtual int32_t RemoveForm(CmxMetadataStore_i* store, ConcordInfo* info,
                             mxCOMNs::CmxQueryParser* parser, CmxPathBlockList_i* list,
                             CmxPathBlockList_i* form_path, const char16_t* root_text);

  // Parses path_text into list and reads the item there into value (both
  // cleared first).
  virtual int32_t ReadAtPath(const char16_t* path_text, CmxMetadataStore_i* store,
                             mxCOMNs::CmxQueryParser* parser, CmxPathBlockList_i* list,
                             CmxVariant_i* value);

  // Reshapes a value read from source into the shape of the queried form;
  // 0 and no change here.
  virtual int32_t AdjustReadValue(CmxVariant_i* value, CmxPathBlockList_i* query, ReadSource source,
                                  uint32_t query_block_count);

  // The value to write into form, with one reference for the caller: here
  // the same value.
  virtual int32_t ConvertForForm(CmxVariant_i* value, CmxVariant_i** converted, MetadataForm form);

 protected:
  ConditionBase() = default;

  struct PathToParse {
    PathRef* member;
    const char16_t* text;
  };
  // Parses each text into its member, in the order given; stops at the first
  // failure and returns it. MX_E_POINTER for a null parser.
  static int32_t ParsePaths(mxCOMNs::CmxQueryParser* parser, uint32_t format_code,
                            std::initializer_list<PathToParse> paths);

  // The first steps of every general operation: the form the query's root
  // kind addresses, which must have a path that MatchesPath accepts. For an
  // XMP query xmp_block_count receives the path's block count, else 0.
  bool SelectQueriedForm(CmxPathBlockList_i* query, CmxMetadataStore_i* store,
                         const FormPaths& paths, MetadataForm* form, uint32_t* xmp_block_count);
};

}  // namespace ConcordNs

#endif  // CONCORD_POLICY_CONDITION_BASE_H_
