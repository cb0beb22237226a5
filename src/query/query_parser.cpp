// SPDX-License-Identifier: MIT
// One pass per component over the macro-expanded path, with a fixed state
// table; failures are thrown as result codes and caught once at the
// boundary, where the list is cleared so that no partial list survives.
#include "query/query_parser.h"

#include <cstddef>
#include <string_view>

#include "query/block_factory.h"
#include "query/block_info.h"
#include "query/path_block_list.h"
#include "query/path_block_list_internal.h"
#include "query/path_vocabulary_tables.h"
#include "query/query_text_buffer.h"
#include "query/quick_lookup_table.h"
#include "runtime/com_ptr.h"
#include "runtime/result_error.h"
#include "runtime/result_guard.h"
#include "values/num_cast.h"

namespace mxCOMNs {

namespace {

using Text = std::u16string_view;

// Texts up to these lengths are handled without a heap allocation.
constexpr size_t kInlinePath = 128;
constexpr size_t kInlinePiece = 32;

using PathBuffer = QueryTextBuffer<kInlinePath>;
using PieceBuffer = QueryTextBuffer<kInlinePiece>;

// Macro replacements allowed in one path, nested ones included.
constexpr int kMaxMacroReplacements = 20;

// Compared with bits 8 to 15 of the format code, so 0x0900 and 0x0901 both belong to this family.
constexpr uint32_t kFormatFamilyContainer = 9;

// Must stay [[noreturn]]: ConvertTypedValue ends without a return after calling it, and
// ApplySelector relies on it to leave no path with an unset kind.
[[noreturn]] void Fail(int32_t code) { throw ResultCodeError(code); }

// Throws only for failure codes; a success code other than MX_S_OK passes through unnoticed.
void Check(int32_t result) {
  if (CMX_FAILED(result)) Fail(result);
}

bool IsQuote(char16_t unit) { return unit == u'\'' || unit == u'"'; }

bool IsHexDigit(char16_t unit) {
  return (unit >= u'0' && unit <= u'9') || (unit >= u'a' && unit <= u'f') ||
         (unit >= u'A' && unit <= u'F');
}

// ":" is left out on purpose: FinishXmpName skips the first colon itself, so a second one, as in
// "a:b:c", is refused here.
bool IsXmpNameUnit(char16_t unit) {
  return (unit >= u'a' && unit <= u'z') || (unit >= u'A' && unit <= u'Z') ||
         (unit >= u'0' && unit <= u'9') || unit == u'-' || unit == u'.' || unit == u'_';
}

// Owns a block until a list takes it over.
class BlockHolder {
 public:
  // Holds one reference, or none when block_ is null. Copying is deleted because two holders would
  // each release that same reference.
  BlockHolder() = default;
  BlockHolder(const BlockHolder&) = delete;
  BlockHolder& operator=(const BlockHolder&) = delete;
  ~BlockHolder() {
    if (block_ != nullptr) block_->Release();
  }
  BlockInfo_i* get() const { return block_; }
  explicit operator bool() const { return block_ != nullptr; }
  BlockInfo_i* operator->() const { return block_; }
  // Takes over the caller's reference without adding one, and gives up the reference held before.
  void reset(BlockInfo_i* block) {
    if (block_ != nullptr) block_->Release();
    block_ = block;
  }
  // Hands the reference out without releasing it. AppendComponents calls this only after Append
  // has succeeded, so a throw before that point still frees the block through the destructor.
  BlockInfo_i* release() {
    BlockInfo_i* block = block_;
    block_ = nullptr;
    return block;
  }

