// SPDX-License-Identifier: MIT
// The process-wide index over the vocabulary tables: built once, under the
// vocabulary-creation lock, published complete and read without a lock from
// any thread afterwards. Every lookup is a binary search over arrays of row
// pointers into the static tables; no lookup allocates.
//
// Typical use by the query parser:
//   const QuickLookUpTable* vocab = nullptr;
//   if (int32_t hr = QuickLookUpTable::Get(&vocab); CMX_FAILED(hr)) return hr;
//   const TableIndex* current = vocab->FindTableIndex(kStructureTable);
//   const NameTableRow* row = QuickLookUpTable::FindByName(current, u"app1");
//   // row->id == 81, row->code == 0xFFE1,
//   // row->child (kStructureTable) -> vocab->FindTableIndex(row->child)
//   const MacroIndex* macros = vocab->FindMacroIndexForFormat(0x0201);
//   const MacroRow* m = QuickLookUpTable::FindMacro(macros, u"EXIF");
//   // m->expansion == u"$(IFD)/exif"
#ifndef CONCORD_QUERY_QUICK_LOOKUP_TABLE_H_
#define CONCORD_QUERY_QUICK_LOOKUP_TABLE_H_

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string_view>
#include <vector>

#include "query/path_vocabulary_tables.h"
#include "runtime/global_registry.h"

namespace mxCOMNs {

// The sorted views of one name table. Its rows are those with a name (the
// terminating row is left out, the structure table's root row with the empty
// name is in).
class TableIndex {
 public:
  explicit TableIndex(const NameTableRow* table) : table_(table) {}

  // The name table this index was built from; compare it with kXmpTable to
  // tell the XMP context, with kStructureTable for the starting table.
  const NameTableRow* table() const { return table_; }

 private:
  friend class QuickLookUpTable;
  const NameTableRow* table_;
  std::vector<const NameTableRow*> by_name_;  // every named row, by name
  std::vector<const NameTableRow*> by_code_;  // the same rows, by code
  std::vector<const NameTableRow*> by_id_;    // named rows with a child, by id
};

// The named rows of one macro table, sorted by name.
class MacroIndex {
 public:
  explicit MacroIndex(const MacroRow* macros) : macros_(macros) {}

  // The macro table this index was built from.
  const MacroRow* macros() const { return macros_; }

 private:
  friend class QuickLookUpTable;
  const MacroRow* macros_;
  std::vector<const MacroRow*> by_name_;
};

// Name order everywhere: lexicographic by 16-bit code unit, a text before
// any longer text that begins with it, no case folding ("EXIF" != "exif").
// Texts are matched whole, with no trimming; an empty text is a valid key
// (the structure table's root row).
class QuickLookUpTable final : public ManagedGlobalObject {
 public:
  // The process-wide vocabulary, created and registered on the first call.
  // Returns 0 with *out set, MX_E_POINTER (0x80100012) for a null out, or the
  // creation failure, *out then null: MX_E_OUTOFMEMORY (0x80100040) or
  // MX_E_ALREADYREGISTERED (0x8010000c). After a failure nothing is
  // published and the next call tries again.
  static int32_t Get(const QuickLookUpTable** out);

  // The published vocabulary, or null before the first successful creation.
  // Never creates; takes no lock.
  static const QuickLookUpTable* Instance();

  // The double-checked creation behind Get, publishing into *slot: if *slot
  // is set returns 0 at once; otherwise, under VocabularyCreationLock(),
  // builds a vocabulary, registers it with RegisterGlobalObject and stores it
  // in *slot with release order. Get uses the process-wide slot; a separate
  // slot creates and registers a separate vocabulary (used by tests to race
  // creation). The registry terminates what was registered at unload.
  static int32_t CreateOnce(std::atomic<QuickLookUpTable*>* slot);

  // --- Name tables ---------------------------------------------------------

