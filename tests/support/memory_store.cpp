// SPDX-License-Identifier: MIT
#include "support/memory_store.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <initializer_list>

#include "query/query_parser.h"
#include "support/result_assert.h"

namespace concord_test {
namespace {

// Implements an in-memory metadata store for tests. ResolveItemKey reduces a path, given by the
// library as blocks or by a test as text, to an ItemKey that addresses the contents. Interface
// calls that take a path then ask Injected for a configured result before reaching DoGet, DoSet,
// DoRemove or DoExists, and Record logs them. The test helpers call those model functions
// directly, so they add nothing to the log and meet no injected results. XMP properties live in
// xmp_, the IIM block in iim_block_, and other items in items_.
constexpr uint16_t kTextArray = CMX_VT_TEXT | CMX_VT_ARRAY;

// Texts of paths are ASCII in practice; anything else is shown escaped.
std::string Narrow(const char16_t* text) {
  std::string out;
  // A null text reads as an empty one, so callers can pass a block's prefix, name or qualifier
  // unchecked.
  if (text == nullptr) return out;
  for (; *text != 0; ++text) {
    if (*text >= 0x20 && *text < 0x7f) {
      out.push_back(static_cast<char>(*text));
    } else {
      char buffer[8];
      std::snprintf(buffer, sizeof buffer, "\\u%04X", static_cast<unsigned>(*text));
      out += buffer;
    }
  }
  return out;
}

std::string Lower(std::string text) {
  // Only ASCII letters change, whatever the locale. Languages are lowered when a key is built, so
  // later comparisons can be exact.
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

std::string Hex(uint32_t code) {
  // Pads to four digits, so 274 gives 0x0112. A full 32-bit code needs ten characters and still
  // fits.
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "0x%04X", code);
  return buffer;
}

std::string IndexText(uint32_t index) {
  return index == CMX_INDEX_EVERY ? std::string("[*]") : "[" + std::to_string(index) + "]";
}

std::string TrailingIndexes(BlockInfo_i* block) {
  // Indexes are joined in block order: 1 and 2 give [1][2].
  std::string out;
  const uint32_t count = block->GetIndexCount();
  for (uint32_t i = 0; i < count; ++i) out += IndexText(block->GetIndex(i));
  return out;
}

// The position of the last block carrying one of the identifiers, or npos.
size_t LastWithId(const std::vector<BlockInfo_i*>& blocks, std::initializer_list<int32_t> ids) {
  // The test runs before the decrement, so the unsigned counter does not wrap inside the loop, and
  // an empty list goes straight to npos.
  for (size_t i = blocks.size(); i-- > 0;) {
    const int32_t id = blocks[i]->GetId();
    for (int32_t wanted : ids) {
      if (id == wanted) return i;
    }
  }
  return std::string::npos;
}

// A tag, dataset or resource: the container when the path ends at the
// container's own block, otherwise the last block's code.
int32_t CodedItem(const std::vector<BlockInfo_i*>& blocks, StoreForm form, std::string container,
                  std::initializer_list<int32_t> container_ids, bool hex, ItemKey* key) {
  key->form = form;
  key->container = std::move(container);
  // The list must not be empty: size() - 1 would then wrap to npos and equal a failed search.
  // ResolveItemKey refuses empty lists beforehand. The item stays empty here, which marks the key
  // as the container's.
  if (LastWithId(blocks, container_ids) == blocks.size() - 1) return MX_S_OK;
  BlockInfo_i* last = blocks.back();
  // The indexes become part of the item text and key->indexes stays empty, so Text() does not add
  // them twice. Code 274 with index 2 gives 0x0112[2] in hex form and 274[2] in decimal.
  key->item =
      (hex ? Hex(last->GetCode()) : std::to_string(last->GetCode())) + TrailingIndexes(last);
  return MX_S_OK;
}

// One named property on the way down an XMP path, with the selectors that the blocks after it add.
struct XmpStep {
  std::string name;
  int32_t id = 0;
  std::vector<uint32_t> indexes;
  bool has_language = false;
  std::string language;

