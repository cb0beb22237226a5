// SPDX-License-Identifier: MIT
// The creators and the keywords through a policy object with a selected
// table, against the in-memory test host: read precedence on their own
// paths, writes and removals with the combined results, joining and
// splitting on the way into each form, the single IPTC text, items of an XMP
// query answered from Exif or IPTC, and the tie-breaks of a changed IPTC
// block. Every case runs for a JPEG and a TIFF file.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "concord/concord.h"
#include "policy/base_cond_str_collection.h"
#include "query/query_parser.h"
#include "runtime/com_ptr.h"
#include "support/host_iim_block.h"
#include "support/host_variant.h"
#include "support/iim_digest_item.h"
#include "support/leak_check.h"
#include "support/memory_store.h"
#include "support/policy_access.h"
#include "support/result_assert.h"

namespace {

using concord_test::HostIimBlock;
using concord_test::HostVariant;
using concord_test::kJpegFormat;
using concord_test::kStoreItemMissing;
using concord_test::kTiffFormat;
using concord_test::MemoryStore;
using concord_test::StoreForm;
using concord_test::StoreOp;
using mxCOMNs::CmxPtr;
using Texts = std::vector<std::u16string>;

constexpr uint16_t kFormats[] = {kJpegFormat, kTiffFormat};

// --- values as a test gives and expects them --------------------------------------------------

struct Val {
  enum Kind { kNone, kText, kList, kOther } kind = kNone;
  std::u16string text;
  Texts items;
  friend bool operator==(const Val&, const Val&) = default;
};

const Val kNone{};
Val Text(std::u16string text) { return {Val::kText, std::move(text), {}}; }
Val List(Texts items) { return {Val::kList, {}, std::move(items)}; }

std::string Narrow(std::u16string_view text) {
  std::string out;
  for (char16_t c : text) out += c < 0x80 ? static_cast<char>(c) : '?';
  return out;
}

void PrintTo(const Val& value, std::ostream* os) {
  switch (value.kind) {
    case Val::kNone:
      *os << "(none)";
      return;
    case Val::kText:
      *os << '"' << Narrow(value.text) << '"';
      return;
    case Val::kList:
      *os << '[';
      for (size_t i = 0; i < value.items.size(); ++i) {
        *os << (i != 0 ? ", " : "") << '"' << Narrow(value.items[i]) << '"';
      }
      *os << ']';
      return;
    case Val::kOther:
      *os << "(other type)";
      return;
  }
}

Val HeldBy(const HostVariant& variant) {
  switch (variant.Type()) {
    case CMX_VT_EMPTY:
      return kNone;
    case CMX_VT_TEXT:
      return Text(variant.AsText());
    case CMX_VT_TEXT | CMX_VT_ARRAY:
      return List(variant.AsTexts());
    default:
      return {Val::kOther, {}, {}};
  }
}

void Assign(HostVariant& variant, const Val& value) {
  if (value.kind == Val::kText) {
    ASSERT_HR(MX_S_OK, variant.SetText(value.text.c_str()));
  } else if (value.kind == Val::kList) {
    ASSERT_HR(MX_S_OK, variant.SetTexts(value.items));
  }
}

void Put(MemoryStore& store, const char16_t* path, const Val& value) {
  if (value.kind == Val::kText) {
    ASSERT_HR(MX_S_OK, store.PutText(path, value.text.c_str()));
  } else if (value.kind == Val::kList) {
    ASSERT_HR(MX_S_OK, store.PutTexts(path, value.items));
  }
}

Val StoredAt(MemoryStore& store, const char16_t* path) {
  if (path == nullptr || !store.Has(path)) return kNone;
  switch (store.TypeAt(path)) {
    case CMX_VT_TEXT:
      return Text(store.TextAt(path));
    case CMX_VT_TEXT | CMX_VT_ARRAY:
      return List(store.TextsAt(path));
    default:
      return {Val::kOther, {}, {}};
  }
}

// --- the two properties ----------------------------------------------------------------------

struct Property {
  const char* name;
  const char16_t* exif;  // null: the property has no Exif form
  const char16_t* iptc;
  const char16_t* xmp;
};

// The property's three items as the store holds them after a request.
void ExpectStored(MemoryStore& store, const Property& property, const Val& exif, const Val& iptc,
                  const Val& xmp) {
  EXPECT_EQ(StoredAt(store, property.exif), exif) << "Exif";
  EXPECT_EQ(StoredAt(store, property.iptc), iptc) << "IPTC";
  EXPECT_EQ(StoredAt(store, property.xmp), xmp) << "XMP";
}

const Property kCreator = {"creator", u"/$(IFD)/{uint=0x013b}", u"/$(IPTC)/{int=80}",
                           u"/$(XMP)/<xmpseq>dc:creator"};
const Property kKeywords = {"keywords", nullptr, u"/$(IPTC)/{int=25}",
                            u"/$(XMP)/<xmpbag>dc:subject"};

enum Form { kExif, kIptc, kXmp };

const char16_t* PathOf(const Property& property, Form form) {
  return form == kExif ? property.exif : form == kIptc ? property.iptc : property.xmp;
}

enum DigestState { kNoDigest, kUnreadable, kDiffers, kMatches };

const std::vector<uint8_t> kIim = {0x1c, 0x02, 0x50, 0x00, 0x03, 'A', 'n', 'n'};

// The file has an IIM block (so IPTC is present) and a digest in the state
// given.
void GiveIim(MemoryStore& store, HostIimBlock& block, DigestState state) {
  block.SetSerialisation(kIim);
  store.SetIimBlock(&block);
  switch (state) {
    case kNoDigest:
      break;
    case kUnreadable:
      block.SetSerializeResult(MX_E_FAIL);
      ASSERT_HR(MX_S_OK, concord_test::StoreIimDigestOf(store, kIim));
      break;
    case kDiffers:
      ASSERT_HR(MX_S_OK, concord_test::StoreIimDigestOf(store, {1, 2, 3}));
      break;
    case kMatches:
      ASSERT_HR(MX_S_OK, concord_test::StoreIimDigestOf(store, kIim));
      break;
  }
}

class StrCollectionTest : public concord_test::PolicyTestBase {
 protected:
  void SetUp() override {
    // Both family tables are built by a first policy; their parsed paths
    // stay until unload and are accepted before this test holds anything.
    {
      CmxPtr<CmxConcord_i> policy;
      ASSERT_HR(MX_S_OK, concord_test::NewPolicy(policy));
      for (uint16_t format : kFormats) ASSERT_TRUE(CMX_SUCCEEDED(policy->SetFormatCode(format)));
    }
    concord_test::AcceptPersistentObjects();
    ASSERT_NO_FATAL_FAILURE(MakeOwnPolicy());
  }