 private:
  BlockInfo_i* block_ = nullptr;
};

// "@[options],path": the text before "@[" and between "]" and "," is
// ignored.
void SplitOptionPrefix(Text whole, Text* options, Text* path) {
  // For "@[1:2],/exif" open is 0, close is 5 and the comma is at 6, which gives options "1:2" and
  // path "/exif". Both results are views into whole, so they live no longer than its text.
  const size_t open = whole.find(u"@[");
  // Without the opening mark the whole text is the path, and empty options make ApplyOptions do
  // nothing.
  if (open == Text::npos) {
    *options = Text();
    *path = whole;
    return;
  }
  const size_t close = whole.find(u']', open + 2);
  if (close == Text::npos) Fail(MX_E_QUERY_BADOPTIONS);
  const size_t comma = whole.find(u',', close);
  if (comma == Text::npos) Fail(MX_E_QUERY_BADOPTIONS);
  *options = whole.substr(open + 2, close - open - 2);
  *path = whole.substr(comma + 1);
}

// Replaces every "$(name)" by its expansion, restarting from the front after
// each replacement so that expansions may name further macros.
void ExpandMacros(const QuickLookUpTable& vocabulary, uint32_t format_code, PathBuffer& path) {
  // A path without macros returns before the format is looked at, so a format that has no macro
  // table fails only when a macro is really used.
  size_t open = path.view().find(u"$(");
  if (open == Text::npos) return;
  const MacroIndex* macros = vocabulary.FindMacroIndexForFormat(format_code);
  if (macros == nullptr) Fail(MX_E_QUERY_NOMACROTABLE);
  int replacements = 0;
  while (open != Text::npos) {
    // Tested before each further replacement, so 20 succeed and the 21st fails. This is what ends
    // a macro whose expansion leads back to itself.
    if (replacements == kMaxMacroReplacements) Fail(MX_E_QUERY_MACRODEPTH);
    const size_t close = path.view().find(u')', open);
    if (close == Text::npos) Fail(MX_E_QUERY_BADMACRO);
    // The row holds pointers to its texts instead of views into path, so macro->expansion can
    // still be read while replace rewrites the buffer the name was found in.
    const MacroRow* macro =
        QuickLookUpTable::FindMacro(macros, path.view().substr(open + 2, close - open - 2));
    if (macro == nullptr) Fail(MX_E_QUERY_UNKNOWNMACRO);
    // The span covers "$(", the name and ")". In "/$(ab)/x" open is 1 and close is 5, so five
    // units starting at 1 are replaced.
    path.replace(open, close + 1 - open, Text(macro->expansion));
    ++replacements;
    open = path.view().find(u"$(");
  }
}

// "key:value,key:value" with spaces and tabs ignored; numbers in any base
// num_cast knows.
void ApplyOptions(Text options, CmxPathBlockListInternal_i* list) {
  if (options.empty()) return;
  PieceBuffer key;
  PieceBuffer value;
  bool in_value = false;
  // Runs one step past the end, where the made-up NUL closes the last pair just as a comma would.
  // A trailing comma therefore fails: "1:2," reaches the NUL with no colon seen since the comma.
  for (size_t i = 0; i <= options.size(); ++i) {
    const char16_t unit = i < options.size() ? options[i] : u'\0';
    if (unit == u' ' || unit == u'\t') continue;
    if (unit == u':') {
      if (in_value) Fail(MX_E_QUERY_BADOPTIONS);
      in_value = true;
      continue;
    }
    if (unit == u',' || unit == u'\0') {
      if (!in_value) Fail(MX_E_QUERY_BADOPTIONS);
      const uint32_t k = mxUtilNs::num_cast::to_uint32(key.c_str());
      const uint32_t v = mxUtilNs::num_cast::to_uint32(value.c_str());
      const int32_t set = list->SetOption(k, v);
      if (CMX_FAILED(set)) Fail(set);
      key.clear();
      value.clear();
      in_value = false;
      continue;
    }
    // Digits go to the key until the colon and to the value after it. Both buffers and in_value
    // are reset after each pair, so nothing carries over into the next one.
    PieceBuffer& number = in_value ? value : key;
    // Lets "x" through only as the second unit after a "0". "0x1F" is collected whole, while "x1F"
    // and "10x" fail.
    const bool base_mark =
        (unit == u'x' || unit == u'X') && number.size() == 1 && number[0] == u'0';
    if (!IsHexDigit(unit) && !base_mark) Fail(MX_E_QUERY_BADNUMBER);
    number.push_back(unit);
  }
}

// The value of a braced block read by the conversion its type name selects,
// as the 32-bit number the block takes.
uint32_t ConvertTypedValue(NumCastMember member, const char16_t* text) {
  using mxUtilNs::num_cast;
  // Signed types are widened through int32_t first so that the sign survives: a "char" of -1
  // becomes 0xFFFFFFFF, which ApplyBraces then refuses as negative. The 64-bit types keep their
  // low 32 bits, so 4294967297 becomes 1.
  switch (member) {
    case NumCastMember::kInt8:
      return static_cast<uint32_t>(static_cast<int32_t>(num_cast::to_int8(text)));
    case NumCastMember::kUInt8:
      return num_cast::to_uint8(text);
    case NumCastMember::kInt16:
      return static_cast<uint32_t>(static_cast<int32_t>(num_cast::to_int16(text)));
    case NumCastMember::kUInt16:
      return num_cast::to_uint16(text);
    case NumCastMember::kInt32:
      return static_cast<uint32_t>(num_cast::to_int32(text, 0));
    case NumCastMember::kUInt32:
      return num_cast::to_uint32(text);
    case NumCastMember::kLong:
      return static_cast<uint32_t>(num_cast::to_long(text));
    case NumCastMember::kULong:
      return num_cast::to_ulong(text);
    case NumCastMember::kInt64:
      return static_cast<uint32_t>(static_cast<uint64_t>(num_cast::to_int64(text)));
    case NumCastMember::kUInt64:
      return static_cast<uint32_t>(num_cast::to_uint64(text));
  }
  // Reached only by a member value outside the enumerators, as every enumerator returns above.
  Fail(MX_E_UNEXPECTED);
}

// A leading index or a number in a trailing bracket.
int32_t ReadIndex(Text text) {
  // The view ends at a bracket and not at a NUL, so it is copied to get the terminated text that
  // num_cast takes.
  PieceBuffer copy;
  copy.assign(text);
  const int32_t index = mxUtilNs::num_cast::to_int32(copy.c_str(), 0);
  if (index < 0) Fail(MX_E_QUERY_BADINDEX);
  return index;
}

// Turns the status of a block's own Validate into a result code. A missing qualifier and a missing
// index share one code, and a status not listed counts as unexpected.
int32_t ValidationResult(int32_t status) {
  switch (status) {
    case kBlockValid:
      return MX_S_OK;
    case kBlockNoName:
      return MX_E_QUERY_BADNAME;
    case kBlockDuplicateIndex:
      return MX_E_QUERY_DUPINDEX;
    case kBlockNoQualifier:
    case kBlockNoIndex:
      return MX_E_QUERY_BADINDEX;
    case kBlockValidateNoMemory:
      return MX_E_OUTOFMEMORY;
    default:
      return MX_E_UNEXPECTED;
  }
}

}  // namespace

// The state of one parse: the vocabulary, the list being filled and the
// component being scanned. The table a name is looked up in is kept in the
// parser (current_table_, next_table_), which puts it back to the structure
// table when the parse ends, so nothing of one parse reaches the next.
class CmxQueryParser::Run {
 public:
  // Stores references and borrowed pointers only, so the parser, the vocabulary and the list must
  // outlive the run. ParseText keeps it as a local for a single parse.
  Run(CmxQueryParser& parser, const QuickLookUpTable& vocabulary, const TableIndex* structure,
      CmxPathBlockListInternal_i* list, uint32_t format_code)
      : parser_(parser),
        vocabulary_(vocabulary),
        structure_(structure),
        list_(list),
        format_code_(format_code) {}

