// SPDX-License-Identifier: MIT
// The policy as a host drives it: a policy object in any mode with any
// format code, an in-memory store for one file filled from the input (the
// fourteen properties' items in every form with values of any type, an IIM
// block with arbitrary bytes and change flags, a digest that matches, differs
// or is malformed, and store operations that fail on chosen items), then a
// sequence of reads, writes, removals and synchronisations through the text
// and block-list entries, with null arguments and arbitrary path texts mixed
// in. Checked on every call: no crash, no unexpected-exception code, reads
// and refused calls leave the store untouched, mode 2 refuses every change,
// and the digest upkeep of a synchronisation did what its flags asked. At
// the end every object is released: the living-object count is back at the
// count the three families' tables keep, and the store and the IIM block
// have got back every reference the library took.
#include <fuzzer/FuzzedDataProvider.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "concord/concord.h"
#include "query/path_block_list.h"
#include "query/query_parser.h"
#include "runtime/com_ptr.h"
#include "runtime/living_objects.h"
#include "support/host_iim_block.h"
#include "support/host_variant.h"
#include "support/iim_digest_item.h"
#include "support/memory_store.h"
#include "values/variant.h"

namespace {

using concord_test::HostIimBlock;
using concord_test::HostVariant;
using concord_test::MemoryStore;
using concord_test::StoreForm;
using concord_test::StoreOp;
using mxCOMNs::CmxPtr;

void Require(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "policy fuzz check failed: %s\n", what);
    std::abort();
  }
}

// The living objects the three families' tables keep until unload.
uint32_t g_persistent_objects = 0;

// Every query path of the fourteen properties, the other items the
// conditions reach, and neighbours that no condition owns.
const char16_t* const kPaths[] = {
    u"/$(EXIF)/{uint=0x8298}",
    u"/$(IFD)/{ushort=270}",
    u"/$(IFD)/{uint=0x013b}",
    u"/$(EXIF)/{uint=0x9003}",
    u"/$(EXIF)/{uint=0x9291}",
    u"/$(EXIF)/{uint=0x9004}",
    u"/$(EXIF)/{uint=0x9292}",
    u"/$(IFD)/{uint=0x0132}",
    u"/$(EXIF)/{uint=0x9290}",
    u"/$(IFD)/{uint=0x0112}",
    u"/$(GPS)/{uint=0x8825}",
    u"/$(IPTC)/{int=116}",
    u"/$(IPTC)/{int=120}",
    u"/$(IPTC)/{int=80}",
    u"/$(IPTC)/{int=25}",
    u"/$(IPTC)/{int=55}",
    u"/$(IPTC)/{int=60}",
    u"/$(IPTC)/{int=62}",
    u"/$(IPTC)/{int=63}",
    u"/$(IPTC)/{int=90}",
    u"/$(IPTC)/{int=92}",
    u"/$(IPTC)/{int=95}",
    u"/$(IPTC)/{int=101}",
    u"/$(XMP)/<xmpalt>dc:rights['x-default']",
    u"/$(XMP)/<xmpalt>dc:rights['X-DEFAULT']",
    u"/$(XMP)/<xmpalt>dc:rights['de-DE']",
    u"/$(XMP)/<xmpalt>dc:rights",
    u"/$(XMP)/dc:rights",
    u"/$(XMP)/<xmpalt>dc:description['x-default']",
    u"/$(XMP)/<xmpalt>dc:description['fr']",
    u"/$(XMP)/<xmpseq>dc:creator",
    u"/$(XMP)/<xmpseq>dc:creator[1]",
    u"/$(XMP)/<xmpseq>dc:creator[2]",
    u"/$(XMP)/<xmpseq>dc:creator[*]",
    u"/$(XMP)/<xmpseq>dc:creator[3][1]",
    u"/$(XMP)/<xmpbag>dc:subject",
    u"/$(XMP)/<xmpbag>dc:subject[1]",
    u"/$(XMP)/<xmpbag>dc:subject[0]",
    u"/$(XMP)/photoshop:CreateDate",
    u"/$(XMP)/photoshop:DateCreated",
    u"/$(XMP)/xmp:ModifyDate",
    u"/$(XMP)/xmp:Rating",
    u"/$(XMP)/photoshop:City",
    u"/$(XMP)/photoshop:State",
    u"/$(XMP)/photoshop:Country",
    u"/$(XMP)/Iptc4xmpCore:Location",
    u"@[2:1],/$(XMP)/xmp:Rating",
    u"@[2:1],/$(EXIF)/{uint=0x9003}",
    u"@[2:1],/$(IPTC)/{int=90}",
    u"@[2:1],/$(XMP)/<xmpbag>dc:subject",
    u"@[2:0],/$(IFD)/{uint=0x013b}",
    u"/$(EXIF)",
    u"/$(IFD)",
    u"/$(GPS)",
    u"/$(IPTC)",
    u"/$(XMP)",
    u"/$(IIM-HASH)",
    u"/$(EXIF)/{uint=0x8299}",
    u"/$(IPTC)/{int=117}",
    u"/$(XMP)/dc:title",
};
constexpr size_t kPathCount = sizeof kPaths / sizeof kPaths[0];