  void Select(uint16_t format) { ASSERT_TRUE(CMX_SUCCEEDED(policy_->SetFormatCode(format))); }

  // Reads path into *out, starting from a value that must not survive.
  int32_t ReadAt(MemoryStore& store, const char16_t* path, Val* out) {
    HostVariant value(u"left over");
    const int32_t hr = policy_->ReadText(path, &store, &value);
    *out = HeldBy(value);
    return hr;
  }

  // A block list parsed from path with indexes added to its last block the
  // way a host may build one: the parser refuses repeated indexes in a path
  // text.
  CmxPtr<CmxPathBlockList_i> ParseWithIndexes(const char16_t* path, uint16_t format,
                                              const std::vector<uint32_t>& extra) {
    CmxPtr<CmxPathBlockList_i> list;
    mxCOMNs::CmxQueryParser parser;
    EXPECT_HR(MX_S_OK, parser.Parse(path, list.Put(), format));
    if (list && list->GetCount() != 0) {
      BlockInfo_i* last = list->GetAt(list->GetCount() - 1);
      for (uint32_t index : extra) EXPECT_HR(MX_S_OK, last->AddIndex(index));
    }
    return list;
  }
};

// --- read precedence on the properties' own paths --------------------------------------------

// The forms disagree, so every answer names its source. What each queried
// form returns from each source:
enum Source { kFromExif, kFromXmp, kFromIptc, kFromNothing };

const Val kStoredExif = Text(u"exif1;exif2");
const Val kStoredXmp = List({u"xmp1", u"xmp2"});
const Val kStoredIptc = List({u"iptc1", u"iptc2"});  // one dataset per item

const Val kAnswers[3][3] = {
    // Exif query, IPTC query, XMP query
    {Text(u"exif1;exif2"), List({u"exif1", u"exif2"}), List({u"exif1", u"exif2"})},
    {Text(u"xmp1; xmp2"), List({u"xmp1", u"xmp2"}), List({u"xmp1", u"xmp2"})},
    {Text(u"iptc1; iptc2"), List({u"iptc1", u"iptc2"}), List({u"iptc1", u"iptc2"})},
};

struct PrecedenceRow {
  const Property* property;
  bool iptc, xmp, exif;  // which forms hold the property
  DigestState digest;    // only a file with IPTC has an IIM block and a digest
  Source source;
};

const PrecedenceRow kPrecedenceRows[] = {
    // Each form alone, and none.
    {&kCreator, false, false, true, kNoDigest, kFromExif},
    {&kCreator, false, true, false, kNoDigest, kFromXmp},
    {&kCreator, true, false, false, kDiffers, kFromIptc},
    {&kCreator, false, false, false, kNoDigest, kFromNothing},
    // Without IPTC, Exif beats XMP.
    {&kCreator, false, true, true, kNoDigest, kFromExif},
    // IPTC with Exif: Exif unless the IIM block changed behind its back.
    {&kCreator, true, false, true, kNoDigest, kFromExif},
    {&kCreator, true, false, true, kMatches, kFromExif},
    {&kCreator, true, false, true, kDiffers, kFromIptc},
    // IPTC with XMP.
    {&kCreator, true, true, false, kNoDigest, kFromXmp},
    {&kCreator, true, true, false, kMatches, kFromXmp},
    {&kCreator, true, true, false, kDiffers, kFromIptc},
    {&kCreator, true, true, false, kUnreadable, kFromIptc},
    // All three.
    {&kCreator, true, true, true, kNoDigest, kFromExif},
    {&kCreator, true, true, true, kMatches, kFromExif},
    {&kCreator, true, true, true, kDiffers, kFromIptc},
    // The keywords have no Exif form.
    {&kKeywords, false, true, false, kNoDigest, kFromXmp},
    {&kKeywords, true, false, false, kMatches, kFromIptc},
    {&kKeywords, false, false, false, kNoDigest, kFromNothing},
    {&kKeywords, true, true, false, kNoDigest, kFromXmp},
    {&kKeywords, true, true, false, kMatches, kFromXmp},
    {&kKeywords, true, true, false, kDiffers, kFromIptc},
};

TEST_F(StrCollectionTest, ReadPrecedenceThroughEveryOwnPath) {
  for (const PrecedenceRow& row : kPrecedenceRows) {
    for (uint16_t format : kFormats) {
      ASSERT_NO_FATAL_FAILURE(Select(format));
      SCOPED_TRACE(testing::Message()
                   << row.property->name << " iptc=" << row.iptc << " xmp=" << row.xmp << " exif="
                   << row.exif << " digest=" << row.digest << " format=" << std::hex << format);
      HostIimBlock block;
      MemoryStore store(format);
      if (row.exif) Put(store, row.property->exif, kStoredExif);
      if (row.xmp) Put(store, row.property->xmp, kStoredXmp);
      if (row.iptc) {
        Put(store, row.property->iptc, kStoredIptc);
        GiveIim(store, block, row.digest);
      }
      for (Form form : {kExif, kIptc, kXmp}) {
        const char16_t* path = PathOf(*row.property, form);
        if (path == nullptr) continue;
        SCOPED_TRACE(Narrow(path));
        Val got;
        if (row.source == kFromNothing) {
          EXPECT_HR(kStoreItemMissing, ReadAt(store, path, &got));
          EXPECT_EQ(got, kNone);
        } else {
          EXPECT_HR(MX_S_OK, ReadAt(store, path, &got));
          EXPECT_EQ(got, kAnswers[row.source][form]);
        }
      }
      EXPECT_EQ(store.CountCalls(StoreOp::kSetValue) + store.CountCalls(StoreOp::kRemoveValue), 0u);
      store.SetIimBlock(nullptr);
    }
  }
}

// The properties claim their own paths, items of their XMP arrays included,
// and nothing that merely resembles them.
TEST_F(StrCollectionTest, ClaimsOwnPathsOnly) {
  struct {
    const char16_t* path;
    bool claimed;
  } rows[] = {
      {u"/$(XMP)/<xmpseq>dc:creator[2]", true},
      {u"/$(XMP)/<xmpbag>dc:subject[1][2]", true},
      {u"/$(XMP)/<xmpbag>dc:subject[*]", true},
      {u"/$(XMP)/dc:subject", false},          // another keyword makes another block
      {u"/$(XMP)/<xmpbag>dc:creator", false},  // the creators are a sequence
      {u"/$(EXIF)/{uint=0x013b}", false},      // the Artist tag lives in the first directory
      {u"/$(IPTC)/{int=26}", false},
  };
  for (uint16_t format : kFormats) {
    ASSERT_NO_FATAL_FAILURE(Select(format));
    MemoryStore store(format);
    Put(store, kCreator.xmp, List({u"a", u"b"}));
    Put(store, kKeywords.xmp, List({u"a", u"b"}));
    for (const auto& row : rows) {
      SCOPED_TRACE(Narrow(row.path));
      Val got;
      const int32_t hr = ReadAt(store, row.path, &got);
      EXPECT_EQ(hr != CONCORD_E_NOTMINE, row.claimed) << concord_test::DescribeResult(hr);
    }
  }
}

// --- writes ----------------------------------------------------------------------------------

struct WriteRow {
  const Property* property;
  Form queried;
  Val value;
  bool others;  // the file holds an old value in every form but the queried one
  Val exif, iptc, xmp;
  int32_t result;
};

const Val kAnnBo = List({u"Ann", u"Bo"});

// Every file holds an old value in the queried form, so a skipped queried
// form shows as the old value. Only the primary form (creators: Exif;
// keywords: XMP) is created; a form not attempted (the keywords' Exif) makes
// the result partial.
const WriteRow kWriteRows[] = {
    {&kCreator, kExif, kAnnBo, false, Text(u"Ann; Bo"), kNone, kNone, CONCORD_S_ALLDONE},
    {&kCreator, kExif, kAnnBo, true, Text(u"Ann; Bo"), kAnnBo, kAnnBo, CONCORD_S_ALLDONE},
    {&kCreator, kExif, Text(u"Ann;Bo"), true, Text(u"Ann;Bo"), kAnnBo, kAnnBo, CONCORD_S_ALLDONE},
    {&kCreator, kIptc, kAnnBo, false, Text(u"Ann; Bo"), kAnnBo, kNone, CONCORD_S_ALLDONE},
    {&kCreator, kIptc, kAnnBo, true, Text(u"Ann; Bo"), kAnnBo, kAnnBo, CONCORD_S_ALLDONE},
    {&kCreator, kIptc, Text(u"Ann;Bo"), true, Text(u"Ann;Bo"), kAnnBo, kAnnBo, CONCORD_S_ALLDONE},
    {&kCreator, kXmp, kAnnBo, false, Text(u"Ann; Bo"), kNone, kAnnBo, CONCORD_S_ALLDONE},
    {&kCreator, kXmp, kAnnBo, true, Text(u"Ann; Bo"), kAnnBo, kAnnBo, CONCORD_S_ALLDONE},
    {&kKeywords, kXmp, kAnnBo, false, kNone, kNone, kAnnBo, CONCORD_S_PARTIAL},
    {&kKeywords, kXmp, kAnnBo, true, kNone, kAnnBo, kAnnBo, CONCORD_S_PARTIAL},
    {&kKeywords, kIptc, kAnnBo, false, kNone, kAnnBo, kAnnBo, CONCORD_S_PARTIAL},
    {&kKeywords, kIptc, Text(u"Ann;Bo"), true, kNone, kAnnBo, kAnnBo, CONCORD_S_PARTIAL},
};

TEST_F(StrCollectionTest, WritesThroughEachForm) {
  for (const WriteRow& row : kWriteRows) {
    for (uint16_t format : kFormats) {
      ASSERT_NO_FATAL_FAILURE(Select(format));
      SCOPED_TRACE(testing::Message()
                   << row.property->name << " form " << row.queried << " others=" << row.others
                   << " value " << testing::PrintToString(row.value) << std::hex << " format "
                   << format);
      MemoryStore store(format);
      for (Form form : {kExif, kIptc, kXmp}) {
        const char16_t* path = PathOf(*row.property, form);
        if (path != nullptr && (form == row.queried || row.others)) Put(store, path, Text(u"old"));
      }
      HostVariant value;
      Assign(value, row.value);
      EXPECT_HR(row.result, policy_->WriteText(PathOf(*row.property, row.queried), &store, &value));
      ExpectStored(store, *row.property, row.exif, row.iptc, row.xmp);
      EXPECT_EQ(HeldBy(value), row.value);  // the caller's value is never changed
    }
  }
}

// A queried form that may not be created is skipped, and the write goes on.
TEST_F(StrCollectionTest, SkippedQueriedFormStillReachesThePrimaryForm) {
  for (uint16_t format : kFormats) {
    ASSERT_NO_FATAL_FAILURE(Select(format));
    MemoryStore store(format);
    HostVariant value;
    ASSERT_HR(MX_S_OK, value.SetTexts({u"Ann", u"Bo"}));
    EXPECT_HR(CONCORD_S_ALLDONE, policy_->WriteText(kCreator.iptc, &store, &value));
    EXPECT_EQ(StoredAt(store, kCreator.iptc), kNone);
    EXPECT_EQ(StoredAt(store, kCreator.xmp), kNone);
    EXPECT_EQ(StoredAt(store, kCreator.exif), Text(u"Ann; Bo"));
    EXPECT_HR(CONCORD_S_PARTIAL, policy_->WriteText(kKeywords.iptc, &store, &value));
    EXPECT_EQ(StoredAt(store, kKeywords.iptc), kNone);
    EXPECT_EQ(StoredAt(store, kKeywords.xmp), kAnnBo);
  }
}

// Writing items of the XMP array: the other forms follow the whole array as
// it is afterwards.
TEST_F(StrCollectionTest, IndexedXmpWriteSpreadsTheWholeArray) {
  for (uint16_t format : kFormats) {
    ASSERT_NO_FATAL_FAILURE(Select(format));
    MemoryStore store(format);
    Put(store, kCreator.exif, Text(u"old"));
    Put(store, kCreator.iptc, Text(u"old"));
    Put(store, kCreator.xmp, List({u"Ann", u"Bo"}));
    Put(store, kKeywords.iptc, Text(u"old"));
    Put(store, kKeywords.xmp, List({u"k1", u"k2"}));
    HostVariant value(u"Cy");
    EXPECT_HR(CONCORD_S_ALLDONE,
              policy_->WriteText(u"/$(XMP)/<xmpseq>dc:creator[1]", &store, &value));
    EXPECT_EQ(StoredAt(store, kCreator.xmp), List({u"Cy", u"Bo"}));
    EXPECT_EQ(StoredAt(store, kCreator.iptc), List({u"Cy", u"Bo"}));
    EXPECT_EQ(StoredAt(store, kCreator.exif), Text(u"Cy; Bo"));
    EXPECT_EQ(HeldBy(value), Text(u"Cy"));
    // Appending to the bag appends to the IPTC keywords too.
    EXPECT_HR(CONCORD_S_PARTIAL,
              policy_->WriteText(u"/$(XMP)/<xmpbag>dc:subject[3]", &store, &value));
    EXPECT_EQ(StoredAt(store, kKeywords.xmp), List({u"k1", u"k2", u"Cy"}));
    EXPECT_EQ(StoredAt(store, kKeywords.iptc), List({u"k1", u"k2", u"Cy"}));
  }
}

// --- joining and splitting on the way into each form ------------------------------------------

struct ShapeRow {
  const Property* property;
  Form queried;
  Val value;
  Val exif, iptc, xmp;
};

// The file has every form, so every form is written.
const ShapeRow kShapeRows[] = {
    // Lists joined for Exif with "; "; IPTC keeps every item, one text for one.
    {&kCreator, kXmp, List({u"a", u"", u"b"}), Text(u"a; ; b"), List({u"a", u"", u"b"}),
     List({u"a", u"", u"b"})},
    {&kCreator, kXmp, List({u" a ", u"b "}), Text(u" a ; b "), List({u" a ", u"b "}),
     List({u" a ", u"b "})},
    {&kCreator, kXmp, List({u""}), Text(u""), Text(u""), List({u""})},
    // The empty list joins to the empty text, which IPTC keeps too.
    {&kCreator, kXmp, List({}), Text(u""), Text(u""), List({})},
    // Texts split for XMP and IPTC at every ";", blanks around the items
    // dropped; a trailing empty piece is no item.
    {&kCreator, kExif, Text(u"a;b;"), Text(u"a;b;"), List({u"a", u"b"}), List({u"a", u"b"})},
    {&kCreator, kExif, Text(u";a"), Text(u";a"), List({u"", u"a"}), List({u"", u"a"})},
    {&kCreator, kExif, Text(u"a;;b"), Text(u"a;;b"), List({u"a", u"", u"b"}),
     List({u"a", u"", u"b"})},
    {&kCreator, kExif, Text(u";"), Text(u";"), Text(u""), List({u""})},
    {&kCreator, kExif, Text(u" a ; b"), Text(u" a ; b"), List({u"a", u"b"}), List({u"a", u"b"})},
    {&kCreator, kExif, Text(u"Ann; Bo"), Text(u"Ann; Bo"), List({u"Ann", u"Bo"}),
     List({u"Ann", u"Bo"})},
    {&kCreator, kExif, Text(u"abc"), Text(u"abc"), Text(u"abc"), List({u"abc"})},
    // The empty text has no item: XMP receives it as it came.
    {&kCreator, kExif, Text(u""), Text(u""), Text(u""), Text(u"")},
    // A text written to the keywords' own XMP path is split there too.
    {&kKeywords, kXmp, Text(u"a;b"), kNone, List({u"a", u"b"}), List({u"a", u"b"})},
    {&kKeywords, kXmp, Text(u""), kNone, Text(u""), Text(u"")},
    {&kKeywords, kIptc, List({u"a", u"b"}), kNone, List({u"a", u"b"}), List({u"a", u"b"})},
    {&kKeywords, kIptc, List({}), kNone, Text(u""), List({})},
};

TEST_F(StrCollectionTest, JoinsAndSplitsForEachForm) {
  for (const ShapeRow& row : kShapeRows) {
    for (uint16_t format : kFormats) {
      ASSERT_NO_FATAL_FAILURE(Select(format));
      SCOPED_TRACE(testing::Message() << row.property->name << " form " << row.queried << " value "
                                      << testing::PrintToString(row.value));
      MemoryStore store(format);
      store.MarkPresent(StoreForm::kIptc);
      store.MarkPresent(StoreForm::kXmp);
      HostVariant value;
      Assign(value, row.value);
      EXPECT_TRUE(
          CMX_SUCCEEDED(policy_->WriteText(PathOf(*row.property, row.queried), &store, &value)));
      ExpectStored(store, *row.property, row.exif, row.iptc, row.xmp);
    }
  }
}

// A value that is neither a text nor a list has no form of its own: the
// store is handed no value, refuses, and the write stops there.
TEST_F(StrCollectionTest, OtherValueTypesReachTheStoreAsNoValue) {
  for (uint16_t format : kFormats) {
    ASSERT_NO_FATAL_FAILURE(Select(format));
    MemoryStore store(format);
    Put(store, kCreator.exif, Text(u"old"));
    Put(store, kCreator.iptc, Text(u"old"));
    Put(store, kCreator.xmp, List({u"old"}));
    for (Form form : {kExif, kIptc, kXmp}) {
      HostVariant value;
      ASSERT_HR(MX_S_OK, value.SetUInt32(7));
      store.ClearCalls();
      EXPECT_HR(MX_E_POINTER, policy_->WriteText(PathOf(kCreator, form), &store, &value));
      // One refused write of the queried form, with no value.
      ASSERT_EQ(store.CountCalls(StoreOp::kSetValue), 1u);
      EXPECT_EQ(store.Calls().back().op, StoreOp::kSetValue);
      EXPECT_EQ(store.Calls().back().value_type, CMX_VT_EMPTY);
    }
    EXPECT_EQ(StoredAt(store, kCreator.exif), Text(u"old"));
    EXPECT_EQ(StoredAt(store, kCreator.iptc), Text(u"old"));
    EXPECT_EQ(StoredAt(store, kCreator.xmp), List({u"old"}));
  }
}

// --- removals --------------------------------------------------------------------------------

struct RemoveRow {
  const Property* property;
  const char16_t* query;
  Val exif_before, iptc_before, xmp_before;
  Val exif, iptc, xmp;
  int32_t result;
};

const RemoveRow kRemoveRows[] = {
    // A whole property goes from every form, whichever is queried.
    {&kCreator, kCreator.exif, Text(u"A;B"), Text(u"A"), kAnnBo, kNone, kNone, kNone,
     CONCORD_S_ALLDONE},
    {&kCreator, kCreator.iptc, Text(u"A;B"), Text(u"A"), kAnnBo, kNone, kNone, kNone,
     CONCORD_S_ALLDONE},
    {&kCreator, kCreator.xmp, Text(u"A;B"), Text(u"A"), kAnnBo, kNone, kNone, kNone,
     CONCORD_S_ALLDONE},
    // Forms the file lacks are left alone and count as done.
    {&kCreator, kCreator.iptc, kNone, Text(u"A"), kNone, kNone, kNone, kNone, CONCORD_S_ALLDONE},
    // The keywords have no Exif form to remove.
    {&kKeywords, kKeywords.xmp, kNone, Text(u"A"), kAnnBo, kNone, kNone, kNone, CONCORD_S_PARTIAL},
    {&kKeywords, kKeywords.iptc, kNone, Text(u"A"), kAnnBo, kNone, kNone, kNone, CONCORD_S_PARTIAL},
    // Removing items rewrites the other forms from what remains.
    {&kCreator, u"/$(XMP)/<xmpseq>dc:creator[2]", Text(u"old"), Text(u"old"),
     List({u"Ann", u"Bo", u"Cy"}), Text(u"Ann; Cy"), List({u"Ann", u"Cy"}), List({u"Ann", u"Cy"}),
     CONCORD_S_ALLDONE},
    {&kCreator, u"/$(XMP)/<xmpseq>dc:creator[1][3]", Text(u"old"), Text(u"old"),
     List({u"Ann", u"Bo", u"Cy"}), Text(u"Bo"), Text(u"Bo"), List({u"Bo"}), CONCORD_S_ALLDONE},
    // Exif is the primary form: it is created from the rest.
    {&kCreator, u"/$(XMP)/<xmpseq>dc:creator[1]", kNone, kNone, List({u"Ann", u"Bo", u"Cy"}),
     Text(u"Bo; Cy"), kNone, List({u"Bo", u"Cy"}), CONCORD_S_ALLDONE},
    // Every item gone: an emptied array remains, joined and kept by IPTC as the empty text.
    {&kCreator, u"/$(XMP)/<xmpseq>dc:creator[*]", Text(u"old"), Text(u"old"), kAnnBo, Text(u""),
     Text(u""), List({}), CONCORD_S_ALLDONE},
    {&kKeywords, u"/$(XMP)/<xmpbag>dc:subject[1]", kNone, Text(u"k1"), List({u"k1", u"k2"}), kNone,
     Text(u"k2"), List({u"k2"}), CONCORD_S_PARTIAL},
};

TEST_F(StrCollectionTest, RemovesThroughEachForm) {
  for (const RemoveRow& row : kRemoveRows) {
    for (uint16_t format : kFormats) {
      ASSERT_NO_FATAL_FAILURE(Select(format));
      SCOPED_TRACE(testing::Message() << row.property->name << " " << Narrow(row.query));
      MemoryStore store(format);
      // A typical file: the Artist tag's directory comes with an Exif sub-directory.
      store.MarkPresent(StoreForm::kExif);
      if (row.property->exif != nullptr) Put(store, row.property->exif, row.exif_before);
      Put(store, row.property->iptc, row.iptc_before);
      Put(store, row.property->xmp, row.xmp_before);
      EXPECT_HR(row.result, policy_->RemoveText(row.query, &store));
      ExpectStored(store, *row.property, row.exif, row.iptc, row.xmp);
    }
  }
}

// Whether the file has the Exif form is asked at the first image directory,
// where the Artist tag lives: removing the creators through another form also
// removes an Artist tag in a file without an Exif sub-directory, so it cannot
// be read back afterwards.
TEST_F(StrCollectionTest, RemovalAsksForTheFirstImageDirectory) {
  for (uint16_t format : kFormats) {
    ASSERT_NO_FATAL_FAILURE(Select(format));
    MemoryStore store(format);
    Put(store, kCreator.exif, Text(u"A;B"));
    Put(store, kCreator.xmp, kAnnBo);
    EXPECT_HR(CONCORD_S_ALLDONE, policy_->RemoveText(kCreator.xmp, &store));
    EXPECT_EQ(StoredAt(store, kCreator.xmp), kNone);
    EXPECT_EQ(StoredAt(store, kCreator.exif), kNone);
  }
}

// --- reads reshaped into the queried form ----------------------------------------------------

struct ReadShapeRow {
  const Property* property;
  Val exif, iptc, xmp;  // at most one form, or IPTC without a digest
  Form queried;
  Val expected;
};

const ReadShapeRow kReadShapeRows[] = {
    {&kCreator, kNone, kNone, kAnnBo, kExif, Text(u"Ann; Bo")},
    {&kCreator, kNone, kNone, kAnnBo, kIptc, kAnnBo},
    {&kCreator, Text(u"Ann;Bo"), kNone, kNone, kXmp, kAnnBo},
    {&kCreator, Text(u"Ann;Bo"), kNone, kNone, kIptc, kAnnBo},
    // Another program's "; " and the blanks around items.
    {&kCreator, Text(u"Ann; Bo"), kNone, kNone, kXmp, kAnnBo},
    {&kCreator, Text(u" Ann ;Bo "), kNone, kNone, kXmp, kAnnBo},
    {&kCreator, Text(u"a;;b;"), kNone, kNone, kXmp, List({u"a", u"", u"b"})},
    // The empty list as one text, and the empty text that has no items.
    {&kCreator, kNone, kNone, List({}), kExif, Text(u"")},
    {&kCreator, kNone, kNone, List({}), kIptc, Text(u"")},
    {&kCreator, kNone, kNone, List({}), kXmp, List({})},
    {&kCreator, Text(u""), kNone, kNone, kXmp, Text(u"")},
    // An IPTC text holding the separator is split for an IPTC query too.
    {&kKeywords, kNone, Text(u"k1;k2"), kNone, kIptc, List({u"k1", u"k2"})},
    {&kKeywords, kNone, List({u"k1", u"k2", u"k3"}), kNone, kIptc, List({u"k1", u"k2", u"k3"})},
    {&kKeywords, kNone, Text(u"k1;k2"), kNone, kXmp, List({u"k1", u"k2"})},
    // An XMP property held as one text reads as a list for XMP.
    {&kKeywords, kNone, kNone, Text(u"k1;k2"), kXmp, List({u"k1", u"k2"})},
};

TEST_F(StrCollectionTest, ReadsTakeTheQueriedFormsShape) {
  for (const ReadShapeRow& row : kReadShapeRows) {
    for (uint16_t format : kFormats) {
      ASSERT_NO_FATAL_FAILURE(Select(format));
      SCOPED_TRACE(testing::Message() << row.property->name << " form " << row.queried << " exif "
                                      << testing::PrintToString(row.exif) << " iptc "
                                      << testing::PrintToString(row.iptc) << " xmp "
                                      << testing::PrintToString(row.xmp));
      MemoryStore store(format);
      if (row.property->exif != nullptr) Put(store, row.property->exif, row.exif);
      Put(store, row.property->iptc, row.iptc);
      Put(store, row.property->xmp, row.xmp);
      Val got;
      EXPECT_HR(MX_S_OK, ReadAt(store, PathOf(*row.property, row.queried), &got));
      EXPECT_EQ(got, row.expected);
    }
  }
}

// --- items of an XMP query answered by another form ------------------------------------------

struct ItemRow {
  const Property* property;
  Val exif, iptc, xmp;
  const char16_t* query;
  std::vector<uint32_t> extra;  // indexes added to the parsed query's last block
  int32_t result;
  Val expected;
};

const ItemRow kItemRows[] = {
    // From the Exif text.
    {&kCreator,
     Text(u"x;y;z"),
     kNone,
     kNone,
     u"/$(XMP)/<xmpseq>dc:creator[2]",
     {},
     MX_S_OK,
     List({u"y"})},
    {&kCreator,
     Text(u"x;y;z"),
     kNone,
     kNone,
     u"/$(XMP)/<xmpseq>dc:creator[3][1]",
     {},
     MX_S_OK,
     List({u"z", u"x"})},
    {&kCreator,
     Text(u"x;y;z"),
     kNone,
     kNone,
     u"/$(XMP)/<xmpseq>dc:creator[2]",
     {2},
     MX_S_OK,
     List({u"y", u"y"})},
    {&kCreator,
     Text(u"x;y;z"),
     kNone,
     kNone,
     u"/$(XMP)/<xmpseq>dc:creator[*]",
     {},
     MX_S_OK,
     List({u"x", u"y", u"z"})},
    {&kCreator,
     Text(u"x;y;z"),
     kNone,
     kNone,
     u"/$(XMP)/<xmpseq>dc:creator[5]",
     {},
     CONCORD_E_OUTOFRANGE,
     kNone},
    {&kCreator,
     Text(u"x;y;z"),
     kNone,
     kNone,
     u"/$(XMP)/<xmpseq>dc:creator[4]",
     {},
     CONCORD_E_OUTOFRANGE,
     kNone},
    {&kCreator,
     Text(u"x;y;z"),
     kNone,
     kNone,
     u"/$(XMP)/<xmpseq>dc:creator[0]",
     {},
     CONCORD_E_OUTOFRANGE,
     kNone},
    // One index out of range spoils the whole selection.
    {&kCreator,
     Text(u"x;y;z"),
     kNone,
     kNone,
     u"/$(XMP)/<xmpseq>dc:creator[1][4]",
     {},
     CONCORD_E_OUTOFRANGE,
     kNone},
    // "Every item" beside another index is no longer the whole list.
    {&kCreator,
     Text(u"x;y;z"),
     kNone,
     kNone,
     u"/$(XMP)/<xmpseq>dc:creator[1]",
     {0xFFFFFFFFu},
     CONCORD_E_OUTOFRANGE,
     kNone},
    // A text with no items stays a text.
    {&kCreator, Text(u""), kNone, kNone, u"/$(XMP)/<xmpseq>dc:creator[1]", {}, MX_S_OK, Text(u"")},
    // From the IPTC text, split first.
    {&kCreator,
     kNone,
     Text(u"Ann"),
     kNone,
     u"/$(XMP)/<xmpseq>dc:creator[1]",
     {},
     MX_S_OK,
     List({u"Ann"})},
    {&kCreator,
     kNone,
     Text(u"Ann"),
     kNone,
     u"/$(XMP)/<xmpseq>dc:creator[2]",
     {},
     CONCORD_E_OUTOFRANGE,
     kNone},
    {&kKeywords,
     kNone,
     Text(u"k1;k2"),
     kNone,
     u"/$(XMP)/<xmpbag>dc:subject[2]",
     {},
     MX_S_OK,
     List({u"k2"})},
    // From XMP itself the store has already picked the items.
    {&kKeywords,
     kNone,
     kNone,
     List({u"a", u"b", u"c"}),
     u"/$(XMP)/<xmpbag>dc:subject[3][1]",
     {},
     MX_S_OK,
     List({u"c", u"a"})},
    {&kKeywords,
     kNone,
     kNone,
     List({u"a", u"b", u"c"}),
     u"/$(XMP)/<xmpbag>dc:subject[2]",
     {2},
     MX_S_OK,
     List({u"b", u"b"})},
    {&kKeywords,
     kNone,
     kNone,
     List({u"a", u"b", u"c"}),
     u"/$(XMP)/<xmpbag>dc:subject[5]",
     {},
     kStoreItemMissing,
     kNone},
    // Without IPTC, Exif answers even when XMP holds the array.
    {&kCreator,
     Text(u"x;y"),
     kNone,
     List({u"a", u"b"}),
     u"/$(XMP)/<xmpseq>dc:creator[2]",
     {},
     MX_S_OK,
     List({u"y"})},
};

TEST_F(StrCollectionTest, XmpItemsFromAnotherForm) {
  for (const ItemRow& row : kItemRows) {
    for (uint16_t format : kFormats) {
      ASSERT_NO_FATAL_FAILURE(Select(format));
      SCOPED_TRACE(testing::Message() << Narrow(row.query) << " + " << row.extra.size());
      MemoryStore store(format);
      if (row.property->exif != nullptr) Put(store, row.property->exif, row.exif);
      Put(store, row.property->iptc, row.iptc);
      Put(store, row.property->xmp, row.xmp);
      HostVariant value(u"left over");
      if (row.extra.empty()) {
        EXPECT_HR(row.result, policy_->ReadText(row.query, &store, &value));
      } else {
        CmxPtr<CmxPathBlockList_i> query = ParseWithIndexes(row.query, format, row.extra);
        ASSERT_TRUE(query);
        EXPECT_HR(row.result, policy_->Read(query.get(), &store, &value));
      }
      EXPECT_EQ(HeldBy(value), row.expected);
    }
  }
}

// --- tie-breaks when the digest reports a changed IPTC block ---------------------------------

struct TieRow {
  const Property* property;
  Val exif, iptc, xmp;
  DigestState digest;
  Form queried;  // a form whose answer tells the winner apart
  Val expected;
};

const TieRow kTieRows[] = {
    // XMP wins while the IPTC items are still its items, or its first item
    // alone (as a writer that keeps one dataset leaves them); blanks around
    // an item do not count.
    {&kCreator, kNone, Text(u"Ann"), kAnnBo, kDiffers, kXmp, kAnnBo},
    {&kCreator, kNone, Text(u"Ann"), kAnnBo, kUnreadable, kXmp, kAnnBo},
    {&kCreator, kNone, Text(u"Eve"), kAnnBo, kDiffers, kXmp, List({u"Eve"})},
    {&kCreator, kNone, Text(u"ann"), kAnnBo, kDiffers, kXmp, List({u"ann"})},  // case counts
    {&kCreator, kNone, Text(u"Bo"), kAnnBo, kDiffers, kXmp, List({u"Bo"})},    // first item only
    {&kCreator, kNone, Text(u"Ann;Cy"), kAnnBo, kDiffers, kXmp, List({u"Ann", u"Cy"})},
    {&kCreator, kNone, Text(u"Ann "), kAnnBo, kDiffers, kXmp, kAnnBo},
    {&kCreator, kNone, kAnnBo, kAnnBo, kDiffers, kXmp, kAnnBo},
    {&kCreator, kNone, List({u"Ann", u"Bo", u"Cy"}), kAnnBo, kDiffers, kXmp,
     List({u"Ann", u"Bo", u"Cy"})},
    {&kKeywords, kNone, List({u"k1", u"k2"}), List({u"k1", u"k2", u"k3"}), kDiffers, kXmp,
     List({u"k1", u"k2"})},
    // XMP must be a list to agree.
    {&kCreator, kNone, Text(u"Ann"), Text(u"Ann;Bo"), kDiffers, kXmp, List({u"Ann"})},
    // The empty text and the empty list hold the same: no item.
    {&kCreator, kNone, Text(u""), List({}), kDiffers, kXmp, List({})},
    {&kCreator, kNone, Text(u"x"), List({}), kDiffers, kXmp, List({u"x"})},
    {&kKeywords, kNone, Text(u"k1"), List({u"k1", u"k2"}), kDiffers, kXmp, List({u"k1", u"k2"})},
    {&kKeywords, kNone, Text(u"k2"), List({u"k1", u"k2"}), kDiffers, kXmp, List({u"k2"})},
    // Without XMP, Exif wins while its items are the IPTC items, or begin with the one IPTC item.
    {&kCreator, Text(u"Ann;Bo"), Text(u"Ann"), kNone, kDiffers, kExif, Text(u"Ann;Bo")},
    {&kCreator, Text(u"Ann;Bo"), Text(u"Ann"), kNone, kUnreadable, kExif, Text(u"Ann;Bo")},
    {&kCreator, Text(u"Ann;Bo"), Text(u"Eve"), kNone, kDiffers, kExif, Text(u"Eve")},
    {&kCreator, Text(u"ann;Bo"), Text(u"Ann"), kNone, kDiffers, kExif, Text(u"Ann")},
    {&kCreator, Text(u"Ann;Bo"), Text(u"Ann;Cy"), kNone, kDiffers, kExif, Text(u"Ann;Cy")},
    {&kCreator, Text(u"Ann; Bo"), kAnnBo, kNone, kDiffers, kExif, Text(u"Ann; Bo")},
    {&kCreator, Text(u";Bo"), Text(u""), kNone, kDiffers, kExif, Text(u"")},
    // Exif must be a text to agree.
    {&kCreator, kAnnBo, Text(u"Ann"), kNone, kDiffers, kExif, Text(u"Ann")},
    // With all three the XMP tie-break decides and Exif is not weighed.
    {&kCreator, Text(u"Eve;X"), Text(u"Ann"), kAnnBo, kDiffers, kExif, Text(u"Ann; Bo")},
    {&kCreator, Text(u"Ann;Bo"), Text(u"Ann"), List({u"Eve"}), kDiffers, kExif, Text(u"Ann")},
    // An unchanged block needs no tie-break.
    {&kCreator, kNone, Text(u"Eve"), kAnnBo, kMatches, kXmp, kAnnBo},
    {&kCreator, Text(u"Ann;Bo"), Text(u"Eve"), kNone, kMatches, kExif, Text(u"Ann;Bo")},
};

TEST_F(StrCollectionTest, TieBreaksOfAChangedIptcBlock) {
  for (const TieRow& row : kTieRows) {
    for (uint16_t format : kFormats) {
      ASSERT_NO_FATAL_FAILURE(Select(format));
      SCOPED_TRACE(testing::Message()
                   << row.property->name << " exif " << testing::PrintToString(row.exif) << " iptc "
                   << testing::PrintToString(row.iptc) << " xmp " << testing::PrintToString(row.xmp)
                   << " digest " << row.digest);
      HostIimBlock block;
      MemoryStore store(format);
      if (row.property->exif != nullptr) Put(store, row.property->exif, row.exif);
      Put(store, row.property->iptc, row.iptc);
      Put(store, row.property->xmp, row.xmp);
      GiveIim(store, block, row.digest);
      Val got;
      EXPECT_HR(MX_S_OK, ReadAt(store, PathOf(*row.property, row.queried), &got));
      EXPECT_EQ(got, row.expected);
      store.SetIimBlock(nullptr);
    }
  }
}

// --- join and split refuse what they cannot reshape --------------------------------------------

// Within the conditions they only ever meet the shape they reshape; other
// values are refused and left as they were.
TEST(StrCollectionShapeTest, JoinAndSplitRefuseOtherShapes) {
  using ConcordNs::BaseCondStrCollection;
  struct {
    Val value;  // kOther: a UInt32
    int32_t join, split;
    Val joined, split_into;
  } rows[] = {
      {Text(u"a;b"), MX_E_FAIL, MX_S_OK, Text(u"a;b"), List({u"a", u"b"})},
      {Text(u""), MX_E_FAIL, MX_S_UNCHANGED, Text(u""), Text(u"")},
      {List({u"a", u"b"}), MX_S_OK, MX_E_FAIL, Text(u"a; b"), List({u"a", u"b"})},
      {Text(u" a ;\tb "), MX_E_FAIL, MX_S_OK, Text(u" a ;\tb "), List({u"a", u"b"})},
      {List({}), MX_S_OK, MX_E_FAIL, Text(u""), List({})},
      {kNone, MX_E_FAIL, MX_E_FAIL, kNone, kNone},
      {{Val::kOther, {}, {}}, MX_E_FAIL, MX_E_FAIL, {Val::kOther, {}, {}}, {Val::kOther, {}, {}}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(testing::PrintToString(row.value));
    HostVariant joined;
    HostVariant split;
    for (HostVariant* variant : {&joined, &split}) {
      if (row.value.kind == Val::kOther) {
        ASSERT_HR(MX_S_OK, variant->SetUInt32(7));
      } else {
        Assign(*variant, row.value);
      }
    }
    EXPECT_HR(row.join, BaseCondStrCollection::Join(&joined));
    EXPECT_EQ(HeldBy(joined), row.joined);
    EXPECT_HR(row.split, BaseCondStrCollection::Split(&split));
    EXPECT_EQ(HeldBy(split), row.split_into);
  }
  EXPECT_HR(CONCORD_E_POINTER, BaseCondStrCollection::Join(nullptr));
  EXPECT_HR(CONCORD_E_POINTER, BaseCondStrCollection::Split(nullptr));
}

}  // namespace