  // Splits the expanded path at "/" (overwriting each separator with NUL, so
  // that every component is a terminated text in place) and appends one
  // block per component.
  void AppendComponents(PathBuffer& path) {
    // The pointer stays good for the whole loop because nothing below resizes path; separators are
    // overwritten in place.
    char16_t* data = path.data();
    const size_t size = path.size();
    size_t start = 0;
    for (;;) {
      // The split takes no notice of brackets or quotes, so a "/" inside them ends the component
      // too.
      size_t separator = start;
      while (separator < size && data[separator] != u'/') ++separator;
      const bool at_end = separator == size;
      // One trailing "/" is accepted and adds no block: "/exif/" gives the root and "exif". For
      // "/" alone the first separator is also the last, so the list holds just the root. "a//b"
      // and "//" fail on the empty component after the first.
      const bool last_separator = !at_end && separator + 1 == size;
      data[separator] = u'\0';
      const Text component(data + start, separator - start);

      BlockHolder block;
      if (component.empty()) {
        // Only the very first component may be empty: the root.
        if (start != 0) Fail(MX_E_QUERY_SYNTAX);
        MakeRootBlock(block);
      } else {
        ParseComponent(component, block);
      }
      // Append comes before SetText. If SetText fails, the list already owns the block, and
      // ParseText clears the list.
      const int32_t appended = list_->Append(block.get());
      if (CMX_FAILED(appended)) Fail(appended);
      BlockInfo_i* owned = block.release();
      Check(owned->SetText(data + start));

      if (at_end || last_separator) break;
      start = separator + 1;
    }
  }

 private:
  // A component is accepted only when it ends in kName, kDollar, kAfterBracket, kAfterBraces or
  // kAfterMacro. An open bracket, or a leading index or keyword with nothing behind it, is a
  // syntax error.
  enum class State {
    kStart,
    kName,
    kLeadIndex,
    kAfterLeadIndex,
    kBracket,
    kAfterBracket,
    kBraces,
    kAfterBraces,
    kAngle,
    kAfterAngle,
    kDollar,
    kDollarParen,
    kAfterMacro,
  };

  // The order matters: ApplySelector treats every kind above kNumber as final, so a kind that may
  // be followed by another selector has to sort at or below kNumber.
  enum SelectorKind { kNoSelector = 0, kNumber = 1, kLanguage = 2, kEveryItem = 3, kPairs = 4 };

  // Judged by the current table, which ApplyKeyword can switch in mid-component. The answer may
  // therefore differ before and after a keyword.
  bool InXmpContext() const {
    return parser_.current_table_ != nullptr && parser_.current_table_->table() == kXmpTable;
  }
  bool OnXmpBlock() const { return block_ != nullptr && block_->GetKind() == CMX_BLOCK_XMP; }