// Texts the conditions take apart: dates in each form, sub-seconds, lists,
// ratings and numbers. Their digits are varied by the input.
const char* const kTextShapes[] = {
    "2010:01:31 08:15:30",
    "2010-01-31T10:15:30.250+02:00",
    "2010-01-31T10:15:30Z",
    "2010-01-31T10:15",
    "2010-01",
    "20100131",
    "101530+0100",
    "101530-0930",
    "250",
    "Ann;Bo",
    "a;;b;",
    ";",
    "4.5",
    "-3",
    "9",
    "1e3",
    "0x10",
    "",
};
constexpr size_t kTextShapeCount = sizeof kTextShapes / sizeof kTextShapes[0];

// The failures the store and the IIM block are made to answer, and every
// code the library and the test host may hand back.
const int32_t kInjected[] = {
    static_cast<int32_t>(0x80300098u),  // the store refuses a change
    concord_test::kStoreItemMissing,   MX_E_OUTOFMEMORY,
    static_cast<int32_t>(0x00300001u),  // the store's own success with news
    static_cast<int32_t>(0x80004005u),  // a failure from elsewhere
};

bool IsExpectedCode(int32_t code) {
  static const int32_t kKnown[] = {
      MX_S_OK,
      MX_S_UNCHANGED,
      MX_E_FAIL,
      MX_E_NOTSUPPORTED,
      MX_E_NOINTERFACE,
      MX_E_INVALIDARG,
      MX_E_POINTER,
      MX_E_OUTOFRANGE,
      MX_E_OUTOFMEMORY,
      MX_E_BADFORMAT,
      MX_E_QUERY_BADNUMBER,
      MX_E_QUERY_BADMACRO,
      MX_E_QUERY_NOMACROTABLE,
      MX_E_QUERY_UNKNOWNMACRO,
      MX_E_QUERY_MACRODEPTH,
      MX_E_QUERY_SYNTAX,
      MX_E_QUERY_BADINDEX,
      MX_E_QUERY_DUPINDEX,
      MX_E_QUERY_BADNAME,
      MX_E_QUERY_UNKNOWNNAME,
      MX_E_QUERY_BADPAIRS,
      MX_E_QUERY_NEGATIVEVALUE,
      MX_E_QUERY_BADOPTIONS,
      MX_E_QUERY_ZEROKEY,
      MX_E_QUERY_NOOPTION,
      MX_S_NOOPTIONS,
      CONCORD_S_NOTHING,
      CONCORD_S_ALLDONE,
      CONCORD_S_PARTIAL,
      CONCORD_S_SKIPPED,
      CONCORD_I_NOSYNC,
      CONCORD_I_SYNCFAILED,
      CONCORD_E_MISSINGITEM,
      CONCORD_E_NOTALLOWED,
      CONCORD_E_POINTER,
      CONCORD_E_OUTOFRANGE,
      CONCORD_E_BADNUMBER,
      CONCORD_E_TYPEMISMATCH,
      CONCORD_E_ALLFAILED,
      CONCORD_E_NOTMINE,
  };
  for (int32_t known : kKnown) {
    if (code == known) return true;
  }
  for (int32_t injected : kInjected) {
    if (code == injected) return true;
  }
  return false;
}

void CheckResult(int32_t result) {
  if (!IsExpectedCode(result)) {
    std::fprintf(stderr, "unexpected result 0x%08x\n", static_cast<unsigned>(result));
    std::abort();
  }
  // Only an exception nobody expected turns into this code.
  Require(result != MX_E_UNEXPECTED, "an unexpected exception inside the policy");
}

