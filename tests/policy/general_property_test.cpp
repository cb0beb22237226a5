// SPDX-License-Identifier: MIT
// The general property algorithm driven directly through small test
// conditions with real parsed paths, against the in-memory test host: the
// read precedence as one table, the writes with their fixed orders and the
// primary-form rule, the update-only option and the spreading of removals.
#include "policy/general_property.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "concord/concord.h"
#include "query/query_parser.h"
#include "runtime/com_ptr.h"
#include "support/host_iim_block.h"
#include "support/host_variant.h"
#include "support/iim_digest_item.h"
#include "support/memory_store.h"
#include "support/result_assert.h"

namespace {

using concord_test::HostIimBlock;
using concord_test::HostVariant;
using concord_test::kJpegFormat;
using concord_test::kStoreItemMissing;
using concord_test::MemoryStore;
using concord_test::StoreForm;
using concord_test::StoreOp;
using ConcordNs::FormPaths;
using ConcordNs::MetadataForm;
using ConcordNs::PathRef;
using ConcordNs::ReadSource;
using Keys = std::vector<std::string>;

class TestInfo final : public ConcordNs::ConcordInfo {
 public:
  uint32_t GetMode() override { return mode; }
  uint32_t GetFormatCode() override { return format; }
  uint32_t mode = CMX_MODE_KEEP_IIM;
  uint32_t format = kJpegFormat;
};

struct PropertyPaths {
  const char16_t* exif;
  const char16_t* iptc;
  const char16_t* xmp;
  bool exif_in_ifd0;
};

// A copyright-like property (Exif primary), a city-like one (no Exif, XMP
// primary), one with an XMP array and its Exif tag in the first directory,
// and one with an IPTC form only.
constexpr PropertyPaths kThreeForms = {u"/$(EXIF)/{uint=0x8298}", u"/$(IPTC)/{int=116}",
                                       u"/$(XMP)/<xmpalt>dc:rights['x-default']", false};
constexpr PropertyPaths kTwoForms = {nullptr, u"/$(IPTC)/{int=90}", u"/$(XMP)/photoshop:City",
                                     false};
constexpr PropertyPaths kArray = {u"/$(IFD)/{uint=0x013b}", u"/$(IPTC)/{int=80}",
                                  u"/$(XMP)/<xmpseq>dc:creator", true};
constexpr PropertyPaths kIptcOnly = {nullptr, u"/$(IPTC)/{int=92}", nullptr, false};

// A row with the given paths, in the order Exif, IPTC, XMP.
ConcordNs::ConditionRow RowOf(const PropertyPaths& texts) {
  ConcordNs::ConditionRow row;
  row.name = "test";
  row.exif_in_ifd0 = texts.exif_in_ifd0;
  const ConcordNs::RowPath paths[] = {
      {ConcordNs::kExifPath, texts.exif},
      {ConcordNs::kIptcPath, texts.iptc},
      {ConcordNs::kXmpPath, texts.xmp},
  };
  size_t count = 0;
  for (const ConcordNs::RowPath& path : paths) {
    if (path.text != nullptr) row.paths[count++] = path;
  }
  return row;
}

// The general algorithm over the given paths, with tie-breaks and
// conversion failures a test can set and count.
class TestProperty final : public ConcordNs::ConditionBase {
 public:
  explicit TestProperty(const PropertyPaths& texts) : ConditionBase(RowOf(texts)) {}

  bool PreferXmpOverIptc(CmxVariant_i*, CmxVariant_i*) override {
    ++xmp_tie_breaks;
    return prefer;
  }
  bool PreferExifOverIptc(CmxVariant_i*, CmxVariant_i*) override {
    ++exif_tie_breaks;
    return prefer;
  }
  int32_t ConvertForForm(CmxVariant_i* value, CmxVariant_i** converted,
                         MetadataForm form) override {
    if (form == failing_form) return MX_E_NOTSUPPORTED;
    return ConditionBase::ConvertForForm(value, converted, form);
  }

  FormPaths Forms() const { return Paths(); }

  bool prefer = false;
  int xmp_tie_breaks = 0;
  int exif_tie_breaks = 0;
  int failing_form = 0;
};

std::string Narrow(const char16_t* text) {
  std::string out;
  for (; *text != 0; ++text) out += static_cast<char>(*text);
  return out;
}

PathRef Parse(const char16_t* text) {
  PathRef list;
  mxCOMNs::CmxQueryParser parser;
  EXPECT_HR(MX_S_OK, parser.Parse(text, list.Put(), kJpegFormat)) << Narrow(text);
  return list;
}

class GeneralPropertyTest : public ::testing::Test {
 protected:
  void Build(const PropertyPaths& paths) {
    property_ = std::make_unique<TestProperty>(paths);
    mxCOMNs::CmxQueryParser parser;
    ASSERT_HR(MX_S_OK, property_->Initialize(kJpegFormat, &parser));
  }

  // The keys op reached, in order.
  Keys KeysOf(StoreOp op) const { return store_.KeysOf(op); }
  bool DigestAsked() const {
    for (const std::string& key : store_.KeysOf(StoreOp::kGetValue)) {
      if (key == "PSIR 1061") return true;
    }
    return false;
  }