  // Most child tables are the structure table, whose index is at hand.
  const TableIndex* ChildIndex(const NameTableRow* row) const {
    if (row->child == nullptr) return nullptr;
    if (row->child == kStructureTable) return structure_;
    return vocabulary_.FindTableIndex(row->child);
  }

  // The first call in a component settles the block's kind. Later calls keep the existing block
  // whatever kind they ask for, which lets a name or braces complete a block that a keyword has
  // created.
  void EnsureBlock(int32_t kind) {
    if (block_ != nullptr) return;
    block_ = list_->CreateBlock(kind);
    if (block_ == nullptr) Fail(MX_E_OUTOFMEMORY);
    holder_->reset(block_);
  }

  // Leaves both table pointers alone, so the component after the leading "/" is looked up in the
  // table the path started with.
  void MakeRootBlock(BlockHolder& holder) {
    BlockInfo_i* block = list_->CreateBlock(CMX_BLOCK_IFD);
    if (block == nullptr) Fail(MX_E_OUTOFMEMORY);
    holder.reset(block);
    Check(block->SetId(kBlockIdRoot));
    Check(block->SetCode(kRootBlockCode));
  }

  // Scans one component and leaves its finished block in holder. For "[1]exif" the index 1 is kept
  // aside, the name becomes a block with its row's identifier and code, and the index is set on
  // that block at the end.
  void ParseComponent(Text component, BlockHolder& holder) {
    holder_ = &holder;
    // All per-component state is cleared here, since one Run serves every component. A stale
    // block_ would make EnsureBlock write into the previous component's block.
    block_ = nullptr;
    parser_.next_table_ = nullptr;
    has_leading_index_ = false;
    leading_index_ = 0;
    last_selector_ = kNoSelector;

    State state = State::kStart;
    size_t start = 0;
    const size_t size = component.size();
    for (size_t i = 0; i < size; ++i) {
      const char16_t unit = component[i];
      switch (state) {
        // These three states share their branches because an index, a keyword or both may stand
        // before the name or braces, in either order. The tests on state bar two keywords or two
        // indexes side by side, and allow "$" only at the very start.
        case State::kStart:
        case State::kAfterLeadIndex:
        case State::kAfterAngle:
          if (unit == u'$' && state == State::kStart) {
            state = State::kDollar;
            start = i;
          } else if (unit == u'<' && state != State::kAfterAngle) {
            state = State::kAngle;
            start = i + 1;
          } else if (unit == u'[' && state != State::kAfterLeadIndex) {
            // XMP components take no leading index. This catches one that follows an XMP keyword
            // or stands where the XMP table is already in force.
            if (InXmpContext() || OnXmpBlock()) Fail(MX_E_QUERY_SYNTAX);
            state = State::kLeadIndex;
            start = i + 1;
          } else if (unit == u'{') {
            state = State::kBraces;
            start = i + 1;
          } else if (IsSpecial(unit)) {
            Fail(MX_E_QUERY_SYNTAX);
          } else {
            state = State::kName;
            start = i;
          }
          break;
        case State::kName:
          if (unit == u'$') {
            state = State::kDollar;
            start = i;
          } else if (unit == u'[') {
            // The name is finished before any selector is read because ApplySelector uses block_
            // without a null test. The other ways into kBracket also come after a block was made.
            FinishName(component.substr(start, i - start));
            state = State::kBracket;
            start = i + 1;
          } else if (IsSpecial(unit)) {
            Fail(MX_E_QUERY_SYNTAX);
          }
          break;
        case State::kLeadIndex:
          if (unit == u']') {
            ReadLeadingIndex(component.substr(start, i - start));
            state = State::kAfterLeadIndex;
          } else if (IsSpecial(unit)) {
            Fail(MX_E_QUERY_SYNTAX);
          }
          break;
        case State::kBracket:
          if (unit == u']') {
            ApplySelector(component.substr(start, i - start));
            state = State::kAfterBracket;
          } else if (IsSpecial(unit)) {
            Fail(MX_E_QUERY_SYNTAX);
          }
          break;
        case State::kAfterBracket:
        case State::kAfterBraces:
          // After a closed bracket or brace nothing but another bracket may follow, so "name[1]x"
          // is a syntax error.
          if (unit != u'[') Fail(MX_E_QUERY_SYNTAX);
          state = State::kBracket;
          start = i + 1;
          break;
        case State::kBraces:
          if (unit == u'}') {
            ApplyBraces(component.substr(start, i - start));
            state = State::kAfterBraces;
          } else if (IsSpecial(unit)) {
            Fail(MX_E_QUERY_SYNTAX);
          }
          break;
        case State::kAngle:
          if (unit == u'>') {
            ApplyKeyword(component.substr(start, i - start));
            state = State::kAfterAngle;
          } else if (IsSpecial(unit)) {
            Fail(MX_E_QUERY_SYNTAX);
          }
          break;
        case State::kDollar:
          if (unit == u'(') {
            state = State::kDollarParen;
          } else if (unit != u'$' && IsSpecial(unit)) {
            Fail(MX_E_QUERY_SYNTAX);
          }
          break;
        case State::kDollarParen:
          if (unit == u')') {
            ApplyMacroBlock(component.substr(start + 2, i - start - 2));
            state = State::kAfterMacro;
          } else if (IsSpecial(unit)) {
            Fail(MX_E_QUERY_SYNTAX);
          }
          break;
        case State::kAfterMacro:
          if (IsSpecial(unit)) Fail(MX_E_QUERY_SYNTAX);
          state = State::kName;
          start = i;
          break;
      }
    }

    switch (state) {
      case State::kName:
      case State::kDollar:
        // A text that starts with "$" but opens no parenthesis is looked up as an ordinary name,
        // the "$" included.
        FinishName(component.substr(start));
        break;
      case State::kAfterBracket:
      case State::kAfterBraces:
      case State::kAfterMacro:
        break;
      default:
        Fail(MX_E_QUERY_SYNTAX);
    }
    // Every accepting end state has made a block.
    if (block_ == nullptr) Fail(MX_E_UNEXPECTED);

    // Set only now because the index is read before the block exists.
    if (has_leading_index_) Check(block_->SetLeadingIndex(leading_index_));
    Check(ValidationResult(block_->Validate()));
    // The table changes after the block has passed validation and only for the components that
    // follow. A null next_table_ keeps the current one.
    if (parser_.next_table_ != nullptr) parser_.current_table_ = parser_.next_table_;
  }

