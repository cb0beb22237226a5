// SPDX-License-Identifier: MIT
// The three date conditions through a real policy object and the in-memory
// test host: reads of every part from every source form in every mode,
// writes combined with their companion part, removals of whole dates and of
// their time or fraction, and the two synchronise rules. Every test fixes
// the computer's zone through TZ; the one result that depends on the clock
// is checked with a tolerance.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "concord/concord.h"
#include "policy/condition_table_mgr.h"
#include "policy/date_time_parser.h"
#include "policy/general_property.h"
#include "policy/mwg_condition_table.h"
#include "policy/system_time.h"
#include "query/query_parser.h"
#include "runtime/com_ptr.h"
#include "support/host_variant.h"
#include "support/leak_check.h"
#include "support/memory_store.h"
#include "support/policy_access.h"
#include "support/result_assert.h"

namespace {

using concord_test::HostVariant;
using concord_test::kBmpFormat;
using concord_test::kJpegFormat;
using concord_test::kStoreItemMissing;
using concord_test::kTiffFormat;
using concord_test::MemoryStore;
using concord_test::StoreForm;
using concord_test::StoreOp;
using ConcordNs::MWGConditionTable;
using ConcordNs::PathRef;
using mxCOMNs::CmxPtr;

// POSIX zones: the name's offset counts west, so "XST-1" is one hour east.
constexpr const char* kEastOne = "XST-1";
constexpr const char* kUtc = "UTC0";

// Sets the computer's zone for a scope and restores the previous one.
class ScopedZone {
 public:
  explicit ScopedZone(const char* zone) {
    if (const char* old = std::getenv("TZ")) saved_ = old;
    setenv("TZ", zone, 1);
    tzset();
  }
  ~ScopedZone() {
    if (saved_) {
      setenv("TZ", saved_->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }
  ScopedZone(const ScopedZone&) = delete;
  ScopedZone& operator=(const ScopedZone&) = delete;

 private:
  std::optional<std::string> saved_;
};

class TestInfo final : public ConcordNs::ConcordInfo {
 public:
  explicit TestInfo(uint32_t mode) : mode_(mode) {}
  uint32_t GetMode() override { return mode_; }
  uint32_t GetFormatCode() override { return kJpegFormat; }

 private:
  uint32_t mode_;
};

// The pieces of a date, in the order of their paths below.
enum Part { kExifDate, kExifSub, kIptcDate, kIptcTime, kXmp, kPartCount };

// One condition's path per part; null where the condition has none.
struct DatePaths {
  const char* name;
  uint32_t index;  // in the condition table
  const char16_t* path[kPartCount];
  const char16_t* offset;  // the Exif offset tag: the zone of the Exif clock
};

const DatePaths kCreated = {
    "created",
    ConcordNs::kDateTime,
    {u"/$(EXIF)/{uint=0x9003}", u"/$(EXIF)/{uint=0x9291}", u"/$(IPTC)/{int=55}",
     u"/$(IPTC)/{int=60}", u"/$(XMP)/photoshop:CreateDate"},
    u"/$(EXIF)/{uint=0x9011}"};
const DatePaths kDigitized = {
    "digitized",
    ConcordNs::kDateDigitized,
    {u"/$(EXIF)/{uint=0x9004}", u"/$(EXIF)/{uint=0x9292}", u"/$(IPTC)/{int=62}",
     u"/$(IPTC)/{int=63}", u"/$(XMP)/photoshop:DateCreated"},
    u"/$(EXIF)/{uint=0x9012}"};
const DatePaths kModified = {"modified",
                             ConcordNs::kModDate,
                             {u"/$(IFD)/{uint=0x0132}", u"/$(EXIF)/{uint=0x9290}", nullptr, nullptr,
                              u"/$(XMP)/xmp:ModifyDate"},
                             u"/$(EXIF)/{uint=0x9010}"};

// What a file holds of one date (null: nothing), and whether it has an XMP
// packet or an IIM block even without the date.
struct DateFile {
  const char16_t* text[kPartCount];
  bool xmp_packet = false;
  bool iim_block = false;
};

// One instant, 2010-01-31 23:15:30.250 UTC, as each form writes it. Two
// hours east it is already the next day.
constexpr const char16_t* kExifText = u"2010:01:31 23:15:30";
constexpr const char16_t* kSubText = u"25";  // a fraction: 250 ms
constexpr const char16_t* kIptcDateText = u"20100201";
constexpr const char16_t* kIptcTimeText = u"011530+0200";
constexpr const char16_t* kXmpText = u"2010-02-01T01:15:30.250+02:00";

const DateFile kAllForms = {{kExifText, kSubText, kIptcDateText, kIptcTimeText, kXmpText}};
const DateFile kExifOnly = {{kExifText, kSubText, nullptr, nullptr, nullptr}};
const DateFile kIptcOnly = {{nullptr, nullptr, kIptcDateText, kIptcTimeText, nullptr}};
const DateFile kXmpOnly = {{nullptr, nullptr, nullptr, nullptr, kXmpText}};
const DateFile kNoDate = {{nullptr, nullptr, nullptr, nullptr, nullptr}, true, true};

std::string Narrow(const std::u16string& text) {
  std::string out;
  for (char16_t c : text) out += c < 0x80 ? static_cast<char>(c) : '?';
  return out;
}

// The date's items as "exif|sub|iptc date|iptc time|xmp", "-" for none.
std::string Describe(const DateFile& file) {
  std::string out;
  for (int part = 0; part < kPartCount; ++part) {
    if (part != 0) out += '|';
    out += file.text[part] != nullptr ? Narrow(file.text[part]) : "-";
  }
  return out;
}

class DateConditionsTest : public concord_test::PolicyTestBase {
 protected:
  void SetUp() override {
    // The family tables live until unload; they are built before this test
    // holds anything, so the leak check counts them as the baseline.
    ASSERT_HR(MX_S_OK, ConcordNs::EnsureTableManager());
    for (uint32_t code : {kJpegFormat, kTiffFormat, kBmpFormat}) {
      ASSERT_NE(ConcordNs::TableManager()->GetTable(code), nullptr);
    }
    concord_test::AcceptPersistentObjects();
    ASSERT_NO_FATAL_FAILURE(MakeOwnPolicy());
    ASSERT_TRUE(CMX_SUCCEEDED(policy_->SetFormatCode(kJpegFormat)));
  }

  static ConcordNs::ConditionBase* Condition(const DatePaths& paths,
                                             uint16_t format = kJpegFormat) {
    return ConcordNs::TableManager()->GetTable(format)->GetCondition(paths.index);
  }

  static void Fill(MemoryStore& store, const DatePaths& paths, const DateFile& file) {
    for (int part = 0; part < kPartCount; ++part) {
      if (file.text[part] == nullptr) continue;
      ASSERT_NE(paths.path[part], nullptr) << paths.name << " has no part " << part;
      ASSERT_HR(MX_S_OK, store.PutText(paths.path[part], file.text[part]));
    }
    if (file.xmp_packet) store.MarkPresent(StoreForm::kXmp);
    if (file.iim_block) store.MarkPresent(StoreForm::kIptc);
  }

  static std::string Snapshot(MemoryStore& store, const DatePaths& paths) {
    std::string out;
    for (int part = 0; part < kPartCount; ++part) {
      if (part != 0) out += '|';
      const char16_t* path = paths.path[part];
      out += path != nullptr && store.Has(path) ? Narrow(store.TextAt(path)) : "-";
    }
    return out;
  }

  std::u16string ReadPart(const DatePaths& paths, Part part, MemoryStore& store,
                          int32_t expected = MX_S_OK) {
    HostVariant value;
    EXPECT_HR(expected, policy_->ReadText(paths.path[part], &store, &value))
        << paths.name << " part " << part;
    return value.AsText();
  }

  static PathRef Parse(const char16_t* text, uint16_t format = kJpegFormat) {
    PathRef list;
    mxCOMNs::CmxQueryParser parser;
    EXPECT_HR(MX_S_OK, parser.Parse(text, list.Put(), format));
    return list;
  }

  ScopedZone zone_{kEastOne};
};

// --- reads -------------------------------------------------------------------------------------

enum Source { kFromExif, kFromIptc, kFromXmp };

struct ReadRow {
  Source source;
  bool own_zone;  // mode 2: the value keeps the zone it was written in
  const char16_t* expected[kPartCount];
};

// The computer is one hour east; the file's IPTC and XMP texts two hours,
// its Exif clock names no zone. Exif reads the value's own clock (the offset
// tag carries its zone); IPTC and XMP read in the zone the asked form
// already uses in the file, else the computer's, except in mode 2. A value
// without a zone is never given the computer's: XMP shows it without
// designator, IPTC (whose time has a zone) at +0000.
constexpr ReadRow kReadRows[] = {
    {kFromExif,
     false,
     {u"2010:01:31 23:15:30", u"250", u"20100131", u"231530+0000", u"2010-01-31T23:15:30.250"}},
    {kFromExif,
     true,
     {u"2010:01:31 23:15:30", u"250", u"20100131", u"231530+0000", u"2010-01-31T23:15:30.250"}},
    // The IPTC parts find no IPTC time to take a zone from.
    {kFromXmp,
     false,
     {u"2010:02:01 01:15:30", u"250", u"20100201", u"001530+0100",
      u"2010-02-01T01:15:30.250+02:00"}},
    {kFromXmp,
     true,
     {u"2010:02:01 01:15:30", u"250", u"20100201", u"011530+0200",
      u"2010-02-01T01:15:30.250+02:00"}},
    // IPTC has no fraction; XMP finds no XMP text to take a zone from.
    {kFromIptc,
     false,
     {u"2010:02:01 01:15:30", u"000", u"20100201", u"011530+0200", u"2010-02-01T00:15:30+01:00"}},
    {kFromIptc,
     true,
     {u"2010:02:01 01:15:30", u"000", u"20100201", u"011530+0200", u"2010-02-01T01:15:30+02:00"}},
};

TEST_F(DateConditionsTest, ReadsEveryPartFromEverySourceInEveryMode) {
  for (const DatePaths* paths : {&kCreated, &kDigitized, &kModified}) {
    for (const ReadRow& row : kReadRows) {
      const bool has_iptc = paths->path[kIptcDate] != nullptr;
      if (row.source == kFromIptc && !has_iptc) continue;
      const DateFile& file = row.source == kFromExif  ? kExifOnly
                             : row.source == kFromXmp ? kXmpOnly
                                                      : kIptcOnly;
      MemoryStore store;
      Fill(store, *paths, file);
      const std::vector<uint32_t> modes =
          row.own_zone ? std::vector<uint32_t>{CMX_MODE_READ_ONLY}
                       : std::vector<uint32_t>{CMX_MODE_DROP_IIM, CMX_MODE_KEEP_IIM};
      for (uint32_t mode : modes) {
        ASSERT_HR(MX_S_OK, policy_->SetMode(mode));
        for (int part = 0; part < kPartCount; ++part) {
          SCOPED_TRACE(testing::Message() << paths->name << " source " << row.source << " mode "
                                          << mode << " part " << part);
          if (paths->path[part] == nullptr) continue;
          EXPECT_EQ(Narrow(ReadPart(*paths, static_cast<Part>(part), store)),
                    Narrow(row.expected[part]));
        }
      }
      EXPECT_TRUE(store.KeysOf(StoreOp::kSetValue).empty());
    }
  }
}

// The precedence is weighed on the date items alone; the fraction and the
// IPTC time only complete the chosen form's value.
TEST_F(DateConditionsTest, ReadPrecedenceWeighsTheDateItemsAlone) {
  struct {
    DateFile file;
    Part part;
    const char16_t* expected;
  } rows[] = {
      // Exif and XMP: Exif wins with its own fraction, shown in the zone of
      // the XMP text.
      {{{kExifText, u"7", nullptr, nullptr, u"2011-01-01T00:00:00.999Z"}},
       kXmp,
       u"2010-01-31T23:15:30.700Z"},
      // A fraction without its Exif date does not make Exif a source.
      {{{nullptr, u"7", nullptr, nullptr, kXmpText}}, kExifSub, u"250"},
      // An IPTC time without its date does not make IPTC a source, but it
      // still gives the IPTC parts their zone.
      {{{kExifText, nullptr, nullptr, u"120000-0500", nullptr}}, kIptcTime, u"181530-0500"},
      {{{kExifText, nullptr, nullptr, nullptr, nullptr}}, kExifSub, u"000"},
      // An IPTC date without a time is midnight without a zone.
      {{{nullptr, nullptr, u"20100201", nullptr, nullptr}}, kXmp, u"2010-02-01T00:00:00"},
      // A time dataset that does not convert adds nothing.
      {{{nullptr, nullptr, u"20100201", u"101530", nullptr}}, kExifDate, u"2010:02:01 00:00:00"},
      // An XMP text in "Z" keeps zone 0, one without zone stays without.
      {{{nullptr, nullptr, nullptr, nullptr, u"2010-01-31T23:15:30Z"}},
       kXmp,
       u"2010-01-31T23:15:30Z"},
      {{{nullptr, nullptr, nullptr, nullptr, u"2010-01-31T23:15:30"}},
       kXmp,
       u"2010-01-31T23:15:30"},
      // Years before 1900 are kept.
      {{{u"1850:07:04 12:00:00", nullptr, nullptr, nullptr, nullptr}}, kIptcDate, u"18500704"},
      // Another program's XMP date to the minute reads with zero seconds.
      {{{nullptr, nullptr, nullptr, nullptr, u"2010-02-01T01:15+02:00"}},
       kExifDate,
       u"2010:02:01 01:15:00"},
      {{{nullptr, nullptr, nullptr, nullptr, u"2010-02-01T01:15"}}, kXmp, u"2010-02-01T01:15:00"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(Describe(row.file));
    MemoryStore store;
    Fill(store, kCreated, row.file);
    EXPECT_EQ(Narrow(ReadPart(kCreated, row.part, store)), Narrow(row.expected));
  }
}

// The sub-second tag holds the digits of a decimal fraction.
TEST_F(DateConditionsTest, SubSecondTextsReadAsFractionDigits) {
  struct {
    const char16_t* stored;
    const char16_t* fraction;  // as read through the sub-second part
  } rows[] = {
      {u"5", u"500"},      {u"45", u"450"},  {u"050", u"050"},
      {u"123456", u"123"}, {u"000", u"000"}, {u"-5", u"000"},  // not digits: no fraction
      {u"5 ", u"000"},     {u"", u"000"},    {u"0x5", u"000"},
  };
  ASSERT_HR(MX_S_OK, policy_->SetMode(CMX_MODE_READ_ONLY));
  for (const auto& row : rows) {
    SCOPED_TRACE(Narrow(row.stored));
    MemoryStore store;
    Fill(store, kCreated, {{kExifText, row.stored, nullptr, nullptr, nullptr}});
    EXPECT_EQ(Narrow(ReadPart(kCreated, kExifSub, store)), Narrow(row.fraction));
    const std::u16string xmp = ReadPart(kCreated, kXmp, store);
    const std::u16string fraction(row.fraction);
    // The Exif clock names no zone, nor does the XMP text made from it.
    EXPECT_EQ(Narrow(xmp), fraction == u"000" ? "2010-01-31T23:15:30"
                                              : "2010-01-31T23:15:30." + Narrow(fraction));
  }
  // A fraction that is not text is none either.
  MemoryStore store;
  Fill(store, kCreated, {{kExifText, nullptr, nullptr, nullptr, nullptr}});
  HostVariant number;
  ASSERT_HR(MX_S_OK, number.SetUInt32(5));
  ASSERT_HR(MX_S_OK, store.Put(kCreated.path[kExifSub], number));
  EXPECT_EQ(Narrow(ReadPart(kCreated, kExifSub, store)), "000");
}

TEST_F(DateConditionsTest, ReadFailures) {
  HostVariant number;
  ASSERT_HR(MX_S_OK, number.SetUInt32(2010));
  struct {
    DateFile file;
    bool exif_date_is_number;
    int32_t result;
  } rows[] = {
      // No form holds the date: the XMP read's own code.
      {kNoDate, false, kStoreItemMissing},
      {{{nullptr, u"250", nullptr, u"101530+0100", nullptr}}, false, kStoreItemMissing},
      {{{u"2010:01:31  23:15:30", nullptr, nullptr, nullptr, nullptr}}, false, MX_E_BADFORMAT},
      {{{nullptr, nullptr, nullptr, nullptr, u"2010-02-30"}}, false, MX_E_FAIL},
      {{{nullptr, nullptr, nullptr, nullptr, u""}}, false, MX_E_INVALIDARG},
      {{{nullptr, nullptr, u"2010-01-31T10+01:00", nullptr, nullptr}}, false, MX_E_BADFORMAT},
      {{{nullptr, nullptr, nullptr, nullptr, nullptr}}, true, CONCORD_E_TYPEMISMATCH},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(Describe(row.file));
    MemoryStore store;
    Fill(store, kCreated, row.file);
    if (row.exif_date_is_number) {
      ASSERT_HR(MX_S_OK, store.Put(kCreated.path[kExifDate], number));
    }
    for (int part = 0; part < kPartCount; ++part) {
      HostVariant value(u"old");
      EXPECT_HR(row.result, policy_->ReadText(kCreated.path[part], &store, &value)) << part;
      // A failed read leaves the caller's value as it was.
      EXPECT_EQ(value.AsText(), u"old") << part;
    }
  }
}

// Paths that are not one of a date's parts are left to the others.
TEST_F(DateConditionsTest, OnlyTheDatePathsAreClaimed) {
  MemoryStore store;
  Fill(store, kCreated, kAllForms);
  TestInfo info(CMX_MODE_KEEP_IIM);
  HostVariant value(u"2011:01:01 00:00:00");
  struct {
    const DatePaths* condition;
    const char16_t* query;
  } rows[] = {
      {&kModified, u"/$(IPTC)/{int=55}"},       // the modification date has no IPTC form
      {&kModified, u"/$(EXIF)/{uint=0x0132}"},  // its date lies in the first directory
      {&kCreated, u"/$(GPS)/{uint=0x0007}"},
      {&kCreated, u"/$(EXIF)/{uint=0x9004}"},
      {&kCreated, u"/$(IPTC)/{int=62}"},
      {&kCreated, u"/$(XMP)/photoshop:DateCreated"},
      {&kDigitized, u"/$(XMP)/photoshop:CreateDate"},
      {&kCreated, u"/$(IFD)/{uint=0x9003}"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(Narrow(row.query));
    ConcordNs::ConditionBase* condition = Condition(*row.condition);
    PathRef query = Parse(row.query);
    EXPECT_HR(CONCORD_E_NOTMINE, condition->Read(query.get(), &store, &info, &value));
    EXPECT_HR(CONCORD_E_NOTMINE, condition->Write(query.get(), &store, &info, &value));
    EXPECT_HR(CONCORD_E_NOTMINE, condition->Remove(query.get(), &store, &info));
  }
  EXPECT_EQ(Snapshot(store, kCreated), Describe(kAllForms));
}

// --- writes ------------------------------------------------------------------------------------

struct WriteRow {
  const char* name;
  const DatePaths* condition;
  const char* zone;
  uint32_t mode;
  DateFile file;
  Part part;
  const char16_t* text;
  int32_t result;
  DateFile after;
};

// The file kAllForms has an Exif clock without a zone, and IPTC and XMP two
// hours east; the computer is one hour east unless the row says otherwise.
// Every form receives the combined value at its own clock and zone, in
// every mode: a value without a zone keeps its clock everywhere (IPTC, whose
// time has a zone, at +0000), never taking the computer's.
const WriteRow kWriteRows[] = {
    // The Exif date takes the stored fraction; IPTC and XMP follow at the
    // same clock.
    {"exif date",
     &kCreated,
     kEastOne,
     CMX_MODE_KEEP_IIM,
     kAllForms,
     kExifDate,
     u"2011:06:15 12:00:00",
     CONCORD_S_ALLDONE,
     {{u"2011:06:15 12:00:00", u"250", u"20110615", u"120000+0000", u"2011-06-15T12:00:00.250"}}},
    {"exif date, mode 0",
     &kCreated,
     kEastOne,
     CMX_MODE_DROP_IIM,
     kAllForms,
     kExifDate,
     u"2011:06:15 12:00:00",
     CONCORD_S_ALLDONE,
     {{u"2011:06:15 12:00:00", u"250", u"20110615", u"120000+0000", u"2011-06-15T12:00:00.250"}}},
    // Any of the text forms is accepted through any part.
    {"exif date as an ISO text",
     &kCreated,
     kEastOne,
     CMX_MODE_KEEP_IIM,
     kAllForms,
     kExifDate,
     u"2011-06-15T14:00:00+02:00",
     CONCORD_S_ALLDONE,
     {{u"2011:06:15 14:00:00", u"250", u"20110615", u"140000+0200",
       u"2011-06-15T14:00:00.250+02:00"}}},
    // The companion comes from whichever form holds the date.
    {"exif date, companion from XMP",
     &kCreated,
     kEastOne,
     CMX_MODE_KEEP_IIM,
     kXmpOnly,
     kExifDate,
     u"2011:06:15 12:00:00",
     CONCORD_S_ALLDONE,
     {{u"2011:06:15 12:00:00", u"250", nullptr, nullptr, u"2011-06-15T12:00:00.250"}}},
    {"fraction",
     &kCreated,
     kEastOne,
     CMX_MODE_KEEP_IIM,
     kAllForms,
     kExifSub,
     u"5",
     CONCORD_S_ALLDONE,
     {{kExifText, u"500", u"20100131", u"231530+0000", u"2010-01-31T23:15:30.500"}}},
    {"fraction of many digits",
     &kCreated,
     kEastOne,
     CMX_MODE_KEEP_IIM,
     kExifOnly,
     kExifSub,
     u"050999",
     CONCORD_S_ALLDONE,
     {{kExifText, u"050", nullptr, nullptr, nullptr}}},
    // The IPTC date takes the time of day of the IPTC time as read now, in
    // its zone.
    {"iptc date",
     &kCreated,
     kEastOne,
     CMX_MODE_KEEP_IIM,
     kAllForms,
     kIptcDate,
     u"20110615",
     CONCORD_S_ALLDONE,
     {{u"2011:06:15 01:15:30", u"000", u"20110615", u"011530+0200", u"2011-06-15T01:15:30+02:00"}}},
    // A form the file lacks is not created, not even the one asked.
    {"iptc date without an IIM block",
     &kCreated,
     kEastOne,
     CMX_MODE_KEEP_IIM,
     kExifOnly,
     kIptcDate,
     u"20110615",
     CONCORD_S_ALLDONE,
     {{u"2011:06:15 23:15:30", u"000", nullptr, nullptr, nullptr}}},
    // The IPTC time keeps the zone it is written with, and so does every
    // other form.
    {"iptc time",
     &kCreated,
     kEastOne,
     CMX_MODE_KEEP_IIM,
     kAllForms,
     kIptcTime,
     u"093000-0500",
     CONCORD_S_ALLDONE,
     {{u"2010:02:01 09:30:00", u"000", u"20100201", u"093000-0500", u"2010-02-01T09:30:00-05:00"}}},
    {"iptc time onto an IPTC date alone",
     &kCreated,
     kUtc,
     CMX_MODE_KEEP_IIM,
     {{nullptr, nullptr, u"20100131", nullptr, nullptr}},
     kIptcTime,
     u"101530+0100",
     CONCORD_S_ALLDONE,
     {{u"2010:01:31 10:15:30", u"000", u"20100131", u"101530+0100", nullptr}}},
    // The XMP text is kept as written; Exif and IPTC take its clock and zone.
    {"xmp",
     &kCreated,
     kEastOne,
     CMX_MODE_KEEP_IIM,
     kAllForms,
     kXmp,
     u"2012-03-04T05:06:07.089-03:00",
     CONCORD_S_ALLDONE,
     {{u"2012:03:04 05:06:07", u"089", u"20120304", u"050607-0300",
       u"2012-03-04T05:06:07.089-03:00"}}},
    {"xmp, mode 0",
     &kCreated,
     kEastOne,
     CMX_MODE_DROP_IIM,
     kAllForms,
     kXmp,
     u"2012-03-04T05:06:07.089-03:00",
     CONCORD_S_ALLDONE,
     {{u"2012:03:04 05:06:07", u"089", u"20120304", u"050607-0300",
       u"2012-03-04T05:06:07.089-03:00"}}},
    {"xmp into a packet without the date",
     &kCreated,
     kEastOne,
     CMX_MODE_KEEP_IIM,
     {{nullptr, nullptr, nullptr, nullptr, nullptr}, true, false},
     kXmp,
     u"2010-01-31T10:15:30.250+02:00",
     CONCORD_S_ALLDONE,
     {{u"2010:01:31 10:15:30", u"250", nullptr, nullptr, u"2010-01-31T10:15:30.250+02:00"}}},
    {"xmp into a file without a packet",
     &kCreated,
     kEastOne,
     CMX_MODE_KEEP_IIM,
     kExifOnly,
     kXmp,
     u"2010-01-31T10:15:30Z",
     CONCORD_S_ALLDONE,
     {{u"2010:01:31 10:15:30", u"000", nullptr, nullptr, nullptr}}},
    {"xmp to the minute",
     &kCreated,
     kEastOne,
     CMX_MODE_KEEP_IIM,
     kAllForms,
     kXmp,
     u"2012-03-04T05:06-03:00",
     CONCORD_S_ALLDONE,
     {{u"2012:03:04 05:06:00", u"000", u"20120304", u"050600-0300", u"2012-03-04T05:06:00-03:00"}}},
    {"a year before 1900",
     &kCreated,
     kEastOne,
     CMX_MODE_KEEP_IIM,
     kAllForms,
     kXmp,
     u"1850-07-04T12:00:00Z",
     CONCORD_S_ALLDONE,
     {{u"1850:07:04 12:00:00", u"000", u"18500704", u"120000+0000", u"1850-07-04T12:00:00Z"}}},
    // Without a companion no part of a date can be written.
    {"exif date, no date yet", &kCreated, kEastOne, CMX_MODE_KEEP_IIM, kNoDate, kExifDate,
     u"2010:01:31 10:15:30", kStoreItemMissing, kNoDate},
    {"fraction, no date yet", &kCreated, kEastOne, CMX_MODE_KEEP_IIM, kNoDate, kExifSub, u"5",
     kStoreItemMissing, kNoDate},
    {"iptc date, no date yet", &kCreated, kEastOne, CMX_MODE_KEEP_IIM, kNoDate, kIptcDate,
     u"20100131", kStoreItemMissing, kNoDate},
    {"iptc time, no date yet", &kCreated, kEastOne, CMX_MODE_KEEP_IIM, kNoDate, kIptcTime,
     u"101530+0100", kStoreItemMissing, kNoDate},
    {"companion does not convert",
     &kCreated,
     kEastOne,
     CMX_MODE_KEEP_IIM,
     {{u"31.01.2010", nullptr, nullptr, nullptr, nullptr}},
     kExifSub,
     u"5",
     MX_E_BADFORMAT,
     {{u"31.01.2010", nullptr, nullptr, nullptr, nullptr}}},
    // The other two conditions, the modification date without IPTC.
    {"digitized iptc time",
     &kDigitized,
     kEastOne,
     CMX_MODE_KEEP_IIM,
     kAllForms,
     kIptcTime,
     u"093000-0500",
     CONCORD_S_ALLDONE,
     {{u"2010:02:01 09:30:00", u"000", u"20100201", u"093000-0500", u"2010-02-01T09:30:00-05:00"}}},
    {"modified exif date",
     &kModified,
     kEastOne,
     CMX_MODE_KEEP_IIM,
     {{kExifText, kSubText, nullptr, nullptr, kXmpText}},
     kExifDate,
     u"2011:06:15 12:00:00",
     CONCORD_S_ALLDONE,
     {{u"2011:06:15 12:00:00", u"250", nullptr, nullptr, u"2011-06-15T12:00:00.250"}}},
    {"modified xmp",
     &kModified,
     kEastOne,
     CMX_MODE_KEEP_IIM,
     {{nullptr, nullptr, nullptr, nullptr, nullptr}, true, true},
     kXmp,
     u"2011-06-15T14:00:00+02:00",
     CONCORD_S_ALLDONE,
     {{u"2011:06:15 14:00:00", u"000", nullptr, nullptr, u"2011-06-15T14:00:00+02:00"}}},
};

TEST_F(DateConditionsTest, WritesCombineThePartWithItsCompanionIntoEveryForm) {
  for (const WriteRow& row : kWriteRows) {
    SCOPED_TRACE(row.name);
    ScopedZone zone(row.zone);
    ASSERT_HR(MX_S_OK, policy_->SetMode(row.mode));
    MemoryStore store;
    Fill(store, *row.condition, row.file);
    HostVariant value(row.text);
    EXPECT_HR(row.result, policy_->WriteText(row.condition->path[row.part], &store, &value));
    EXPECT_EQ(Snapshot(store, *row.condition), Describe(row.after));
    EXPECT_EQ(value.AsText(), row.text);
    if (CMX_FAILED(row.result)) {
      EXPECT_TRUE(store.KeysOf(StoreOp::kSetValue).empty());
    }
  }
}

TEST_F(DateConditionsTest, WrittenValuesThatDoNotConvert) {
  HostVariant number;
  ASSERT_HR(MX_S_OK, number.SetUInt32(5));
  HostVariant texts;
  ASSERT_HR(MX_S_OK, texts.SetTexts({u"2010:01:31 10:15:30"}));
  struct {
    Part part;
    CmxVariant_i* value;
    const char16_t* text;  // when value is null
    int32_t result;
  } rows[] = {
      {kExifDate, &number, nullptr, CONCORD_E_TYPEMISMATCH},
      {kXmp, &texts, nullptr, CONCORD_E_TYPEMISMATCH},
      {kExifSub, &number, nullptr, CONCORD_E_TYPEMISMATCH},
      {kExifSub, nullptr, u"abc", CONCORD_E_BADNUMBER},
      {kExifSub, nullptr, u"-5", CONCORD_E_BADNUMBER},
      {kExifSub, nullptr, u" 5", CONCORD_E_BADNUMBER},
      {kExifSub, nullptr, u"", CONCORD_E_BADNUMBER},
      {kExifDate, nullptr, u"2010-02-30", MX_E_FAIL},
      {kIptcDate, nullptr, u"2010:01:31  10:15:30", MX_E_BADFORMAT},
      {kIptcTime, nullptr, u"101530", MX_E_BADFORMAT},
      {kXmp, nullptr, u"", MX_E_INVALIDARG},
      {kXmp, nullptr, u"2010-01-31T10+01:00", MX_E_BADFORMAT},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(testing::Message()
                 << "part " << row.part << " " << (row.text ? Narrow(row.text) : "(not a text)"));
    MemoryStore store;
    Fill(store, kCreated, kAllForms);
    HostVariant text_value(row.text != nullptr ? row.text : u"");
    CmxVariant_i* value = row.value != nullptr ? row.value : &text_value;
    EXPECT_HR(row.result, policy_->WriteText(kCreated.path[row.part], &store, value));
    EXPECT_TRUE(store.KeysOf(StoreOp::kSetValue).empty());
  }
}

TEST_F(DateConditionsTest, UpdateOnlyWritesOnlyAnExistingPart) {
  HostVariant value(u"2011:06:15 12:00:00");
  {
    MemoryStore store;
    Fill(store, kCreated, kXmpOnly);
    EXPECT_HR(CONCORD_S_SKIPPED,
              policy_->WriteText(u"@[2:1],/$(EXIF)/{uint=0x9003}", &store, &value));
    EXPECT_EQ(Snapshot(store, kCreated), Describe(kXmpOnly));
  }
  MemoryStore store;
  Fill(store, kCreated, kExifOnly);
  EXPECT_HR(CONCORD_S_ALLDONE,
            policy_->WriteText(u"@[2:1],/$(EXIF)/{uint=0x9003}", &store, &value));
  EXPECT_EQ(Narrow(store.TextAt(kCreated.path[kExifDate])), "2011:06:15 12:00:00");
}

// A form writer fails when any of its writes fails (Exif writes the date, the
// fraction and the offset tag); one failing form makes the write partial,
// three make it fail.
TEST_F(DateConditionsTest, FormWritersFoldBothTheirWrites) {
  const int32_t kRefused = static_cast<int32_t>(0x80300098u);
  struct {
    std::vector<const char16_t*> failing;  // SetValue fails here
    std::vector<const char16_t*> failing_exists;
    int32_t result;
  } rows[] = {
      {{kCreated.path[kExifDate]}, {}, CONCORD_S_PARTIAL},
      {{kCreated.path[kExifSub]}, {}, CONCORD_S_PARTIAL},
      {{kCreated.offset}, {}, CONCORD_S_PARTIAL},
      {{kCreated.path[kIptcDate]}, {}, CONCORD_S_PARTIAL},
      {{kCreated.path[kIptcTime]}, {}, CONCORD_S_PARTIAL},
      {{}, {u"/$(XMP)"}, CONCORD_S_PARTIAL},
      {{kCreated.path[kExifDate], kCreated.path[kXmp], kCreated.path[kIptcDate]},
       {},
       CONCORD_E_ALLFAILED},
  };
  for (const auto& row : rows) {
    MemoryStore store;
    Fill(store, kCreated, kAllForms);
    for (const char16_t* path : row.failing) store.FailOn(StoreOp::kSetValue, path, kRefused);
    for (const char16_t* path : row.failing_exists) store.FailOn(StoreOp::kExists, path, kRefused);
    HostVariant value(u"2012-03-04T05:06:07Z");
    EXPECT_HR(row.result, policy_->WriteText(kCreated.path[kXmp], &store, &value))
        << "row " << &row - rows;
    // The other items of a failing form are still written.
    EXPECT_EQ(store.KeysOf(StoreOp::kSetValue).size(), row.failing_exists.empty() ? 6u : 5u)
        << "row " << &row - rows;
  }
}

// The policy refuses changes in mode 2 before any condition; a condition
// asked directly refuses in each form writer.
TEST_F(DateConditionsTest, FormWritersRefuseTheReadOnlyMode) {
  TestInfo read_only(CMX_MODE_READ_ONLY);
  ConcordNs::ConditionBase* created = Condition(kCreated);
  PathRef xmp = Parse(kCreated.path[kXmp]);
  HostVariant value(u"2012-03-04T05:06:07Z");
  struct {
    DateFile file;
    int32_t write;
    int32_t remove_fraction;
  } rows[] = {
      {kAllForms, CONCORD_E_ALLFAILED, CONCORD_E_ALLFAILED},
      // Only Exif is written into a file without XMP and IPTC.
      {kExifOnly, CONCORD_S_PARTIAL, CONCORD_S_PARTIAL},
  };
  for (const auto& row : rows) {
    MemoryStore store;
    Fill(store, kCreated, row.file);
    EXPECT_HR(row.write, created->Write(xmp.get(), &store, &read_only, &value));
    PathRef fraction = Parse(kCreated.path[kExifSub]);
    EXPECT_HR(row.remove_fraction, created->Remove(fraction.get(), &store, &read_only));
    EXPECT_TRUE(store.KeysOf(StoreOp::kSetValue).empty());
    EXPECT_TRUE(store.KeysOf(StoreOp::kRemoveValue).empty());
  }
  MemoryStore store;
  ASSERT_HR(MX_S_OK, policy_->SetMode(CMX_MODE_READ_ONLY));
  EXPECT_HR(CONCORD_E_NOTALLOWED, policy_->WriteText(kCreated.path[kXmp], &store, &value));
  EXPECT_HR(CONCORD_E_NOTALLOWED, policy_->Synchronize(&store));
}

// --- removals ----------------------------------------------------------------------------------

TEST_F(DateConditionsTest, RemovalsTakeTheWholeDateOrOnlyItsTimeOrFraction) {
  struct {
    const char* name;
    const DatePaths* condition;
    uint32_t mode;
    DateFile file;
    Part part;
    int32_t result;
    DateFile after;
  } rows[] = {
      {"exif date", &kCreated, CMX_MODE_KEEP_IIM, kAllForms, kExifDate, CONCORD_S_ALLDONE, {}},
      {"iptc date", &kCreated, CMX_MODE_KEEP_IIM, kAllForms, kIptcDate, CONCORD_S_ALLDONE, {}},
      {"xmp", &kCreated, CMX_MODE_KEEP_IIM, kAllForms, kXmp, CONCORD_S_ALLDONE, {}},
      {"modified xmp",
       &kModified,
       CMX_MODE_KEEP_IIM,
       {{kExifText, kSubText, nullptr, nullptr, kXmpText}},
       kXmp,
       CONCORD_S_ALLDONE,
       {}},
      // The date stays, at midnight without a zone; Exif and XMP follow it.
      {"iptc time",
       &kCreated,
       CMX_MODE_KEEP_IIM,
       kAllForms,
       kIptcTime,
       CONCORD_S_ALLDONE,
       {{u"2010:02:01 00:00:00", u"000", u"20100201", nullptr, u"2010-02-01T00:00:00"}}},
      {"iptc time, date from Exif",
       &kCreated,
       CMX_MODE_KEEP_IIM,
       {{kExifText, kSubText, nullptr, nullptr, nullptr}, false, true},
       kIptcTime,
       CONCORD_S_ALLDONE,
       {{u"2010:01:31 00:00:00", u"000", u"20100131", nullptr, nullptr}}},
      {"fraction",
       &kCreated,
       CMX_MODE_KEEP_IIM,
       kAllForms,
       kExifSub,
       CONCORD_S_ALLDONE,
       {{kExifText, nullptr, u"20100131", u"231530+0000", u"2010-01-31T23:15:30"}}},
      {"fraction, mode 0",
       &kCreated,
       CMX_MODE_DROP_IIM,
       kAllForms,
       kExifSub,
       CONCORD_S_ALLDONE,
       {{kExifText, nullptr, u"20100131", u"231530+0000", u"2010-01-31T23:15:30"}}},
      {"modified fraction",
       &kModified,
       CMX_MODE_KEEP_IIM,
       {{kExifText, kSubText, nullptr, nullptr, kXmpText}},
       kExifSub,
       CONCORD_S_ALLDONE,
       {{kExifText, nullptr, nullptr, nullptr, u"2010-01-31T23:15:30"}}},
      {"iptc time, no date", &kCreated, CMX_MODE_KEEP_IIM, kNoDate, kIptcTime, kStoreItemMissing,
       kNoDate},
      {"fraction, no date", &kCreated, CMX_MODE_KEEP_IIM, kNoDate, kExifSub, kStoreItemMissing,
       kNoDate},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    ASSERT_HR(MX_S_OK, policy_->SetMode(row.mode));
    MemoryStore store;
    Fill(store, *row.condition, row.file);
    EXPECT_HR(row.result, policy_->RemoveText(row.condition->path[row.part], &store));
    EXPECT_EQ(Snapshot(store, *row.condition), Describe(row.after));
  }
}

// A whole date is removed item by item, whether or not the form exists; each
// form's two items give one result.
TEST_F(DateConditionsTest, WholeDateRemovalCombinesEachFormsItems) {
  const int32_t kRefused = static_cast<int32_t>(0x80300098u);
  struct {
    std::vector<Part> failing;
    int32_t result;
  } rows[] = {
      {{}, CONCORD_S_ALLDONE},
      // One of Exif's two items is a partial success of that form.
      {{kExifSub}, CONCORD_S_ALLDONE},
      {{kExifDate, kExifSub}, CONCORD_S_PARTIAL},
      {{kXmp}, CONCORD_S_PARTIAL},
      {{kExifDate, kExifSub, kIptcDate, kIptcTime, kXmp}, CONCORD_E_ALLFAILED},
  };
  for (const auto& row : rows) {
    MemoryStore store;  // nothing stored: the removals are asked anyway
    for (Part part : row.failing) {
      store.FailOn(StoreOp::kRemoveValue, kCreated.path[part], kRefused);
    }
    EXPECT_HR(row.result, policy_->RemoveText(kCreated.path[kExifDate], &store))
        << "row " << &row - rows;
    EXPECT_EQ(store.KeysOf(StoreOp::kRemoveValue),
              (std::vector<std::string>{"EXIF 0x9003", "EXIF 0x9291", "IPTC 55", "IPTC 60",
                                        "XMP photoshop:CreateDate"}));
    // Only whether there is an offset tag to take along is asked.
    EXPECT_EQ(store.KeysOf(StoreOp::kExists), std::vector<std::string>{"EXIF 0x9011"});
  }
}

// --- the Exif offset tags ----------------------------------------------------------------------

// A camera's clock, 09:30:15.420, and the zone its offset tag may give it.
constexpr const char16_t* kCameraClock = u"2024:06:12 09:30:15";
constexpr const char16_t* kCameraFraction = u"42";

// A file with the camera's Exif date, its offset tag when offset is given,
// and an XMP date when xmp is given.
void FillCamera(MemoryStore& store, const DatePaths& paths, const char16_t* offset,
                const char16_t* xmp = nullptr) {
  ASSERT_HR(MX_S_OK, store.PutText(paths.path[kExifDate], kCameraClock));
  ASSERT_HR(MX_S_OK, store.PutText(paths.path[kExifSub], kCameraFraction));
  if (offset != nullptr) {
    ASSERT_HR(MX_S_OK, store.PutText(paths.offset, offset));
  }
  if (xmp != nullptr) {
    ASSERT_HR(MX_S_OK, store.PutText(paths.path[kXmp], xmp));
  }
}

// A valid offset tag is the zone of the Exif clock: reads through Exif give
// the camera's clock, and a form without a zone of its own takes the
// camera's before the computer's. Without the tag, or with one that does
// not read, the clock names no zone and none is made up for it.
TEST_F(DateConditionsTest, ExifOffsetIsTheZoneOfTheExifClock) {
  struct {
    const char* name;
    const DatePaths* condition;
    const char* zone;
    uint32_t mode;
    const char16_t* offset;
    const char16_t* xmp;
    Part part;
    const char16_t* expected;
  } rows[] = {
      // The camera file of the report, on a computer in UTC.
      {"exif", &kCreated, kUtc, CMX_MODE_KEEP_IIM, u"+02:00", nullptr, kExifDate,
       u"2024:06:12 09:30:15"},
      {"fraction", &kCreated, kUtc, CMX_MODE_KEEP_IIM, u"+02:00", nullptr, kExifSub, u"420"},
      {"xmp", &kCreated, kUtc, CMX_MODE_KEEP_IIM, u"+02:00", nullptr, kXmp,
       u"2024-06-12T09:30:15.420+02:00"},
      {"iptc time", &kCreated, kUtc, CMX_MODE_KEEP_IIM, u"+02:00", nullptr, kIptcTime,
       u"093015+0200"},
      // Ten hours east the UTC instant lies on the day before, but every form
      // keeps the camera's day.
      {"exif, ten hours east", &kCreated, kUtc, CMX_MODE_KEEP_IIM, u"+10:00", nullptr, kExifDate,
       u"2024:06:12 09:30:15"},
      {"iptc date, the camera's day", &kCreated, kUtc, CMX_MODE_KEEP_IIM, u"+10:00", nullptr,
       kIptcDate, u"20240612"},
      {"mode 0", &kCreated, kEastOne, CMX_MODE_DROP_IIM, u"-05:30", nullptr, kXmp,
       u"2024-06-12T09:30:15.420-05:30"},
      {"mode 2 keeps the value's own zone", &kCreated, kEastOne, CMX_MODE_READ_ONLY, u"+02:00",
       nullptr, kXmp, u"2024-06-12T09:30:15.420+02:00"},
      // An XMP date has a zone of its own; the instant is the camera's.
      {"xmp with its own zone", &kCreated, kEastOne, CMX_MODE_KEEP_IIM, u"+02:00",
       u"2024-06-12T03:30:15-04:00", kXmp, u"2024-06-12T03:30:15.420-04:00"},
      {"the other dates' tags", &kDigitized, kUtc, CMX_MODE_KEEP_IIM, u"+02:00", nullptr, kXmp,
       u"2024-06-12T09:30:15.420+02:00"},
      {"the modification date's tag", &kModified, kUtc, CMX_MODE_KEEP_IIM, u"+02:00", nullptr, kXmp,
       u"2024-06-12T09:30:15.420+02:00"},
      // Without a valid tag the clock names no zone, and is not given the
      // computer's.
      {"no tag", &kCreated, kEastOne, CMX_MODE_KEEP_IIM, nullptr, nullptr, kExifDate,
       u"2024:06:12 09:30:15"},
      {"no tag, xmp", &kCreated, kEastOne, CMX_MODE_KEEP_IIM, nullptr, nullptr, kXmp,
       u"2024-06-12T09:30:15.420"},
      {"a tag without its sign", &kCreated, kEastOne, CMX_MODE_KEEP_IIM, u"02:00", nullptr,
       kExifDate, u"2024:06:12 09:30:15"},
      {"a blank tag", &kCreated, kEastOne, CMX_MODE_KEEP_IIM, u"   :  ", nullptr, kXmp,
       u"2024-06-12T09:30:15.420"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    ScopedZone zone(row.zone);
    ASSERT_HR(MX_S_OK, policy_->SetMode(row.mode));
    MemoryStore store;
    FillCamera(store, *row.condition, row.offset, row.xmp);
    EXPECT_EQ(Narrow(ReadPart(*row.condition, row.part, store)), Narrow(row.expected));
  }
  // Another date's offset tag is not this date's zone.
  MemoryStore store;
  FillCamera(store, kCreated, nullptr);
  ASSERT_HR(MX_S_OK, store.PutText(kDigitized.offset, u"+02:00"));
  EXPECT_EQ(Narrow(ReadPart(kCreated, kExifDate, store)), "2024:06:12 09:30:15");
}

// A write puts the Exif clock at the value's own zone and sets the offset
// tag to it, whatever tag the file had; a value without a zone is written at
// its clock and the tag goes. Every other form takes the same clock.
TEST_F(DateConditionsTest, WritesTheExifClockAtTheValuesZone) {
  ScopedZone zone(kUtc);
  struct {
    const char* name;
    const char16_t* offset;
    Part part;
    const char16_t* text;
    DateFile after;
    const char16_t* offset_after;  // null: no tag
  } rows[] = {
      {"xmp",
       u"+02:00",
       kXmp,
       u"2024-06-12T12:00:00-05:00",
       {{u"2024:06:12 12:00:00", u"000", u"20240612", u"120000-0500",
         u"2024-06-12T12:00:00-05:00"}},
       u"-05:00"},
      {"xmp, no tag",
       nullptr,
       kXmp,
       u"2024-06-12T12:00:00-05:00",
       {{u"2024:06:12 12:00:00", u"000", u"20240612", u"120000-0500",
         u"2024-06-12T12:00:00-05:00"}},
       u"-05:00"},
      {"xmp in UTC",
       nullptr,
       kXmp,
       u"2024-06-12T23:00:00Z",
       {{u"2024:06:12 23:00:00", u"000", u"20240612", u"230000+0000", u"2024-06-12T23:00:00Z"}},
       u"+00:00"},
      // An Exif text names no zone: its clock is kept and the tag goes.
      {"exif date",
       u"+02:00",
       kExifDate,
       u"2024:06:12 07:30:15",
       {{u"2024:06:12 07:30:15", u"420", u"20240612", u"073015+0000", u"2024-06-12T07:30:15.420"}},
       nullptr},
      {"exif date with its zone",
       nullptr,
       kExifDate,
       u"2024-06-12T07:30:15+09:00",
       {{u"2024:06:12 07:30:15", u"420", u"20240612", u"073015+0900",
         u"2024-06-12T07:30:15.420+09:00"}},
       u"+09:00"},
      // The fraction alone keeps the camera's clock and zone.
      {"fraction",
       u"+02:00",
       kExifSub,
       u"5",
       {{u"2024:06:12 09:30:15", u"500", u"20240612", u"093015+0200",
         u"2024-06-12T09:30:15.500+02:00"}},
       u"+02:00"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    MemoryStore store;
    FillCamera(store, kCreated, row.offset);
    store.MarkPresent(StoreForm::kXmp);
    store.MarkPresent(StoreForm::kIptc);
    HostVariant value(row.text);
    EXPECT_HR(CONCORD_S_ALLDONE, policy_->WriteText(kCreated.path[row.part], &store, &value));
    EXPECT_EQ(Snapshot(store, kCreated), Describe(row.after));
    if (row.offset_after != nullptr) {
      EXPECT_EQ(Narrow(store.TextAt(kCreated.offset)), Narrow(row.offset_after));
    } else {
      EXPECT_FALSE(store.Has(kCreated.offset));
    }
    // The date, its fraction, and the tag when there is a zone to name.
    EXPECT_EQ(store.CountCalls(StoreOp::kSetValue, StoreForm::kExif) +
                  store.CountCalls(StoreOp::kSetValue, StoreForm::kIfd),
              row.offset_after != nullptr ? 3u : 2u);
  }

  // What a read gives back, written again, leaves the camera's items as
  // they were.
  MemoryStore store;
  FillCamera(store, kCreated, u"+02:00");
  store.MarkPresent(StoreForm::kXmp);
  HostVariant read;
  ASSERT_HR(MX_S_OK, policy_->ReadText(kCreated.path[kXmp], &store, &read));
  ASSERT_HR(CONCORD_S_ALLDONE, policy_->WriteText(kCreated.path[kXmp], &store, &read));
  EXPECT_EQ(Narrow(store.TextAt(kCreated.path[kExifDate])), Narrow(kCameraClock));
  EXPECT_EQ(Narrow(store.TextAt(kCreated.path[kExifSub])), "420");
  EXPECT_EQ(Narrow(store.TextAt(kCreated.offset)), "+02:00");
  EXPECT_EQ(Narrow(store.TextAt(kCreated.path[kXmp])), "2024-06-12T09:30:15.420+02:00");
}

// Removing a whole date takes its offset tag along; removing only the
// fraction or the IPTC time keeps it, and the clock stays at its offset.
TEST_F(DateConditionsTest, RemovalsTakeTheOffsetTagWithTheDate) {
  const int32_t kRefused = static_cast<int32_t>(0x80300098u);
  struct {
    const char* name;
    Part part;
    bool offset_fails;
    int32_t result;
    bool offset_kept;
    const char16_t* exif_date;  // after
  } rows[] = {
      {"exif date", kExifDate, false, CONCORD_S_ALLDONE, false, nullptr},
      {"xmp", kXmp, false, CONCORD_S_ALLDONE, false, nullptr},
      {"iptc date", kIptcDate, false, CONCORD_S_ALLDONE, false, nullptr},
      // A tag that stays makes Exif a partial success, which the whole
      // removal counts as done, as for the fraction.
      {"exif date, the tag stays", kExifDate, true, CONCORD_S_ALLDONE, true, nullptr},
      {"fraction", kExifSub, false, CONCORD_S_ALLDONE, true, kCameraClock},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    MemoryStore store;
    FillCamera(store, kCreated, u"+02:00", u"2024-06-12T09:30:15.420+02:00");
    store.MarkPresent(StoreForm::kIptc);
    if (row.offset_fails) store.FailOn(StoreOp::kRemoveValue, kCreated.offset, kRefused);
    EXPECT_HR(row.result, policy_->RemoveText(kCreated.path[row.part], &store));
    EXPECT_EQ(store.Has(kCreated.offset), row.offset_kept);
    if (row.exif_date != nullptr) {
      EXPECT_EQ(Narrow(store.TextAt(kCreated.path[kExifDate])), Narrow(row.exif_date));
    } else {
      EXPECT_FALSE(store.Has(kCreated.path[kExifDate]));
    }
  }
}

// Requests through an offset tag's own path are the host's.
TEST_F(DateConditionsTest, OffsetTagsThemselvesAreTheHosts) {
  for (const DatePaths* paths : {&kCreated, &kDigitized, &kModified}) {
    SCOPED_TRACE(paths->name);
    MemoryStore store;
    FillCamera(store, *paths, u"+02:00");
    store.ClearCalls();
    HostVariant value(u"-03:00");
    EXPECT_HR(CONCORD_E_NOTMINE, policy_->ReadText(paths->offset, &store, &value));
    EXPECT_HR(CONCORD_E_NOTMINE, policy_->WriteText(paths->offset, &store, &value));
    EXPECT_HR(CONCORD_E_NOTMINE, policy_->RemoveText(paths->offset, &store));
    EXPECT_EQ(value.AsText(), u"-03:00");
    EXPECT_EQ(store.CountCalls(StoreOp::kGetValue) + store.CountCalls(StoreOp::kSetValue) +
                  store.CountCalls(StoreOp::kRemoveValue),
              0u);
  }
}

// --- synchronise -------------------------------------------------------------------------------

// The creation date in XMP is filled in from the other forms, or from the
// digitising date when no form holds one, in the zone the date's source
// form holds it in (or without one): the clock already in the file stays.
TEST_F(DateConditionsTest, SynchronizeFillsInTheCreationDate) {
  TestInfo info(CMX_MODE_KEEP_IIM);
  struct {
    const char* name;
    uint16_t format;
    DateFile created;
    DateFile digitized;
    int32_t result;
    DateFile after;
  } rows[] = {
      {"xmp holds it", kJpegFormat, kAllForms, kNoDate, CONCORD_I_NOSYNC, kAllForms},
      {"from exif",
       kJpegFormat,
       {{kExifText, kSubText, nullptr, nullptr, nullptr}, true, false},
       {},
       CONCORD_S_ALLDONE,
       {{kExifText, u"250", nullptr, nullptr, u"2010-01-31T23:15:30.250"}}},
      {"from iptc, tiff",
       kTiffFormat,
       {{nullptr, nullptr, kIptcDateText, kIptcTimeText, nullptr}, true, false},
       {},
       CONCORD_S_ALLDONE,
       {{u"2010:02:01 01:15:30", u"000", kIptcDateText, kIptcTimeText,
         u"2010-02-01T01:15:30+02:00"}}},
      {"from the digitising date",
       kJpegFormat,
       {{nullptr, nullptr, nullptr, nullptr, nullptr}, true, false},
       {{u"2009:05:06 07:08:09", nullptr, nullptr, nullptr, nullptr}},
       CONCORD_S_ALLDONE,
       {{u"2009:05:06 07:08:09", u"000", nullptr, nullptr, u"2009-05-06T07:08:09"}}},
      {"no date at all", kTiffFormat, kNoDate, kNoDate, CONCORD_I_SYNCFAILED, kNoDate},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    MemoryStore store(row.format);
    Fill(store, kCreated, row.created);
    Fill(store, kDigitized, row.digitized);
    MWGConditionTable* table = ConcordNs::TableManager()->GetTable(row.format);
    EXPECT_HR(row.result, table->GetCondition(kCreated.index)->Synchronize(&store, &info, table));
    EXPECT_EQ(Snapshot(store, kCreated), Describe(row.after));
  }
  // A camera's date reaches XMP in the camera's zone.
  {
    MemoryStore camera;
    FillCamera(camera, kCreated, u"+02:00");
    camera.MarkPresent(StoreForm::kXmp);
    MWGConditionTable* table = ConcordNs::TableManager()->GetTable(kJpegFormat);
    EXPECT_HR(CONCORD_S_ALLDONE,
              table->GetCondition(kCreated.index)->Synchronize(&camera, &info, table));
    EXPECT_EQ(Narrow(camera.TextAt(kCreated.path[kXmp])), "2024-06-12T09:30:15.420+02:00");
    EXPECT_EQ(Narrow(camera.TextAt(kCreated.path[kExifDate])), Narrow(kCameraClock));
  }
  // The digitising date keeps the base: nothing to do.
  MemoryStore store;
  Fill(store, kDigitized, kAllForms);
  MWGConditionTable* table = ConcordNs::TableManager()->GetTable(kJpegFormat);
  EXPECT_HR(CONCORD_I_NOSYNC, Condition(kDigitized)->Synchronize(&store, &info, table));
  EXPECT_TRUE(store.KeysOf(StoreOp::kSetValue).empty());
}

// Seconds between the stamped text and the clock, or a large number when
// the text is no date.
int64_t SecondsFromNow(const std::u16string& text, int32_t expected_zone) {
  ConcordNs::TimeValue value;
  if (CMX_FAILED(ConcordNs::TextToTimeValue(text, value)) || value.zone != expected_zone) {
    return 1 << 30;
  }
  const int64_t delta = (value.seconds - value.zone) - ConcordNs::CurrentUtcTime().seconds;
  return delta < 0 ? -delta : delta;
}

// Seconds between the Exif clock at the zone of its offset tag and now, or a
// large number when either is missing or does not read.
int64_t ExifSecondsFromNow(MemoryStore& store, const DatePaths& paths) {
  if (!store.Has(paths.path[kExifDate]) || !store.Has(paths.offset)) return 1 << 30;
  ConcordNs::TimeValue clock;
  int32_t zone = 0;
  if (CMX_FAILED(ConcordNs::TextToTimeValue(store.TextAt(paths.path[kExifDate]), clock)) ||
      !ConcordNs::ExifOffsetToZone(store.TextAt(paths.offset), zone)) {
    return 1 << 30;
  }
  const int64_t delta = (clock.seconds - zone) - ConcordNs::CurrentUtcTime().seconds;
  return delta < 0 ? -delta : delta;
}

// Every synchronise of a JPEG or TIFF file stamps the modification date in
// the computer's zone: XMP with its offset, Exif at the local clock with the
// offset in its tag and a three-digit fraction.
TEST_F(DateConditionsTest, SynchronizeStampsTheModificationDate) {
  TestInfo info(CMX_MODE_KEEP_IIM);
  for (uint16_t format : {kJpegFormat, kTiffFormat}) {
    for (bool packet : {true, false}) {
      SCOPED_TRACE(testing::Message() << std::hex << format << (packet ? " xmp" : " no xmp"));
      MemoryStore store(format);
      Fill(store, kModified, {{kExifText, kSubText, nullptr, nullptr, nullptr}, packet});
      MWGConditionTable* table = ConcordNs::TableManager()->GetTable(format);
      EXPECT_HR(CONCORD_S_ALLDONE,
                table->GetCondition(kModified.index)->Synchronize(&store, &info, table));
      EXPECT_LE(ExifSecondsFromNow(store, kModified), 5);
      EXPECT_EQ(Narrow(store.TextAt(kModified.offset)), "+01:00");
      EXPECT_EQ(store.TextAt(kModified.path[kExifSub]).size(), 3u);
      if (packet) {
        const std::u16string xmp = store.TextAt(kModified.path[kXmp]);
        EXPECT_LE(SecondsFromNow(xmp, 3600), 5) << Narrow(xmp);
        EXPECT_EQ(xmp.substr(xmp.size() - 6), u"+01:00");
      } else {
        EXPECT_FALSE(store.Has(kModified.path[kXmp]));
      }
    }
  }
  // Other families are left alone.
  MemoryStore store(kBmpFormat);
  MWGConditionTable* table = ConcordNs::TableManager()->GetTable(kBmpFormat);
  EXPECT_HR(CONCORD_I_NOSYNC,
            table->GetCondition(kModified.index)->Synchronize(&store, &info, table));
  EXPECT_HR(CONCORD_I_NOSYNC,
            table->GetCondition(kCreated.index)->Synchronize(&store, &info, table));
  EXPECT_EQ(store.ItemCount(), 0u);
}

// Through the policy: JPEG and TIFF files get both dates, BMP files neither.
TEST_F(DateConditionsTest, PolicySynchronizeKeepsBothDates) {
  for (uint16_t format : {kJpegFormat, kTiffFormat, kBmpFormat}) {
    SCOPED_TRACE(testing::Message() << std::hex << format);
    ASSERT_TRUE(CMX_SUCCEEDED(policy_->SetFormatCode(format)));
    MemoryStore store(format);
    const bool dates = format != kBmpFormat;
    if (dates) {
      Fill(store, kDigitized, {{nullptr, nullptr, nullptr, nullptr, u"2009-05-06T07:08:09Z"}});
    } else {
      store.MarkPresent(StoreForm::kXmp);
    }
    EXPECT_HR(dates ? MX_S_OK : CONCORD_I_NOSYNC, policy_->Synchronize(&store));
    if (dates) {
      EXPECT_EQ(Narrow(store.TextAt(kCreated.path[kXmp])), "2009-05-06T07:08:09Z");
      EXPECT_EQ(Narrow(store.TextAt(kCreated.path[kExifDate])), "2009:05:06 07:08:09");
      EXPECT_LE(SecondsFromNow(store.TextAt(kModified.path[kXmp]), 3600), 5);
      EXPECT_LE(ExifSecondsFromNow(store, kModified), 5);
    } else {
      EXPECT_TRUE(store.KeysOf(StoreOp::kSetValue).empty());
    }
  }
}

}  // namespace