// --- building the file -------------------------------------------------------

std::u16string MakeText(FuzzedDataProvider& in) {
  if (in.ConsumeBool()) {
    std::string shape = kTextShapes[in.ConsumeIntegralInRange<size_t>(0, kTextShapeCount - 1)];
    // Vary some digits, and sometimes cut or extend the text.
    for (char& c : shape) {
      if (c >= '0' && c <= '9' && in.ConsumeIntegralInRange<int>(0, 3) == 0) {
        c = static_cast<char>('0' + in.ConsumeIntegralInRange<int>(0, 9));
      }
    }
    if (in.ConsumeIntegralInRange<int>(0, 7) == 0) {
      shape.resize(in.ConsumeIntegralInRange<size_t>(0, shape.size()));
    }
    if (in.ConsumeIntegralInRange<int>(0, 7) == 0) shape += in.ConsumeRandomLengthString(4);
    return std::u16string(shape.begin(), shape.end()).c_str();
  }
  const size_t length = in.ConsumeIntegralInRange<size_t>(0, 16);
  std::u16string text;
  for (size_t i = 0; i < length; ++i) {
    const char16_t c = in.ConsumeBool() ? static_cast<char16_t>(in.ConsumeIntegral<uint8_t>())
                                        : in.ConsumeIntegral<char16_t>();
    if (c != 0) text.push_back(c);
  }
  return text;
}

// A value of any shape in a variant of the library's or the host's making;
// the caller owns one reference.
CmxVariant_i* MakeValue(FuzzedDataProvider& in, CmxUnknown_i* object) {
  CmxVariant_i* v = nullptr;
  if (in.ConsumeBool()) {
    Require(mxCOMNs::CreateVariant(&v) == MX_S_OK, "variant creation");
  } else {
    v = HostVariant::Create();
  }
  switch (in.ConsumeIntegralInRange<int>(0, 9)) {
    case 0:
      break;  // Empty
    case 1:
    case 2:
    case 3:
      v->SetText(MakeText(in).c_str());
      break;
    case 4: {
      std::vector<std::u16string> texts;
      const size_t count = in.ConsumeIntegralInRange<size_t>(0, 4);
      for (size_t i = 0; i < count; ++i) texts.push_back(MakeText(in));
      std::vector<const char16_t*> pointers;
      for (const std::u16string& text : texts) pointers.push_back(text.c_str());
      static const char16_t* const kNone[1] = {u""};
      v->SetTextArray(pointers.empty() ? kNone : pointers.data(),
                      static_cast<uint32_t>(pointers.size()));
      break;
    }
    case 5: {
      const std::vector<uint8_t> bytes =
          in.ConsumeBytes<uint8_t>(in.ConsumeIntegralInRange<size_t>(0, 20));
      static const uint8_t kNone[1] = {0};
      const uint8_t* data = bytes.empty() ? kNone : bytes.data();
      const auto count = static_cast<uint32_t>(bytes.size());
      if (in.ConsumeBool()) {
        v->SetUndefinedArray(data, count);
      } else {
        v->SetUInt8Array(data, count);
      }
      break;
    }
    case 6:
      v->SetFloat(in.ConsumeFloatingPoint<float>());
      break;
    case 7:
      switch (in.ConsumeIntegralInRange<int>(0, 3)) {
        case 0:
          v->SetUInt16(in.ConsumeIntegral<uint16_t>());
          break;
        case 1:
          v->SetInt32(in.ConsumeIntegral<int32_t>());
          break;
        case 2:
          v->SetDouble(in.ConsumeFloatingPoint<double>());
          break;
        default:
          v->SetUInt8(in.ConsumeIntegral<uint8_t>());
          break;
      }
      break;
    case 8:
      if (object != nullptr) v->SetObject(object);
      break;
    default: {
      const int16_t numbers[] = {in.ConsumeIntegral<int16_t>(), in.ConsumeIntegral<int16_t>()};
      v->SetInt16Array(numbers, in.ConsumeIntegralInRange<uint32_t>(0, 2));
      break;
    }
  }
  return v;
}