  // Units with a meaning to the scanner. Inside brackets, braces and angle brackets they fail even
  // between quotes. ":", "=", "*" and the quotes are not among them, so they reach the methods
  // that finish each piece.
  static bool IsSpecial(char16_t unit) {
    switch (unit) {
      case u'$':
      case u'(':
      case u')':
      case u'<':
      case u'>':
      case u'[':
      case u']':
      case u'{':
      case u'}':
        return true;
      default:
        return false;
    }
  }

  // Outside XMP a name has to be a row of the current table; that row supplies the identifier, the
  // code and the table for the next component. In XMP context any well-formed name is accepted,
  // since names there are not listed in a table.
  void FinishName(Text name) {
    if (InXmpContext()) {
      FinishXmpName(name);
      return;
    }
    const NameTableRow* row = QuickLookUpTable::FindByName(parser_.current_table_, name);
    if (row == nullptr) Fail(MX_E_QUERY_UNKNOWNNAME);
    parser_.next_table_ = ChildIndex(row);
    const int32_t id = static_cast<int32_t>(row->id);
    EnsureBlock(BlockKindForId(id));
    Check(block_->SetId(id));
    Check(block_->SetCode(row->code));
  }

  // prefix ":" local name, or a local name alone; ASCII letters, digits,
  // "-", "." and "_", neither part starting with "-" or ".".
  void FinishXmpName(Text name) {
    // Without a keyword the block is a plain property. A block made by a keyword keeps its
    // identifier and only gains the prefix and name below.
    if (block_ == nullptr) {
      EnsureBlock(CMX_BLOCK_XMP);
      Check(block_->SetId(kBlockIdXmpProperty));
      parser_.next_table_ = parser_.current_table_;
    }
    auto bad_start = [](Text part) {
      return !part.empty() && (part[0] == u'-' || part[0] == u'.');
    };
    if (bad_start(name)) Fail(MX_E_QUERY_BADNAME);
    // "ab:cd" gives prefix "ab" and local name "cd". With no colon the prefix is never set and the
    // whole text is the local name.
    const size_t colon = name.find(u':');
    const Text local = colon == Text::npos ? name : name.substr(colon + 1);
    if (bad_start(local)) Fail(MX_E_QUERY_BADNAME);
    for (size_t i = 0; i < name.size(); ++i) {
      if (i != colon && !IsXmpNameUnit(name[i])) Fail(MX_E_QUERY_BADNAME);
    }
    PieceBuffer piece;
    if (colon != Text::npos) {
      piece.assign(name.substr(0, colon));
      Check(block_->SetPrefix(piece.c_str()));
    }
    piece.assign(local);
    Check(block_->SetName(piece.c_str()));
  }