  std::unique_ptr<TestProperty> property_;
  MemoryStore store_{kJpegFormat};
  TestInfo info_;
};

// --- the read precedence -------------------------------------------------------------------------

enum Property { kCopyrightLike, kCityLike, kIptcOnlyLike };
enum Digest { kNoDigest = 0, kUnreadable = 1, kDiffers = 2, kMatches = 3 };

struct ReadRow {
  Property property;
  bool iptc, xmp, exif;  // which forms hold the property
  Digest digest;         // what the file's digest says about its IIM block
  bool prefer;           // the tie-break's answer
  ReadSource source;
  const char16_t* value;  // null: nothing is copied
  int32_t result;
  bool digest_asked;
};

constexpr ReadSource kExif = ConcordNs::kReadSourceExif;
constexpr ReadSource kXmp = ConcordNs::kReadSourceXmp;
constexpr ReadSource kIptc = ConcordNs::kReadSourceIptc;

// Rows that do not ask the digest store a differing one, which would change
// the answer if it were consulted.
constexpr ReadRow kReadRows[] = {
    // IPTC absent: Exif wins whatever XMP holds; else XMP, even absent.
    {kCopyrightLike, false, false, true, kDiffers, false, kExif, u"exif", 0, false},
    {kCopyrightLike, false, true, true, kDiffers, false, kExif, u"exif", 0, false},
    {kCopyrightLike, false, true, false, kDiffers, false, kXmp, u"xmp", 0, false},
    {kCopyrightLike, false, false, false, kDiffers, false, kXmp, nullptr, kStoreItemMissing, false},
    // IPTC alone.
    {kCopyrightLike, true, false, false, kDiffers, false, kIptc, u"iptc", 0, false},
    // IPTC and Exif: Exif unless the IIM block changed and Exif disagrees.
    {kCopyrightLike, true, false, true, kNoDigest, false, kExif, u"exif", 0, true},
    {kCopyrightLike, true, false, true, kMatches, false, kExif, u"exif", 0, true},
    {kCopyrightLike, true, false, true, kUnreadable, false, kIptc, u"iptc", 0, true},
    {kCopyrightLike, true, false, true, kDiffers, false, kIptc, u"iptc", 0, true},
    {kCopyrightLike, true, false, true, kUnreadable, true, kExif, u"exif", 0, true},
    {kCopyrightLike, true, false, true, kDiffers, true, kExif, u"exif", 0, true},
    // All three: Exif while the IIM block is unchanged.
    {kCopyrightLike, true, true, true, kNoDigest, false, kExif, u"exif", 0, true},
    {kCopyrightLike, true, true, true, kMatches, false, kExif, u"exif", 0, true},
    // IPTC and XMP: XMP while unchanged.
    {kCopyrightLike, true, true, false, kNoDigest, false, kXmp, u"xmp", 0, true},
    {kCopyrightLike, true, true, false, kMatches, false, kXmp, u"xmp", 0, true},
    // IPTC and XMP, changed: IPTC unless XMP agrees; Exif is never weighed.
    {kCopyrightLike, true, true, true, kUnreadable, false, kIptc, u"iptc", 0, true},
    {kCopyrightLike, true, true, true, kDiffers, false, kIptc, u"iptc", 0, true},
    {kCopyrightLike, true, true, false, kUnreadable, false, kIptc, u"iptc", 0, true},
    {kCopyrightLike, true, true, false, kDiffers, false, kIptc, u"iptc", 0, true},
    {kCopyrightLike, true, true, true, kUnreadable, true, kXmp, u"xmp", 0, true},
    {kCopyrightLike, true, true, true, kDiffers, true, kXmp, u"xmp", 0, true},
    {kCopyrightLike, true, true, false, kDiffers, true, kXmp, u"xmp", 0, true},
    // Two forms.
    {kCityLike, false, false, false, kDiffers, false, kXmp, nullptr, kStoreItemMissing, false},
    {kCityLike, false, true, false, kDiffers, false, kXmp, u"xmp", 0, false},
    {kCityLike, true, false, false, kDiffers, false, kIptc, u"iptc", 0, false},
    {kCityLike, true, true, false, kNoDigest, false, kXmp, u"xmp", 0, true},
    {kCityLike, true, true, false, kMatches, false, kXmp, u"xmp", 0, true},
    {kCityLike, true, true, false, kUnreadable, false, kIptc, u"iptc", 0, true},
    {kCityLike, true, true, false, kDiffers, false, kIptc, u"iptc", 0, true},
    {kCityLike, true, true, false, kDiffers, true, kXmp, u"xmp", 0, true},
    // Without an XMP path an absent property answers the starting code.
    {kIptcOnlyLike, false, false, false, kNoDigest, false, kXmp, nullptr, MX_E_FAIL, false},
    {kIptcOnlyLike, true, false, false, kDiffers, false, kIptc, u"iptc", 0, false},
};

void PrintTo(const ReadRow& row, std::ostream* os) {
  static const char* const kProperties[] = {"copyright-like", "city-like", "iptc-only"};
  *os << kProperties[row.property] << " iptc=" << row.iptc << " xmp=" << row.xmp
      << " exif=" << row.exif << " digest=" << row.digest << " prefer=" << row.prefer;
}

const PropertyPaths& PathsOf(Property property) {
  switch (property) {
    case kCopyrightLike:
      return kThreeForms;
    case kCityLike:
      return kTwoForms;
    case kIptcOnlyLike:
      break;
  }
  return kIptcOnly;
}

class ReadPrecedenceTest : public GeneralPropertyTest,
                           public ::testing::WithParamInterface<ReadRow> {
 protected:
  // The file: each form's own text, and the digest state the row names.
  void Fill(const ReadRow& row, const PropertyPaths& paths) {
    const std::vector<uint8_t> iim = {0x1c, 0x02, 0x74, 0x00, 0x04, 'i', 'p', 't', 'c'};
    if (row.exif) {
      ASSERT_HR(MX_S_OK, store_.PutText(paths.exif, u"exif"));
    }
    if (row.xmp) {
      ASSERT_HR(MX_S_OK, store_.PutText(paths.xmp, u"xmp"));
    }
    if (row.iptc) {
      ASSERT_HR(MX_S_OK, store_.PutText(paths.iptc, u"iptc"));
      block_.SetSerialisation(iim);
      store_.SetIimBlock(&block_);
    }
    switch (row.digest) {
      case kNoDigest:
        break;
      case kUnreadable:
        block_.SetSerializeResult(MX_E_FAIL);
        ASSERT_HR(MX_S_OK, concord_test::StoreIimDigestOf(store_, iim));
        break;
      case kDiffers:
        ASSERT_HR(MX_S_OK, concord_test::StoreIimDigestOf(store_, {1, 2, 3}));
        break;
      case kMatches:
        ASSERT_HR(MX_S_OK, concord_test::StoreIimDigestOf(store_, iim));
        break;
    }
  }
  void TearDown() override { store_.SetIimBlock(nullptr); }

  HostIimBlock block_;
};

TEST_P(ReadPrecedenceTest, ThroughEveryQueriedForm) {
  const ReadRow& row = GetParam();
  const PropertyPaths& paths = PathsOf(row.property);
  Build(paths);
  property_->prefer = row.prefer;
  Fill(row, paths);

  // The forms are read in this order, each at the condition's own path or
  // at the query.
  Keys forms_read;
  if (paths.exif != nullptr) forms_read.push_back("EXIF 0x8298");
  if (paths.xmp != nullptr)
    forms_read.push_back(row.property == kCityLike ? "XMP photoshop:City"
                                                   : "XMP dc:rights['x-default']");
  forms_read.push_back(row.property == kCopyrightLike ? "IPTC 116"
                       : row.property == kCityLike    ? "IPTC 90"
                                                      : "IPTC 92");

  for (const char16_t* query_text : {paths.exif, paths.iptc, paths.xmp}) {
    if (query_text == nullptr) continue;
    SCOPED_TRACE(
        std::string(query_text, query_text + std::char_traits<char16_t>::length(query_text)));
    store_.ClearCalls();
    property_->xmp_tie_breaks = property_->exif_tie_breaks = 0;
    PathRef query = Parse(query_text);
    HostVariant value(u"left over");
    EXPECT_HR(row.result, property_->Read(query.get(), &store_, &info_, &value));
    if (row.value != nullptr) {
      EXPECT_EQ(value.AsText(), row.value);
    } else {
      EXPECT_EQ(value.Type(), CMX_VT_EMPTY);
    }
    const Keys reads = KeysOf(StoreOp::kGetValue);
    ASSERT_GE(reads.size(), forms_read.size());
    EXPECT_EQ(Keys(reads.begin(), reads.begin() + static_cast<ptrdiff_t>(forms_read.size())),
              forms_read);
    EXPECT_EQ(DigestAsked(), row.digest_asked);
    // The tie-break of the form that competes with IPTC, and only that.
    const bool tie_break =
        row.digest_asked && (row.digest == kUnreadable || row.digest == kDiffers);
    EXPECT_EQ(property_->xmp_tie_breaks, tie_break && row.xmp ? 1 : 0);
    EXPECT_EQ(property_->exif_tie_breaks, tie_break && !row.xmp ? 1 : 0);
    // Nothing is written by a read.
    EXPECT_EQ(store_.CountCalls(StoreOp::kSetValue) + store_.CountCalls(StoreOp::kRemoveValue), 0u);
  }

  // The same choice over the condition's own paths, with the source.
  ReadSource source = ConcordNs::kReadSourceNone;
  EXPECT_HR(row.result, property_->FindReadSource(&store_, &info_, property_->Forms(), &source));
  EXPECT_EQ(source, row.source);
}

INSTANTIATE_TEST_SUITE_P(EveryRow, ReadPrecedenceTest, ::testing::ValuesIn(kReadRows));

TEST_F(GeneralPropertyTest, ReadFormsNeedsStoreAndInfo) {
  Build(kThreeForms);
  ReadSource source = kExif;
  HostVariant value(u"kept?");
  EXPECT_HR(MX_E_INVALIDARG,
            property_->ReadForms(nullptr, nullptr, &info_, property_->Forms(), &value, &source));
  EXPECT_EQ(source, ConcordNs::kReadSourceNone);
  EXPECT_HR(MX_E_INVALIDARG,
            property_->ReadForms(&store_, nullptr, nullptr, property_->Forms(), &value, &source));
}

// --- which queries a condition claims ------------------------------------------------------------

TEST_F(GeneralPropertyTest, ClaimsOnlyItsOwnPaths) {
  Build(kArray);
  struct {
    const char16_t* query;
    bool claimed;
  } rows[] = {
      {u"/$(IFD)/{uint=0x013b}", true},
      {u"/$(IPTC)/{int=80}", true},
      {u"/$(XMP)/<xmpseq>dc:creator", true},
      {u"/$(XMP)/<xmpseq>dc:creator[2]", true},  // one item of the array
      {u"/$(XMP)/<xmpseq>dc:creator[1][3]", true},
      {u"/$(XMP)/dc:creator", false},           // another keyword, another block id
      {u"/$(XMP)/<xmpseq>dc:creatorX", false},  // a longer name is another property
      {u"/$(XMP)/<xmpseq>xmp:creator", false},  // another namespace
      {u"/$(EXIF)/{uint=0x013b}", false},       // the same tag in another directory
      {u"/$(1stIFD)/{uint=0x013b}", false},     // another leading index
      {u"/$(IFD)/{uint=0x013c}", false},        // another tag
      {u"/$(IPTC)/{int=81}", false},
      {u"/$(GPS)/{uint=0x013b}", false},           // a root kind no condition handles
      {u"/$(IFD)/{uint=0x013b}/{uint=1}", false},  // longer
  };
  for (const auto& row : rows) {
    PathRef query = Parse(row.query);
    ASSERT_TRUE(query) << "unparsable row";
    HostVariant value;
    store_.ClearCalls();
    const int32_t read = property_->Read(query.get(), &store_, &info_, &value);
    EXPECT_EQ(read != CONCORD_E_NOTMINE, row.claimed)
        << concord_test::DescribeResult(read) << " for row " << (&row - rows);
    if (!row.claimed) {
      EXPECT_TRUE(store_.Calls().empty()) << "row " << (&row - rows);
      EXPECT_HR(CONCORD_E_NOTMINE, property_->Write(query.get(), &store_, &info_, &value));
      EXPECT_HR(CONCORD_E_NOTMINE, property_->Remove(query.get(), &store_, &info_));
      EXPECT_TRUE(store_.Calls().empty()) << "row " << (&row - rows);
    }
  }
}

TEST_F(GeneralPropertyTest, HandleDispatchesByOperationAndRefusesNullArguments) {
  Build(kTwoForms);
  ASSERT_HR(MX_S_OK, store_.PutText(u"/$(XMP)/photoshop:City", u"Paris"));
  PathRef query = Parse(u"/$(XMP)/photoshop:City");
  HostVariant value;
  EXPECT_HR(MX_S_OK, property_->Handle(query.get(), &store_, &info_, 1, &value));
  EXPECT_EQ(value.AsText(), u"Paris");
  for (uint32_t other : {0u, 3u, 5u, 8u}) {
    EXPECT_HR(CONCORD_E_NOTMINE, property_->Handle(query.get(), &store_, &info_, other, &value));
  }
  EXPECT_HR(CONCORD_E_POINTER, property_->Handle(nullptr, &store_, &info_, 1, &value));
  EXPECT_HR(CONCORD_E_POINTER, property_->Handle(query.get(), nullptr, &info_, 2, &value));
  EXPECT_HR(CONCORD_E_POINTER, property_->Handle(query.get(), &store_, nullptr, 4, nullptr));
  EXPECT_HR(CONCORD_E_POINTER, property_->Handle(query.get(), &store_, &info_, 1, nullptr));
  EXPECT_HR(CONCORD_E_POINTER, property_->Handle(query.get(), &store_, &info_, 2, nullptr));
  EXPECT_EQ(store_.TextAt(u"/$(XMP)/photoshop:City"), u"Paris");
  EXPECT_HR(CONCORD_S_PARTIAL, property_->Handle(query.get(), &store_, &info_, 4, nullptr));
  EXPECT_FALSE(store_.Has(u"/$(XMP)/photoshop:City"));
  EXPECT_HR(CONCORD_I_NOSYNC, property_->Synchronize(&store_, &info_, nullptr));
}

TEST_F(GeneralPropertyTest, InitializeStopsAtTheFirstFailure) {
  TestProperty property({u"/$(EXIF)/{uint=0x8298}", u"/$(NOSUCH)/{int=1}", u"/$(XMP)/dc:x", false});
  EXPECT_HR(MX_E_POINTER, property.Initialize(kJpegFormat, nullptr));
  mxCOMNs::CmxQueryParser parser;
  EXPECT_HR(MX_E_QUERY_UNKNOWNMACRO, property.Initialize(kJpegFormat, &parser));
  const FormPaths paths = property.Forms();
  EXPECT_NE(paths.exifPath, nullptr);
  EXPECT_EQ(paths.iptcPath, nullptr);
  EXPECT_EQ(paths.xmpPath, nullptr);
  // Only the parsed form counts: Exif is the primary form.
  EXPECT_TRUE(paths.createExif);
}

TEST(FormPathsTest, OnlyThePrimaryFormMayBeCreated) {
  CmxPathBlockList_i* const a = reinterpret_cast<CmxPathBlockList_i*>(0x10);
  struct {
    CmxPathBlockList_i *exif, *iptc, *xmp;
    bool create_exif, create_iptc, create_xmp;
  } rows[] = {
      {a, a, a, true, false, false},
      {a, nullptr, nullptr, true, false, false},
      {nullptr, a, a, false, false, true},
      {nullptr, nullptr, a, false, false, true},
      {nullptr, a, nullptr, false, true, false},
      {nullptr, nullptr, nullptr, false, false, false},
  };
  for (const auto& row : rows) {
    const FormPaths paths = FormPaths::WithPrimaryForm(row.exif, row.iptc, row.xmp);
    EXPECT_EQ(paths.createExif, row.create_exif) << &row - rows;
    EXPECT_EQ(paths.createIptc, row.create_iptc) << &row - rows;
    EXPECT_EQ(paths.createXmp, row.create_xmp) << &row - rows;
    EXPECT_FALSE(paths.exifInIfd0);
  }
}

// --- writes -------------------------------------------------------------------------------------

struct WriteRow {
  Property property;
  const char16_t* query;
  // Forms the file has before the write (apart from the property itself).
  bool has_iptc, has_xmp, has_exif;
  Keys writes;  // SetValue keys, in order
  int32_t result;
};

// The queried form first, then the others in the fixed order; a form other
// than the primary one is written only when the file has it.
const WriteRow kWriteRows[] = {
    {kCopyrightLike,
     u"/$(EXIF)/{uint=0x8298}",
     false,
     false,
     false,
     {"EXIF 0x8298"},
     CONCORD_S_ALLDONE},
    {kCopyrightLike,
     u"/$(EXIF)/{uint=0x8298}",
     true,
     false,
     false,
     {"EXIF 0x8298", "IPTC 116"},
     CONCORD_S_ALLDONE},
    {kCopyrightLike,
     u"/$(EXIF)/{uint=0x8298}",
     false,
     true,
     false,
     {"EXIF 0x8298", "XMP dc:rights['x-default']"},
     CONCORD_S_ALLDONE},
    {kCopyrightLike,
     u"/$(EXIF)/{uint=0x8298}",
     true,
     true,
     false,
     {"EXIF 0x8298", "IPTC 116", "XMP dc:rights['x-default']"},
     CONCORD_S_ALLDONE},
    // A queried form that may not be created is skipped in a file without it.
    {kCopyrightLike,
     u"/$(IPTC)/{int=116}",
     false,
     false,
     false,
     {"EXIF 0x8298"},
     CONCORD_S_ALLDONE},
    {kCopyrightLike,
     u"/$(IPTC)/{int=116}",
     true,
     false,
     false,
     {"IPTC 116", "EXIF 0x8298"},
     CONCORD_S_ALLDONE},
    {kCopyrightLike,
     u"/$(IPTC)/{int=116}",
     false,
     true,
     true,
     {"XMP dc:rights['x-default']", "EXIF 0x8298"},
     CONCORD_S_ALLDONE},
    {kCopyrightLike,
     u"/$(IPTC)/{int=116}",
     true,
     true,
     true,
     {"IPTC 116", "XMP dc:rights['x-default']", "EXIF 0x8298"},
     CONCORD_S_ALLDONE},
    {kCopyrightLike,
     u"/$(XMP)/<xmpalt>dc:rights['x-default']",
     false,
     false,
     false,
     {"EXIF 0x8298"},
     CONCORD_S_ALLDONE},
    {kCopyrightLike,
     u"/$(XMP)/<xmpalt>dc:rights['x-default']",
     true,
     false,
     true,
     {"IPTC 116", "EXIF 0x8298"},
     CONCORD_S_ALLDONE},
    {kCopyrightLike,
     u"/$(XMP)/<xmpalt>dc:rights['x-default']",
     false,
     true,
     false,
     {"XMP dc:rights['x-default']", "EXIF 0x8298"},
     CONCORD_S_ALLDONE},
    {kCopyrightLike,
     u"/$(XMP)/<xmpalt>dc:rights['x-default']",
     true,
     true,
     false,
     {"XMP dc:rights['x-default']", "IPTC 116", "EXIF 0x8298"},
     CONCORD_S_ALLDONE},
    // No Exif form: a complete write is partial; XMP is always created.
    {kCityLike,
     u"/$(XMP)/photoshop:City",
     false,
     false,
     false,
     {"XMP photoshop:City"},
     CONCORD_S_PARTIAL},
    {kCityLike,
     u"/$(XMP)/photoshop:City",
     true,
     false,
     false,
     {"XMP photoshop:City", "IPTC 90"},
     CONCORD_S_PARTIAL},
    {kCityLike,
     u"/$(IPTC)/{int=90}",
     false,
     false,
     false,
     {"XMP photoshop:City"},
     CONCORD_S_PARTIAL},
    {kCityLike,
     u"/$(IPTC)/{int=90}",
     true,
     true,
     false,
     {"IPTC 90", "XMP photoshop:City"},
     CONCORD_S_PARTIAL},
};

void PrintTo(const WriteRow& row, std::ostream* os) {
  *os << Narrow(row.query) << " iptc=" << row.has_iptc << " xmp=" << row.has_xmp
      << " exif=" << row.has_exif;
}

class WriteOrderTest : public GeneralPropertyTest,
                       public ::testing::WithParamInterface<WriteRow> {};

TEST_P(WriteOrderTest, QueriedFormFirstThenTheFixedOrder) {
  const WriteRow& row = GetParam();
  const PropertyPaths& paths = PathsOf(row.property);
  Build(paths);
  // Presence is given by unrelated items, so "created" below means the
  // property's own item.
  if (row.has_iptc) {
    ASSERT_HR(MX_S_OK, store_.PutText(u"/$(IPTC)/{int=5}", u"title"));
  }
  if (row.has_xmp) {
    ASSERT_HR(MX_S_OK, store_.PutText(u"/$(XMP)/dc:format", u"image/jpeg"));
  }
  if (row.has_exif) {
    ASSERT_HR(MX_S_OK, store_.PutText(u"/$(EXIF)/{uint=0x9286}", u"note"));
  }
  store_.ClearCalls();

  PathRef query = Parse(row.query);
  HostVariant value(u"(c) 2024");
  EXPECT_HR(row.result, property_->Write(query.get(), &store_, &info_, &value));
  EXPECT_EQ(KeysOf(StoreOp::kSetValue), row.writes);
  EXPECT_EQ(value.AsText(), u"(c) 2024");
  for (const char16_t* form : {paths.exif, paths.iptc, paths.xmp}) {
    if (form == nullptr) continue;
    const bool written = [&] {
      mxCOMNs::CmxQueryParser parser;
      PathRef list;
      parser.Parse(form, list.Put(), kJpegFormat);
      concord_test::ItemKey key;
      concord_test::ResolveItemKey(list.get(), &key);
      for (const std::string& k : row.writes) {
        if (k == key.Text()) return true;
      }
      return false;
    }();
    EXPECT_EQ(store_.Has(form), written);
    if (written) {
      EXPECT_EQ(store_.TextAt(form), u"(c) 2024");
    }
  }
}

INSTANTIATE_TEST_SUITE_P(EveryForm, WriteOrderTest, ::testing::ValuesIn(kWriteRows));

// The Exif root that decides a non-creating write: "/$(IFD)" for a tag of
// the first directory, "/$(EXIF)" otherwise.
TEST_F(GeneralPropertyTest, NonCreatingExifWriteAsksTheRightRoot) {
  for (bool in_ifd0 : {false, true}) {
    PropertyPaths paths = {in_ifd0 ? u"/$(IFD)/{uint=0x013b}" : u"/$(EXIF)/{uint=0x8298}",
                           u"/$(IPTC)/{int=80}", nullptr, in_ifd0};
    TestProperty property(paths);
    mxCOMNs::CmxQueryParser parser;
    ASSERT_HR(MX_S_OK, property.Initialize(kJpegFormat, &parser));
    FormPaths forms = property.Forms();
    forms.createExif = false;
    forms.createIptc = true;
    MemoryStore store(kJpegFormat);
    PathRef query = Parse(u"/$(IPTC)/{int=80}");
    HostVariant value(u"Ann");
    // No XMP path: partial even when every form there is was handled.
    EXPECT_HR(CONCORD_S_PARTIAL,
              property.WriteProperty(query.get(), &store, &info_, forms, &value));
    EXPECT_EQ(store.KeysOf(StoreOp::kExists), Keys{in_ifd0 ? "IFD0" : "EXIF"});
    EXPECT_EQ(store.KeysOf(StoreOp::kSetValue), Keys{"IPTC 80"});
  }
}

TEST_F(GeneralPropertyTest, FailuresOfTheQueriedAndTheOtherForms) {
  Build(kThreeForms);
  ASSERT_HR(MX_S_OK, store_.PutText(u"/$(IPTC)/{int=5}", u"title"));
  ASSERT_HR(MX_S_OK, store_.PutText(u"/$(XMP)/dc:format", u"image/jpeg"));
  const int32_t kRefused = static_cast<int32_t>(0x80300099u);
  PathRef query = Parse(u"/$(IPTC)/{int=116}");
  HostVariant value(u"(c)");

  // The queried form failing stops the write and is the result.
  store_.FailOn(StoreOp::kSetValue, u"/$(IPTC)/{int=116}", kRefused);
  EXPECT_HR(kRefused, property_->Write(query.get(), &store_, &info_, &value));
  EXPECT_EQ(KeysOf(StoreOp::kSetValue), Keys{"IPTC 116"});

  // So does its conversion failing, before any store write.
  store_.ClearFailures();
  store_.ClearCalls();
  property_->failing_form = ConcordNs::kFormIptc;
  EXPECT_HR(MX_E_NOTSUPPORTED, property_->Write(query.get(), &store_, &info_, &value));
  EXPECT_TRUE(KeysOf(StoreOp::kSetValue).empty());

  // Another form failing only makes the result partial; the next is still
  // written.
  property_->failing_form = 0;
  store_.ClearCalls();
  store_.FailOn(StoreOp::kSetValue, u"/$(XMP)/<xmpalt>dc:rights['x-default']", kRefused);
  EXPECT_HR(CONCORD_S_PARTIAL, property_->Write(query.get(), &store_, &info_, &value));
  EXPECT_EQ(KeysOf(StoreOp::kSetValue),
            (Keys{"IPTC 116", "XMP dc:rights['x-default']", "EXIF 0x8298"}));
  store_.ClearFailures();
  store_.ClearCalls();
  property_->failing_form = ConcordNs::kFormXmp;
  EXPECT_HR(CONCORD_S_PARTIAL, property_->Write(query.get(), &store_, &info_, &value));
  EXPECT_EQ(KeysOf(StoreOp::kSetValue), (Keys{"IPTC 116", "EXIF 0x8298"}));

  // A root that cannot be asked counts as missing: the form is skipped.
  property_->failing_form = 0;
  store_.ClearCalls();
  store_.FailOn(StoreOp::kExists, u"/$(XMP)", kRefused);
  EXPECT_HR(CONCORD_S_ALLDONE, property_->Write(query.get(), &store_, &info_, &value));
  EXPECT_EQ(KeysOf(StoreOp::kSetValue), (Keys{"IPTC 116", "EXIF 0x8298"}));
}

TEST_F(GeneralPropertyTest, UpdateOnlyWritesOnlyAnExistingItem) {
  Build(kTwoForms);
  ASSERT_HR(MX_S_OK, store_.PutText(u"/$(IPTC)/{int=5}", u"title"));
  HostVariant value(u"Paris");
  struct {
    const char16_t* query;
    bool item_exists;
    int32_t result;
    Keys writes;
  } rows[] = {
      {u"@[2:1],/$(IPTC)/{int=90}", false, CONCORD_S_SKIPPED, {}},
      {u"@[2:1],/$(IPTC)/{int=90}", true, CONCORD_S_PARTIAL, {"IPTC 90", "XMP photoshop:City"}},
      {u"@[2:0],/$(IPTC)/{int=90}", false, CONCORD_S_PARTIAL, {"IPTC 90", "XMP photoshop:City"}},
      {u"@[1:1],/$(XMP)/photoshop:City",
       false,
       CONCORD_S_PARTIAL,
       {"XMP photoshop:City", "IPTC 90"}},
      {u"@[2:7],/$(XMP)/photoshop:City", false, CONCORD_S_SKIPPED, {}},
  };
  for (const auto& row : rows) {
    store_.ClearCalls();
    if (row.item_exists) {
      ASSERT_HR(MX_S_OK, store_.PutText(u"/$(IPTC)/{int=90}", u"Lyon"));
    } else {
      store_.RemoveValue(Parse(u"/$(IPTC)/{int=90}").get());
      store_.RemoveValue(Parse(u"/$(XMP)/photoshop:City").get());
      store_.ClearCalls();
    }
    PathRef query = Parse(row.query);
    EXPECT_HR(row.result, property_->Write(query.get(), &store_, &info_, &value))
        << "row " << &row - rows;
    EXPECT_EQ(KeysOf(StoreOp::kSetValue), row.writes) << "row " << &row - rows;
  }
  // An Exists that fails is passed up and nothing is written.
  const int32_t kRefused = static_cast<int32_t>(0x80300098u);
  store_.FailOn(StoreOp::kExists, u"/$(IPTC)/{int=90}", kRefused);
  store_.ClearCalls();
  EXPECT_HR(kRefused,
            property_->Write(Parse(u"@[2:1],/$(IPTC)/{int=90}").get(), &store_, &info_, &value));
  EXPECT_TRUE(KeysOf(StoreOp::kSetValue).empty());
}

// Writing items of the XMP array passes the whole array, read back after the
// write, to the other forms; the caller's value stays as it was given.
TEST_F(GeneralPropertyTest, IndexedXmpWriteSpreadsTheWholeArray) {
  Build(kArray);
  ASSERT_HR(MX_S_OK, store_.PutTexts(u"/$(XMP)/<xmpseq>dc:creator", {u"Ann", u"Bo", u"Cy"}));
  ASSERT_HR(MX_S_OK, store_.PutText(u"/$(IPTC)/{int=80}", u"Ann"));
  store_.ClearCalls();
  HostVariant value(u"Eve");
  EXPECT_HR(CONCORD_S_ALLDONE, property_->Write(Parse(u"/$(XMP)/<xmpseq>dc:creator[2]").get(),
                                                &store_, &info_, &value));
  EXPECT_EQ(KeysOf(StoreOp::kSetValue), (Keys{"XMP dc:creator[2]", "IPTC 80", "IFD0 0x013B"}));
  const std::vector<std::u16string> array = {u"Ann", u"Eve", u"Cy"};
  EXPECT_EQ(store_.TextsAt(u"/$(XMP)/<xmpseq>dc:creator"), array);
  EXPECT_EQ(store_.TextsAt(u"/$(IPTC)/{int=80}"), array);
  EXPECT_EQ(store_.TextsAt(u"/$(IFD)/{uint=0x013b}"), array);
  EXPECT_EQ(value.Type(), CMX_VT_TEXT);
  EXPECT_EQ(value.AsText(), u"Eve");

  // When the read-back fails the other forms get the caller's value.
  store_.FailOn(StoreOp::kGetValue, u"/$(XMP)/<xmpseq>dc:creator", kStoreItemMissing);
  EXPECT_HR(CONCORD_S_ALLDONE, property_->Write(Parse(u"/$(XMP)/<xmpseq>dc:creator[1]").get(),
                                                &store_, &info_, &value));
  EXPECT_EQ(store_.TextAt(u"/$(IPTC)/{int=80}"), u"Eve");
}

// --- removal ------------------------------------------------------------------------------------

struct RemoveRow {
  Property property;
  const char16_t* query;
  bool has_iptc, has_xmp, has_exif;  // forms present besides the property
  Keys removes;                      // RemoveValue keys, in order
  int32_t result;
};

const RemoveRow kRemoveRows[] = {
    {kCopyrightLike,
     u"/$(EXIF)/{uint=0x8298}",
     true,
     true,
     true,
     {"EXIF 0x8298", "IPTC 116", "XMP dc:rights['x-default']"},
     CONCORD_S_ALLDONE},
    {kCopyrightLike,
     u"/$(IPTC)/{int=116}",
     true,
     true,
     true,
     {"IPTC 116", "XMP dc:rights['x-default']", "EXIF 0x8298"},
     CONCORD_S_ALLDONE},
    {kCopyrightLike,
     u"/$(XMP)/<xmpalt>dc:rights['x-default']",
     true,
     true,
     true,
     {"XMP dc:rights['x-default']", "IPTC 116", "EXIF 0x8298"},
     CONCORD_S_ALLDONE},
    // A form the file lacks is not touched and counts as done.
    {kCopyrightLike, u"/$(IPTC)/{int=116}", true, false, false, {"IPTC 116"}, CONCORD_S_ALLDONE},
    {kCityLike,
     u"/$(IPTC)/{int=90}",
     true,
     true,
     false,
     {"IPTC 90", "XMP photoshop:City"},
     CONCORD_S_PARTIAL},
    {kCityLike,
     u"/$(XMP)/photoshop:City",
     true,
     true,
     false,
     {"XMP photoshop:City", "IPTC 90"},
     CONCORD_S_PARTIAL},
};

void PrintTo(const RemoveRow& row, std::ostream* os) {
  *os << Narrow(row.query) << " iptc=" << row.has_iptc << " xmp=" << row.has_xmp
      << " exif=" << row.has_exif;
}

class RemoveSpreadTest : public GeneralPropertyTest,
                         public ::testing::WithParamInterface<RemoveRow> {};

TEST_P(RemoveSpreadTest, QueriedItemFirstThenTheFormsTheFileHas) {
  const RemoveRow& row = GetParam();
  const PropertyPaths& paths = PathsOf(row.property);
  Build(paths);
  if (row.has_iptc) {
    ASSERT_HR(MX_S_OK, store_.PutText(paths.iptc, u"iptc"));
  }
  if (row.has_xmp) {
    ASSERT_HR(MX_S_OK, store_.PutText(paths.xmp, u"xmp"));
  }
  if (row.has_exif) {
    ASSERT_HR(MX_S_OK, store_.PutText(paths.exif, u"exif"));
  }
  store_.ClearCalls();
  EXPECT_HR(row.result, property_->Remove(Parse(row.query).get(), &store_, &info_));
  EXPECT_EQ(KeysOf(StoreOp::kRemoveValue), row.removes);
  for (const char16_t* form : {paths.exif, paths.iptc, paths.xmp}) {
    if (form != nullptr) {
      EXPECT_FALSE(store_.Has(form));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(EveryForm, RemoveSpreadTest, ::testing::ValuesIn(kRemoveRows));

TEST_F(GeneralPropertyTest, RemovalResultsCombine) {
  Build(kThreeForms);
  const int32_t kRefused = static_cast<int32_t>(0x80300097u);
  ASSERT_HR(MX_S_OK, store_.PutText(kThreeForms.iptc, u"iptc"));
  ASSERT_HR(MX_S_OK, store_.PutText(kThreeForms.xmp, u"xmp"));
  ASSERT_HR(MX_S_OK, store_.PutText(kThreeForms.exif, u"exif"));
  PathRef query = Parse(kThreeForms.iptc);
  // Every step failing leaves the request to the next condition.
  store_.SetMissingRemoveResult(kRefused);
  store_.FailOn(StoreOp::kRemoveValue, kThreeForms.iptc, kRefused);
  store_.FailOn(StoreOp::kRemoveValue, kThreeForms.xmp, kRefused);
  store_.FailOn(StoreOp::kRemoveValue, kThreeForms.exif, kRefused);
  EXPECT_HR(CONCORD_E_NOTMINE, property_->Remove(query.get(), &store_, &info_));
  // One step failing makes it partial.
  store_.ClearFailures();
  store_.FailOn(StoreOp::kRemoveValue, kThreeForms.xmp, kRefused);
  EXPECT_HR(CONCORD_S_PARTIAL, property_->Remove(query.get(), &store_, &info_));
  EXPECT_FALSE(store_.Has(kThreeForms.exif));
  EXPECT_TRUE(store_.Has(kThreeForms.xmp));
  // A root that cannot be asked is that form's failure.
  store_.ClearFailures();
  store_.SetMissingRemoveResult(MX_S_OK);
  store_.FailOn(StoreOp::kExists, u"/$(XMP)", kRefused);
  EXPECT_HR(CONCORD_S_PARTIAL, property_->Remove(query.get(), &store_, &info_));
}

// Removing items of the XMP array rewrites the other forms from what
// remains instead of removing them.
TEST_F(GeneralPropertyTest, RemovingArrayItemsRewritesTheOtherForms) {
  Build(kArray);
  ASSERT_HR(MX_S_OK, store_.PutTexts(u"/$(XMP)/<xmpseq>dc:creator", {u"Ann", u"Bo", u"Cy"}));
  ASSERT_HR(MX_S_OK, store_.PutText(u"/$(IPTC)/{int=80}", u"Ann"));
  ASSERT_HR(MX_S_OK, store_.PutText(u"/$(IFD)/{uint=0x013b}", u"Ann;Bo;Cy"));
  store_.ClearCalls();
  EXPECT_HR(CONCORD_S_ALLDONE,
            property_->Remove(Parse(u"/$(XMP)/<xmpseq>dc:creator[2]").get(), &store_, &info_));
  EXPECT_EQ(KeysOf(StoreOp::kRemoveValue), Keys{"XMP dc:creator[2]"});
  EXPECT_EQ(KeysOf(StoreOp::kSetValue), (Keys{"IPTC 80", "IFD0 0x013B"}));
  const std::vector<std::u16string> rest = {u"Ann", u"Cy"};
  EXPECT_EQ(store_.TextsAt(u"/$(XMP)/<xmpseq>dc:creator"), rest);
  EXPECT_EQ(store_.TextsAt(u"/$(IPTC)/{int=80}"), rest);
  EXPECT_EQ(store_.TextsAt(u"/$(IFD)/{uint=0x013b}"), rest);

  // Without a file IPTC block, IPTC is not created.
  MemoryStore bare(kJpegFormat);
  ASSERT_HR(MX_S_OK, bare.PutTexts(u"/$(XMP)/<xmpseq>dc:creator", {u"Ann", u"Bo"}));
  EXPECT_HR(CONCORD_S_ALLDONE,
            property_->Remove(Parse(u"/$(XMP)/<xmpseq>dc:creator[1]").get(), &bare, &info_));
  EXPECT_EQ(bare.KeysOf(StoreOp::kSetValue), Keys{"IFD0 0x013B"});
  EXPECT_FALSE(bare.Has(u"/$(IPTC)/{int=80}"));

  // When what remains cannot be read, the other forms are left alone.
  store_.ClearCalls();
  store_.FailOn(StoreOp::kGetValue, u"/$(XMP)/<xmpseq>dc:creator", kStoreItemMissing);
  EXPECT_HR(CONCORD_S_PARTIAL,
            property_->Remove(Parse(u"/$(XMP)/<xmpseq>dc:creator[1]").get(), &store_, &info_));
  EXPECT_TRUE(KeysOf(StoreOp::kSetValue).empty());
  EXPECT_EQ(store_.TextsAt(u"/$(IPTC)/{int=80}"), rest);
}

}  // namespace