const char16_t* PickPath(FuzzedDataProvider& in) {
  return kPaths[in.ConsumeIntegralInRange<size_t>(0, kPathCount - 1)];
}

// A path text from the table, or made of the input's own code units.
std::u16string MakeQuery(FuzzedDataProvider& in) {
  if (in.ConsumeIntegralInRange<int>(0, 5) != 0) return PickPath(in);
  std::u16string text;
  if (in.ConsumeBool()) {
    // A known path with a few code units changed.
    text = PickPath(in);
    const int edits = in.ConsumeIntegralInRange<int>(1, 3);
    for (int i = 0; i < edits && !text.empty(); ++i) {
      const size_t at = in.ConsumeIntegralInRange<size_t>(0, text.size() - 1);
      text[at] = static_cast<char16_t>(in.ConsumeIntegralInRange<uint8_t>(1, 127));
    }
    return text;
  }
  const std::string bytes = in.ConsumeRandomLengthString(40);
  return std::u16string(bytes.begin(), bytes.end()).c_str();
}

// A block list of the path in the store's format, or null when it does not
// parse.
CmxPathBlockList_i* ParseFor(const char16_t* path, uint16_t format) {
  mxCOMNs::CmxQueryParser parser;
  CmxPathBlockList_i* list = nullptr;
  if (CMX_FAILED(parser.Parse(path, &list, format))) return nullptr;
  return list;
}

// Whether the store can name the item of the path in its own format.
bool Resolvable(const char16_t* path, uint16_t format) {
  CmxPathBlockList_i* list = ParseFor(path, format);
  if (list == nullptr) return false;
  concord_test::ItemKey key;
  const bool ok = CMX_SUCCEEDED(concord_test::ResolveItemKey(list, &key));
  list->Release();
  return ok;
}

size_t Changes(const MemoryStore& store) {
  return store.CountCalls(StoreOp::kSetValue) + store.CountCalls(StoreOp::kRemoveValue);
}

bool DigestFamily(uint16_t format) {
  return (format & 0xFF00) == 0x0200 || (format & 0xFF00) == 0x0300;
}

struct File {
  bool failures = false;          // the store was told to fail somewhere
  HostIimBlock* block = nullptr;  // our own reference, or null
  std::vector<uint8_t> iim;
  bool flags[3] = {false, false, false};
  bool block_reliable = false;  // its flags and serialisation succeed
};