  // "*" is refused here, though ApplySelector takes it: a leading index has to be one definite
  // number.
  void ReadLeadingIndex(Text text) {
    if (text.empty() || text[0] == u'*') Fail(MX_E_QUERY_BADINDEX);
    leading_index_ = ReadIndex(text);
    has_leading_index_ = true;
  }

  // A keyword may switch the current table at once and may create the
  // component's block; an unknown keyword is ignored.
  void ApplyKeyword(Text text) {
    const KeywordRow* keyword = vocabulary_.FindKeyword(text);
    if (keyword == nullptr) return;
    // The switch comes before the block is made, so the row search below and the rest of this
    // component already use the keyword's table.
    if (keyword->table != nullptr) {
      parser_.current_table_ = vocabulary_.FindTableIndex(keyword->table);
    }
    if (keyword->id != 0) {
      const int32_t id = static_cast<int32_t>(keyword->id);
      EnsureBlock(BlockKindForId(id));
      Check(block_->SetId(id));
      // The keyword gives no code, only an identifier. If the current table has a row with that
      // identifier and a child, the child table serves the next component.
      const NameTableRow* row =
          QuickLookUpTable::FindChildById(parser_.current_table_, keyword->id);
      if (row != nullptr && row->child != nullptr) parser_.next_table_ = ChildIndex(row);
    }
  }

  void ApplyBraces(Text text) {
    if (text.empty()) Fail(MX_E_QUERY_BADINDEX);
    // Quoted text in braces is a qualifier and exists only in XMP context. For "'en'" close is 3,
    // so two units are taken. Without a closing quote the text runs to the end.
    if (IsQuote(text[0])) {
      if (!InXmpContext()) Fail(MX_E_QUERY_SYNTAX);
      const size_t close = text.find(text[0], 1);
      const Text quoted = text.substr(1, close == Text::npos ? Text::npos : close - 1);
      EnsureBlock(CMX_BLOCK_XMP);
      PieceBuffer piece;
      piece.assign(quoted);
      Check(block_->SetQualifier(piece.c_str()));
      Check(block_->SetId(kBlockIdXmpQualifiedItem));
      return;
    }
    const size_t equals = text.find(u'=');
    // "equals" at the last position means there is no value, as in "int=", and fails just as a
    // missing "=" does.
    if (equals == Text::npos || equals + 1 == text.size()) Fail(MX_E_QUERY_SYNTAX);
    const TypeNameRow* type = QuickLookUpTable::FindTypeName(text.substr(0, equals));
    if (type == nullptr) Fail(MX_E_QUERY_SYNTAX);
    PieceBuffer piece;
    piece.assign(text.substr(equals + 1));
    const uint32_t value = ConvertTypedValue(type->member, piece.c_str());
    // The test is on the 32-bit result, so a value from 0x80000000 up is refused for unsigned
    // types as well.
    if (static_cast<int32_t>(value) < 0) Fail(MX_E_QUERY_NEGATIVEVALUE);

    // In XMP context the number is an item's position and not a table code. It is stored as the
    // block's code, with the array-item identifier replacing one set by a keyword.
    if (InXmpContext()) {
      EnsureBlock(CMX_BLOCK_XMP);
      Check(block_->SetId(kBlockIdXmpArrayItem));
      Check(block_->SetCode(value));
      return;
    }
    // A block a keyword named keeps its identifier; otherwise the code
    // names the block where the current table knows it.
    if (block_ == nullptr || block_->GetId() == 0) {
      const NameTableRow* row = QuickLookUpTable::FindByCode(parser_.current_table_, value);
      int32_t id = 0;
      if (row != nullptr) {
        id = static_cast<int32_t>(row->id);
        parser_.next_table_ = ChildIndex(row);
      }
      EnsureBlock(BlockKindForId(id));
      Check(block_->SetId(id));
    }
    Check(block_->SetCode(value));
  }

