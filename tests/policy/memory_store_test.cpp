// SPDX-License-Identifier: MIT
// The test host must be trustworthy before anything is judged with it: its
// walk from block lists to items, the presence of forms, the XMP model, the
// record of calls, failure injection and reference counts.
#include "support/memory_store.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "query/path_block_list.h"
#include "query/query_parser.h"
#include "runtime/com_ptr.h"
#include "support/host_iim_block.h"
#include "support/host_variant.h"
#include "support/result_assert.h"
#include "values/variant.h"

namespace concord_test {
namespace {

using mxCOMNs::CmxPtr;

// Uses EXPECT_HR rather than an ASSERT because a fatal assertion cannot return from a function
// that yields a value. A failed parse is therefore reported, and the caller goes on with whatever
// the list then holds.
CmxPtr<CmxPathBlockList_i> Parse(const char16_t* text, uint16_t format_code) {
  mxCOMNs::CmxQueryParser parser;
  CmxPtr<CmxPathBlockList_i> list;
  EXPECT_HR(MX_S_OK, parser.Parse(text, list.Put(), format_code));
  return list;
}

// The view the conditions hand to a store.
CmxPtr<CmxPathBlockList_i> View(const CmxPtr<CmxPathBlockList_i>& list) {
  // The list is dereferenced without a check, so it must not be null; KeyOf tests its list before
  // it comes here.
  CmxPtr<CmxPathBlockList_i> view;
  EXPECT_HR(MX_S_OK, list->CreateIterator(view.Put()));
  return view;
}

// Resolves the item twice, once from the list itself and once from an iterator over it, and
// expects the same text both ways. A failed parse returns "(no list)", which equals no key in the
// table, so the row fails instead of dereferencing null; form is then left as the caller set it.
std::string KeyOf(const char16_t* text, uint16_t format_code, StoreForm* form = nullptr) {
  CmxPtr<CmxPathBlockList_i> list = Parse(text, format_code);
  if (!list) return "(no list)";
  ItemKey key;
  EXPECT_HR(MX_S_OK, ResolveItemKey(list.get(), &key));
  if (form != nullptr) *form = key.form;
  // A view of the same list is the same item.
  ItemKey through_view;
  // The temporary view lives until the end of the full expression, so the raw pointer stays valid
  // for the whole call. The same holds wherever a Parse or View result is passed on through get().
  EXPECT_HR(MX_S_OK, ResolveItemKey(View(list).get(), &through_view));
  EXPECT_EQ(through_view.Text(), key.Text());
  return key.Text();
}

// One row of the mapping table: a query, the container format it is parsed for, and the form and
// key text it must resolve to. The format is part of the row because the parser takes it as an
// input next to the text.
struct Mapping {
  const char16_t* path;
  uint16_t format_code;
  StoreForm form;
  const char* key;
};

// Keys are normalised, so different spellings meet in one text. Directory tags become four hex
// digits, as {ushort=270} gives 0x010E (256 + 14), while IPTC datasets stay decimal, as in 116.
// Languages are lowered, so 'X-Default' and 'x-default' share a key, but property names keep their
// case. A path with a root alone yields just the name of the form.
const Mapping kMappings[] = {
    {u"/$(EXIF)/{uint=0x8298}", kJpegFormat, StoreForm::kExif, "EXIF 0x8298"},
    {u"/$(EXIF)/{uint=0x8298}", kTiffFormat, StoreForm::kExif, "EXIF 0x8298"},
    {u"/$(IFD)/{uint=0x8298}", kJpegFormat, StoreForm::kIfd, "IFD0 0x8298"},
    {u"/$(IFD)/{ushort=270}", kTiffFormat, StoreForm::kIfd, "IFD0 0x010E"},
    {u"/$(1stIFD)/{uint=0x0112}", kJpegFormat, StoreForm::kIfd, "IFD1 0x0112"},
    // The GPS path of the location condition names the GPS directory's own tag.
    {u"/$(GPS)/{uint=0x8825}", kJpegFormat, StoreForm::kGps, "GPS"},
    {u"/$(GPS)/{uint=2}", kTiffFormat, StoreForm::kGps, "GPS 0x0002"},
    {u"/$(IPTC)/{int=116}", kJpegFormat, StoreForm::kIptc, "IPTC 116"},
    {u"/$(IPTC)/{int=116}", kTiffFormat, StoreForm::kIptc, "IPTC 116"},
    {u"/$(IPTC)/{int=25}[2]", kJpegFormat, StoreForm::kIptc, "IPTC 25[2]"},
    {u"/$(XMP)/<xmpalt>dc:rights['x-default']", kJpegFormat, StoreForm::kXmp,
     "XMP dc:rights['x-default']"},
    {u"/$(XMP)/<xmpalt>dc:rights['X-Default']", kTiffFormat, StoreForm::kXmp,
     "XMP dc:rights['x-default']"},
    {u"/$(XMP)/<xmpalt>dc:rights", kJpegFormat, StoreForm::kXmp, "XMP dc:rights"},
    {u"/$(XMP)/<xmpseq>dc:creator[2]", kJpegFormat, StoreForm::kXmp, "XMP dc:creator[2]"},
    {u"/$(XMP)/<xmpbag>dc:subject[*]", kJpegFormat, StoreForm::kXmp, "XMP dc:subject[*]"},
    // Item steps select within the property before them.
    {u"/$(XMP)/<xmpbag>dc:subject/{int=3}", kJpegFormat, StoreForm::kXmp, "XMP dc:subject[3]"},
    {u"/$(XMP)/<xmpalt>dc:title/{'de-DE'}", kJpegFormat, StoreForm::kXmp, "XMP dc:title['de-de']"},
    // The keyword does not make another property.
    {u"/$(XMP)/dc:subject", kJpegFormat, StoreForm::kXmp, "XMP dc:subject"},
    {u"/$(XMP)/photoshop:City", kTiffFormat, StoreForm::kXmp, "XMP photoshop:City"},
    {u"/$(XMP)/<xmpstruct>Iptc4xmpCore:CreatorContactInfo/Iptc4xmpCore:CiAdrCity", kJpegFormat,
     StoreForm::kXmp, "XMP Iptc4xmpCore:CreatorContactInfo/Iptc4xmpCore:CiAdrCity"},
    {u"/$(IIM-HASH)", kJpegFormat, StoreForm::kImageResource, "PSIR 1061"},
    {u"/$(IIM-HASH)", kTiffFormat, StoreForm::kImageResource, "PSIR 1061"},
    {u"/$(PSIR)", kTiffFormat, StoreForm::kImageResource, "PSIR"},
    {u"/$(EXIF)", kJpegFormat, StoreForm::kExif, "EXIF"},
    {u"/$(IFD)", kTiffFormat, StoreForm::kIfd, "IFD0"},
    {u"/$(IPTC)", kJpegFormat, StoreForm::kIptc, "IPTC"},
    {u"/$(IPTC)", kTiffFormat, StoreForm::kIptc, "IPTC"},
    {u"/$(XMP)", kJpegFormat, StoreForm::kXmp, "XMP"},
    {u"/$(MAKERNOTE)/{uint=1}", kJpegFormat, StoreForm::kOther,
     "OTHER #120:0x10200/#81:0xFFE1/#121:0x10201/#140:0x10206/#141:0x8769/#143:0x927C/#0:0x0001"},
};

TEST(MemoryStoreMapping, PathsMapToItemsAsAHostSeesThem) {
  for (const Mapping& m : kMappings) {
    // No row expects kNone, so if parsing fails and KeyOf never writes the form, the comparison
    // below fails as well.
    StoreForm form = StoreForm::kNone;
    const std::string key = KeyOf(m.path, m.format_code, &form);
    // All rows run inside one test, so the trace is what tells which row a failed check below
    // belongs to.
    SCOPED_TRACE(std::string("format ") + std::to_string(m.format_code) + " key " + m.key);
    EXPECT_EQ(key, m.key);
    EXPECT_EQ(form, m.form);
  }
}

// Separates two kinds of bad input: a null list is a pointer error, while a real list object that
// holds no blocks is an invalid argument.
TEST(MemoryStoreMapping, RefusesWhatIsNoPath) {
  ItemKey key;
  EXPECT_HR(MX_E_POINTER, ResolveItemKey(nullptr, &key));
  CmxPtr<CmxPathBlockList_i> empty;
  ASSERT_HR(MX_S_OK, mxCOMNs::CmxPathBlockListObject::CreateInstance(&IID_CmxPathBlockList_i,
                                                                     empty.PutVoid()));
  EXPECT_HR(MX_E_INVALIDARG, ResolveItemKey(empty.get(), &key));

  MemoryStore store;
  HostVariant value;
  // The store refuses the empty list just as ResolveItemKey does, yet the call still enters the
  // record. With no item resolved, its form is kNone.
  EXPECT_HR(MX_E_INVALIDARG, store.GetValue(empty.get(), &value));
  ASSERT_EQ(store.Calls().size(), 1u);
  EXPECT_EQ(store.Calls()[0].form, StoreForm::kNone);
}

// Presence of forms as the roots report it.
class MemoryStorePresence : public ::testing::TestWithParam<uint16_t> {
 protected:
  // Absence is an answer and not an error: the call must return MX_S_OK either way, and only the
  // flag says whether the item is there. The flag starts false, so a call that sets nothing reads
  // as absent.
  bool Exists(MemoryStore& store, const char16_t* path) {
    bool exists = false;
    CmxPtr<CmxPathBlockList_i> list = Parse(path, GetParam());
    EXPECT_HR(MX_S_OK, store.Exists(View(list).get(), &exists));
    return exists;
  }
};

TEST_P(MemoryStorePresence, FormsArePresentWhenTheyHoldSomething) {
  // The parameter sets the store's format here and the parser's format in Exists, so both work on
  // the same kind of file.
  MemoryStore store(GetParam());
  for (const char16_t* root : {u"/$(EXIF)", u"/$(IFD)", u"/$(IPTC)", u"/$(XMP)"}) {
    EXPECT_FALSE(Exists(store, root));
  }
  ASSERT_HR(MX_S_OK, store.PutText(u"/$(EXIF)/{uint=0x8298}", u"(c) Ann"));
  EXPECT_TRUE(Exists(store, u"/$(EXIF)"));
  EXPECT_TRUE(Exists(store, u"/$(IFD)")) << "the Exif directory hangs off the first directory";
  EXPECT_FALSE(Exists(store, u"/$(IPTC)"));
  EXPECT_FALSE(Exists(store, u"/$(XMP)"));

  ASSERT_HR(MX_S_OK, store.PutText(u"/$(XMP)/photoshop:City", u"Paris"));
  EXPECT_TRUE(Exists(store, u"/$(XMP)"));
  EXPECT_TRUE(Exists(store, u"/$(XMP)/photoshop:City"));
  EXPECT_FALSE(Exists(store, u"/$(XMP)/photoshop:State"));

  // Marking makes the form itself present without putting any item in it, so the root is found
  // while dataset 90 is not.
  store.MarkPresent(StoreForm::kIptc);
  EXPECT_TRUE(Exists(store, u"/$(IPTC)"));
  EXPECT_FALSE(Exists(store, u"/$(IPTC)/{int=90}"));
}

TEST_P(MemoryStorePresence, AnIimBlockMakesIptcPresentAndIsItsObjectValue) {
  MemoryStore store(GetParam());
  HostIimBlock block({1, 2, 3});
  store.SetIimBlock(&block);
  EXPECT_TRUE(Exists(store, u"/$(IPTC)"));
  // One reference is the block's own from its construction, and the second is the one the store
  // took in SetIimBlock.
  EXPECT_EQ(block.References(), 2u);

  CmxPtr<CmxVariant_i> value;
  ASSERT_HR(MX_S_OK, mxCOMNs::CreateVariant(value.Put()));
  CmxPtr<CmxPathBlockList_i> iim = Parse(u"/$(IPTC)", GetParam());
  ASSERT_HR(MX_S_OK, store.GetValue(View(iim).get(), value.get()));
  uint16_t type = 0;
  value->GetType(&type);
  EXPECT_EQ(type, CMX_VT_OBJECT);
  CmxPtr<CmxUnknown_i> object;
  ASSERT_HR(MX_S_OK, value->GetObject(object.Put()));
  CmxPtr<CmxIimBlock_i> asked;
  ASSERT_HR(MX_S_OK, object->QueryInterface(&IID_CmxIimBlock_i, asked.PutVoid()));
  // Comparing the interface pointers proves that the value carries the very block that was set,
  // not a copy of its bytes.
  EXPECT_EQ(asked.get(), static_cast<CmxIimBlock_i*>(&block));
  // The interface pointer, the object pointer and the variant can each hold a reference to the
  // block. All three are let go here so that the count checked at the end reflects the store
  // alone.
  asked.Reset();
  object.Reset();
  value->Clear();

  // Removing the IPTC form lets go of the block and of every dataset.
  ASSERT_HR(MX_S_OK, store.PutText(u"/$(IPTC)/{int=90}", u"Paris"));
  // Removing by the root path takes the whole form: the block set earlier and dataset 90 stored
  // just above. The count falls back from 2 to the block's own 1, and a later read of the root
  // finds nothing.
  ASSERT_HR(MX_S_OK, store.RemoveValue(iim.get()));
  EXPECT_FALSE(Exists(store, u"/$(IPTC)"));
  EXPECT_FALSE(store.Has(u"/$(IPTC)/{int=90}"));
  EXPECT_EQ(block.References(), 1u);
  EXPECT_HR(kStoreItemMissing, store.GetValue(iim.get(), value.get()));
}

INSTANTIATE_TEST_SUITE_P(Families, MemoryStorePresence,
                         ::testing::Values(kJpegFormat, kTiffFormat));

// Values cross between two variant implementations, the library's and HostVariant, so the store
// has to work through the variant interface and not rely on one concrete class.
TEST(MemoryStore, HoldsCopiesOfAnyVariant) {
  MemoryStore store;
  CmxPtr<CmxPathBlockList_i> path = Parse(u"/$(IPTC)/{int=116}", store.FormatCode());

  // From the library's own variant in, into it out.
  CmxPtr<CmxVariant_i> library_value;
  ASSERT_HR(MX_S_OK, mxCOMNs::CreateVariant(library_value.Put()));
  ASSERT_HR(MX_S_OK, library_value->SetText(u"(c) Ann"));
  ASSERT_HR(MX_S_OK, store.SetValue(View(path).get(), library_value.get()));
  // Changing the caller's variant after the write shows that the store kept its own copy; a shared
  // one would now read "changed by the caller".
  library_value->SetText(u"changed by the caller");
  EXPECT_EQ(store.TextAt(u"/$(IPTC)/{int=116}"), u"(c) Ann");

  // The same variant is reused for the read while it still holds the changed text, so a read that
  // wrote nothing would be noticed.
  ASSERT_HR(MX_S_OK, store.GetValue(View(path).get(), library_value.get()));
  const char16_t* text = nullptr;
  ASSERT_HR(MX_S_OK, library_value->GetText(&text));
  EXPECT_EQ(std::u16string(text), u"(c) Ann");

  // A read replaces whatever the out variant held, whatever its type.
  library_value->SetUInt32(7);
  // The out variant holds a 32-bit number at this point, and the read below has to turn it into an
  // array of three 16-bit numbers.
  HostVariant numbers;
  const uint16_t elements[] = {1, 2, 3};
  numbers.SetUInt16Array(elements, 3);
  ASSERT_HR(MX_S_OK, store.Put(u"/$(EXIF)/{uint=0x0102}", numbers));
  CmxPtr<CmxPathBlockList_i> tag = Parse(u"/$(EXIF)/{uint=0x0102}", store.FormatCode());
  ASSERT_HR(MX_S_OK, store.GetValue(tag.get(), library_value.get()));
  const uint16_t* got = nullptr;
  uint32_t count = 0;
  ASSERT_HR(MX_S_OK, library_value->GetUInt16Array(&got, &count));
  ASSERT_EQ(count, 3u);
  EXPECT_EQ(got[2], 3);

  // Nothing, and nothing empty, is stored.
  HostVariant empty;
  // A null variant and a variant without a value are refused with different results, pointer error
  // against invalid argument.
  EXPECT_HR(MX_E_POINTER, store.SetValue(path.get(), nullptr));
  EXPECT_HR(MX_E_INVALIDARG, store.SetValue(path.get(), &empty));
  EXPECT_HR(kStoreItemMissing,
            store.GetValue(Parse(u"/$(IPTC)/{int=80}", kJpegFormat).get(), library_value.get()));
}

TEST(MemoryStore, KeepsImageResourcesAsOpaqueBytes) {
  for (uint16_t format_code : {kJpegFormat, kTiffFormat}) {
    MemoryStore store(format_code);
    HostVariant digest;
    // Only the first three bytes are given and the other 13 are zero, so the comparison of all 16
    // also shows that trailing zeros are kept.
    const uint8_t bytes[16] = {9, 8, 7};
    digest.SetUInt8Array(bytes, 16);
    CmxPtr<CmxPathBlockList_i> path = Parse(u"/$(IIM-HASH)", format_code);
    ASSERT_HR(MX_S_OK, store.SetValue(path.get(), &digest));
    // The record keeps the type the caller passed, a byte array, while the stored value is retyped
    // as undefined bytes. The two checks differ on purpose and must not be made to agree.
    EXPECT_EQ(store.Calls().back().value_type, CMX_VT_UINT8 | CMX_VT_ARRAY);
    EXPECT_EQ(store.TypeAt(u"/$(IIM-HASH)"), CMX_VT_UNDEFINED | CMX_VT_ARRAY);
    EXPECT_EQ(store.BytesAt(u"/$(IIM-HASH)"), std::vector<uint8_t>(bytes, bytes + 16));
    EXPECT_TRUE(store.IsPresent(StoreForm::kImageResource));
  }
}

// Languages match without regard to case: text stored under 'x-default' is found as 'X-DEFAULT',
// and 'de-DE' as 'de-de'.
TEST(MemoryStoreXmp, LanguageAlternativesHoldOneTextPerLanguage) {
  MemoryStore store;
  ASSERT_HR(MX_S_OK, store.PutText(u"/$(XMP)/<xmpalt>dc:rights['x-default']", u"(c) Ann"));
  ASSERT_HR(MX_S_OK, store.PutText(u"/$(XMP)/<xmpalt>dc:rights['de-DE']", u"(c) Anna"));
  EXPECT_EQ(store.TextAt(u"/$(XMP)/<xmpalt>dc:rights['X-DEFAULT']"), u"(c) Ann");
  EXPECT_EQ(store.TextAt(u"/$(XMP)/<xmpalt>dc:rights['de-de']"), u"(c) Anna");
  // The whole alternative reads and writes as its default item.
  EXPECT_EQ(store.TextAt(u"/$(XMP)/<xmpalt>dc:rights"), u"(c) Ann");
  // A write without a language replaces the x-default text, as the next check shows by reading it
  // back with the language named.
  ASSERT_HR(MX_S_OK, store.PutText(u"/$(XMP)/<xmpalt>dc:rights", u"(c) Bo"));
  EXPECT_EQ(store.TextAt(u"/$(XMP)/<xmpalt>dc:rights['x-default']"), u"(c) Bo");
  EXPECT_FALSE(store.Has(u"/$(XMP)/<xmpalt>dc:rights['fr-FR']"));

  CmxPtr<CmxPathBlockList_i> german =
      Parse(u"/$(XMP)/<xmpalt>dc:rights['de-DE']", store.FormatCode());
  // Only the named language goes; the x-default text of the same property has to survive.
  ASSERT_HR(MX_S_OK, store.RemoveValue(german.get()));
  EXPECT_FALSE(store.Has(u"/$(XMP)/<xmpalt>dc:rights['de-DE']"));
  EXPECT_TRUE(store.Has(u"/$(XMP)/<xmpalt>dc:rights['x-default']"));
  // A simple property has no languages.
  ASSERT_HR(MX_S_OK, store.PutText(u"/$(XMP)/photoshop:City", u"Paris"));
  HostVariant value;
  EXPECT_HR(kStoreItemMissing, store.Get(u"/$(XMP)/<xmpalt>photoshop:City['x-default']", value));
}

TEST(MemoryStoreXmp, ArraysAreAddressedByOneBasedIndexes) {
  MemoryStore store;
  ASSERT_HR(MX_S_OK, store.PutTexts(u"/$(XMP)/<xmpseq>dc:creator", {u"Ann", u"Bo", u"Cy"}));
  EXPECT_EQ(store.TextsAt(u"/$(XMP)/<xmpseq>dc:creator"),
            (std::vector<std::u16string>{u"Ann", u"Bo", u"Cy"}));
  EXPECT_EQ(store.TextsAt(u"/$(XMP)/<xmpseq>dc:creator[2]"), (std::vector<std::u16string>{u"Bo"}));
  // Chained indexes select several items and return them in the order written, not in array order:
  // [3][1] gives Cy, then Ann.
  EXPECT_EQ(store.TextsAt(u"/$(XMP)/<xmpseq>dc:creator[3][1]"),
            (std::vector<std::u16string>{u"Cy", u"Ann"}));
  EXPECT_EQ(store.TextsAt(u"/$(XMP)/<xmpseq>dc:creator[*]").size(), 3u);
  EXPECT_TRUE(store.Has(u"/$(XMP)/<xmpseq>dc:creator[3]"));
  EXPECT_FALSE(store.Has(u"/$(XMP)/<xmpseq>dc:creator[4]"));
  HostVariant value;
  EXPECT_HR(kStoreItemMissing, store.Get(u"/$(XMP)/<xmpseq>dc:creator[4]", value));

  // Setting an item replaces it; the item after the last appends.
  CmxPtr<CmxPathBlockList_i> second = Parse(u"/$(XMP)/<xmpseq>dc:creator[2]", kJpegFormat);
  HostVariant text(u"Bea");
  ASSERT_HR(MX_S_OK, store.SetValue(second.get(), &text));
  // With three items stored, index 4 is one past the end and appends. That makes four, so index 5
  // would be the next to append and 9 is out of range; the refused write must leave the list as it
  // was.
  ASSERT_HR(MX_S_OK, store.PutText(u"/$(XMP)/<xmpseq>dc:creator[4]", u"Di"));
  EXPECT_HR(MX_E_OUTOFRANGE,
            store.SetValue(Parse(u"/$(XMP)/<xmpseq>dc:creator[9]", kJpegFormat).get(), &text));
  EXPECT_EQ(store.TextsAt(u"/$(XMP)/<xmpseq>dc:creator"),
            (std::vector<std::u16string>{u"Ann", u"Bea", u"Cy", u"Di"}));

  // Removing items leaves the rest, and an emptied array stays.
  ASSERT_HR(MX_S_OK,
            store.RemoveValue(Parse(u"/$(XMP)/<xmpseq>dc:creator[3][1]", kJpegFormat).get()));
  // Items 3 (Cy) and 1 (Ann) leave Ann, Bea, Cy, Di. Both indexes count in the array as it stood
  // before: if 1 went first and the rest moved up, index 3 would hit Di instead of Cy.
  EXPECT_EQ(store.TextsAt(u"/$(XMP)/<xmpseq>dc:creator"),
            (std::vector<std::u16string>{u"Bea", u"Di"}));
  // Selecting all items empties the array but keeps the property, so Has stays true with no texts.
  // Only the bare path, used next, removes the property itself.
  ASSERT_HR(MX_S_OK, store.RemoveValue(Parse(u"/$(XMP)/<xmpseq>dc:creator[*]", kJpegFormat).get()));
  EXPECT_TRUE(store.Has(u"/$(XMP)/<xmpseq>dc:creator"));
  EXPECT_TRUE(store.TextsAt(u"/$(XMP)/<xmpseq>dc:creator").empty());
  ASSERT_HR(MX_S_OK, store.RemoveValue(Parse(u"/$(XMP)/<xmpseq>dc:creator", kJpegFormat).get()));
  EXPECT_FALSE(store.Has(u"/$(XMP)/<xmpseq>dc:creator"));
}

// The calls below move the city from IPTC to XMP, with the variant filled by the read serving as
// input to the write. The record therefore shows a text value going into the XMP form.
TEST(MemoryStoreRecord, RecordsEveryCallInOrder) {
  MemoryStore store(kTiffFormat);
  ASSERT_HR(MX_S_OK, store.PutText(u"/$(IPTC)/{int=90}", u"Paris"));
  EXPECT_TRUE(store.Calls().empty()) << "filling is not recorded";

  HostVariant value;
  CmxPtr<CmxPathBlockList_i> city = Parse(u"/$(IPTC)/{int=90}", kTiffFormat);
  CmxPtr<CmxPathBlockList_i> xmp_city = Parse(u"/$(XMP)/photoshop:City", kTiffFormat);
  CmxPtr<CmxPathBlockList_i> exif = Parse(u"/$(EXIF)", kTiffFormat);
  bool exists = false;
  EXPECT_EQ(store.GetFormatCode(), kTiffFormat);
  EXPECT_HR(MX_S_OK, store.GetValue(city.get(), &value));
  EXPECT_HR(MX_S_OK, store.SetValue(xmp_city.get(), &value));
  EXPECT_HR(MX_S_OK, store.Exists(exif.get(), &exists));
  EXPECT_HR(MX_S_OK, store.RemoveValue(city.get()));
  EXPECT_HR(MX_S_OK, store.PrepareRatingWrite());

  const std::vector<StoreCall>& calls = store.Calls();
  // Has to be fatal, since the checks below index up to calls[5] and would read past the end of a
  // shorter record.
  ASSERT_EQ(calls.size(), 6u);
  EXPECT_EQ(calls[0].op, StoreOp::kGetFormatCode);
  EXPECT_EQ(calls[1].op, StoreOp::kGetValue);
  EXPECT_EQ(calls[1].key, "IPTC 90");
  EXPECT_EQ(calls[2].op, StoreOp::kSetValue);
  EXPECT_EQ(calls[2].form, StoreForm::kXmp);
  EXPECT_EQ(calls[2].value_type, CMX_VT_TEXT);
  EXPECT_EQ(calls[3].key, "EXIF");
  EXPECT_EQ(calls[4].op, StoreOp::kRemoveValue);
  EXPECT_EQ(calls[5].op, StoreOp::kPrepareRatingWrite);
  EXPECT_EQ(store.PrepareRatingWriteCalls(), 1u);
  EXPECT_EQ(store.FormsOf(StoreOp::kGetValue), std::vector<StoreForm>{StoreForm::kIptc});
  EXPECT_EQ(store.CountCalls(StoreOp::kSetValue, StoreForm::kXmp), 1u);
  EXPECT_EQ(store.KeysOf(StoreOp::kRemoveValue), std::vector<std::string>{"IPTC 90"});
  EXPECT_EQ(store.TextAt(u"/$(XMP)/photoshop:City"), u"Paris");
  EXPECT_FALSE(store.Has(u"/$(IPTC)/{int=90}"));
}

TEST(MemoryStoreRecord, InjectedFailuresHitOnlyTheirOperationAndItem) {
  // The literal is too large for a positive int32_t, so it needs the cast and comes out negative.
  constexpr int32_t kBroken = static_cast<int32_t>(0x80300001u);
  MemoryStore store;
  ASSERT_HR(MX_S_OK, store.PutText(u"/$(IPTC)/{int=90}", u"Paris"));
  ASSERT_HR(MX_S_OK, store.PutText(u"/$(IPTC)/{int=95}", u"Ile"));
  // The failures are crossed: the read fails for dataset 90 and the removal for 95. Reading 95
  // must therefore still succeed, which shows that operation and item both have to match.
  store.FailOn(StoreOp::kGetValue, u"/$(IPTC)/{int=90}", kBroken);
  store.FailOn(StoreOp::kRemoveValue, u"/$(IPTC)/{int=95}", kBroken);
  store.FailOn(StoreOp::kExists, u"/$(XMP)", kBroken);

  HostVariant value(u"unchanged");
  CmxPtr<CmxPathBlockList_i> city = Parse(u"/$(IPTC)/{int=90}", kJpegFormat);
  CmxPtr<CmxPathBlockList_i> state = Parse(u"/$(IPTC)/{int=95}", kJpegFormat);
  EXPECT_HR(kBroken, store.GetValue(city.get(), &value));
  // An injected failure must leave the out variant alone, so the text set before the call is still
  // there.
  EXPECT_EQ(value.AsText(), u"unchanged");
  EXPECT_HR(MX_S_OK, store.GetValue(state.get(), &value));
  EXPECT_HR(kBroken, store.RemoveValue(state.get()));
  // The failed removal may not have taken the item away; the last check of this test also needs it
  // to be there.
  EXPECT_TRUE(store.Has(u"/$(IPTC)/{int=95}"));
  bool exists = true;
  EXPECT_HR(kBroken, store.Exists(Parse(u"/$(XMP)", kJpegFormat).get(), &exists));
  // The record keeps the result that was handed back, injected failures included.
  EXPECT_EQ(store.Calls().back().result, kBroken);

  // Removing what is not there gives the missing-remove result.
  EXPECT_HR(MX_S_OK, store.RemoveValue(Parse(u"/$(IPTC)/{int=101}", kJpegFormat).get()));
  store.SetMissingRemoveResult(kStoreItemMissing);
  EXPECT_HR(kStoreItemMissing, store.RemoveValue(Parse(u"/$(IPTC)/{int=101}", kJpegFormat).get()));
  store.ClearFailures();
  // A missing item would now give kStoreItemMissing, so MX_S_OK shows that dataset 95 was still
  // stored and has really been removed.
  EXPECT_HR(MX_S_OK, store.RemoveValue(state.get()));
}

TEST(MemoryStoreReferences, ScopeAndHeapObjectsCountForReal) {
  MemoryStore scoped;
  // A store on the stack starts with one reference of its own, so a balanced AddRef and Release go
  // to 2 and back to 1 without destroying it.
  EXPECT_EQ(scoped.AddRef(), 2u);
  EXPECT_EQ(scoped.Release(), 1u);
  CmxUnknown_i* root = nullptr;
  ASSERT_HR(MX_S_OK, scoped.QueryInterface(&IID_CmxUnknown_i, reinterpret_cast<void**>(&root)));
  // The cast goes by way of CmxMetadataStore_i to name exactly which base pointer is expected as
  // the object's identity.
  EXPECT_EQ(root, static_cast<CmxUnknown_i*>(static_cast<CmxMetadataStore_i*>(&scoped)));
  // Gives back the reference that QueryInterface added, as root is a raw pointer that releases
  // nothing by itself.
  root->Release();
  // Starts out non-null so that the check below proves a refused query clears the out pointer.
  void* other = &scoped;
  EXPECT_HR(MX_E_NOINTERFACE, scoped.QueryInterface(&IID_CmxVariant_i, &other));
  EXPECT_EQ(other, nullptr);

  // A heap store goes with its last reference and lets go of its block.
  HostIimBlock block;
  // Create hands over one reference, held here in a raw pointer. AddRef makes two, the first
  // Release leaves one, and the second destroys the store, after which heap must not be used. The
  // block goes from 2 to 1 at that moment, which shows that the store's destruction released it.
  MemoryStore* heap = MemoryStore::Create(kTiffFormat);
  heap->SetIimBlock(&block);
  heap->AddRef();
  EXPECT_EQ(heap->Release(), 1u);
  EXPECT_EQ(block.References(), 2u);
  EXPECT_EQ(heap->Release(), 0u);
  EXPECT_EQ(block.References(), 1u);
}

}  // namespace
}  // namespace concord_test