void FillStore(FuzzedDataProvider& in, MemoryStore& store, File& file) {
  const uint16_t format = store.FormatCode();
  if (in.ConsumeBool()) {
    file.block = HostIimBlock::Create();
    file.iim = in.ConsumeBytes<uint8_t>(in.ConsumeIntegralInRange<size_t>(0, 1100));
    file.block->SetSerialisation(file.iim);
    for (bool& flag : file.flags) flag = in.ConsumeBool();
    file.block->SetChangeFlags(file.flags[0], file.flags[1], file.flags[2]);
    file.block_reliable = true;
    if (in.ConsumeIntegralInRange<int>(0, 7) == 0) {
      const int32_t code = kInjected[in.ConsumeIntegralInRange<size_t>(0, 4)];
      file.block->SetChangeFlagsResult(code);
      file.block_reliable = file.block_reliable && CMX_SUCCEEDED(code);
    }
    if (in.ConsumeIntegralInRange<int>(0, 7) == 0) {
      const int32_t code = kInjected[in.ConsumeIntegralInRange<size_t>(0, 4)];
      file.block->SetSerializeResult(code);
      file.block_reliable = file.block_reliable && CMX_SUCCEEDED(code);
    }
    if (in.ConsumeIntegralInRange<int>(0, 15) == 0) {
      file.block->SetRewinds(false);
      file.block_reliable = false;
    }
    store.SetIimBlock(file.block);
  }

  // The digest: matching, of other bytes, or of any length and type.
  switch (in.ConsumeIntegralInRange<int>(0, 3)) {
    case 1:
      if (Resolvable(u"/$(IIM-HASH)", format)) {
        concord_test::StoreIimDigestOf(store, file.iim);
      }
      break;
    case 2:
      if (Resolvable(u"/$(IIM-HASH)", format)) {
        concord_test::StoreIimDigestOf(store, in.ConsumeBytes<uint8_t>(4));
      }
      break;
    case 3:
      if (CmxPathBlockList_i* list = ParseFor(u"/$(IIM-HASH)", format)) {
        CmxVariant_i* value = MakeValue(in, nullptr);
        store.SetValue(list, value);
        value->Release();
        list->Release();
      }
      break;
    default:
      break;
  }

  const int items = in.ConsumeIntegralInRange<int>(0, 12);
  for (int i = 0; i < items; ++i) {
    CmxPathBlockList_i* list = ParseFor(PickPath(in), format);
    CmxVariant_i* value = MakeValue(in, file.block);
    if (list != nullptr) store.SetValue(list, value);
    value->Release();
    if (list != nullptr) list->Release();
  }
  if (in.ConsumeBool()) {
    static const StoreForm kForms[] = {StoreForm::kIfd, StoreForm::kExif,
                                       StoreForm::kGps, StoreForm::kIptc,
                                       StoreForm::kXmp, StoreForm::kImageResource};
    store.MarkPresent(kForms[in.ConsumeIntegralInRange<size_t>(0, 5)]);
  }

  const int failures = in.ConsumeIntegralInRange<int>(0, 3);
  for (int i = 0; i < failures; ++i) {
    static const StoreOp kOps[] = {StoreOp::kGetValue, StoreOp::kSetValue, StoreOp::kRemoveValue,
                                   StoreOp::kExists};
    const StoreOp op = kOps[in.ConsumeIntegralInRange<size_t>(0, 3)];
    const char16_t* path = PickPath(in);
    const int32_t code = kInjected[in.ConsumeIntegralInRange<size_t>(0, 4)];
    if (Resolvable(path, format)) {
      store.FailOn(op, path, code);
      file.failures = true;
    }
  }
  if (in.ConsumeIntegralInRange<int>(0, 7) == 0) {
    store.SetMissingRemoveResult(kInjected[in.ConsumeIntegralInRange<size_t>(0, 4)]);
  }
  if (in.ConsumeIntegralInRange<int>(0, 7) == 0) {
    store.SetPrepareRatingWriteResult(kInjected[in.ConsumeIntegralInRange<size_t>(0, 4)]);
    file.failures = true;
  }
}

uint16_t MakeFormat(FuzzedDataProvider& in) {
  switch (in.ConsumeIntegralInRange<int>(0, 9)) {
    case 0:
      return static_cast<uint16_t>(0x0200 | in.ConsumeIntegral<uint8_t>());
    case 1:
      return static_cast<uint16_t>(0x0300 | in.ConsumeIntegral<uint8_t>());
    case 2:
      return concord_test::kBmpFormat;
    case 3:
      return in.ConsumeIntegral<uint16_t>();
    case 4:
      return 0x0401;
    case 5:
    case 6:
      return concord_test::kTiffFormat;
    default:
      return concord_test::kJpegFormat;
  }
}

bool HasTable(uint32_t format) {
  const uint32_t family = format & 0xFF00;
  return family == 0x0200 || family == 0x0300 || family == 0x0500;
}

// --- the digest upkeep of a synchronisation ----------------------------------

// The IIM block the store hands out now is ours.
bool BlockStillThere(MemoryStore& store, HostIimBlock* block) {
  HostVariant value;
  if (CMX_FAILED(store.Get(u"/$(IPTC)", value)) || value.Type() != CMX_VT_OBJECT) return false;
  CmxUnknown_i* object = nullptr;
  if (CMX_FAILED(value.GetObject(&object))) return false;
  void* found = nullptr;
  const bool same = CMX_SUCCEEDED(object->QueryInterface(&IID_CmxIimBlock_i, &found)) &&
                    found == static_cast<CmxIimBlock_i*>(block);
  if (found != nullptr) static_cast<CmxIimBlock_i*>(found)->Release();
  object->Release();
  return same;
}

