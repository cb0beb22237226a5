// SPDX-License-Identifier: MIT
// The store under the real policy, with the block lists the library parses:
// a write through one form read back through each, the digest refreshed in
// mode 1 and the IIM block dropped in mode 0 as ExifTool sees them, and the
// store's own IPTC edits never taken for another program's.
#include <gtest/gtest.h>

#include "store_test_support.h"

namespace store_test {
namespace {

std::u16string ReadThrough(CmxConcord_i& policy, concord::store::ExivStore& store,
                           const char16_t* path, int32_t* result = nullptr) {
  auto value = concord::store::HostVariant::Create();
  const int32_t read = policy.ReadText(path, &store, value.get());
  if (result != nullptr) *result = read;
  EXPECT_TRUE(CMX_SUCCEEDED(read)) << Utf8(path) << ": 0x" << std::hex << read;
  if (value->Type() == (CMX_VT_TEXT | CMX_VT_ARRAY)) {
    std::u16string joined;
    for (const std::u16string& item : value->AsTexts())
      joined += (joined.empty() ? u"" : u"|") + item;
    return joined;
  }
  return value->AsText();
}

class StorePolicy : public OpenedFixtureTest {};

// Whatever form a property is written through, every form reads it back.
TEST_P(StorePolicy, WriteThroughOneFormReadThroughEach) {
  PolicyPtr policy = MakePolicy(*store_);
  ASSERT_TRUE(policy);
  struct {
    const char16_t* write_path;
    const char16_t* value;
    std::vector<const char16_t*> read_paths;
    const char16_t* expected;
  } rows[] = {
      {u"/$(IPTC)/{int=116}",
       u"\u00a9 2024 Ann",
       {u"/$(EXIF)/{uint=0x8298}", u"/$(IPTC)/{int=116}",
        u"/$(XMP)/<xmpalt>dc:rights['x-default']"},
       u"\u00a9 2024 Ann"},
      {u"/$(XMP)/<xmpalt>dc:description['x-default']",
       u"A caption",
       {u"/$(IFD)/{ushort=270}", u"/$(IPTC)/{int=120}",
        u"/$(XMP)/<xmpalt>dc:description['x-default']"},
       u"A caption"},
      {u"/$(EXIF)/{uint=0x8298}",
       u"Exif first",
       {u"/$(EXIF)/{uint=0x8298}", u"/$(IPTC)/{int=116}",
        u"/$(XMP)/<xmpalt>dc:rights['x-default']"},
       u"Exif first"},
      {u"/$(XMP)/photoshop:City",
       u"Grenoble",
       {u"/$(IPTC)/{int=90}", u"/$(XMP)/photoshop:City"},
       u"Grenoble"},
      {u"/$(IPTC)/{int=95}",
       u"Is\u00e8re",
       {u"/$(IPTC)/{int=95}", u"/$(XMP)/photoshop:State"},
       u"Is\u00e8re"},
      {u"/$(XMP)/Iptc4xmpCore:Location",
       u"Centre",
       {u"/$(IPTC)/{int=92}", u"/$(XMP)/Iptc4xmpCore:Location"},
       u"Centre"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(Utf8(row.write_path));
    const int32_t written = policy->WriteText(row.write_path, store_.get(), Text(row.value).get());
    EXPECT_TRUE(CMX_SUCCEEDED(written)) << std::hex << written;
    for (const char16_t* read_path : row.read_paths) {
      SCOPED_TRACE(Utf8(read_path));
      EXPECT_EQ(ReadThrough(*policy, *store_, read_path), row.expected);
    }
  }
  // Lists: XMP and IPTC hold every item, Exif the joined text.
  const int32_t written =
      policy->WriteText(u"/$(XMP)/<xmpseq>dc:creator", store_.get(), Texts({u"Eve", u"Fay"}).get());
  EXPECT_TRUE(CMX_SUCCEEDED(written)) << std::hex << written;
  EXPECT_EQ(ReadThrough(*policy, *store_, u"/$(XMP)/<xmpseq>dc:creator"), u"Eve|Fay");
  EXPECT_EQ(ReadThrough(*policy, *store_, u"/$(IFD)/{uint=0x013b}"), u"Eve; Fay");
  EXPECT_EQ(ReadThrough(*policy, *store_, u"/$(IPTC)/{int=80}"), u"Eve|Fay");
  EXPECT_EQ(ReadThrough(*policy, *store_, u"/$(XMP)/<xmpbag>dc:subject[2]"), u"beta")
      << "an item chosen by the store";
}

// Mode 1: Synchronize refreshes the digest, and ExifTool agrees with it.
TEST_P(StorePolicy, SynchronizeInModeOneRefreshesTheDigest) {
  PolicyPtr policy = MakePolicy(*store_, CMX_MODE_KEEP_IIM);
  ASSERT_TRUE(policy);
  ASSERT_TRUE(
      CMX_SUCCEEDED(policy->WriteText(u"/$(IPTC)/{int=90}", store_.get(), Text(u"Annecy").get())));
  ASSERT_TRUE(CMX_SUCCEEDED(policy->Synchronize(store_.get())));
  EXPECT_EQ(store_->GetDigestState(), concord::store::DigestState::kMatches);
  std::string reason;
  ASSERT_TRUE(store_->Save(&reason)) << reason;
  if (!HaveExifTool()) return;
  const auto tags = ExifToolTags(file_);
  EXPECT_EQ(FirstValue(tags, "IPTC:City"), "Annecy");
  EXPECT_EQ(FirstValue(tags, "XMP-photoshop:City"), "Annecy");
  EXPECT_NE(FirstValue(tags, "Photoshop:IPTCDigest"), "");
  EXPECT_EQ(FirstValue(tags, "Photoshop:IPTCDigest"), FirstValue(tags, "File:CurrentIPTCDigest"));
}

// A stale digest (another program changed IPTC) is refreshed by a
// synchronisation, after which ExifTool finds it current.
TEST(StorePolicyStale, SynchronizeRefreshesAStaleDigest) {
  ScratchDir dir;
  const std::string file = dir.Copy("host_stale.jpg");
  concord::store::ExivStorePtr store = Open(file);
  ASSERT_TRUE(store);
  EXPECT_EQ(store->GetDigestState(), concord::store::DigestState::kDiffers);
  PolicyPtr policy = MakePolicy(*store, CMX_MODE_KEEP_IIM);
  ASSERT_TRUE(policy);
  // IPTC wins while the digest differs: the other program's keywords, all
  // of them (repeated datasets read as a list), are carried into XMP.
  const std::u16string keywords = ReadThrough(*policy, *store, u"/$(XMP)/<xmpbag>dc:subject");
  EXPECT_EQ(keywords, u"alpha|delta");
  // A keyword added changes the IIM block, which the synchronisation then
  // describes afresh.
  ASSERT_TRUE(CMX_SUCCEEDED(policy->WriteText(u"/$(XMP)/<xmpbag>dc:subject", store.get(),
                                              Texts({u"alpha", u"delta", u"echo"}).get())));
  ASSERT_TRUE(CMX_SUCCEEDED(policy->Synchronize(store.get())));
  EXPECT_EQ(store->GetDigestState(), concord::store::DigestState::kMatches);
  std::string reason;
  ASSERT_TRUE(store->Save(&reason)) << reason;
  if (!HaveExifTool()) return;
  const auto tags = ExifToolTags(file);
  EXPECT_EQ(FirstValue(tags, "Photoshop:IPTCDigest"), FirstValue(tags, "File:CurrentIPTCDigest"));
  EXPECT_EQ(tags.count("XMP-dc:Subject") ? Utf16(tags.at("XMP-dc:Subject").back()) : u"", u"echo");
  EXPECT_EQ(tags.count("IPTC:Keywords") ? tags.at("IPTC:Keywords") : std::vector<std::string>(),
            (std::vector<std::string>{"alpha", "delta", "echo"}));
}

// Mode 0: Synchronize removes the IIM block and its digest.
TEST_P(StorePolicy, SynchronizeInModeZeroDropsIptc) {
  PolicyPtr policy = MakePolicy(*store_, CMX_MODE_DROP_IIM);
  ASSERT_TRUE(policy);
  ASSERT_TRUE(CMX_SUCCEEDED(policy->Synchronize(store_.get())));
  EXPECT_FALSE(store_->HasIptc());
  EXPECT_EQ(store_->GetDigestState(), concord::store::DigestState::kNone);
  std::string reason;
  ASSERT_TRUE(store_->Save(&reason)) << reason;
  if (!HaveExifTool()) return;
  const auto tags = ExifToolTags(file_);
  for (const auto& [name, values] : tags) {
    EXPECT_NE(name.rfind("IPTC:", 0), 0u) << name << " is still there";
  }
  EXPECT_EQ(FirstValue(tags, "Photoshop:IPTCDigest"), "");
  EXPECT_EQ(FirstValue(tags, "XMP-photoshop:City"), "Lyon") << "the other forms stay";
}

// The store's own IPTC writes keep the digest matching, so a text cut to
// IIM's 32 bytes never wins over the whole text in XMP: not on a later
// read, not in the conditions' part of Synchronize.
TEST_P(StorePolicy, OwnIptcEditsAreNotTakenForAnotherProgramsEdits) {
  PolicyPtr policy = MakePolicy(*store_, CMX_MODE_KEEP_IIM);
  ASSERT_TRUE(policy);
  const std::u16string city = u"Saint-Remy-de-Provence-sur-Durance";  // 34 bytes
  ASSERT_TRUE(
      CMX_SUCCEEDED(policy->WriteText(u"/$(XMP)/photoshop:City", store_.get(), Text(city).get())));
  TestPath iptc_city = IptcPath(store_->GetFormatCode(), 90);
  auto stored = concord::store::HostVariant::Create();
  ASSERT_EQ(store_->GetValue(&iptc_city, stored.get()), 0);
  EXPECT_EQ(stored->AsText(), city.substr(0, 32)) << "IIM keeps at most 32 bytes";
  EXPECT_EQ(store_->GetDigestState(), concord::store::DigestState::kMatches);
  EXPECT_EQ(ReadThrough(*policy, *store_, u"/$(XMP)/photoshop:City"), city);
  ASSERT_TRUE(CMX_SUCCEEDED(policy->Synchronize(store_.get())));
  EXPECT_EQ(ReadThrough(*policy, *store_, u"/$(XMP)/photoshop:City"), city);
  std::string reason;
  ASSERT_TRUE(store_->Save(&reason)) << reason;
  concord::store::ExivStorePtr reopened = Open(file_);
  ASSERT_TRUE(reopened);
  PolicyPtr again = MakePolicy(*reopened);
  EXPECT_EQ(ReadThrough(*again, *reopened, u"/$(XMP)/photoshop:City"), city);
  EXPECT_EQ(reopened->GetDigestState(), concord::store::DigestState::kMatches);
}

// Dates reach IPTC in the IIM forms, with the zone of the time dataset.
TEST_P(StorePolicy, DatesReachIptcInIimForms) {
  PolicyPtr policy = MakePolicy(*store_, CMX_MODE_KEEP_IIM);
  ASSERT_TRUE(policy);
  ASSERT_TRUE(CMX_SUCCEEDED(policy->WriteText(u"/$(XMP)/photoshop:DateCreated", store_.get(),
                                              Text(u"2011-06-07T08:09:10+02:00").get())));
  TestPath date = IptcPath(store_->GetFormatCode(), 62);
  TestPath clock = IptcPath(store_->GetFormatCode(), 63);
  auto value = concord::store::HostVariant::Create();
  ASSERT_EQ(store_->GetValue(&date, value.get()), 0);
  EXPECT_EQ(value->AsText(), u"20110607");
  ASSERT_EQ(store_->GetValue(&clock, value.get()), 0);
  // In the zone the date was written in: "HHMMSS+HHMM".
  const std::string stored = Utf8(value->AsText());
  EXPECT_EQ(stored, "080910+0200");
  std::string reason;
  ASSERT_TRUE(store_->Save(&reason)) << reason;
  if (!HaveExifTool()) return;
  const auto tags = ExifToolTags(file_);
  EXPECT_EQ(FirstValue(tags, "IPTC:DigitalCreationDate"), "2011:06:07");
  EXPECT_EQ(FirstValue(tags, "IPTC:DigitalCreationTime"),
            stored.substr(0, 2) + ":" + stored.substr(2, 2) + ":" + stored.substr(4, 2) +
                stored.substr(6, 3) + ":" + stored.substr(9, 2));
  // The policy's digitising date is the file's xmp:CreateDate; its
  // photoshop:DateCreated, the date taken, stays.
  EXPECT_EQ(FirstValue(tags, "XMP-xmp:CreateDate"), "2011:06:07 08:09:10+02:00");
  EXPECT_EQ(FirstValue(tags, "XMP-photoshop:DateCreated"), "2010:01:31 10:15:30+01:00");
}

INSTANTIATE_TEST_SUITE_P(Fixtures, StorePolicy, ::testing::ValuesIn(kFullFixtures),
                         FixtureFormatName);

}  // namespace
}  // namespace store_test