  // The index of a name table of kTableList (by identity: pass kStructureTable,
  // a row's child or a keyword's table), or null for any other pointer.
  const TableIndex* FindTableIndex(const NameTableRow* table) const;

  // In the index's table, the row named exactly text, or null (also for a
  // null index). FindByName(structure, u"") is the root row (120, 0x10200).
  static const NameTableRow* FindByName(const TableIndex* index, std::u16string_view text);

  // In the index's table, the row with exactly this code, or null (also for a
  // null index). FindByCode(structure, 0x8769) is "exif".
  static const NameTableRow* FindByCode(const TableIndex* index, uint32_t code);

  // Among the rows of the index's table that have a child table, the row with
  // this identifier, or null (also for a null index). A row without a child
  // is never found here: FindChildById(structure, 141) is null, while
  // FindChildById(structure, 145) is "xmp" with child kXmpTable.
  static const NameTableRow* FindChildById(const TableIndex* index, uint32_t id);

  // --- Keywords ------------------------------------------------------------

  // The keyword row named exactly text (without the angle brackets), or
  // null. Row fields: table (switch to it at once when non-null), id (create
  // a block with it when non-zero).
  const KeywordRow* FindKeyword(std::u16string_view text) const;

  // --- Macros --------------------------------------------------------------

  // The macro table of the first descriptor row whose group equals
  // (format_code & mask), or null: 0x03xx TIFF, 0x02xx JPEG, 0x05xx BMP,
  // anything else null. Needs no vocabulary; the identity of the result keys
  // the condition tables.
  static const MacroRow* FindMacroTable(uint32_t format_code);
  // Whether both codes have the same macro table, and so parse every path
  // into the same blocks: one family.
  static bool SameFamily(uint32_t a, uint32_t b) {
    const MacroRow* macros = FindMacroTable(a);
    return macros != nullptr && macros == FindMacroTable(b);
  }

  // The index of a macro table found by FindMacroTable, or null for null or
  // any other pointer.
  const MacroIndex* FindMacroIndex(const MacroRow* macros) const;

  // FindMacroIndex(FindMacroTable(format_code)): null when the format has no
  // macro table.
  const MacroIndex* FindMacroIndexForFormat(uint32_t format_code) const;

  // The macro row named exactly text (the text between "$(" and ")"), or
  // null (also for a null index). Row fields: name, expansion (may itself
  // hold macros).
  static const MacroRow* FindMacro(const MacroIndex* index, std::u16string_view text);

  // --- Type names ----------------------------------------------------------

  // The type-name row named exactly text ("char" ... "ulonglong"), or null.
  // Row fields: name, member (the conversion that reads the braced value;
  // static_cast<int>(member) is the type name's number 0 to 9).
  static const TypeNameRow* FindTypeName(std::u16string_view text);

  // --- ManagedGlobalObject -------------------------------------------------

  // Frees every index and destroys this object; runs only at unload.
  void Terminate() override;

 private:
  QuickLookUpTable() = default;
  ~QuickLookUpTable() override = default;

  // 0, or MX_E_OUTOFMEMORY with every index built so far freed and the
  // bounds null.
  int32_t BuildIndexes();
  void BuildIndexesOrThrow();
  void ReleaseIndexes();

  // Null until the indexes are built.
  const TableListEntry* list_begin_ = nullptr;
  const TableListEntry* list_end_ = nullptr;
  std::map<const NameTableRow*, std::unique_ptr<TableIndex>> table_indexes_;
  std::map<const MacroRow*, std::unique_ptr<MacroIndex>> macro_indexes_;
  std::vector<const KeywordRow*> keywords_;  // named keyword rows, by name
};

// Makes sure the process-wide vocabulary exists: 0 when it does (also when
// it already existed), else the failure of QuickLookUpTable::Get.
int32_t GetVocabulary();

}  // namespace mxCOMNs

#endif  // CONCORD_QUERY_QUICK_LOOKUP_TABLE_H_
