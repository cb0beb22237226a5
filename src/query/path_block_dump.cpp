// SPDX-License-Identifier: MIT
// Builds the dump through the public interfaces only, except for listing the
// options, which no interface enumerates.
#include "query/path_block_dump.h"

#include <charconv>

#include "query/block_info.h"
#include "query/path_block_list.h"
#include "runtime/com_ptr.h"

namespace mxCOMNs {
namespace {

// Turns a block list or one block into a line of ASCII by appending fields to a growing string.
// DumpBlockList writes the list's own fields and options, then asks DumpBlock for each position.
// DumpBlock reads the kind first, since the kind decides which of the later fields are written.
// Blocks are fetched by position rather than with Next, so an iteration under way is not
// disturbed.
void AppendHex(std::string& out, uint32_t value) {
  char buffer[16];
  // to_chars writes no terminating zero, so the returned end bounds the append. A 32-bit value
  // needs at most 8 hex digits.
  const auto end = std::to_chars(buffer, buffer + sizeof(buffer), value, 16).ptr;
  out += "0x";
  out.append(buffer, end);
}

template <class Int>
void AppendDecimal(std::string& out, Int value) {
  // Enough for any 64-bit integer: 20 digits, or a sign and 19.
  char buffer[24];
  const auto end = std::to_chars(buffer, buffer + sizeof(buffer), value).ptr;
  out.append(buffer, end);
}

void AppendText(std::string& out, const char16_t* text) {
  if (text == nullptr) return;
  for (; *text != u'\0'; ++text) {
    const char16_t unit = *text;
    if (unit == u'\\') {
      out += "\\\\";
    } else if (unit >= 0x20 && unit <= 0x7e) {
      out += static_cast<char>(unit);
    } else {
      out += "\\u{";
      char buffer[8];
      const auto end = std::to_chars(buffer, buffer + sizeof(buffer), unsigned{unit}, 16).ptr;
      out.append(buffer, end);
      out += '}';
    }
  }
}

bool IsEmptyText(const char16_t* text) { return text == nullptr || *text == u'\0'; }

void AppendKind(std::string& out, int32_t kind) {
  switch (kind) {
    case CMX_BLOCK_IFD:
      out += "ifd";
      return;
    case CMX_BLOCK_XMP:
      out += "xmp";
      return;
    case CMX_BLOCK_MACRO:
      out += "macro";
      return;
    case CMX_BLOCK_METAILST:
      out += "ilst";
      return;
    default:
      // An unknown kind stays visible by number: 7 is written "kind7".
      out += "kind";
      AppendDecimal(out, kind);
  }
}

void AppendPairs(std::string& out, BlockInfo_i* block) {
  MetaILstBlockInfo_i* pairs = block->GetExtension(kItemListExtension);
  // A block without the extension or without pairs leaves the field out, which also keeps GetPairs
  // from failing on a block that has none.
  if (pairs == nullptr || !pairs->HasPairs()) return;
  CmxPtr<CmxStringVector_i> keys;
  CmxPtr<CmxStringVector_i> values;
  if (CMX_FAILED(pairs->CreateStringCollection(keys.Put())) ||
      CMX_FAILED(pairs->CreateStringCollection(values.Put())) ||
      CMX_FAILED(pairs->GetPairs(keys.get(), values.get()))) {
    // Marks a failed read, so that it does not look like a block without pairs.
    out += " pairs=?";
    return;
  }
  out += " pairs={";
  // GetPairs appends a key and its value in step, so one count and one position serve both
  // collections.
  const uint64_t count = keys->GetCount();
  for (uint64_t i = 0; i < count; ++i) {
    if (i != 0) out += ',';
    AppendText(out, keys->GetTextAt(i));
    out += ':';
    AppendText(out, values->GetTextAt(i));
  }
  out += '}';
}

// The options of our own list, reached also through a view.
void AppendOptions(std::string& out, CmxPathBlockList_i* list) {
  CmxPtr<CmxPathBlockList_i> owner = CmxPtr<CmxPathBlockList_i>::Share(list);
  CmxPtr<CmxPathBlockSafeIterater_i> view;
  // An object that answers this interface is replaced by the list it reports, so that the cast
  // below sees the concrete list behind a view. If either call fails, the list passed in is used.
  if (CMX_SUCCEEDED(list->QueryInterface(&IID_CmxPathBlockSafeIterater_i, view.PutVoid()))) {
    CmxPtr<CmxPathBlockList_i> viewed;
    if (CMX_SUCCEEDED(view->GetList(viewed.Put()))) owner = viewed;
  }
  // Gives null for another implementation, which then falls through to the count alone.
  if (const auto* own = dynamic_cast<CmxPathBlockList*>(owner.get())) {
    const CmxPathBlockList::OptionMap* options = own->Options();
    if (options == nullptr || options->empty()) return;
    out += " opts={";
    bool first = true;
    for (const auto& [key, value] : *options) {
      if (!first) out += ',';
      first = false;
      AppendDecimal(out, key);
      out += ':';
      AppendDecimal(out, value);
    }
    out += '}';
    return;
  }
  uint32_t count = 0;
  // Key 0 asks for the number of options instead of a value. A failure is treated like no options
  // and writes nothing.
  if (CMX_SUCCEEDED(list->GetOption(0, &count)) && count != 0) {
    out += " opts=#";
    AppendDecimal(out, count);
  }
}

}  // namespace

std::string DumpBlock(BlockInfo_i* block, uint32_t flags) {
  if (block == nullptr) return "null";
  std::string out;
  const int32_t kind = block->GetKind();
  AppendKind(out, kind);
  out += '#';
  AppendDecimal(out, block->GetId());
  const bool coded = kind == CMX_BLOCK_IFD || kind == CMX_BLOCK_METAILST;
  // Only -1 means absent; a leading index of 0 is written as "lead=0".
  if (coded && block->GetLeadingIndex() != -1) {
    out += " lead=";
    AppendDecimal(out, block->GetLeadingIndex());
  }
  if (coded && block->GetCode() != 0) {
    out += " code=";
    AppendHex(out, block->GetCode());
  }
  const uint32_t index_count = block->GetIndexCount();
  if (index_count != 0) {
    out += " idx=[";
    for (uint32_t i = 0; i < index_count; ++i) {
      if (i != 0) out += ',';
      const uint32_t index = block->GetIndex(i);
      // Indexes 0 and kEveryIndex give "idx=[0,*]".
      if (index == kEveryIndex) {
        out += '*';
      } else {
        AppendDecimal(out, index);
      }
    }
    out += ']';
  }
  if (kind == CMX_BLOCK_XMP) {
    // Either part is enough for the field: prefix dc with an empty name gives "name=dc:".
    if (!IsEmptyText(block->GetPrefix()) || !IsEmptyText(block->GetName())) {
      out += " name=";
      if (!IsEmptyText(block->GetPrefix())) {
        AppendText(out, block->GetPrefix());
        out += ':';
      }
      AppendText(out, block->GetName());
    }
    if (!IsEmptyText(block->GetQualifier())) {
      out += " qual='";
      AppendText(out, block->GetQualifier());
      out += '\'';
    }
  }
  if (kind == CMX_BLOCK_MACRO && !IsEmptyText(block->GetName())) {
    out += " macro=";
    AppendText(out, block->GetName());
  }
  if (kind == CMX_BLOCK_METAILST) AppendPairs(out, block);
  if ((flags & kDumpTexts) != 0) {
    out += " text=\"";
    AppendText(out, block->GetText());
    out += '"';
  }
  return out;
}

std::string DumpBlockList(CmxPathBlockList_i* list, uint32_t flags) {
  if (list == nullptr) return "null";
  std::string out = "root=";
  // The root kind is signed while AppendHex takes an unsigned value.
  AppendHex(out, static_cast<uint32_t>(list->GetRootKind()));
  out += " fmt=";
  AppendHex(out, list->GetFormat());
  AppendOptions(out, list);
  if ((flags & kDumpTexts) != 0) {
    out += " text=\"";
    AppendText(out, list->GetText());
    out += '"';
  }
  const uint32_t count = list->GetCount();
  for (uint32_t i = 0; i < count; ++i) {
    out += " | ";
    // The flags are passed on, so texts appear in the list and its blocks alike. A null from GetAt
    // becomes the token "null", and the number of tokens still matches the count.
    out += DumpBlock(list->GetAt(i), flags);
  }
  return out;
}

}  // namespace mxCOMNs