void CheckDigestUpkeep(MemoryStore& store, const File& file, uint32_t mode, int32_t result,
                       const std::vector<uint8_t>& digest_before, bool block_before) {
  if (file.failures || CMX_FAILED(result) || !DigestFamily(store.FormatCode())) return;
  if (mode == CMX_MODE_DROP_IIM) {
    Require(!store.Has(u"/$(IIM-HASH)"), "mode 0 leaves the digest behind");
    Require(!store.IsPresent(StoreForm::kIptc), "mode 0 leaves the IIM block behind");
    return;
  }
  if (!block_before || !file.block_reliable) return;
  const std::vector<uint8_t> digest = store.BytesAt(u"/$(IIM-HASH)");
  if (file.flags[0] || file.flags[1]) {
    const concord_test::Digest expected = concord_test::DigestOf(file.iim);
    Require(digest == std::vector<uint8_t>(expected.begin(), expected.end()),
            "the refreshed digest is not the MD5 of the IIM block");
  } else if (file.flags[2]) {
    Require(!store.Has(u"/$(IIM-HASH)"), "the digest asked to go is still there");
  } else {
    Require(digest == digest_before, "a digest changed although no flag asked for it");
  }
}

// --- one operation -----------------------------------------------------------

enum class Op {
  kReadText,
  kWriteText,
  kRemoveText,
  kSynchronize,
  kRead,
  kWrite,
  kRemove,
  kSetMode,
  kSetFormatCode
};

