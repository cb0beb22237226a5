// SPDX-License-Identifier: MIT
#include "query/quick_lookup_table.h"

#include <algorithm>
#include <mutex>
#include <new>

#include "concord/concord.h"

namespace mxCOMNs {
namespace {

// Published once, complete; the acquire loads pair with the release store of
// CreateOnce, so a reader that sees the pointer sees every index.
constinit std::atomic<QuickLookUpTable*> g_vocabulary{nullptr};

// Three-way comparison of a NUL-terminated table name with a text, in place.
// A name that ends first is the smaller one.
int CompareName(const char16_t* name, std::u16string_view text) {
  // The length of text bounds the loop, so text needs no terminator, and the NUL test keeps reads
  // inside name. With name "exif" and text "ex", both units match, then name[2] is 'i', so the
  // result is 1: the longer name sorts after its own prefix.
  for (size_t i = 0; i < text.size(); ++i) {
    if (name[i] == u'\0') return -1;
    if (name[i] != text[i]) return name[i] < text[i] ? -1 : 1;
  }
  return name[text.size()] == u'\0' ? 0 : 1;
}

// Sort order for the name arrays. It has to agree with CompareName, which searches them; if the
// two ordered names differently, the binary search would miss rows that are present.
template <class Row>
bool NameLess(const Row* a, const Row* b) {
  return std::u16string_view(a->name) < std::u16string_view(b->name);
}

// The row of a name-sorted array whose name equals text, or null.
template <class Row>
const Row* SearchByName(const std::vector<const Row*>& rows, std::u16string_view text) {
  // lower_bound stops at the first row not less than text, which may be the end or a larger name,
  // so a hit still needs the equality test below.
  auto it = std::lower_bound(
      rows.begin(), rows.end(), text,
      [](const Row* row, std::u16string_view t) { return CompareName(row->name, t) < 0; });
  if (it == rows.end() || CompareName((*it)->name, text) != 0) return nullptr;
  return *it;
}

// key_of must read the same field that rows was sorted by: code for by_code_, id for by_id_.
template <class Key>
const NameTableRow* SearchByKey(const std::vector<const NameTableRow*>& rows, uint32_t key,
                                Key key_of) {
  auto it = std::lower_bound(rows.begin(), rows.end(), key,
                             [&](const NameTableRow* row, uint32_t k) { return key_of(row) < k; });
  if (it == rows.end() || key_of(*it) != key) return nullptr;
  return *it;
}

}  // namespace

int32_t QuickLookUpTable::Get(const QuickLookUpTable** out) {
  if (out == nullptr) return MX_E_POINTER;
  *out = nullptr;
  const int32_t result = CreateOnce(&g_vocabulary);
  if (CMX_SUCCEEDED(result)) *out = g_vocabulary.load(std::memory_order_acquire);
  return result;
}

const QuickLookUpTable* QuickLookUpTable::Instance() {
  return g_vocabulary.load(std::memory_order_acquire);
}

int32_t QuickLookUpTable::CreateOnce(std::atomic<QuickLookUpTable*>* slot) {
  if (slot == nullptr) return MX_E_POINTER;
  // Fast path: once the table is published, callers return here without touching the lock.
  if (slot->load(std::memory_order_acquire) != nullptr) return MX_S_OK;
  std::lock_guard<ProcessLock> hold(VocabularyCreationLock());
  // A thread that waited for the lock may find that the previous holder has already published.
  // Relaxed order is enough because the lock itself orders this load after that store.
  if (slot->load(std::memory_order_relaxed) != nullptr) return MX_S_OK;
  QuickLookUpTable* table = new (std::nothrow) QuickLookUpTable();
  if (table == nullptr) return MX_E_OUTOFMEMORY;
  int32_t result = table->BuildIndexes();
  // Registration follows a complete build and precedes the store to the slot. A failure in either
  // step can therefore delete the table while no other thread can have obtained it through the
  // slot.
  if (CMX_SUCCEEDED(result)) result = RegisterGlobalObject(table);
  if (CMX_FAILED(result)) {
    delete table;
    return result;
  }
  slot->store(table, std::memory_order_release);
  return MX_S_OK;
}

int32_t QuickLookUpTable::BuildIndexes() {
  try {
    BuildIndexesOrThrow();
    return MX_S_OK;
  } catch (...) {
    // Only allocations can fail here.
    ReleaseIndexes();
    return MX_E_OUTOFMEMORY;
  }
}

void QuickLookUpTable::BuildIndexesOrThrow() {
  for (const TableListEntry& entry : kTableList) {
    // A table listed more than once is indexed once, with the row count of its first entry.
    if (table_indexes_.count(entry.table) != 0) continue;
    auto index = std::make_unique<TableIndex>(entry.table);
    index->by_name_.reserve(entry.rows);
    index->by_code_.reserve(entry.rows);
    for (size_t i = 0; i < entry.rows; ++i) {
      const NameTableRow& row = entry.table[i];
      if (row.name == nullptr) continue;
      index->by_name_.push_back(&row);
      index->by_code_.push_back(&row);
    }
    std::sort(index->by_name_.begin(), index->by_name_.end(), NameLess<NameTableRow>);
    std::sort(index->by_code_.begin(), index->by_code_.end(),
              [](const NameTableRow* a, const NameTableRow* b) { return a->code < b->code; });
    // by_id_ takes only rows with a child, which is why FindChildById cannot return a leaf. The
    // rows arrive in code order and are sorted again by id.
    for (const NameTableRow* row : index->by_code_) {
      if (row->child != nullptr) index->by_id_.push_back(row);
    }
    std::sort(index->by_id_.begin(), index->by_id_.end(),
              [](const NameTableRow* a, const NameTableRow* b) { return a->id < b->id; });
    table_indexes_.emplace(entry.table, std::move(index));
  }

  // Descriptor rows that share a macro table index it once.
  for (const FormatDescriptorRow& descriptor : kFormatDescriptorTable) {
    if (descriptor.macros == nullptr || macro_indexes_.count(descriptor.macros) != 0) continue;
    auto index = std::make_unique<MacroIndex>(descriptor.macros);
    index->by_name_.reserve(descriptor.count);
    for (size_t i = 0; i < descriptor.count; ++i) {
      if (descriptor.macros[i].name != nullptr) index->by_name_.push_back(&descriptor.macros[i]);
    }
    std::sort(index->by_name_.begin(), index->by_name_.end(), NameLess<MacroRow>);
    macro_indexes_.emplace(descriptor.macros, std::move(index));
  }

  keywords_.reserve(kKeywordTableRows);
  for (const KeywordRow& keyword : kKeywordTable) {
    if (keyword.name != nullptr) keywords_.push_back(&keyword);
  }
  std::sort(keywords_.begin(), keywords_.end(), NameLess<KeywordRow>);

  // Set last, after every step that can throw: a non-null list_begin_ tells FindTableIndex that
  // the indexes are complete.
  list_begin_ = kTableList;
  list_end_ = kTableList + kTableListSize;
}

void QuickLookUpTable::ReleaseIndexes() {
  list_begin_ = nullptr;
  list_end_ = nullptr;
  table_indexes_.clear();
  macro_indexes_.clear();
  keywords_.clear();
  // clear() keeps the vector's capacity, so the storage has to be given up by a separate request.
  keywords_.shrink_to_fit();
}

void QuickLookUpTable::Terminate() {
  // The process-wide pointer is not reset: this runs only at unload.
  ReleaseIndexes();
  // Relies on CreateOnce having allocated the object with new. Every TableIndex and MacroIndex
  // pointer handed out earlier is dangling by now.
  delete this;
}

const TableIndex* QuickLookUpTable::FindTableIndex(const NameTableRow* table) const {
  if (list_begin_ == nullptr) return nullptr;
  // The key is the table's address, not its contents, so a copy of a table is not found.
  auto it = table_indexes_.find(table);
  return it == table_indexes_.end() ? nullptr : it->second.get();
}

const NameTableRow* QuickLookUpTable::FindByName(const TableIndex* index,
                                                 std::u16string_view text) {
  return index == nullptr ? nullptr : SearchByName(index->by_name_, text);
}

const NameTableRow* QuickLookUpTable::FindByCode(const TableIndex* index, uint32_t code) {
  if (index == nullptr) return nullptr;
  return SearchByKey(index->by_code_, code, [](const NameTableRow* row) { return row->code; });
}

const NameTableRow* QuickLookUpTable::FindChildById(const TableIndex* index, uint32_t id) {
  if (index == nullptr) return nullptr;
  return SearchByKey(index->by_id_, id, [](const NameTableRow* row) { return row->id; });
}

const KeywordRow* QuickLookUpTable::FindKeyword(std::u16string_view text) const {
  return SearchByName(keywords_, text);
}

const MacroRow* QuickLookUpTable::FindMacroTable(uint32_t format_code) {
  for (const FormatDescriptorRow& descriptor : kFormatDescriptorTable) {
    // A row without macros ends the scan, and the first matching row wins, so the order of the
    // descriptor rows matters.
    if (descriptor.macros == nullptr) break;
    if (descriptor.group == (format_code & descriptor.mask)) return descriptor.macros;
  }
  return nullptr;
}

const MacroIndex* QuickLookUpTable::FindMacroIndex(const MacroRow* macros) const {
  if (macros == nullptr) return nullptr;
  auto it = macro_indexes_.find(macros);
  return it == macro_indexes_.end() ? nullptr : it->second.get();
}

const MacroIndex* QuickLookUpTable::FindMacroIndexForFormat(uint32_t format_code) const {
  // A format without macros passes null through FindMacroIndex, and FindMacro accepts the null
  // index, so callers can chain the three without checks.
  return FindMacroIndex(FindMacroTable(format_code));
}

const MacroRow* QuickLookUpTable::FindMacro(const MacroIndex* index, std::u16string_view text) {
  return index == nullptr ? nullptr : SearchByName(index->by_name_, text);
}

const TypeNameRow* QuickLookUpTable::FindTypeName(std::u16string_view text) {
  // Ten rows: a linear scan is as fast as a search.
  for (const TypeNameRow& row : kTypeNames) {
    // Only whole names match: "ulong" against the row "ulonglong" compares as 1, not 0.
    if (CompareName(row.name, text) == 0) return &row;
  }
  return nullptr;
}

int32_t GetVocabulary() {
  // Get rejects a null out, so the pointer is received here and dropped; only the status matters.
  const QuickLookUpTable* vocabulary = nullptr;
  return QuickLookUpTable::Get(&vocabulary);
}

}  // namespace mxCOMNs
