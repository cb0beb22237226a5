// SPDX-License-Identifier: MIT
// The portable string and string collection, exercised through their
// interfaces only.
#include "values/portable_string.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "concord/concord.h"
#include "runtime/com_ptr.h"
#include "support/allocation_failure.h"
#include "support/result_assert.h"
#include "values/portable_string_collection.h"

namespace {

using mxCOMNs::CmxPtr;

// A null text leaves the string just as it was created, whereas u"" would go through AssignText.
// The checks are non-fatal because googletest's ASSERT macros return without a value and so cannot
// be used in a function that returns one.
CmxPtr<CmxString_i> NewString(const char16_t* text = nullptr) {
  CmxPtr<CmxString_i> s;
  EXPECT_HR(MX_S_OK, mxStringNs::CreatePortableString(s.Put()));
  if (text != nullptr) {
    EXPECT_HR(MX_S_OK, s->AssignText(text));
  }
  return s;
}

// Adds the texts in order, so index i of the list becomes entry i. A null in the list would be
// refused with MX_E_POINTER and fail the check; tests that need an entry without a string call
// Resize instead.
CmxPtr<CmxStringVector_i> NewCollection(std::vector<const char16_t*> texts = {}) {
  CmxPtr<CmxStringVector_i> c;
  EXPECT_HR(MX_S_OK, mxStringNs::CreateStringCollection(c.Put()));
  for (const char16_t* text : texts) EXPECT_HR(MX_S_OK, c->AddText(text));
  return c;
}

// Long enough never to fit in a string's inline buffer.
const std::u16string kLong(100, u'L');

// Built from pointer and length, so zero units inside the text are kept. The pointer alone would
// stop at the first one.
std::u16string Text(CmxString_i* s) { return std::u16string(s->GetText(), s->GetLength()); }

// Takes a snapshot for whole-collection comparisons. Each entry is read up to its first zero unit,
// and one without a string comes out as an empty text. The loop must stay below GetCount, because
// GetTextAt returns null past the end and a std::u16string cannot be built from null.
std::vector<std::u16string> Texts(CmxStringVector_i* c) {
  std::vector<std::u16string> texts;
  for (uint64_t i = 0; i < c->GetCount(); ++i) texts.emplace_back(c->GetTextAt(i));
  return texts;
}

// ---------------------------------------------------------------------------
// String

TEST(PortableString, StartsEmptyWithATerminatedText) {
  CmxPtr<CmxString_i> s = NewString();
  EXPECT_TRUE(s->IsEmpty());
  EXPECT_EQ(s->GetLength(), 0u);
  // Fatal, because the next line reads through this pointer.
  ASSERT_NE(s->GetText(), nullptr);
  EXPECT_EQ(s->GetText()[0], u'\0');
}

TEST(PortableString, AnswersItsOwnInterfaceOnly) {
  CmxPtr<CmxString_i> s = NewString();
  CmxPtr<CmxString_i> again;
  EXPECT_HR(MX_S_OK, s->QueryInterface(&IID_CmxString_i, again.PutVoid()));
  EXPECT_EQ(again.get(), s.get());
  // Starts as a non-null dummy so that the null check below proves the refused call wrote to the
  // output. A variable that began as null would pass even if it had been left alone.
  void* other = reinterpret_cast<void*>(1);
  EXPECT_HR(MX_E_NOINTERFACE, s->QueryInterface(&IID_CmxStringVector_i, &other));
  EXPECT_EQ(other, nullptr);
  // The creator that names the identifier gives the same kind of object.
  CmxPtr<CmxString_i> named;
  EXPECT_HR(MX_S_OK, mxStringNs::CreatePortableStringInstance(named.PutVoid()));
  EXPECT_TRUE(named->IsEmpty());
}

TEST(PortableString, AssignsAndAppendsTextsRangesAndStrings) {
  CmxPtr<CmxString_i> s = NewString(u"abc");
  EXPECT_EQ(Text(s.get()), u"abc");
  EXPECT_HR(MX_S_OK, s->AppendText(u"de"));
  EXPECT_EQ(Text(s.get()), u"abcde");

  const char16_t units[] = u"0123456789";
  // Ranges are half-open: units + 2 to units + 5 takes the units at 2, 3 and 4, giving "234". The
  // append below takes 8 and 9 and stops before the literal's terminator.
  EXPECT_HR(MX_S_OK, s->AssignRange(units + 2, units + 5));
  EXPECT_EQ(Text(s.get()), u"234");
  EXPECT_HR(MX_S_OK, s->AppendRange(units + 8, units + 10));
  EXPECT_EQ(Text(s.get()), u"23489");
  // Equal ends are a valid request for nothing, unlike a first that lies after last, which
  // BadArgumentsChangeNothing expects to be refused.
  EXPECT_HR(MX_S_OK, s->AppendRange(units, units));  // an empty range
  EXPECT_EQ(Text(s.get()), u"23489");

  CmxPtr<CmxString_i> other = NewString(u"xy");
  EXPECT_HR(MX_S_OK, s->AppendString(other.get()));
  EXPECT_EQ(Text(s.get()), u"23489xy");
  EXPECT_HR(MX_S_OK, s->AssignString(other.get()));
  EXPECT_EQ(Text(s.get()), u"xy");
  EXPECT_HR(MX_S_OK, s->AssignText(u""));
  EXPECT_TRUE(s->IsEmpty());
}

TEST(PortableString, RangesKeepEmbeddedZeroUnits) {
  // The array has no terminator, so the range's end pointer is the only thing that bounds the
  // read.
  const char16_t units[] = {u'a', u'\0', u'b'};
  CmxPtr<CmxString_i> s = NewString();
  EXPECT_HR(MX_S_OK, s->AssignRange(units, units + 3));
  EXPECT_EQ(s->GetLength(), 3u);
  EXPECT_EQ(s->Compare(s.get()), 0);
  // A string source is read up to its first zero unit.
  CmxPtr<CmxString_i> copy = NewString();
  EXPECT_HR(MX_S_OK, copy->AssignString(s.get()));
  EXPECT_EQ(Text(copy.get()), u"a");
  // Clone keeps every unit.
  CmxPtr<CmxString_i> clone;
  EXPECT_HR(MX_S_OK, s->Clone(clone.Put()));
  EXPECT_EQ(clone->GetLength(), 3u);
}

// The calls run in order while the array is initialised, all on the same string, and their results
// are checked afterwards. The single text check at the end covers all of them, since none of the
// calls would put "keep" back after an earlier one had damaged it.
TEST(PortableString, BadArgumentsChangeNothing) {
  CmxPtr<CmxString_i> s = NewString(u"keep");
  const char16_t units[] = u"abc";
  struct Case {
    const char* what;
    int32_t result;
  };
  const Case cases[] = {
      {"AssignText null", s->AssignText(nullptr)},
      {"AppendText null", s->AppendText(nullptr)},
      {"AssignString null", s->AssignString(nullptr)},
      {"AppendString null", s->AppendString(nullptr)},
      {"AssignRange null first", s->AssignRange(nullptr, units)},
      {"AssignRange null last", s->AssignRange(units, nullptr)},
      {"AppendRange null first", s->AppendRange(nullptr, units)},
      {"CopyTo null", s->CopyTo(nullptr)},
      {"Clone null", s->Clone(nullptr)},
  };
  for (const Case& c : cases) EXPECT_HR(MX_E_POINTER, c.result) << c.what;
  // A range whose first lies after its last.
  EXPECT_HR(MX_E_INVALIDARG, s->AssignRange(units + 2, units));
  EXPECT_HR(MX_E_INVALIDARG, s->AppendRange(units + 2, units));
  EXPECT_EQ(Text(s.get()), u"keep");
}

// Each call gets a source that lies inside the string it modifies, so the source must still be
// readable while the text is replaced or its buffer grows.
TEST(PortableString, OwnTextMayBeTheSource) {
  CmxPtr<CmxString_i> s = NewString(u"abcdef");
  EXPECT_HR(MX_S_OK, s->AppendText(s->GetText()));
  EXPECT_EQ(Text(s.get()), u"abcdefabcdef");
  // The source overlaps its own destination: units 2 to 4 of "abcdefabcdef" move to the front and
  // leave "cde".
  EXPECT_HR(MX_S_OK, s->AssignRange(s->GetText() + 2, s->GetText() + 5));
  EXPECT_EQ(Text(s.get()), u"cde");
  EXPECT_HR(MX_S_OK, s->AppendString(s.get()));
  EXPECT_EQ(Text(s.get()), u"cdecde");
  EXPECT_HR(MX_S_OK, s->AssignString(s.get()));
  EXPECT_EQ(Text(s.get()), u"cdecde");
}

// Results are exactly -1, 0 or 1, not just a sign, because the table compares them for equality.
// Each pair goes through both Compare and CompareText, which must agree. The unit 0xFFFF shows why
// signedness matters: as a signed 16-bit value it would be -1 and sort before "a".
TEST(PortableString, ComparesUnitsAsUnsignedValues) {
  struct Case {
    const char16_t* left;
    const char16_t* right;
    int32_t expected;
  };
  const Case cases[] = {
      {u"A", u"a", -1},                         // 0x41 before 0x61
      {u"a", u"A", 1},    {u"ab", u"abc", -1},  // a text before any longer text it begins
      {u"abc", u"ab", 1}, {u"abc", u"abc", 0},  {u"", u"", 0},
      {u"", u"a", -1},    {u"\xFFFF", u"a", 1},  // above 0x7FFF: still larger when unsigned
      {u"b", u"abc", 1},                         // the first difference decides over length
  };
  for (const Case& c : cases) {
    CmxPtr<CmxString_i> left = NewString(c.left);
    CmxPtr<CmxString_i> right = NewString(c.right);
    EXPECT_EQ(left->Compare(right.get()), c.expected);
    EXPECT_EQ(left->CompareText(c.right), c.expected);
  }
  CmxPtr<CmxString_i> s = NewString();
  // A null argument is reported as -1 even by an empty string, so the caller cannot tell it from
  // an ordinary "less than".
  EXPECT_EQ(s->Compare(nullptr), -1);
  EXPECT_EQ(s->CompareText(nullptr), -1);
}

TEST(PortableString, CloneAndCopyToMakeIndependentCopies) {
  CmxPtr<CmxString_i> empty = NewString();
  CmxPtr<CmxString_i> clone;
  EXPECT_HR(MX_S_OK, empty->Clone(clone.Put()));
  // Cloning an empty string must still produce an object. The check is fatal because the clone is
  // used right after it.
  ASSERT_TRUE(clone);
  EXPECT_NE(clone.get(), empty.get());
  EXPECT_TRUE(clone->IsEmpty());

  CmxPtr<CmxString_i> s = NewString(u"text");
  EXPECT_HR(MX_S_OK, s->Clone(clone.Put()));
  EXPECT_EQ(Text(clone.get()), u"text");
  // Changing the clone and then reading the original shows that the two do not share storage.
  EXPECT_HR(MX_S_OK, clone->AppendText(u"!"));
  EXPECT_EQ(Text(s.get()), u"text");

  CmxPtr<CmxString_i> target = NewString(u"old");
  // CopyTo replaces what the target held; had it appended, the result would be "oldtext".
  EXPECT_HR(MX_S_OK, s->CopyTo(target.get()));
  EXPECT_EQ(Text(target.get()), u"text");
}

// The text is 9 units long, which places the requests: 1000 asks for growth, 12 lies between
// length and capacity, and 2 is below the length and must not truncate.
TEST(PortableString, StorageOperationsKeepTheText) {
  CmxPtr<CmxString_i> s = NewString(u"some text");
  EXPECT_HR(MX_S_OK, s->Reserve(1000));
  EXPECT_EQ(Text(s.get()), u"some text");
  EXPECT_HR(MX_S_OK, s->Reserve(12));  // below the capacity, above the length
  EXPECT_EQ(Text(s.get()), u"some text");
  EXPECT_HR(MX_S_OK, s->Reserve(2));  // below the length: nothing happens
  EXPECT_EQ(Text(s.get()), u"some text");
  EXPECT_HR(MX_S_OK, s->Compact());
  EXPECT_EQ(Text(s.get()), u"some text");
  // This many two-byte units cannot be expressed as a 64-bit byte count. The request must be
  // refused, not wrapped round to a small allocation that appears to succeed.
  EXPECT_HR(MX_E_OUTOFMEMORY, s->Reserve(UINT64_MAX));
  EXPECT_EQ(Text(s.get()), u"some text");
  EXPECT_HR(MX_S_OK, s->Clear());
  EXPECT_TRUE(s->IsEmpty());
  EXPECT_EQ(s->GetText()[0], u'\0');
}

// The source texts are 100 units long, so the operations on them cannot get by with the inline
// buffer and have to allocate. That makes the forced failure certain to be hit.
TEST(PortableString, AllocationFailuresChangeNothing) {
  CmxPtr<CmxString_i> s = NewString(u"keep");
  CmxPtr<CmxString_i> source = NewString(kLong.c_str());
  // A raw pointer is enough because every Clone here is expected to fail, leaving no reference to
  // release.
  CmxString_i* clone = nullptr;
  struct Case {
    const char* what;
    // All objects are passed as parameters, so the lambdas capture nothing and convert to this
    // plain function pointer. kLong needs no capture because it has namespace scope.
    int32_t (*call)(CmxString_i* s, CmxString_i* source, CmxString_i** clone);
  };
  const Case cases[] = {
      {"AssignText",
       [](CmxString_i* s, CmxString_i*, CmxString_i**) { return s->AssignText(kLong.c_str()); }},
      {"AppendText",
       [](CmxString_i* s, CmxString_i*, CmxString_i**) { return s->AppendText(kLong.c_str()); }},
      {"AssignRange",
       [](CmxString_i* s, CmxString_i*, CmxString_i**) {
         return s->AssignRange(kLong.data(), kLong.data() + kLong.size());
       }},
      {"AppendString",
       [](CmxString_i* s, CmxString_i* source, CmxString_i**) { return s->AppendString(source); }},
      {"Reserve", [](CmxString_i* s, CmxString_i*, CmxString_i**) { return s->Reserve(1000); }},
      {"Clone", [](CmxString_i* s, CmxString_i*, CmxString_i** clone) { return s->Clone(clone); }},
  };
  for (const Case& c : cases) {
    int32_t result = MX_S_OK;
    {
      // The guard covers only the call under test. The checks stay outside the block because they
      // build strings and messages, which may need memory themselves.
      concord_test::FailAllocationsAfter fail(0);
      result = c.call(s.get(), source.get(), &clone);
    }
    EXPECT_HR(MX_E_OUTOFMEMORY, result) << c.what;
    EXPECT_EQ(Text(s.get()), u"keep") << c.what;
  }
  // A failed Clone must not hand out a partly built object.
  EXPECT_EQ(clone, nullptr);
  // A long text's Compact needs new storage too.
  int32_t result = MX_S_OK;
  {
    concord_test::FailAllocationsAfter fail(0);
    result = source->Compact();
  }
  EXPECT_HR(MX_E_OUTOFMEMORY, result);
  EXPECT_EQ(Text(source.get()), kLong);
}

// ---------------------------------------------------------------------------
// Collection

TEST(PortableStringCollection, StartsEmptyAndAnswersItsInterface) {
  CmxPtr<CmxStringVector_i> c;
  EXPECT_HR(MX_S_OK, mxStringNs::CmxPortableStringCollectionObject::CreateInstance(
                         &IID_CmxStringVector_i, c.PutVoid()));
  EXPECT_TRUE(c->IsEmpty());
  EXPECT_EQ(c->GetCount(), 0u);
  // An index past the end gives null, while an existing entry without a string gives a readable
  // empty text. The two cases can therefore be told apart.
  EXPECT_EQ(c->GetTextAt(0), nullptr);
  void* other = nullptr;
  EXPECT_HR(MX_E_NOINTERFACE, c->QueryInterface(&IID_CmxString_i, &other));
}

// Resize adds entries that hold no string yet. Reading and comparing treat them as empty, and
// GetAt supplies a real string object on request.
TEST(PortableStringCollection, ResizeLeavesEntriesThatReadAsEmpty) {
  CmxPtr<CmxStringVector_i> c = NewCollection();
  EXPECT_HR(MX_S_OK, c->Resize(3));
  EXPECT_EQ(c->GetCount(), 3u);
  ASSERT_NE(c->GetTextAt(1), nullptr);
  EXPECT_EQ(c->GetTextAt(1)[0], u'\0');
  EXPECT_EQ(c->CompareTextAt(2, u""), 0);
  EXPECT_EQ(c->CompareTextAt(2, u"a"), -1);
  CmxPtr<CmxString_i> empty = NewString();
  EXPECT_EQ(c->CompareAt(2, empty.get()), 0);
  EXPECT_EQ(c->CompareAt(2, nullptr), -1);

  CmxPtr<CmxString_i> entry;
  // The caller needs an object it can modify, so the call must deliver one even though the entry
  // has none so far.
  EXPECT_HR(MX_S_OK, c->GetAt(1, entry.Put()));
  ASSERT_TRUE(entry);
  EXPECT_TRUE(entry->IsEmpty());
  // The entry is shared: changing it changes the collection.
  EXPECT_HR(MX_S_OK, entry->AssignText(u"shared"));
  EXPECT_EQ(std::u16string(c->GetTextAt(1)), u"shared");
  CmxPtr<CmxString_i> same;
  // Getting the same pointer again shows that the string supplied by the first GetAt was stored in
  // the entry and not made for that caller alone.
  EXPECT_HR(MX_S_OK, c->GetAt(1, same.Put()));
  EXPECT_EQ(same.get(), entry.get());
}

TEST(PortableStringCollection, AddCopiesTheText) {
  std::u16string caller = u"first";
  CmxPtr<CmxString_i> source = NewString(u"second");
  CmxPtr<CmxStringVector_i> c = NewCollection();
  EXPECT_HR(MX_S_OK, c->AddText(caller.c_str()));
  EXPECT_HR(MX_S_OK, c->AddString(source.get()));
  // Both sources are changed after they were added. The entries must keep the old texts, which
  // would fail if the collection held the caller's pointer or a reference to the source string.
  caller[0] = u'F';
  EXPECT_HR(MX_S_OK, source->AssignText(u"changed"));
  EXPECT_EQ(Texts(c.get()), (std::vector<std::u16string>{u"first", u"second"}));
}

TEST(PortableStringCollection, AssignsEntriesInPlace) {
  CmxPtr<CmxStringVector_i> c = NewCollection({u"a", u"b"});
  // Adds a third entry without a string, so that AssignTextAt is tested on that case as well as on
  // entries that already have one.
  EXPECT_HR(MX_S_OK, c->Resize(3));
  const char16_t units[] = u"xyz";
  EXPECT_HR(MX_S_OK, c->AssignRangeAt(0, units, units + 2));
  CmxPtr<CmxString_i> source = NewString(u"src");
  EXPECT_HR(MX_S_OK, c->AssignStringAt(1, source.get()));
  EXPECT_HR(MX_S_OK, c->AssignTextAt(2, u"filled"));  // a null entry gets a string first
  EXPECT_EQ(Texts(c.get()), (std::vector<std::u16string>{u"xy", u"src", u"filled"}));
  EXPECT_EQ(c->CompareAt(1, source.get()), 0);
  EXPECT_EQ(c->CompareTextAt(0, u"xz"), -1);
  // Returns -1 although the text is empty, so -1 from these comparisons does not always mean that
  // a smaller entry was found.
  EXPECT_EQ(c->CompareTextAt(3, u""), -1);  // beyond the end
  EXPECT_EQ(c->CompareAt(3, source.get()), -1);
}

// Every row has exactly one thing wrong with it, so the table fixes which code belongs to which
// mistake but not which check wins when several apply.
TEST(PortableStringCollection, BadArgumentsChangeNothing) {
  CmxPtr<CmxStringVector_i> c = NewCollection({u"a", u"b"});
  CmxPtr<CmxString_i> s = NewString(u"s");
  const char16_t units[] = u"xyz";
  // Shared by the row that asks for an entry past the end and the check below that a refused GetAt
  // hands out nothing.
  CmxString_i* out = nullptr;
  struct Case {
    const char* what;
    int32_t result;
    int32_t expected;
  };
  const Case cases[] = {
      {"AddString null", c->AddString(nullptr), MX_E_POINTER},
      {"AddText null", c->AddText(nullptr), MX_E_POINTER},
      {"GetAt null out", c->GetAt(0, nullptr), MX_E_POINTER},
      {"GetAt past end", c->GetAt(2, &out), MX_E_OUTOFRANGE},
      {"AssignRangeAt null first", c->AssignRangeAt(0, nullptr, units), MX_E_POINTER},
      {"AssignRangeAt null last", c->AssignRangeAt(0, units, nullptr), MX_E_POINTER},
      {"AssignRangeAt reversed", c->AssignRangeAt(0, units + 2, units), MX_E_INVALIDARG},
      {"AssignRangeAt past end", c->AssignRangeAt(2, units, units + 1), MX_E_OUTOFRANGE},
      {"AssignStringAt null", c->AssignStringAt(0, nullptr), MX_E_POINTER},
      {"AssignStringAt past end", c->AssignStringAt(7, s.get()), MX_E_OUTOFRANGE},
      {"AssignTextAt null", c->AssignTextAt(0, nullptr), MX_E_POINTER},
      {"AssignTextAt past end", c->AssignTextAt(UINT64_MAX, u"x"), MX_E_OUTOFRANGE},
      {"Reserve too many", c->Reserve(UINT64_MAX), MX_E_OUTOFMEMORY},
      {"Resize too many", c->Resize(UINT64_MAX), MX_E_OUTOFMEMORY},
  };
  for (const Case& k : cases) EXPECT_HR(k.expected, k.result) << k.what;
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(Texts(c.get()), (std::vector<std::u16string>{u"a", u"b"}));
}

TEST(PortableStringCollection, RemovesRanges) {
  struct Case {
    std::vector<const char16_t*> start;
    uint64_t first;
    uint64_t last;
    int32_t expected;
    // Held as strings, not pointers, so that comparing with Texts compares contents.
    std::vector<std::u16string> left;
  };
  const Case cases[] = {
      {{u"a", u"b"}, 2, 2, MX_E_OUTOFRANGE, {u"a", u"b"}},  // first at the end
      {{u"a", u"b"}, 1, 1, MX_S_OK, {u"a", u"b"}},          // empty range
      {{u"a", u"b", u"c"}, 1, 2, MX_S_OK, {u"a", u"c"}},
      {{u"a", u"b", u"c"}, 1, 3, MX_S_OK, {u"a"}},
      {{u"a", u"b", u"c"}, 0, 3, MX_S_OK, {}},
      {{u"a", u"b", u"c"}, 0, 4, MX_E_OUTOFRANGE, {u"a", u"b", u"c"}},  // last past the end
      {{u"a", u"b", u"c"}, 2, 1, MX_E_OUTOFRANGE, {u"a", u"b", u"c"}},  // first after last
      {{}, 0, 0, MX_E_OUTOFRANGE, {}},
  };
  for (const Case& k : cases) {
    // Each row needs its own collection because a successful removal changes it. The entries are
    // checked after refused calls too, which must remove nothing.
    CmxPtr<CmxStringVector_i> c = NewCollection(k.start);
    EXPECT_HR(k.expected, c->RemoveRange(k.first, k.last)) << k.first << ".." << k.last;
    EXPECT_EQ(Texts(c.get()), k.left) << k.first << ".." << k.last;
  }

  CmxPtr<CmxStringVector_i> c = NewCollection({u"a", u"b", u"c"});
  EXPECT_HR(MX_E_OUTOFRANGE, c->RemoveAt(5));
  EXPECT_HR(MX_E_OUTOFRANGE, c->RemoveAt(UINT64_MAX));  // index + 1 wraps
  EXPECT_HR(MX_S_OK, c->RemoveAt(0));
  EXPECT_EQ(Texts(c.get()), (std::vector<std::u16string>{u"b", u"c"}));
}

TEST(PortableStringCollection, SharedEntriesOutliveTheirRemoval) {
  CmxPtr<CmxStringVector_i> c = NewCollection({u"a", u"b", u"c"});
  CmxPtr<CmxString_i> kept;
  // The pointer holds its own reference, so the string survives when the collection lets go of it,
  // first through Resize and then through Clear.
  EXPECT_HR(MX_S_OK, c->GetAt(2, kept.Put()));
  EXPECT_HR(MX_S_OK, c->Resize(1));  // shrinking releases the collection's references
  EXPECT_EQ(c->GetCount(), 1u);
  EXPECT_EQ(Text(kept.get()), u"c");
  EXPECT_HR(MX_S_OK, c->Clear());
  EXPECT_TRUE(c->IsEmpty());
  EXPECT_EQ(Text(kept.get()), u"c");
}

TEST(PortableStringCollection, StorageOperationsKeepTheEntries) {
  CmxPtr<CmxStringVector_i> c = NewCollection();
  // Reserve affects capacity only; the count stays 0 and the texts added below start at index 0.
  EXPECT_HR(MX_S_OK, c->Reserve(100));
  EXPECT_TRUE(c->IsEmpty());
  for (const char16_t* text : {u"a", u"b", u"c", u"d", u"e"}) EXPECT_HR(MX_S_OK, c->AddText(text));
  // Leaves two entries without a string at the end, so Compact has to carry such entries over as
  // well as filled ones.
  EXPECT_HR(MX_S_OK, c->Resize(7));
  EXPECT_HR(MX_S_OK, c->Compact());
  EXPECT_EQ(Texts(c.get()), (std::vector<std::u16string>{u"a", u"b", u"c", u"d", u"e", u"", u""}));
  EXPECT_HR(MX_S_OK, c->Resize(2));
  EXPECT_HR(MX_S_OK, c->Compact());
  EXPECT_EQ(Texts(c.get()), (std::vector<std::u16string>{u"a", u"b"}));
  // Growing by one at a time keeps order over several reallocations.
  for (int i = 0; i < 50; ++i) EXPECT_HR(MX_S_OK, c->AddText(u"n"));
  EXPECT_EQ(c->GetCount(), 52u);
  EXPECT_EQ(std::u16string(c->GetTextAt(1)), u"b");
}

// Every allocation an operation makes is failed in turn: each failure must
// give MX_E_OUTOFMEMORY and leave the entries as they were.
TEST(PortableStringCollection, AllocationFailuresChangeNothing) {
  struct Case {
    const char* what;
    int32_t (*call)(CmxStringVector_i* c);
  };
  const Case cases[] = {
      {"AddText", [](CmxStringVector_i* c) { return c->AddText(kLong.c_str()); }},
      {"AddText short", [](CmxStringVector_i* c) { return c->AddText(u"s"); }},
      {"Resize", [](CmxStringVector_i* c) { return c->Resize(100); }},
      {"Reserve", [](CmxStringVector_i* c) { return c->Reserve(100); }},
      {"Compact", [](CmxStringVector_i* c) { return c->Compact(); }},
      {"AssignTextAt a null entry",
       [](CmxStringVector_i* c) { return c->AssignTextAt(2, kLong.c_str()); }},
  };
  for (const Case& k : cases) {
    bool succeeded = false;
    bool failed = false;
    // Lets a growing number of allocations succeed before one fails, until the operation gets all
    // it needs. One that makes two allocations fails at 0 and 1 and succeeds at 2. The limit of 10
    // ends the loop if success never comes.
    for (long successes = 0; !succeeded && successes < 10; ++successes) {
      // Rebuilt for every round, before the guard exists, so that setup cannot fail and one round
      // leaves nothing behind for the next.
      CmxPtr<CmxStringVector_i> c = NewCollection({u"a", u"b"});
      // The third entry holds no string. AssignTextAt on index 2 then has to create the string as
      // well as store the text, which gives it more than one place to fail.
      ASSERT_HR(MX_S_OK, c->Resize(3));
      int32_t result = MX_S_OK;
      {
        concord_test::FailAllocationsAfter fail(successes);
        result = k.call(c.get());
      }
      if (result == MX_S_OK) {
        succeeded = true;
        continue;
      }
      failed = true;
      EXPECT_HR(MX_E_OUTOFMEMORY, result) << k.what << " after " << successes;
      // The last entry must still read as empty, so a text that was only partly assigned would
      // show up here.
      EXPECT_EQ(Texts(c.get()), (std::vector<std::u16string>{u"a", u"b", u""}))
          << k.what << " after " << successes;
    }
    // Needs both outcomes. Without a failure the operation never allocated and the row proved
    // nothing; without a success the loop ran into its limit before covering every allocation.
    EXPECT_TRUE(failed && succeeded) << k.what;
  }
}

}  // namespace