  // Numbers may be chained, as in "[1][2]", each adding an index. A language, a pair list or "*"
  // has to be the component's only selector: it may neither follow a number nor be followed by
  // anything.
  void ApplySelector(Text text) {
    // A language, every item or pairs must be the last selector.
    if (last_selector_ > kNumber) Fail(MX_E_QUERY_BADINDEX);
    if (text.empty()) Fail(MX_E_QUERY_BADINDEX);
    const int32_t id = block_->GetId();
    SelectorKind kind;
    // The block's identifier decides what quoted text means: key and value pairs for an item list,
    // a language for an XMP alternative. On other blocks it is an error.
    if (IsQuote(text[0])) {
      if (id == kBlockIdItemList) {
        kind = kPairs;
      } else if (id == kBlockIdXmpAlt) {
        kind = kLanguage;
      } else {
        Fail(MX_E_QUERY_BADINDEX);
      }
      if (last_selector_ == kNumber) Fail(MX_E_QUERY_BADINDEX);
      // The closing quote must be the last code unit, and the only other one.
      if (text.find(text[0], 1) != text.size() - 1) Fail(MX_E_QUERY_BADINDEX);
      if (kind == kLanguage) {
        PieceBuffer piece;
        piece.assign(text.substr(1, text.size() - 2));
        Check(block_->SetQualifier(piece.c_str()));
      } else {
        ReadPairs(text);
      }
    } else {
      // These XMP blocks take neither numbers nor "*".
      if (id == kBlockIdXmpProperty || id == kBlockIdXmpAlt || id == kBlockIdXmpStruct) {
        Fail(MX_E_QUERY_BADINDEX);
      }
      if (text[0] == u'*') {
        kind = kEveryItem;
        if (last_selector_ == kNumber) Fail(MX_E_QUERY_BADINDEX);
        Check(block_->AddIndex(kEveryIndex));
      } else {
        kind = kNumber;
        Check(block_->AddIndex(static_cast<uint32_t>(ReadIndex(text))));
      }
    }
    last_selector_ = kind;
  }

  // 'key:value,key:value' with spaces and tabs ignored; text holds both
  // quotes.
  void ReadPairs(Text text) {
    MetaILstBlockInfo_i* pairs = block_->GetPrivateExtension(kItemListExtension);
    if (pairs == nullptr) Fail(MX_E_UNEXPECTED);
    enum class PairState { kOpen, kKey, kValue, kClosed };
    PairState state = PairState::kOpen;
    PieceBuffer key;
    PieceBuffer value;
    // Clears both buffers after each pair, including a repeated key, so the next pair starts
    // empty.
    auto add_pair = [&] {
      const int32_t added = pairs->AddPair(key.c_str(), value.c_str());
      // MX_E_FAIL: the key was given before and keeps its first value.
      if (CMX_FAILED(added) && added != MX_E_FAIL) {
        Fail(added == MX_E_INVALIDARG ? MX_E_OUTOFMEMORY : added);
      }
      key.clear();
      value.clear();
    };
    for (const char16_t unit : text) {
      if (unit == u' ' || unit == u'\t') continue;
      switch (state) {
        case PairState::kOpen:
          if (!IsQuote(unit)) Fail(MX_E_QUERY_BADPAIRS);
          state = PairState::kKey;
          break;
        case PairState::kKey:
          if (unit == u':') {
            state = PairState::kValue;
          } else if (unit == u',' || IsQuote(unit)) {
            Fail(MX_E_QUERY_BADPAIRS);
          } else {
            key.push_back(unit);
          }
          break;
        case PairState::kValue:
          if (unit == u',') {
            add_pair();
            state = PairState::kKey;
          } else if (IsQuote(unit)) {
            add_pair();
            state = PairState::kClosed;
          } else if (unit == u':') {
            Fail(MX_E_QUERY_BADPAIRS);
          } else {
            value.push_back(unit);
          }
          break;
        case PairState::kClosed:
          Fail(MX_E_QUERY_BADPAIRS);
      }
    }
    if (state != PairState::kClosed) Fail(MX_E_QUERY_BADPAIRS);
  }

  // Macros are expanded before the path is split, so a name reaching here
  // can only be a known macro where the format has no macro table at all.
  void ApplyMacroBlock(Text name) {
    // The block is made before the early return below because kAfterMacro is an accepting state,
    // and ParseComponent demands a block there.
    EnsureBlock(CMX_BLOCK_MACRO);
    const MacroIndex* macros = vocabulary_.FindMacroIndexForFormat(format_code_);
    if (macros == nullptr) return;
    if (QuickLookUpTable::FindMacro(macros, name) == nullptr) Fail(MX_E_QUERY_UNKNOWNMACRO);
    Check(block_->SetId(kBlockIdMacro));
    PieceBuffer piece;
    piece.assign(name);
    Check(block_->SetName(piece.c_str()));
  }

  CmxQueryParser& parser_;
  const QuickLookUpTable& vocabulary_;
  const TableIndex* structure_;
  CmxPathBlockListInternal_i* list_;
  uint32_t format_code_;

