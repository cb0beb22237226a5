// SPDX-License-Identifier: MIT
// The test host's variant stands in for every caller's value, so it must
// agree with the library's variant on every type: each value travels host ->
// library -> host and must come back unchanged, with its type code.
#include "support/host_variant.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "runtime/com_ptr.h"
#include "support/host_iim_block.h"
#include "support/result_assert.h"
#include "values/variant.h"

namespace concord_test {
namespace {

using mxCOMNs::CmxPtr;

// One row drives a whole round trip: `set` fills a host variant once, and `holds` is then asked of
// that variant, the library's copy, the copy that comes back and a clone. Both take the interface
// pointer, so one check serves either implementation.
struct TypeCase {
  const char* name;
  uint16_t type;
  std::function<int32_t(CmxVariant_i*)> set;
  // True when the value read back through the interface is the one set.
  std::function<bool(CmxVariant_i*)> holds;
};

// T is named by the caller, so a plain literal such as 0x41 converts to the getter's exact type,
// while Get is deduced as a pointer to the interface method.
template <class T, class Get>
bool ScalarIs(CmxVariant_i* v, Get get, T expected) {
  // Starts at zero, which no scalar row expects, so a getter that reports success without writing
  // still fails the check.
  T got{};
  return CMX_SUCCEEDED((v->*get)(&got)) && got == expected;
}

// Checks length and elements in place, through the pointer the getter hands out; nothing is freed
// here.
template <class T, class Get>
bool ArrayIs(CmxVariant_i* v, Get get, std::vector<T> expected) {
  const T* got = nullptr;
  uint32_t count = 0;
  // The count must be compared before the elements, because std::equal takes its length from
  // `expected` alone and would read past a shorter array. With an empty `expected` it dereferences
  // nothing.
  if (CMX_FAILED((v->*get)(&got, &count)) || count != expected.size()) return false;
  return std::equal(expected.begin(), expected.end(), got);
}

// The samples include a byte above 0x7f, negative numbers, an empty text between two others and a
// non-ASCII letter, so sign, element position and character width all matter.
const uint8_t kBytes[] = {1, 0xff, 0x41};
const int16_t kShorts[] = {-1, 2};
const double kDoubles[] = {0.5, -1e300};
const char16_t* const kTexts[] = {u"Ann", u"", u"B\u00f6"};

// Many values are picked to expose a wrong width or sign: 0xfffffffe read as signed would be -2,
// and 0x100000002 cut to 32 bits would be 2. The fractions are exact in binary, so plain equality
// is enough.
std::vector<TypeCase> Cases() {
  using V = CmxVariant_i;
  return {
      {"UInt8", CMX_VT_UINT8, [](V* v) { return v->SetUInt8(0x41); },
       [](V* v) { return ScalarIs<uint8_t>(v, &V::GetUInt8, 0x41); }},
      // Same byte, other type code: the getter of the other type refuses it.
      {"Undefined", CMX_VT_UNDEFINED, [](V* v) { return v->SetUndefined(0x41); },
       [](V* v) {
         // The refusal is part of `holds`, so the library's variant has to give the same error
         // code as the host's.
         uint8_t b = 0;
         return ScalarIs<uint8_t>(v, &V::GetUndefined, 0x41) && v->GetUInt8(&b) == MX_E_POINTER;
       }},
      {"Text", CMX_VT_TEXT, [](V* v) { return v->SetText(u"(c) Ann"); },
       [](V* v) {
         // The characters are compared, since a copy has its own address. The string is built only
         // after the getter succeeded, as constructing it from null is undefined.
         const char16_t* t = nullptr;
         return CMX_SUCCEEDED(v->GetText(&t)) && std::u16string(t) == u"(c) Ann";
       }},
      {"UInt16", CMX_VT_UINT16, [](V* v) { return v->SetUInt16(7); },
       [](V* v) { return ScalarIs<uint16_t>(v, &V::GetUInt16, 7); }},
      {"UInt32", CMX_VT_UINT32, [](V* v) { return v->SetUInt32(0xfffffffe); },
       [](V* v) { return ScalarIs<uint32_t>(v, &V::GetUInt32, 0xfffffffe); }},
      {"Rational", CMX_VT_RATIONAL, [](V* v) { return v->SetRational(0x100000002ull); },
       [](V* v) { return ScalarIs<uint64_t>(v, &V::GetRational, 0x100000002ull); }},
      {"Int8", CMX_VT_INT8, [](V* v) { return v->SetInt8(-5); },
       [](V* v) { return ScalarIs<int8_t>(v, &V::GetInt8, -5); }},
      {"Int16", CMX_VT_INT16, [](V* v) { return v->SetInt16(-300); },
       [](V* v) { return ScalarIs<int16_t>(v, &V::GetInt16, -300); }},
      {"Int32", CMX_VT_INT32, [](V* v) { return v->SetInt32(-70000); },
       [](V* v) { return ScalarIs<int32_t>(v, &V::GetInt32, -70000); }},
      {"SRational", CMX_VT_SRATIONAL, [](V* v) { return v->SetSRational(-2); },
       [](V* v) { return ScalarIs<int64_t>(v, &V::GetSRational, -2); }},
      {"Float", CMX_VT_FLOAT, [](V* v) { return v->SetFloat(1.5f); },
       [](V* v) { return ScalarIs<float>(v, &V::GetFloat, 1.5f); }},
      {"Double", CMX_VT_DOUBLE, [](V* v) { return v->SetDouble(-0.25); },
       [](V* v) { return ScalarIs<double>(v, &V::GetDouble, -0.25); }},
      {"UInt64", CMX_VT_UINT64, [](V* v) { return v->SetUInt64(~0ull); },
       [](V* v) { return ScalarIs<uint64_t>(v, &V::GetUInt64, ~0ull); }},
      {"Int64", CMX_VT_INT64, [](V* v) { return v->SetInt64(INT64_MIN); },
       [](V* v) { return ScalarIs<int64_t>(v, &V::GetInt64, INT64_MIN); }},
      {"UInt8 array", CMX_VT_ARRAY | CMX_VT_UINT8, [](V* v) { return v->SetUInt8Array(kBytes, 3); },
       [](V* v) {
         return ArrayIs<uint8_t>(v, &V::GetUInt8Array, {1, 0xff, 0x41});
       }},
      {"Undefined array", CMX_VT_ARRAY | CMX_VT_UNDEFINED,
       [](V* v) { return v->SetUndefinedArray(kBytes, 3); },
       [](V* v) {
         return ArrayIs<uint8_t>(v, &V::GetUndefinedArray, {1, 0xff, 0x41});
       }},
      {"empty UInt8 array", CMX_VT_ARRAY | CMX_VT_UINT8,
       [](V* v) { return v->SetUInt8Array(kBytes, 0); },
       [](V* v) { return ArrayIs<uint8_t>(v, &V::GetUInt8Array, {}); }},
      {"Int16 array", CMX_VT_ARRAY | CMX_VT_INT16,
       [](V* v) { return v->SetInt16Array(kShorts, 2); },
       [](V* v) {
         return ArrayIs<int16_t>(v, &V::GetInt16Array, {-1, 2});
       }},
      {"Double array", CMX_VT_ARRAY | CMX_VT_DOUBLE,
       [](V* v) { return v->SetDoubleArray(kDoubles, 2); },
       [](V* v) {
         return ArrayIs<double>(v, &V::GetDoubleArray, {0.5, -1e300});
       }},
      {"Text array", CMX_VT_ARRAY | CMX_VT_TEXT, [](V* v) { return v->SetTextArray(kTexts, 3); },
       [](V* v) {
         const char16_t* const* t = nullptr;
         uint32_t n = 0;
         // The count is tested first because the next operands index three elements.
         return CMX_SUCCEEDED(v->GetTextArray(&t, &n)) && n == 3 &&
                std::u16string(t[0]) == u"Ann" && std::u16string(t[1]).empty() &&
                std::u16string(t[2]) == u"B\u00f6";
       }},
  };
}

// A failed ASSERT ends the whole test, not just the current row; the trace names the row that was
// reached.
TEST(HostVariant, EveryTypeTravelsThroughTheLibrarysVariantAndBack) {
  for (const TypeCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    HostVariant host;
    ASSERT_HR(MX_S_OK, c.set(&host));
    uint16_t type = 0;
    ASSERT_HR(MX_S_OK, host.GetType(&type));
    EXPECT_EQ(type, c.type);
    // Checked before any copying, so a setter or getter fault in the host is not mistaken for a
    // fault in the transfer.
    EXPECT_TRUE(c.holds(&host));

    CmxPtr<CmxVariant_i> library;
    ASSERT_HR(MX_S_OK, mxCOMNs::CreateVariant(library.Put()));
    // The source writes itself into the destination through the interface, so this leg uses the
    // library's setters and the next leg the host's.
    ASSERT_HR(MX_S_OK, host.CopyTo(library.get()));
    EXPECT_TRUE(c.holds(library.get()));
    HostVariant back;
    ASSERT_HR(MX_S_OK, library->CopyTo(&back));
    EXPECT_EQ(back.Type(), c.type);
    EXPECT_TRUE(c.holds(&back));

    uint32_t host_count = 0, library_count = 0;
    host.GetCount(&host_count);
    library->GetCount(&library_count);
    // A row carries no expected count, so the two implementations are held against each other.
    EXPECT_EQ(host_count, library_count);

    CmxPtr<CmxVariant_i> clone;
    ASSERT_HR(MX_S_OK, host.Clone(clone.Put()));
    EXPECT_TRUE(c.holds(clone.get()));
  }
}

TEST(HostVariant, RefusesWhatItDoesNotHoldAndNullArguments) {
  HostVariant v;
  uint16_t type = 1;
  // Starts at one so that the zero expected below must have been written by the call.
  uint32_t count = 1;
  EXPECT_HR(MX_S_OK, v.GetType(&type));
  EXPECT_HR(MX_S_OK, v.GetCount(&count));
  EXPECT_EQ(type, CMX_VT_EMPTY);
  EXPECT_EQ(count, 0u);
  const char16_t* text = nullptr;
  EXPECT_HR(MX_E_POINTER, v.GetText(&text));

  ASSERT_HR(MX_S_OK, v.SetUInt16(7));
  int16_t signed_value = 0;
  const uint16_t* elements = nullptr;
  // Same width but other sign: the getters match the type code and do not convert.
  EXPECT_HR(MX_E_POINTER, v.GetInt16(&signed_value));
  // A scalar is not served as an array of one element.
  EXPECT_HR(MX_E_POINTER, v.GetUInt16Array(&elements, &count));
  EXPECT_HR(MX_E_POINTER, v.GetUInt16(nullptr));
  EXPECT_HR(MX_E_POINTER, v.SetText(nullptr));
  // Null is refused even with a count of zero; an empty array needs a real pointer, as in the
  // "empty UInt8 array" row.
  EXPECT_HR(MX_E_POINTER, v.SetUInt8Array(nullptr, 0));
  EXPECT_HR(MX_E_POINTER, v.SetObject(nullptr));
  EXPECT_HR(MX_E_POINTER, v.CopyTo(nullptr));
  EXPECT_HR(MX_E_POINTER, v.Clone(nullptr));
  EXPECT_EQ(v.Type(), CMX_VT_UINT16) << "failed setters leave the value";

  // An empty source leaves the destination alone.
  HostVariant empty;
  // The call still reports success, so its result does not tell a caller that nothing was copied.
  EXPECT_HR(MX_S_OK, empty.CopyTo(&v));
  EXPECT_EQ(v.Type(), CMX_VT_UINT16);

  // Starts non-null to show that a refused query clears the output pointer.
  void* other = &v;
  EXPECT_HR(MX_E_NOINTERFACE, v.QueryInterface(&IID_CmxString_i, &other));
  EXPECT_EQ(other, nullptr);
}

TEST(HostVariant, OwnItsElementsAndAcceptItsOwnStorageBack) {
  HostVariant v;
  ASSERT_HR(MX_S_OK, v.SetTexts({u"Ann", u"Bo"}));
  const char16_t* const* texts = nullptr;
  uint32_t count = 0;
  ASSERT_HR(MX_S_OK, v.GetTextArray(&texts, &count));
  // `texts` points into the storage this call replaces, so the setter has to copy the elements
  // before it lets the old ones go.
  ASSERT_HR(MX_S_OK, v.SetTextArray(texts, count));
  EXPECT_EQ(v.AsTexts(), (std::vector<std::u16string>{u"Ann", u"Bo"}));
  // Fetched again because the earlier pointers belonged to the replaced array.
  ASSERT_HR(MX_S_OK, v.GetTextArray(&texts, &count));
  // The same hazard across a type change: one element of the array becomes the single text.
  ASSERT_HR(MX_S_OK, v.SetText(texts[1]));
  EXPECT_EQ(v.AsText(), u"Bo");
}

// The block's count starts at 1 for the test itself, and each step below adds or drops a known
// number of references.
TEST(HostVariant, ObjectsAreCountedOncePerHold) {
  HostIimBlock block;
  {
    HostVariant v;
    ASSERT_HR(MX_S_OK, v.SetObject(&block));
    EXPECT_EQ(block.References(), 2u);
    CmxUnknown_i* out = nullptr;
    ASSERT_HR(MX_S_OK, v.GetObject(&out));
    EXPECT_EQ(block.References(), 3u);
    out->Release();
    // The new hold is added and the old one dropped, so the count stays at 2.
    ASSERT_HR(MX_S_OK, v.SetObject(&block));  // the same object again
    EXPECT_EQ(block.References(), 2u);

    CmxUnknown_i* const objects[] = {&block, nullptr, &block};
    // The array replaces the single object: 2 - 1 + 2 = 3. The null element is accepted and adds
    // nothing.
    ASSERT_HR(MX_S_OK, v.SetObjectArray(objects, 3));
    EXPECT_EQ(block.References(), 3u);
    CmxPtr<CmxVariant_i> library;
    ASSERT_HR(MX_S_OK, mxCOMNs::CreateVariant(library.Put()));
    ASSERT_HR(MX_S_OK, v.CopyTo(library.get()));
    // The library's copy holds both non-null elements for itself: 3 + 2 = 5.
    EXPECT_EQ(block.References(), 5u);
  }
  // Both variants have left the scope and returned their four references.
  EXPECT_EQ(block.References(), 1u);

  // A heap variant begins with one reference owned by the caller. The Release that returns 0 also
  // gives up the block, and `heap` must not be used after it.
  HostVariant* heap = HostVariant::Create();
  ASSERT_HR(MX_S_OK, heap->SetObject(&block));
  EXPECT_EQ(heap->AddRef(), 2u);
  EXPECT_EQ(heap->Release(), 1u);
  EXPECT_EQ(heap->Release(), 0u);
  EXPECT_EQ(block.References(), 1u);
}

}  // namespace
}  // namespace concord_test