  std::string SelectorText() const {
    // A language takes precedence, and any indexes are then left out of the text.
    if (has_language) return "['" + language + "']";
    std::string out;
    for (uint32_t index : indexes) out += IndexText(index);
    return out;
  }
};

void AddIndexes(BlockInfo_i* block, std::vector<uint32_t>* indexes) {
  const uint32_t count = block->GetIndexCount();
  for (uint32_t i = 0; i < count; ++i) indexes->push_back(block->GetIndex(i));
}

// XMP: every block after the "xmp" block is a property step. Named steps
// make the property's path; item steps (by index or by qualifier) select
// within the step before them. Selectors of the last named step are the
// key's; those of earlier steps become part of the path.
int32_t XmpItem(const std::vector<BlockInfo_i*>& blocks, ItemKey* key) {
  key->form = StoreForm::kXmp;
  key->container = "XMP";
  const size_t at = LastWithId(blocks, {CMX_BLOCK_ID_XMP});
  // Without an "xmp" block there is no point from which to count property steps.
  if (at == std::string::npos) return MX_E_INVALIDARG;
  std::vector<XmpStep> steps;
  for (size_t i = at + 1; i < blocks.size(); ++i) {
    BlockInfo_i* block = blocks[i];
    if (block->GetKind() != CMX_BLOCK_XMP) return MX_E_INVALIDARG;
    const int32_t id = block->GetId();
    if (id == CMX_BLOCK_ID_XMP_ARRAY_ITEM || id == CMX_BLOCK_ID_XMP_QUALIFIED_ITEM) {
      // An item step needs a property before it to select from.
      if (steps.empty()) return MX_E_INVALIDARG;
      if (id == CMX_BLOCK_ID_XMP_ARRAY_ITEM) {
        // Adds to the indexes the named step already has, so a:b followed by an item step with
        // index 2 becomes a:b[2].
        AddIndexes(block, &steps.back().indexes);
      } else {
        steps.back().has_language = true;
        steps.back().language = Lower(Narrow(block->GetQualifier()));
      }
      // An item step only refines the step before it and adds no step of its own.
      continue;
    }
    XmpStep step;
    const std::string prefix = Narrow(block->GetPrefix());
    const std::string name = Narrow(block->GetName());
    // The prefix is kept as written in the path, so the same property under another prefix is a
    // different key.
    step.name = prefix.empty() ? name : prefix + ":" + name;
    step.id = id;
    AddIndexes(block, &step.indexes);
    const char16_t* qualifier = block->GetQualifier();
    // A named step can carry its language itself; it then ends up the same as one followed by a
    // qualifier step.
    if (qualifier != nullptr && *qualifier != 0) {
      step.has_language = true;
      step.language = Lower(Narrow(qualifier));
    }
    steps.push_back(std::move(step));
  }
  // The item stays empty, so the key stands for the whole XMP container.
  if (steps.empty()) return MX_S_OK;  // the packet itself
  // Writing the bound as i + 1 leaves out the last step. Steps a:b[2] and c:d give the item
  // "a:b[2]/c:d", where the selector of a:b is part of the name.
  for (size_t i = 0; i + 1 < steps.size(); ++i)
    key->item += steps[i].name + steps[i].SelectorText() + "/";
  XmpStep& last = steps.back();
  key->item += last.name;
  // SetXmp needs this identifier to recognise a language alternative when the path names no
  // language.
  key->xmp_id = last.id;
  key->has_language = last.has_language;
  key->language = std::move(last.language);
  key->indexes = std::move(last.indexes);
  return MX_S_OK;
}

std::string BlockDump(const std::vector<BlockInfo_i*>& blocks) {
  std::string out;
  for (BlockInfo_i* block : blocks) {
    // The separator goes in before a block once there is text, so the dump neither begins nor ends
    // with a slash.
    if (!out.empty()) out += "/";
    switch (block->GetKind()) {
      case CMX_BLOCK_XMP:
        out += Narrow(block->GetPrefix()) + ":" + Narrow(block->GetName());
        break;
      case CMX_BLOCK_MACRO:
        out += "$(" + Narrow(block->GetName()) + ")";
        break;
      default:
        // Blocks without a name to show are told apart by identifier and code, such as #5:0x0112.
        out += "#" + std::to_string(block->GetId()) + ":" + Hex(block->GetCode());
        break;
    }
    out += TrailingIndexes(block);
  }
  return out;
}

// The form's name as item keys spell it: the first image directory is
// "IFD0", and a form nobody knows names no container.
const char* ContainerOf(StoreForm form) {
  // These spellings must match the containers ResolveItemKey sets, since MarkPresent and IsPresent
  // compare them as strings. kIfd always means IFD0 here; IFD1 is reached only through a path.
  switch (form) {
    case StoreForm::kIfd:
      return "IFD0";
    case StoreForm::kOther:
      return "OTHER";
    case StoreForm::kNone:
      return "";
    default:
      return FormName(form);
  }
}

// Positions 1..count of a text array; every-item selects all of them.
bool SelectPositions(const std::vector<uint32_t>& indexes, size_t count,
                     std::vector<size_t>* positions) {
  // Indexes count from 1 and positions from 0. With three texts, [*] gives 0, 1, 2 and [3] gives
  // 2, while [4] fails. Order and repeats are kept.
  for (uint32_t index : indexes) {
    if (index == CMX_INDEX_EVERY) {
      for (size_t i = 0; i < count; ++i) positions->push_back(i);
    } else if (index >= 1 && index <= count) {
      positions->push_back(index - 1);
    } else {
      // Positions found earlier may already be in the vector, so a caller must ignore it when the
      // result is false.
      return false;
    }
  }
  return true;
}

}  // namespace

const char* FormName(StoreForm form) {
  switch (form) {
    case StoreForm::kNone:
      return "none";
    case StoreForm::kIfd:
      return "IFD";
    case StoreForm::kExif:
      return "EXIF";
    case StoreForm::kGps:
      return "GPS";
    case StoreForm::kIptc:
      return "IPTC";
    case StoreForm::kXmp:
      return "XMP";
    case StoreForm::kImageResource:
      return "PSIR";
    case StoreForm::kOther:
      return "other";
  }
  // Reached only by a value outside the enumerators, since each case above returns.
  return "?";
}

const char* OpName(StoreOp op) {
  switch (op) {
    case StoreOp::kGetValue:
      return "GetValue";
    case StoreOp::kSetValue:
      return "SetValue";
    case StoreOp::kRemoveValue:
      return "RemoveValue";
    case StoreOp::kExists:
      return "Exists";
    case StoreOp::kGetFormatCode:
      return "GetFormatCode";
    case StoreOp::kPrepareRatingWrite:
      return "PrepareRatingWrite";
  }
  return "?";
}

// GoogleTest finds these overloads through the argument's namespace, so they must stay in the
// namespace of the types they print.
void PrintTo(StoreForm form, std::ostream* os) { *os << FormName(form); }
void PrintTo(StoreOp op, std::ostream* os) { *os << OpName(op); }
void PrintTo(const StoreCall& call, std::ostream* os) {
  *os << OpName(call.op) << "(" << call.key << ") -> " << DescribeResult(call.result);
}

std::string ItemKey::Text() const {
  // The container's own key is its bare name, such as "IPTC".
  if (item.empty()) return container;
  std::string out = container + " " + item;
  // For XMP the selector of the last step follows the item: "XMP a:b['en']" or "XMP a:b[2]". This
  // text is the map key for stored items and injected results, so changing its form changes which
  // paths meet.
  if (has_language) {
    out += "['" + language + "']";
  } else {
    for (uint32_t index : indexes) out += IndexText(index);
  }
  return out;
}

int32_t ResolveItemKey(CmxPathBlockList_i* path, ItemKey* key) {
  if (path == nullptr || key == nullptr) return MX_E_POINTER;
  *key = ItemKey{};
  std::vector<BlockInfo_i*> blocks;
  // The list keeps its own position, so the walk must first go back to the start.
  path->MoveFirst();
  while (BlockInfo_i* block = path->Next()) blocks.push_back(block);
  // An empty path names nothing, and CodedItem relies on at least one block.
  if (blocks.empty()) return MX_E_INVALIDARG;

  switch (path->GetRootKind()) {
    case CMX_ROOT_IFD: {
      const size_t ifd = LastWithId(blocks, {CMX_BLOCK_ID_IFD});
      // A path without an IFD block, or one whose leading index is negative, means the first
      // directory. A leading index of 1 gives the container "IFD1".
      const int32_t leading = ifd == std::string::npos ? 0 : blocks[ifd]->GetLeadingIndex();
      return CodedItem(blocks, StoreForm::kIfd, "IFD" + std::to_string(leading < 0 ? 0 : leading),
                       {CMX_BLOCK_ID_IFD}, true, key);
    }
    case CMX_ROOT_EXIF:
      return CodedItem(blocks, StoreForm::kExif, "EXIF", {CMX_BLOCK_ID_EXIF}, true, key);
    case CMX_ROOT_GPS:
      return CodedItem(blocks, StoreForm::kGps, "GPS", {CMX_BLOCK_ID_GPS}, true, key);
    case CMX_ROOT_IPTC:
      // The IPTC block and the IIM block both count as the container, so a path ending at either
      // has the same key. Datasets below are written in decimal.
      return CodedItem(blocks, StoreForm::kIptc, "IPTC", {CMX_BLOCK_ID_IPTC, CMX_BLOCK_ID_IIM},
                       false, key);
    case CMX_ROOT_PSIR:
      return CodedItem(blocks, StoreForm::kImageResource, "PSIR", {CMX_BLOCK_ID_PSIR}, false, key);
    case CMX_ROOT_XMP:
      return XmpItem(blocks, key);
    default:
      break;
  }
  // The Photoshop segment of a JPEG file sets no root kind of its own.
  if (LastWithId(blocks, {CMX_BLOCK_ID_APP13}) != std::string::npos) {
    return CodedItem(blocks, StoreForm::kImageResource, "PSIR",
                     {CMX_BLOCK_ID_APP13, CMX_BLOCK_ID_IRB}, false, key);
  }
  // The whole path becomes the item, so different paths of unknown kinds keep separate entries.
  key->form = StoreForm::kOther;
  key->container = "OTHER";
  key->item = BlockDump(blocks);
  return MX_S_OK;
}

MemoryStore::MemoryStore(uint16_t format_code) : format_code_(format_code) {}

MemoryStore::MemoryStore(OnHeapTag tag, uint16_t format_code)
    : HostRefCount(tag), format_code_(format_code) {}

MemoryStore* MemoryStore::Create(uint16_t format_code) {
  return new MemoryStore(OnHeapTag{}, format_code);
}

MemoryStore::~MemoryStore() {
  // Only this reference needs giving back by hand; the stored variants are destroyed with their
  // unique_ptr.
  if (iim_block_ != nullptr) iim_block_->Release();
}

int32_t MemoryStore::QueryInterface(const CmxIID* iid, void** out) {
  if (out == nullptr) return MX_E_POINTER;
  *out = nullptr;
  if (iid == nullptr) return MX_E_POINTER;
  // Only the root identifier is answered; asking for the store's own interface by identifier gives
  // MX_E_NOINTERFACE.
  if (*iid != IID_CmxUnknown_i) return MX_E_NOINTERFACE;
  *out = static_cast<CmxMetadataStore_i*>(this);
  AddRef();
  return MX_S_OK;
}

// --- the interface ---

int32_t MemoryStore::GetValue(CmxPathBlockList_i* path, CmxVariant_i* out) {
  ItemKey key;
  const int32_t resolved = ResolveItemKey(path, &key);
  // An unusable path is still logged, with form kNone and an empty key.
  if (CMX_FAILED(resolved)) return Record(StoreOp::kGetValue, nullptr, 0, resolved, path);
  if (out == nullptr) return Record(StoreOp::kGetValue, &key, 0, MX_E_POINTER, path);
  int32_t code = 0;
  // An injected result replaces the lookup, so out is left untouched.
  if (Injected(StoreOp::kGetValue, key, &code))
    return Record(StoreOp::kGetValue, &key, 0, code, path);
  return Record(StoreOp::kGetValue, &key, 0, DoGet(key, out), path);
}

int32_t MemoryStore::SetValue(CmxPathBlockList_i* path, CmxVariant_i* in) {
  // The type is read first so that the log shows it even when the path fails or a result is
  // injected. A null value is logged with type 0 and rejected by DoSet.
  uint16_t type = 0;
  if (in != nullptr) in->GetType(&type);
  ItemKey key;
  const int32_t resolved = ResolveItemKey(path, &key);
  if (CMX_FAILED(resolved)) return Record(StoreOp::kSetValue, nullptr, type, resolved, path);
  int32_t code = 0;
  if (Injected(StoreOp::kSetValue, key, &code))
    return Record(StoreOp::kSetValue, &key, type, code, path);
  return Record(StoreOp::kSetValue, &key, type, DoSet(key, in), path);
}

int32_t MemoryStore::RemoveValue(CmxPathBlockList_i* path) {
  ItemKey key;
  const int32_t resolved = ResolveItemKey(path, &key);
  if (CMX_FAILED(resolved)) return Record(StoreOp::kRemoveValue, nullptr, 0, resolved, path);
  int32_t code = 0;
  if (Injected(StoreOp::kRemoveValue, key, &code)) {
    return Record(StoreOp::kRemoveValue, &key, 0, code, path);
  }
  return Record(StoreOp::kRemoveValue, &key, 0, DoRemove(key), path);
}

int32_t MemoryStore::Exists(CmxPathBlockList_i* path, bool* out) {
  ItemKey key;
  const int32_t resolved = ResolveItemKey(path, &key);
  if (CMX_FAILED(resolved)) return Record(StoreOp::kExists, nullptr, 0, resolved, path);
  if (out == nullptr) return Record(StoreOp::kExists, &key, 0, MX_E_POINTER, path);
  int32_t code = 0;
  // The out flag is written only when the call succeeds.
  if (Injected(StoreOp::kExists, key, &code)) return Record(StoreOp::kExists, &key, 0, code, path);
  *out = DoExists(key);
  return Record(StoreOp::kExists, &key, 0, MX_S_OK, path);
}

uint16_t MemoryStore::GetFormatCode() {
  // The query itself is logged, so code in this class reads format_code_ directly to keep the log
  // to outside calls.
  Record(StoreOp::kGetFormatCode, nullptr, 0, MX_S_OK);
  return format_code_;
}

int32_t MemoryStore::PrepareRatingWrite() {
  ++prepare_rating_calls_;
  return Record(StoreOp::kPrepareRatingWrite, nullptr, 0, prepare_rating_result_);
}

// --- setting up and looking at the contents ---

bool MemoryStore::ParseKey(const char16_t* path, ItemKey* key) {
  mxCOMNs::CmxQueryParser parser;
  CmxPathBlockList_i* list = nullptr;
  int32_t result = parser.Parse(path, &list, format_code_);
  // The key holds its own strings, so the list can be released right after this. It is released on
  // failure too, if the parser returned one.
  if (CMX_SUCCEEDED(result)) result = ResolveItemKey(list, key);
  if (list != nullptr) list->Release();
  if (CMX_FAILED(result)) {
    // A mistyped path fails the test here, and would otherwise look like a missing item.
    ADD_FAILURE() << "the test path \"" << Narrow(path)
                  << "\" cannot be used: " << DescribeResult(result);
    return false;
  }
  return true;
}

int32_t MemoryStore::Put(const char16_t* path, CmxVariant_i& value) {
  ItemKey key;
  if (!ParseKey(path, &key)) return MX_E_INVALIDARG;
  // Goes past Injected and Record, so a test can fill an item that FailOn covers without changing
  // the call counts.
  const int32_t result = DoSet(key, &value);
  EXPECT_HR(MX_S_OK, result) << "storing " << key.Text();
  return result;
}

int32_t MemoryStore::PutText(const char16_t* path, const char16_t* text) {
  HostVariant value;
  // A null text leaves the variant empty; DoSet then answers MX_E_INVALIDARG and Put reports it.
  value.SetText(text);
  return Put(path, value);
}

int32_t MemoryStore::PutTexts(const char16_t* path, const std::vector<std::u16string>& texts) {
  HostVariant value;
  value.SetTexts(texts);
  return Put(path, value);
}

int32_t MemoryStore::PutBytes(const char16_t* path, const std::vector<uint8_t>& bytes,
                              uint16_t type) {
  HostVariant value;
  const int32_t set = value.SetBytes(bytes, type);
  // A type SetBytes does not support is returned before the path is parsed.
  if (CMX_FAILED(set)) return set;
  return Put(path, value);
}

void MemoryStore::MarkPresent(StoreForm form) { marked_present_.emplace_back(ContainerOf(form)); }

void MemoryStore::SetIimBlock(CmxIimBlock_i* block) {
  // The new reference comes before the old one goes, so passing the block already held does not
  // destroy it. Null just clears the slot.
  if (block != nullptr) block->AddRef();
  if (iim_block_ != nullptr) iim_block_->Release();
  iim_block_ = block;
}

void MemoryStore::FailOn(StoreOp op, const char16_t* path, int32_t code) {
  ItemKey key;
  // Stored under the key's text, so any spelling of the path that resolves to the same key is
  // affected. A second call for the same operation and key replaces the code.
  if (ParseKey(path, &key)) failures_[{op, key.Text()}] = code;
}

bool MemoryStore::Has(const char16_t* path) {
  ItemKey key;
  // An unusable path gives false as well, beside the failure ParseKey reports.
  return ParseKey(path, &key) && DoExists(key);
}

int32_t MemoryStore::Get(const char16_t* path, CmxVariant_i& out) {
  ItemKey key;
  if (!ParseKey(path, &key)) return MX_E_INVALIDARG;
  return DoGet(key, &out);
}

uint16_t MemoryStore::TypeAt(const char16_t* path) {
  HostVariant value;
  // A missing item gives the empty type, and DoSet stores no empty values, so the two cannot be
  // confused.
  return CMX_SUCCEEDED(Get(path, value)) ? value.Type() : uint16_t{CMX_VT_EMPTY};
}

std::u16string MemoryStore::TextAt(const char16_t* path) {
  HostVariant value;
  // The result can be ignored: a failed Get leaves the new variant empty, which reads as an empty
  // text. A value of another type reads the same way; TypeAt tells them apart.
  Get(path, value);
  return value.AsText();
}

std::vector<std::u16string> MemoryStore::TextsAt(const char16_t* path) {
  HostVariant value;
  Get(path, value);
  return value.AsTexts();
}

std::vector<uint8_t> MemoryStore::BytesAt(const char16_t* path) {
  HostVariant value;
  Get(path, value);
  return value.AsBytes();
}

bool MemoryStore::IsPresent(StoreForm form) const { return ContainerPresent(ContainerOf(form)); }

size_t MemoryStore::CountCalls(StoreOp op) const {
  return static_cast<size_t>(
      std::count_if(calls_.begin(), calls_.end(), [op](const StoreCall& c) { return c.op == op; }));
}

size_t MemoryStore::CountCalls(StoreOp op, StoreForm form) const {
  return static_cast<size_t>(std::count_if(calls_.begin(), calls_.end(), [&](const StoreCall& c) {
    // Calls whose path did not resolve, or that take no path, carry form kNone.
    return c.op == op && c.form == form;
  }));
}

std::vector<StoreForm> MemoryStore::FormsOf(StoreOp op) const {
  std::vector<StoreForm> forms;
  // Failed calls are included and order is kept, so entry i here and entry i of KeysOf describe
  // the same call.
  for (const StoreCall& call : calls_) {
    if (call.op == op) forms.push_back(call.form);
  }
  return forms;
}

std::vector<std::string> MemoryStore::KeysOf(StoreOp op) const {
  std::vector<std::string> keys;
  for (const StoreCall& call : calls_) {
    if (call.op == op) keys.push_back(call.key);
  }
  return keys;
}

// --- the model ---

int32_t MemoryStore::Record(StoreOp op, const ItemKey* key, uint16_t value_type, int32_t result,
                            CmxPathBlockList_i* path) {
  // The key is stored as text and the format as a number, so the entry does not depend on the path
  // list after the call. The result is handed back so callers can log and return in one statement.
  calls_.push_back(StoreCall{op, key != nullptr ? key->form : StoreForm::kNone,
                             key != nullptr ? key->Text() : std::string(), value_type, result,
                             path != nullptr ? path->GetFormat() : 0});
  return result;
}

bool MemoryStore::Injected(StoreOp op, const ItemKey& key, int32_t* code) const {
  // The entry is read, not used up, so each matching call gets the code.
  auto found = failures_.find({op, key.Text()});
  if (found == failures_.end()) return false;
  *code = found->second;
  return true;
}

bool MemoryStore::ContainerPresent(const std::string& container) const {
  // A marked container is present even with nothing stored in it, which lets a test model an empty
  // one.
  if (std::find(marked_present_.begin(), marked_present_.end(), container) !=
      marked_present_.end()) {
    return true;
  }
  for (const auto& [text, item] : items_) {
    if (item.key.container == container) return true;
  }
  if (container == "XMP") return !xmp_.empty();
  if (container == "IPTC") return iim_block_ != nullptr;
  // The EXIF and GPS containers imply the first directory, so storing one EXIF tag makes IFD0
  // present too. The nested calls end there, as neither name leads to another call.
  if (container == "IFD0") return ContainerPresent("EXIF") || ContainerPresent("GPS");
  return false;
}

int32_t MemoryStore::DoGet(const ItemKey& key, CmxVariant_i* out) {
  if (key.form == StoreForm::kXmp && !key.IsContainer()) return GetXmp(key, out);
  if (key.IsContainer()) {
    // Of the containers, only IPTC can be read as a value, and only while a block is set.
    if (key.container != "IPTC" || iim_block_ == nullptr) return kStoreItemMissing;
    out->Clear();
    return out->SetObject(iim_block_);
  }
  auto found = items_.find(key.Text());
  if (found == items_.end()) return kStoreItemMissing;
  // Cleared only after the item is found, so a miss leaves the caller's variant as it was.
  out->Clear();
  return found->second.value->CopyTo(out);
}

int32_t MemoryStore::DoSet(const ItemKey& key, CmxVariant_i* in) {
  if (in == nullptr) return MX_E_POINTER;
  uint16_t type = CMX_VT_EMPTY;
  const int32_t typed = in->GetType(&type);
  if (CMX_FAILED(typed)) return typed;
  // CopyTo from an empty variant succeeds without setting anything, so an empty input must be
  // stopped here or an empty item would be stored.
  if (type == CMX_VT_EMPTY) return MX_E_INVALIDARG;
  if (key.form == StoreForm::kXmp && !key.IsContainer()) return SetXmp(key, in);
  if (key.IsContainer()) {
    // Only the IIM block can be replaced as a whole.
    if (key.container != "IPTC" || type != CMX_VT_OBJECT) return MX_E_NOTSUPPORTED;
    CmxUnknown_i* object = nullptr;
    int32_t result = in->GetObject(&object);
    if (CMX_FAILED(result)) return result;
    void* block = nullptr;
    // Success brings a reference of its own, so the one from GetObject can go right after.
    result = object->QueryInterface(&IID_CmxIimBlock_i, &block);
    object->Release();
    if (CMX_FAILED(result)) return MX_E_INVALIDARG;
    SetIimBlock(static_cast<CmxIimBlock_i*>(block));
    // SetIimBlock has added the store's reference, so the one from QueryInterface is given back.
    static_cast<CmxIimBlock_i*>(block)->Release();
    return MX_S_OK;
  }
  // A default-constructed variant counts as scope-owned, with the unique_ptr as its owner. One
  // from Create() would delete itself on its last Release and must not be put in a unique_ptr.
  auto value = std::make_unique<HostVariant>();
  const int32_t copied = in->CopyTo(value.get());
  if (CMX_FAILED(copied)) return copied;
  if (key.form == StoreForm::kImageResource && value->Type() == (CMX_VT_UINT8 | CMX_VT_ARRAY)) {
    // Image resources are kept as Undefined bytes, so a UInt8 array reads back with the other type
    // and the same bytes. AsBytes returns a copy, so replacing the value does not disturb its
    // source.
    value->SetBytes(value->AsBytes(), CMX_VT_UNDEFINED | CMX_VT_ARRAY);
  }
  items_.insert_or_assign(key.Text(), Item{key, std::move(value)});
  return MX_S_OK;
}

int32_t MemoryStore::DoRemove(const ItemKey& key) {
  if (key.form == StoreForm::kXmp && !key.IsContainer()) return RemoveXmp(key);
  if (!key.IsContainer()) {
    // The answer for a missing item is a setting of the store, so tests can try either kind of
    // host.
    return items_.erase(key.Text()) != 0 ? MX_S_OK : missing_remove_result_;
  }
  // Must be asked before anything is erased, or the answer would be that nothing was there.
  const bool was_present = ContainerPresent(key.container);
  std::erase_if(items_,
                [&](const auto& entry) { return entry.second.key.container == key.container; });
  // Removes every mark of that name, as MarkPresent may have added it more than once.
  std::erase(marked_present_, key.container);
  if (key.container == "XMP") xmp_.clear();
  if (key.container == "IPTC") SetIimBlock(nullptr);
  return was_present ? MX_S_OK : missing_remove_result_;
}

bool MemoryStore::DoExists(const ItemKey& key) {
  // Containers are asked first because an XMP container key has no property to look up.
  if (key.IsContainer()) return ContainerPresent(key.container);
  if (key.form == StoreForm::kXmp) return XmpExists(key);
  return items_.count(key.Text()) != 0;
}

int32_t MemoryStore::GetXmp(const ItemKey& key, CmxVariant_i* out) {
  auto found = xmp_.find(key.item);
  if (found == xmp_.end()) return kStoreItemMissing;
  XmpProperty& property = found->second;
  // A language alternative read without a selector gives its "x-default" text. A language asked of
  // an ordinary property counts as missing.
  if (key.has_language || (key.indexes.empty() && property.alternative)) {
    if (!property.alternative) return kStoreItemMissing;
    const std::string language = key.has_language ? key.language : "x-default";
    for (auto& [item_language, value] : property.languages) {
      if (item_language == language) {
        out->Clear();
        return value->CopyTo(out);
      }
    }
    return kStoreItemMissing;
  }
  if (!key.indexes.empty()) {
    if (property.alternative || property.value->Type() != kTextArray) return kStoreItemMissing;
    const std::vector<std::u16string> texts = property.value->AsTexts();
    std::vector<size_t> positions;
    // One index out of range makes the whole read fail; no partial array is returned.
    if (!SelectPositions(key.indexes, texts.size(), &positions)) return kStoreItemMissing;
    std::vector<std::u16string> selected;
    for (size_t position : positions) selected.push_back(texts[position]);
    HostVariant value;
    // The result is a text array even for a single index: [2] of three texts gives an array of
    // one.
    value.SetTexts(selected);
    out->Clear();
    return value.CopyTo(out);
  }
  out->Clear();
  return property.value->CopyTo(out);
}

int32_t MemoryStore::SetXmp(const ItemKey& key, CmxVariant_i* in) {
  // The input is copied before xmp_ is touched, so a failed copy neither creates nor changes a
  // property.
  auto copy = std::make_unique<HostVariant>();
  const int32_t copied = in->CopyTo(copy.get());
  if (CMX_FAILED(copied)) return copied;

  // A property takes this form when the key names a language, or when its path step is an
  // alternative without indexes; the second case writes "x-default".
  if (key.has_language || (key.indexes.empty() && key.xmp_id == CMX_BLOCK_ID_XMP_ALT)) {
    XmpProperty& property = xmp_[key.item];
    if (!property.alternative) {
      property.alternative = true;
      // A property holds either language entries or one value. Dropping the value here keeps that
      // rule, and the readers depend on it when they use value without a null check.
      property.value.reset();
    }
    const std::string language = key.has_language ? key.language : "x-default";
    for (auto& [item_language, value] : property.languages) {
      if (item_language == language) {
        // Replaces in place, so the order of languages stays as first written.
        value = std::move(copy);
        return MX_S_OK;
      }
    }
    property.languages.emplace_back(language, std::move(copy));
    return MX_S_OK;
  }

  if (!key.indexes.empty()) {
    // One text into the addressed items; the item after the last appends.
    std::u16string text;
    if (copy->Type() == CMX_VT_TEXT) {
      text = copy->AsText();
    } else if (copy->Type() == kTextArray && copy->AsTexts().size() == 1) {
      text = copy->AsTexts().front();
    } else {
      return MX_E_INVALIDARG;
    }
    auto found = xmp_.find(key.item);
    // For a property not stored yet the list starts empty, so index 1 creates it with one text.
    std::vector<std::u16string> texts;
    if (found != xmp_.end()) {
      if (found->second.alternative || found->second.value->Type() != kTextArray) {
        return MX_E_INVALIDARG;
      }
      texts = found->second.value->AsTexts();
    }
    // Indexes apply in turn to a growing list: with two texts, [3][4] appends twice, while [4]
    // alone is out of range. The work is on a copy, so a failure leaves the stored property
    // unchanged.
    for (uint32_t index : key.indexes) {
      if (index >= 1 && index <= texts.size()) {
        texts[index - 1] = text;
      } else if (index == texts.size() + 1) {
        texts.push_back(text);
      } else {
        return MX_E_OUTOFRANGE;
      }
    }
    auto value = std::make_unique<HostVariant>();
    value->SetTexts(texts);
    xmp_[key.item].value = std::move(value);
    return MX_S_OK;
  }

  XmpProperty& property = xmp_[key.item];
  // An ordinary write replaces the property whole, including languages it held as an alternative.
  property.alternative = false;
  property.languages.clear();
  property.value = std::move(copy);
  return MX_S_OK;
}

int32_t MemoryStore::RemoveXmp(const ItemKey& key) {
  auto found = xmp_.find(key.item);
  if (found == xmp_.end()) return missing_remove_result_;
  XmpProperty& property = found->second;
  if (key.has_language) {
    if (!property.alternative) return missing_remove_result_;
    auto& items = property.languages;
    const size_t before = items.size();
    std::erase_if(items, [&](const auto& item) { return item.first == key.language; });
    // The property stays in xmp_ even when its last language goes, so it still exists when asked
    // for without a selector.
    return items.size() != before ? MX_S_OK : missing_remove_result_;
  }
  if (!key.indexes.empty()) {
    if (property.alternative || property.value->Type() != kTextArray) return missing_remove_result_;
    std::vector<std::u16string> texts = property.value->AsTexts();
    std::vector<size_t> positions;
    if (!SelectPositions(key.indexes, texts.size(), &positions)) return missing_remove_result_;
    std::sort(positions.begin(), positions.end());
    // Repeated indexes must count once: [2][2] would otherwise erase position 1 twice and take the
    // following text with it.
    positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
    // Erasing from the back keeps the smaller positions right. For positions 0 and 2 of three
    // texts, 2 goes first, then 0, and the middle text stays.
    for (size_t i = positions.size(); i-- > 0;) {
      texts.erase(texts.begin() + static_cast<std::ptrdiff_t>(positions[i]));
    }
    property.value->SetTexts(texts);  // an emptied array stays, empty
    return MX_S_OK;
  }
  // Without a selector the whole property goes, with all its languages or items.
  xmp_.erase(found);
  return MX_S_OK;
}

bool MemoryStore::XmpExists(const ItemKey& key) {
  auto found = xmp_.find(key.item);
  if (found == xmp_.end()) return false;
  const XmpProperty& property = found->second;
  if (key.has_language) {
    return property.alternative &&
           std::any_of(property.languages.begin(), property.languages.end(),
                       [&](const auto& item) { return item.first == key.language; });
  }
  if (!key.indexes.empty()) {
    if (property.alternative || property.value->Type() != kTextArray) return false;
    std::vector<size_t> positions;
    // The check for a non-empty selection matters for [*] on an empty array, which selects nothing
    // yet succeeds.
    return SelectPositions(key.indexes, property.value->AsTexts().size(), &positions) &&
           !positions.empty();
  }
  return true;
}

}  // namespace concord_test