  // The component being scanned.
  BlockHolder* holder_ = nullptr;
  BlockInfo_i* block_ = nullptr;  // owned by *holder_
  bool has_leading_index_ = false;
  int32_t leading_index_ = 0;
  SelectorKind last_selector_ = kNoSelector;
};

// A constructor that is noexcept cannot report a missing vocabulary. current_table_ is then null,
// and ParseText asks for the vocabulary again and returns the failure code.
CmxQueryParser::CmxQueryParser() noexcept {
  GetVocabulary();
  ResetTables();
}

CmxQueryParser::~CmxQueryParser() = default;

// Makes one further attempt to get the vocabulary if there is none yet. If that fails too,
// current_table_ stays null, which ParseText handles.
void CmxQueryParser::ResetTables() noexcept {
  const QuickLookUpTable* vocabulary = QuickLookUpTable::Instance();
  if (vocabulary == nullptr) {
    GetVocabulary();
    vocabulary = QuickLookUpTable::Instance();
  }
  current_table_ = vocabulary != nullptr ? vocabulary->FindTableIndex(kStructureTable) : nullptr;
  next_table_ = nullptr;
}

// Creates a list, fills it and hands its reference to the caller through out. On failure *out is
// null and the list is freed by its smart pointer.
int32_t CmxQueryParser::Parse(const char16_t* text, CmxPathBlockList_i** out,
                              uint32_t format_code) noexcept {
  if (out != nullptr) *out = nullptr;
  if (text == nullptr) return MX_E_POINTER;
  CmxPtr<CmxPathBlockList_i> list;
  const int32_t created =
      CmxPathBlockListObject::CreateInstance(&IID_CmxPathBlockList_i, list.PutVoid());
  if (CMX_FAILED(created)) return created;
  const int32_t parsed = ParseText(text, list.get(), format_code);
  if (CMX_FAILED(parsed)) return parsed;
  // Tested last, so with a null out the text is still parsed and a parse error is reported in
  // preference to MX_E_POINTER.
  if (out == nullptr) return MX_E_POINTER;
  *out = list.Detach();
  return MX_S_OK;
}

int32_t CmxQueryParser::ParseInto(const char16_t* text, CmxPathBlockList_i* list,
                                  uint32_t format_code) noexcept {
  if (text == nullptr) return MX_E_POINTER;
  return ParseText(text, list, format_code);
}

// Expects text to be non-null, which Parse and ParseInto check first. A null list or an empty text
// is an invalid argument.
int32_t CmxQueryParser::ParseText(const char16_t* text, CmxPathBlockList_i* list,
                                  uint32_t format_code) noexcept {
  if (list == nullptr || text[0] == u'\0') return MX_E_INVALIDARG;

  const QuickLookUpTable* vocabulary = nullptr;
  const int32_t have_vocabulary = QuickLookUpTable::Get(&vocabulary);
  if (CMX_FAILED(have_vocabulary)) {
    ResetTables();
    return have_vocabulary;
  }
  const TableIndex* structure = vocabulary->FindTableIndex(kStructureTable);
  if (current_table_ == nullptr) current_table_ = structure;
  // Family 9 paths start in the container table instead. The structure table is put back at the
  // end, so this choice lasts for one call.
  if (((format_code >> 8) & 0xFF) == kFormatFamilyContainer && current_table_ == structure) {
    current_table_ = vocabulary->FindTableIndex(kContainerTable);
  }

  // Declared outside the guarded call so that the cleanup after it can still reach the list when
  // the body has thrown.
  CmxPtr<CmxPathBlockListInternal_i> internal;
  // This function is noexcept, so the steps that throw result codes all run inside the guard; an
  // exception escaping it would end the program.
  const int32_t result = GuardedCall(kQueryGuard, [&]() -> int32_t {
    const Text whole(text);
    Text options;
    Text path_text;
    SplitOptionPrefix(whole, &options, &path_text);

    // A working copy: expansion and splitting both rewrite it, while the caller's text stays whole
    // for SetText below.
    PathBuffer path;
    path.assign(path_text);
    ExpandMacros(*vocabulary, format_code, path);
    // Catches a text that is all options, such as "@[1:2],".
    if (path.empty()) return MX_E_QUERY_SYNTAX;

    const int32_t queried =
        list->QueryInterface(&IID_CmxPathBlockListInternal_i, internal.PutVoid());
    if (CMX_FAILED(queried)) return queried;
    // ParseInto may be handed a list that already holds blocks; they go before the new ones are
    // added.
    internal->Clear();
    Check(internal->Reserve(8));

    Run run(*this, *vocabulary, structure, internal.get(), format_code);
    run.AppendComponents(path);

    // Options come after the components, so when both are malformed the path's error is the one
    // returned. A bad option still fails the whole parse and empties the list.
    ApplyOptions(options, internal.get());
    Check(internal->SetFormat(format_code));
    Check(internal->SetText(text));
    return MX_S_OK;
  });

  // internal is null when the parse ended before the list was asked for its internal interface,
  // for instance on an unknown macro. The caller's list then keeps what it held. Otherwise its
  // cursor goes back to the front, on success and failure alike.
  if (internal) {
    if (CMX_FAILED(result)) internal->Clear();
    internal->MoveFirst();
  }
  // The vocabulary exists and never changes, so its structure index stands.
  current_table_ = structure;
  next_table_ = nullptr;
  return result;
}

}  // namespace mxCOMNs
