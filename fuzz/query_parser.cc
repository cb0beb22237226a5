// SPDX-License-Identifier: MIT
// Fuzzes the query parser: the first two bytes give the format code (low
// byte first), the rest is the path as UTF-16 code units (low byte first).
// Whatever the parse gives, the list is walked through every getter, copied
// and iterated, and a failed parse must leave it empty.
#include "query/query_parser.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "concord/concord.h"
#include "query/path_block_dump.h"
#include "query/path_block_list.h"
#include "runtime/com_ptr.h"

namespace {

using mxCOMNs::CmxPtr;

// Aborting makes the fuzzer report a broken expectation as a crash, and unlike assert it still
// checks when NDEBUG is defined.
void Require(bool condition) {
  if (!condition) std::abort();
}

// Most callers drop the result: reading up to the terminator is the check, since a sanitizer build
// stops on a string that runs past its storage.
size_t Length(const char16_t* text) {
  Require(text != nullptr);
  size_t length = 0;
  while (text[length] != u'\0') ++length;
  return length;
}

void WalkPairs(BlockInfo_i* block) {
  MetaILstBlockInfo_i* pairs = block->GetExtension(1);
  if (pairs == nullptr) return;
  CmxPtr<CmxStringVector_i> keys;
  CmxPtr<CmxStringVector_i> values;
  Require(CMX_SUCCEEDED(pairs->CreateStringCollection(keys.Put())));
  Require(CMX_SUCCEEDED(pairs->CreateStringCollection(values.Put())));
  if (!pairs->HasPairs()) {
    // With no pairs a lookup must find nothing; the walk ends here, so GetPairs is not required to
    // succeed on such a block.
    Require(pairs->GetPairValue(u"") == nullptr);
    return;
  }
  Require(CMX_SUCCEEDED(pairs->GetPairs(keys.get(), values.get())));
  Require(keys->GetCount() == values->GetCount());
  for (uint64_t i = 0; i < keys->GetCount(); ++i) {
    // Each listed key must be found again by lookup. The result is not compared with the entry at
    // the same index in values, so a repeated key does not fail here.
    const char16_t* value = pairs->GetPairValue(keys->GetTextAt(i));
    Require(value != nullptr);
    Length(value);
  }
}

void WalkBlock(BlockInfo_i* block) {
  Require(block != nullptr);
  const int32_t kind = block->GetKind();
  Require(kind >= CMX_BLOCK_IFD && kind <= CMX_BLOCK_METAILST);
  block->GetId();
  const uint32_t count = block->GetIndexCount();
  for (uint32_t i = 0; i < count; ++i) block->GetIndex(i);
  block->GetLeadingIndex();
  block->GetCode();
  Length(block->GetText());
  Length(block->GetName());
  Length(block->GetPrefix());
  Length(block->GetQualifier());
  Require(block->GetPrivateExtension(1) == block->GetExtension(1));
  // Every block the parser appends has passed its check.
  Require(block->Validate() == 0);
  WalkPairs(block);
}

void WalkList(CmxPathBlockList_i* list) {
  const uint32_t count = list->GetCount();
  Require(list->HasBlocks() == (count != 0));
  Require(list->GetPosition() == 0);
  list->GetRootKind();
  list->GetFormat();
  Length(list->GetText());
  uint32_t options = 0;
  // A failure for key 0 skips the other keys; their own results are ignored, so any of them may
  // fail.
  if (CMX_SUCCEEDED(list->GetOption(0, &options))) {
    uint32_t value = 0;
    for (uint32_t key = 1; key <= 8; ++key) list->GetOption(key, &value);
  }
  for (uint32_t i = 0; i < count; ++i) WalkBlock(list->GetAt(i));
  Require(list->GetAt(count) == nullptr);

  // The cursor must run off both ends. With three blocks, Next gives three and then null, and
  // Previous must give the same three, last one included, to bring walked from 3 back to 0.
  uint32_t walked = 0;
  while (list->Next() != nullptr) ++walked;
  Require(walked == count);
  while (list->Previous() != nullptr) --walked;
  Require(walked == 0);
  list->MoveFirst();

  CmxPtr<CmxPathBlockList_i> iterator;
  Require(CMX_SUCCEEDED(list->CreateIterator(iterator.Put())));
  walked = 0;
  while (BlockInfo_i* block = iterator->Next()) {
    // The iterator must hand out the very same block objects, in list order. One block too many
    // fails as well, because GetAt(count) is null.
    Require(block == list->GetAt(walked));
    ++walked;
  }
  Require(walked == count);

  CmxPtr<CmxPathBlockList_i> copy;
  Require(CMX_SUCCEEDED(list->Clone(copy.Put(), false)));
  Require(copy->GetCount() == count);
  Require(copy->GetRootKind() == list->GetRootKind());
  mxCOMNs::DumpBlockList(list, mxCOMNs::kDumpTexts);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const uint32_t format_code = data[0] | (static_cast<uint32_t>(data[1]) << 8);
  std::vector<char16_t> text;
  text.reserve((size - 2) / 2 + 1);
  // An odd last byte is dropped: size 7 gives units from bytes 2-3 and 4-5, and the reserve of (7
  // - 2) / 2 + 1 = 3 also holds the terminator.
  for (size_t i = 2; i + 1 < size; i += 2) {
    text.push_back(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));
  }
  // Parse gets a pointer without a length, so this marks where the text ends.
  text.push_back(u'\0');

  mxCOMNs::CmxQueryParser parser;
  CmxPtr<CmxPathBlockList_i> parsed;
  const int32_t result = parser.Parse(text.data(), parsed.Put(), format_code);
  Require(CMX_SUCCEEDED(result) == (parsed.get() != nullptr));
  if (parsed) WalkList(parsed.get());

  // The same text into a list that holds something: the same result, and
  // after a failure either the old content or nothing at all.
  CmxPtr<CmxPathBlockList_i> reused;
  Require(CMX_SUCCEEDED(
      mxCOMNs::CmxPathBlockListObject::CreateInstance(&IID_CmxPathBlockList_i, reused.PutVoid())));
  // The count of 3 accepted after a failure below belongs to this path; change them together.
  Require(CMX_SUCCEEDED(parser.ParseInto(u"@[2:1],/ifd/exif", reused.get(), 0x0301)));
  const int32_t again = parser.ParseInto(text.data(), reused.get(), format_code);
  Require(again == result);
  if (CMX_SUCCEEDED(again)) {
    // parsed is not null here: again equals result, and a successful result was required to come
    // with a list.
    Require(mxCOMNs::DumpBlockList(reused.get(), mxCOMNs::kDumpTexts) ==
            mxCOMNs::DumpBlockList(parsed.get(), mxCOMNs::kDumpTexts));
  } else {
    Require(reused->GetCount() == 0 || reused->GetCount() == 3);
    // WalkList requires position 0 on entry, also for a list that a failed parse left behind.
    Require(reused->GetPosition() == 0);
  }
  WalkList(reused.get());
  return 0;
}