void RunOperation(FuzzedDataProvider& in, CmxConcord_i* policy, MemoryStore& store, File& file) {
  const Op op = static_cast<Op>(in.ConsumeIntegralInRange<int>(0, 8));
  const uint32_t mode = policy->GetMode();
  const bool table = HasTable(policy->GetFormatCode());

  if (op == Op::kSetMode) {
    const uint32_t wanted = in.ConsumeIntegralInRange<uint32_t>(0, 4);
    const int32_t result = policy->SetMode(wanted);
    Require(result == (wanted < 3 ? MX_S_OK : MX_E_INVALIDARG), "SetMode result");
    Require(policy->GetMode() == (wanted < 3 ? wanted : mode), "SetMode effect");
    return;
  }
  if (op == Op::kSetFormatCode) {
    const uint32_t before = policy->GetFormatCode();
    const uint32_t code = MakeFormat(in);
    const int32_t result = policy->SetFormatCode(code);
    if (code == before) {
      Require(result == MX_S_UNCHANGED, "SetFormatCode with the same code");
    } else {
      Require(result == (HasTable(code) ? MX_S_OK : MX_E_OUTOFMEMORY), "SetFormatCode result");
    }
    Require(policy->GetFormatCode() == code, "SetFormatCode keeps the code");
    return;
  }

  MemoryStore* target = in.ConsumeIntegralInRange<int>(0, 15) == 0 ? nullptr : &store;
  const bool null_text = in.ConsumeIntegralInRange<int>(0, 31) == 0;
  const std::u16string query = MakeQuery(in);
  const char16_t* text = null_text ? nullptr : query.c_str();

  // The value handed in: a fresh one to read into (sometimes holding
  // something already), the value to write, or none at all.
  CmxVariant_i* value = nullptr;
  if (in.ConsumeIntegralInRange<int>(0, 15) != 0) value = MakeValue(in, file.block);

  // The block-list entries get the parsed path, an iterator over it, an
  // empty list or none.
  CmxPathBlockList_i* list = nullptr;
  if (op == Op::kRead || op == Op::kWrite || op == Op::kRemove) {
    switch (in.ConsumeIntegralInRange<int>(0, 7)) {
      case 0:
        break;
      case 1:
        mxCOMNs::CmxPathBlockListObject::CreateInstance(&IID_CmxPathBlockList_i,
                                                        reinterpret_cast<void**>(&list));
        break;
      case 2:
        if (CmxPathBlockList_i* parsed =
                ParseFor(text != nullptr ? text : u"", store.FormatCode())) {
          parsed->CreateIterator(&list);
          parsed->Release();
        }
        break;
      default:
        list = ParseFor(text != nullptr ? text : u"", store.FormatCode());
        break;
    }
  }

  const std::vector<uint8_t> digest_before =
      DigestFamily(store.FormatCode()) ? store.BytesAt(u"/$(IIM-HASH)") : std::vector<uint8_t>();
  const bool block_before = file.block != nullptr && DigestFamily(store.FormatCode()) &&
                            BlockStillThere(store, file.block);
  store.ClearCalls();
  int32_t result = MX_S_OK;
  bool changes_allowed = true;
  switch (op) {
    case Op::kReadText:
      result = policy->ReadText(text, target, value);
      changes_allowed = false;
      break;
    case Op::kRead:
      result = policy->Read(list, target, value);
      changes_allowed = false;
      break;
    case Op::kWriteText:
      result = policy->WriteText(text, target, value);
      break;
    case Op::kWrite:
      result = policy->Write(list, target, value);
      break;
    case Op::kRemoveText:
      result = policy->RemoveText(text, target);
      break;
    case Op::kRemove:
      result = policy->Remove(list, target);
      break;
    case Op::kSynchronize:
      result = policy->Synchronize(target);
      break;
    default:
      break;
  }
  CheckResult(result);

  if (target == nullptr) {
    Require(result == CONCORD_E_POINTER, "a null store is refused");
  } else if (changes_allowed && mode == CMX_MODE_READ_ONLY) {
    Require(result == CONCORD_E_NOTALLOWED, "mode 2 refuses changes");
  } else if (!table && op != Op::kReadText && op != Op::kWriteText && op != Op::kRemoveText) {
    Require(result == CONCORD_E_NOTALLOWED, "no table selected");
  }
  if (!changes_allowed || mode == CMX_MODE_READ_ONLY || target == nullptr || !table) {
    Require(Changes(store) == 0, "a read or a refused call changed the store");
  }
  if (op == Op::kSynchronize && target != nullptr && table && mode != CMX_MODE_READ_ONLY) {
    CheckDigestUpkeep(store, file, mode, result, digest_before, block_before);
  }

  if (list != nullptr) list->Release();
  if (value != nullptr) value->Release();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The test host reports misuse through GoogleTest; here that is a crash.
  GTEST_FLAG_SET(break_on_failure, true);
  // Build the three families' tables once, so their paths are the baseline.
  CmxPtr<CmxConcordFactory_i> factory;
  Require(CreateObject(&CLSID_CmxConcordFactory, &IID_CmxConcordFactory_i, factory.PutVoid()) ==
              MX_S_OK,
          "factory");
  CmxPtr<CmxConcord_i> policy;
  Require(factory->CreatePolicy(nullptr, policy.Put()) == MX_S_OK, "policy");
  for (uint32_t format : {0x0201u, 0x0301u, 0x0501u}) {
    Require(policy->SetFormatCode(format) == MX_S_OK, "table");
  }
  policy.Reset();
  factory.Reset();
  g_persistent_objects = mxCOMNs::LivingObjectCount();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  File file;
  {
    const uint16_t store_format = MakeFormat(in);
    const uint32_t policy_format =
        in.ConsumeIntegralInRange<int>(0, 3) == 0 ? MakeFormat(in) : store_format;
    // Scope-owned: destroying it while the library still holds a reference
    // is reported by the test host, which here is a crash.
    MemoryStore store(store_format);
    FillStore(in, store, file);

    CmxPtr<CmxConcordFactory_i> factory;
    Require(CreateObject(&CLSID_CmxConcordFactory, &IID_CmxConcordFactory_i, factory.PutVoid()) ==
                MX_S_OK,
            "factory");
    CmxPtr<CmxConcord_i> policy;
    Require(factory->CreatePolicy(nullptr, policy.Put()) == MX_S_OK, "policy");
    Require(policy->GetMode() == CMX_MODE_KEEP_IIM && policy->GetFormatCode() == 0,
            "a fresh policy");
    const int32_t selected = policy->SetFormatCode(policy_format);
    Require(selected == (policy_format == 0        ? MX_S_UNCHANGED
                         : HasTable(policy_format) ? MX_S_OK
                                                   : MX_E_OUTOFMEMORY),
            "SetFormatCode result");
    const uint32_t mode = in.ConsumeIntegralInRange<uint32_t>(0, 2);
    Require(policy->SetMode(mode) == MX_S_OK, "SetMode");

    const int operations = in.ConsumeIntegralInRange<int>(1, 12);
    for (int i = 0; i < operations && in.remaining_bytes() > 0; ++i) {
      RunOperation(in, policy.get(), store, file);
    }
    policy.Reset();
    factory.Reset();
    Require(store.References() == 1, "the library kept a reference to the store");
  }
  // The store has given back its references to the IIM block; a reference
  // the library kept shows here.
  if (file.block != nullptr) {
    Require(file.block->References() == 1, "the library kept a reference to the IIM block");
    file.block->Release();
  }
  Require(mxCOMNs::LivingObjectCount() == g_persistent_objects, "living objects leaked");
  return 0;
}
