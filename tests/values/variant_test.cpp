// SPDX-License-Identifier: MIT
// The variant as a host sees it: created through the object model and used
// only through CmxVariant_i.
#include "values/variant.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <ostream>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "concord/concord.h"
#include "runtime/com_ptr.h"
#include "support/allocation_failure.h"
#include "support/result_assert.h"

namespace {

using mxCOMNs::CmxPtr;
using Variant = CmxPtr<CmxVariant_i>;

// Creates the object through its factory, asking for the variant interface by its identifier. The
// result is checked without stopping, because the function has to return something; the later
// steps of a test then run on whatever pointer came back.
Variant NewVariant() {
  Variant v;
  EXPECT_HR(MX_S_OK, mxCOMNs::CmxVariantObject::CreateInstance(&IID_CmxVariant_i, v.PutVoid()));
  return v;
}

uint16_t TypeOf(CmxVariant_i* v) {
  // Starts at a value that is not one of the type codes used here, so a GetType that reports
  // success without writing shows up in the caller's comparison. CountOf does the same with
  // 0xFFFFFFFF.
  uint16_t type = 0xFFFF;
  EXPECT_HR(MX_S_OK, v->GetType(&type));
  return type;
}

uint32_t CountOf(CmxVariant_i* v) {
  uint32_t count = 0xFFFFFFFF;
  EXPECT_HR(MX_S_OK, v->GetCount(&count));
  return count;
}

// A minimal host object whose only job is to count its references.
class CountingObject final : public CmxUnknown_i {
 public:
  // Knows the root identity alone. A null out-pointer is refused before anything is written, a
  // refusal clears *out, and success takes a reference that the caller must release.
  int32_t QueryInterface(const CmxIID* iid, void** out) override {
    if (out == nullptr) return MX_E_POINTER;
    if (*iid != IID_CmxUnknown_i) {
      *out = nullptr;
      return MX_E_NOINTERFACE;
    }
    *out = this;
    AddRef();
    return MX_S_OK;
  }
  uint32_t AddRef() override { return ++refs_; }
  // Reaching zero deletes nothing: the tests keep these objects on the stack and read refs() after
  // the variants are gone. A surplus release therefore shows as a wrong count instead of
  // destroying the object.
  uint32_t Release() override { return --refs_; }
  uint32_t refs() const { return refs_; }

 private:
  // Expected counts in the tests are this 1 plus what the variants hold, so one variant holding
  // the object once gives 2.
  uint32_t refs_ = 1;  // the test's own
};

// Every getter, each called with valid out-pointers; the result tells
// whether the getter accepted the variant's type.
struct Probe {
  // The type code whose getter `call` wraps. An array code is the scalar code with 0x1000 added:
  // 13 becomes 0x100D, 7 becomes 0x1007.
  uint16_t code;
  std::function<int32_t(CmxVariant_i*)> call;
};

// T is deduced from the getter's out-parameter, so one template wraps getters of numbers, texts
// and objects alike. The value read is thrown away; only the result code matters.
template <class T>
Probe ScalarProbe(uint16_t code, int32_t (CmxVariant_i::*get)(T*)) {
  return {code, [get](CmxVariant_i* v) -> int32_t {
            T out{};
            const int32_t result = (v->*get)(&out);
            // GetObject hands out a new reference on success, which has to be given back or
            // probing would change the count. The test is made at compile time because the other T
            // have no Release to call.
            if constexpr (std::is_same_v<T, CmxUnknown_i*>) {
              if (result == MX_S_OK) out->Release();
            }
            return result;
          }};
}

// Array getters lend a pointer into the variant and add no references, even for objects, so there
// is nothing to give back here.
template <class T>
Probe ArrayProbe(uint16_t code, int32_t (CmxVariant_i::*get)(const T**, uint32_t*)) {
  return {code, [get](CmxVariant_i* v) {
            const T* elements = nullptr;
            uint32_t count = 0;
            return (v->*get)(&elements, &count);
          }};
}

const std::vector<Probe>& AllProbes() {
  // Built on the first call and shared by later ones. The codes in the table are distinct, so a
  // stored code matches one probe at most.
  static const std::vector<Probe> probes = {
      ScalarProbe(13, &CmxVariant_i::GetObject),
      ScalarProbe(12, &CmxVariant_i::GetDouble),
      ScalarProbe(11, &CmxVariant_i::GetFloat),
      ScalarProbe(10, &CmxVariant_i::GetSRational),
      ScalarProbe(9, &CmxVariant_i::GetInt32),
      ScalarProbe(8, &CmxVariant_i::GetInt16),
      ScalarProbe(6, &CmxVariant_i::GetInt8),
      ScalarProbe(5, &CmxVariant_i::GetRational),
      ScalarProbe(4, &CmxVariant_i::GetUInt32),
      ScalarProbe(3, &CmxVariant_i::GetUInt16),
      ScalarProbe(2, &CmxVariant_i::GetText),
      ScalarProbe(1, &CmxVariant_i::GetUInt8),
      ScalarProbe(15, &CmxVariant_i::GetInt64),
      ScalarProbe(14, &CmxVariant_i::GetUInt64),
      ScalarProbe(7, &CmxVariant_i::GetUndefined),
      ArrayProbe(0x100D, &CmxVariant_i::GetObjectArray),
      ArrayProbe(0x100C, &CmxVariant_i::GetDoubleArray),
      ArrayProbe(0x100B, &CmxVariant_i::GetFloatArray),
      ArrayProbe(0x100A, &CmxVariant_i::GetSRationalArray),
      ArrayProbe(0x1009, &CmxVariant_i::GetInt32Array),
      ArrayProbe(0x1008, &CmxVariant_i::GetInt16Array),
      ArrayProbe(0x1006, &CmxVariant_i::GetInt8Array),
      ArrayProbe(0x1005, &CmxVariant_i::GetRationalArray),
      ArrayProbe(0x1004, &CmxVariant_i::GetUInt32Array),
      ArrayProbe(0x1003, &CmxVariant_i::GetUInt16Array),
      ArrayProbe(0x1002, &CmxVariant_i::GetTextArray),
      ArrayProbe(0x1001, &CmxVariant_i::GetUInt8Array),
      ArrayProbe(0x100F, &CmxVariant_i::GetInt64Array),
      ArrayProbe(0x100E, &CmxVariant_i::GetUInt64Array),
      ArrayProbe(0x1007, &CmxVariant_i::GetUndefinedArray),
  };
  return probes;
}

// Only the getter of the stored code accepts; every other one refuses.
void ExpectOnlyGetterFor(CmxVariant_i* v, uint16_t code) {
  // A getter of the wrong type answers MX_E_POINTER, the same code as for a null out-pointer. With
  // code 1 stored, GetUInt8 succeeds while GetUndefined (7) is refused, although both read a byte.
  // Passing 0 matches no probe, so all getters must refuse.
  for (const Probe& probe : AllProbes()) {
    EXPECT_HR(probe.code == code ? MX_S_OK : MX_E_POINTER, probe.call(v))
        << "getter of type 0x" << std::hex << probe.code;
  }
}

// ---------------------------------------------------------------------------
// One value of one type: how to store it and how to check it came back.

struct ValueCase {
  // Becomes the last part of the test name, so it must be unique among the cases and use only
  // characters that GoogleTest accepts there: letters, digits and underscores.
  std::string name;
  uint16_t code;
  // What GetCount must report: 1 for a scalar or a text whatever its length, the number of
  // elements for an array, which may be 0.
  uint32_t count;
  std::function<int32_t(CmxVariant_i*)> set;
  std::function<void(CmxVariant_i*)> expect;
  // Gives the variant its own storage back through the setter.
  std::function<int32_t(CmxVariant_i*)> set_from_own;
  // Calls the matching getter with a null out-pointer.
  std::function<int32_t(CmxVariant_i*)> get_null;
};

// GoogleTest finds this operator when it prints a parameter; without it a failing case would be
// shown as raw bytes.
std::ostream& operator<<(std::ostream& os, const ValueCase& c) { return os << c.name; }

// Texts are compared by content, since the variant's copy lies at another address than the
// original and comparing pointers would fail. Other element types are compared with ==.
template <class T>
void ExpectElementEq(const T& expected, const T& actual) {
  if constexpr (std::is_same_v<T, const char16_t*>) {
    EXPECT_EQ(std::u16string(expected), std::u16string(actual));
  } else {
    EXPECT_EQ(expected, actual);
  }
}

// Callers name T explicitly: a literal such as 7 is an int, which would contradict the uint16_t
// deduced from the setter.
template <class T>
ValueCase Scalar(std::string name, uint16_t code, int32_t (CmxVariant_i::*set)(T),
                 int32_t (CmxVariant_i::*get)(T*), T value) {
  ValueCase c;
  c.name = std::move(name);
  c.code = code;
  c.count = 1;
  // Captures by value, as the lambdas below do too: the case outlives this function, and
  // references to its parameters would dangle.
  c.set = [=](CmxVariant_i* v) { return (v->*set)(value); };
  c.expect = [=](CmxVariant_i* v) {
    T out{};
    ASSERT_HR(MX_S_OK, (v->*get)(&out));
    if constexpr (std::is_floating_point_v<T>) {
      // Compares the representation, which unlike == tells -0.0 from 0.0 and does not fail on a
      // NaN that came back unchanged.
      EXPECT_EQ(0, std::memcmp(&value, &out, sizeof value));  // bit for bit
    } else {
      EXPECT_EQ(value, out);
    }
  };
  // For a scalar the value passes through a local, so the setter sees no pointer into the variant.
  // Text and Array do the same round trip with the variant's own storage.
  c.set_from_own = [=](CmxVariant_i* v) {
    T out{};
    const int32_t got = (v->*get)(&out);
    return got != MX_S_OK ? got : (v->*set)(out);
  };
  c.get_null = [=](CmxVariant_i* v) { return (v->*get)(nullptr); };
  return c;
}

ValueCase Text(std::string name, std::u16string text) {
  ValueCase c;
  c.name = std::move(name);
  c.code = CMX_VT_TEXT;
  c.count = 1;
  // The lambda owns its copy of the string, so the pointer from c_str() is valid for the whole
  // call.
  c.set = [=](CmxVariant_i* v) { return v->SetText(text.c_str()); };
  c.expect = [=](CmxVariant_i* v) {
    const char16_t* out = nullptr;
    ASSERT_HR(MX_S_OK, v->GetText(&out));
    ASSERT_NE(nullptr, out);
    EXPECT_EQ(text, std::u16string(out));
  };
  // `out` points into the storage that SetText is about to replace. The setter has to copy the
  // text before it frees the old one, or it would read released memory.
  c.set_from_own = [](CmxVariant_i* v) {
    const char16_t* out = nullptr;
    const int32_t got = v->GetText(&out);
    return got != MX_S_OK ? got : v->SetText(out);
  };
  c.get_null = [](CmxVariant_i* v) { return v->GetText(nullptr); };
  return c;
}

// The elements are kept alive by the case itself (texts by `storage`).
template <class T>
ValueCase Array(std::string name, uint16_t code, int32_t (CmxVariant_i::*set)(const T*, uint32_t),
                int32_t (CmxVariant_i::*get)(const T**, uint32_t*), std::vector<T> values) {
  ValueCase c;
  c.name = std::move(name);
  c.code = code;
  c.count = static_cast<uint32_t>(values.size());
  // Shared, because the lambdas and the copies made of the case must refer to one vector. With a
  // vector captured by value, each lambda would have its own elements, and the address check in
  // `expect` would compare against a buffer the setter was not given.
  auto shared = std::make_shared<std::vector<T>>(std::move(values));
  c.set = [=](CmxVariant_i* v) {
    // An empty vector may return null from data(), and the array setters refuse null even with
    // count 0. A valid pointer to one unused element lets the empty case reach the setter's normal
    // path.
    static const T kNone{};
    return (v->*set)(shared->empty() ? &kNone : shared->data(), uint32_t(shared->size()));
  };
  c.expect = [=](CmxVariant_i* v) {
    const T* out = nullptr;
    uint32_t count = 0;
    ASSERT_HR(MX_S_OK, (v->*get)(&out, &count));
    // Stops here on a mismatch, since the loop below indexes the expected elements up to `count`.
    ASSERT_EQ(shared->size(), count);
    ASSERT_NE(nullptr, out) << "storage is allocated even for count 0";
    EXPECT_NE(static_cast<const void*>(shared->data()), static_cast<const void*>(out))
        << "the variant keeps its own copy";
    for (uint32_t i = 0; i < count; ++i) ExpectElementEq((*shared)[i], out[i]);
  };
  c.set_from_own = [=](CmxVariant_i* v) {
    const T* out = nullptr;
    uint32_t count = 0;
    const int32_t got = (v->*get)(&out, &count);
    return got != MX_S_OK ? got : (v->*set)(out, count);
  };
  // Leaves out one out-pointer at a time. If the two refusals differ, MX_E_FAIL is returned, which
  // does not match the MX_E_POINTER the test expects; so a getter that checks just one of them
  // fails the test.
  c.get_null = [=](CmxVariant_i* v) {
    const T* out = nullptr;
    uint32_t count = 0;
    const int32_t a = (v->*get)(nullptr, &count);
    const int32_t b = (v->*get)(&out, nullptr);
    return a == b ? a : MX_E_FAIL;
  };
  return c;
}

// The text arrays hold bare pointers to these constants, which works because they live as long as
// the program.
const char16_t kAlpha[] = u"alpha";
const char16_t kEmptyText[] = u"";
// The last special character takes two UTF-16 units and the other takes one, so a copy has to
// count units, not characters.
const char16_t kLong[] = u"a longer text with \u00e9 and \U0001F600 in it";

// One or more cases for each type code except the object ones, 13 and 0x100D, whose reference
// counts need the separate tests below. Values sit at limits or have unequal parts:
// 0x0000000300000004 would come back different if its halves were swapped.
std::vector<ValueCase> ValueCases() {
  constexpr uint64_t kU64Max = std::numeric_limits<uint64_t>::max();
  constexpr int64_t kI64Min = std::numeric_limits<int64_t>::min();
  return {
      Scalar<double>("Double", 12, &CmxVariant_i::SetDouble, &CmxVariant_i::GetDouble, -1.5e300),
      Scalar<float>("Float", 11, &CmxVariant_i::SetFloat, &CmxVariant_i::GetFloat, 2.5f),
      Scalar<int64_t>("SRational", 10, &CmxVariant_i::SetSRational, &CmxVariant_i::GetSRational,
                      kI64Min),
      Scalar<int32_t>("Int32", 9, &CmxVariant_i::SetInt32, &CmxVariant_i::GetInt32, -70000),
      Scalar<int16_t>("Int16", 8, &CmxVariant_i::SetInt16, &CmxVariant_i::GetInt16, -300),
      Scalar<int8_t>("Int8", 6, &CmxVariant_i::SetInt8, &CmxVariant_i::GetInt8, -128),
      Scalar<uint64_t>("Rational", 5, &CmxVariant_i::SetRational, &CmxVariant_i::GetRational,
                       0x0000000300000004u),
      Scalar<uint32_t>("UInt32", 4, &CmxVariant_i::SetUInt32, &CmxVariant_i::GetUInt32,
                       0xFFFFFFFFu),
      Scalar<uint16_t>("UInt16", 3, &CmxVariant_i::SetUInt16, &CmxVariant_i::GetUInt16, 7),
      Text("Text", kAlpha),
      Text("EmptyText", kEmptyText),  // count 1, a lone NUL
      Text("LongText", kLong),
      Scalar<uint8_t>("UInt8", 1, &CmxVariant_i::SetUInt8, &CmxVariant_i::GetUInt8, 0x41),
      Scalar<int64_t>("Int64", 15, &CmxVariant_i::SetInt64, &CmxVariant_i::GetInt64, -2),
      Scalar<uint64_t>("UInt64", 14, &CmxVariant_i::SetUInt64, &CmxVariant_i::GetUInt64, kU64Max),
      // Same byte as UInt8 above, different code.
      Scalar<uint8_t>("Undefined", 7, &CmxVariant_i::SetUndefined, &CmxVariant_i::GetUndefined,
                      0x41),
      Array<double>("DoubleArray", 0x100C, &CmxVariant_i::SetDoubleArray,
                    &CmxVariant_i::GetDoubleArray, {1.0, -0.0, 1e-310}),
      Array<float>("FloatArray", 0x100B, &CmxVariant_i::SetFloatArray, &CmxVariant_i::GetFloatArray,
                   {3.5f, -1.0f}),
      Array<int64_t>("SRationalArray", 0x100A, &CmxVariant_i::SetSRationalArray,
                     &CmxVariant_i::GetSRationalArray, {kI64Min, 0, 5}),
      Array<int32_t>("Int32Array", 0x1009, &CmxVariant_i::SetInt32Array,
                     &CmxVariant_i::GetInt32Array, {-1, 2, 3, 4}),
      Array<int16_t>("Int16Array", 0x1008, &CmxVariant_i::SetInt16Array,
                     &CmxVariant_i::GetInt16Array, {-32768, 32767}),
      Array<int8_t>("Int8Array", 0x1006, &CmxVariant_i::SetInt8Array, &CmxVariant_i::GetInt8Array,
                    {-1, 1}),
      Array<uint64_t>("RationalArray", 0x1005, &CmxVariant_i::SetRationalArray,
                      &CmxVariant_i::GetRationalArray, {kU64Max}),
      Array<uint32_t>("UInt32Array", 0x1004, &CmxVariant_i::SetUInt32Array,
                      &CmxVariant_i::GetUInt32Array, {1, 2}),
      Array<uint16_t>("UInt16Array", 0x1003, &CmxVariant_i::SetUInt16Array,
                      &CmxVariant_i::GetUInt16Array, {7, 8, 9}),
      Array<const char16_t*>("TextArray", 0x1002, &CmxVariant_i::SetTextArray,
                             &CmxVariant_i::GetTextArray, {kAlpha, kEmptyText, kLong}),
      // Decided: an empty text array is stored like every other empty array.
      Array<const char16_t*>("EmptyTextArray", 0x1002, &CmxVariant_i::SetTextArray,
                             &CmxVariant_i::GetTextArray, {}),
      Array<uint8_t>("UInt8Array", 0x1001, &CmxVariant_i::SetUInt8Array,
                     &CmxVariant_i::GetUInt8Array, {0, 255}),
      Array<uint8_t>("EmptyUInt8Array", 0x1001, &CmxVariant_i::SetUInt8Array,
                     &CmxVariant_i::GetUInt8Array, {}),
      Array<int64_t>("Int64Array", 0x100F, &CmxVariant_i::SetInt64Array,
                     &CmxVariant_i::GetInt64Array, {-2, 2}),
      Array<uint64_t>("UInt64Array", 0x100E, &CmxVariant_i::SetUInt64Array,
                      &CmxVariant_i::GetUInt64Array, {0, kU64Max}),
      Array<uint8_t>("UndefinedArray", 0x1007, &CmxVariant_i::SetUndefinedArray,
                     &CmxVariant_i::GetUndefinedArray, {0x41}),
  };
}

// The fixture adds no state; each test builds its own variants, so the cases can run in any order.
class VariantValueTest : public ::testing::TestWithParam<ValueCase> {};

TEST_P(VariantValueTest, SetterStoresTypeAndOnlyItsGetterAnswers) {
  const ValueCase& c = GetParam();
  Variant v = NewVariant();
  // Start from a value that owns storage, so the setter has to free it.
  const char16_t* previous[] = {kAlpha, kLong};
  ASSERT_HR(MX_S_OK, v->SetTextArray(previous, 2));

  ASSERT_HR(MX_S_OK, c.set(v.get()));
  EXPECT_EQ(c.code, TypeOf(v.get()));
  EXPECT_EQ(c.count, CountOf(v.get()));
  c.expect(v.get());
  ExpectOnlyGetterFor(v.get(), c.code);
  // Uses the getter that fits the stored type. Any other would return the same MX_E_POINTER for
  // the type alone and prove nothing about the null check.
  EXPECT_HR(MX_E_POINTER, c.get_null(v.get()));
  c.expect(v.get());  // getters changed nothing
}

// Feeds a variant its own contents. A setter that frees the old storage before copying would pass
// for plain numbers but read freed memory for texts and arrays.
TEST_P(VariantValueTest, OwnStoragePassedBackKeepsTheValue) {
  const ValueCase& c = GetParam();
  Variant v = NewVariant();
  ASSERT_HR(MX_S_OK, c.set(v.get()));
  ASSERT_HR(MX_S_OK, c.set_from_own(v.get()));
  EXPECT_EQ(c.code, TypeOf(v.get()));
  c.expect(v.get());
}

TEST_P(VariantValueTest, CopyToAndCloneGiveIndependentCopies) {
  const ValueCase& c = GetParam();
  Variant source = NewVariant();
  ASSERT_HR(MX_S_OK, c.set(source.get()));

  Variant copy = NewVariant();
  // Gives the destination a value unlike the ones in the cases, so CopyTo has to replace it. Even
  // the UInt16 case differs, with 7 against 99.
  ASSERT_HR(MX_S_OK, copy->SetUInt16(99));
  ASSERT_HR(MX_S_OK, source->CopyTo(copy.get()));
  Variant clone;
  ASSERT_HR(MX_S_OK, source->Clone(clone.Put()));
  ASSERT_TRUE(clone);
  // A Clone that only added a reference to the source would return equal values, so the addresses
  // must differ as well.
  EXPECT_NE(source.get(), clone.get());

  // Once the source lets go of its storage, the copies still hold theirs.
  ASSERT_HR(MX_S_OK, source->Clear());
  // If a copy shared the source's buffer, these reads would now reach freed memory, and a shared
  // object would report type 0.
  for (CmxVariant_i* v : {copy.get(), clone.get()}) {
    EXPECT_EQ(c.code, TypeOf(v));
    EXPECT_EQ(c.count, CountOf(v));
    c.expect(v);
  }
}

// The empty state is type 0 with count 0. That differs from an empty array, which keeps its array
// code and also reports count 0.
TEST_P(VariantValueTest, ClearEmptiesTheVariant) {
  const ValueCase& c = GetParam();
  Variant v = NewVariant();
  ASSERT_HR(MX_S_OK, c.set(v.get()));
  EXPECT_HR(MX_S_OK, v->Clear());
  EXPECT_EQ(0, TypeOf(v.get()));
  EXPECT_EQ(0u, CountOf(v.get()));
  ExpectOnlyGetterFor(v.get(), 0);
  EXPECT_HR(MX_S_OK, v->Clear());  // clearing Empty is fine too
}

// Runs each TEST_P above once per case, with the case name as suffix, such as
// ClearEmptiesTheVariant/EmptyText.
INSTANTIATE_TEST_SUITE_P(AllTypes, VariantValueTest, ::testing::ValuesIn(ValueCases()),
                         [](const auto& info) { return info.param.name; });

TEST(VariantTest, NewVariantIsEmptyAndRefusedByEveryGetter) {
  Variant v = NewVariant();
  EXPECT_EQ(0, TypeOf(v.get()));
  EXPECT_EQ(0u, CountOf(v.get()));
  ExpectOnlyGetterFor(v.get(), 0);
  EXPECT_HR(MX_E_POINTER, v->GetType(nullptr));
  EXPECT_HR(MX_E_POINTER, v->GetCount(nullptr));
  EXPECT_HR(MX_E_POINTER, v->Clone(nullptr));
  // A null destination is refused even though an empty source has nothing to copy, so the argument
  // check must come before the check for emptiness.
  EXPECT_HR(MX_E_POINTER, v->CopyTo(nullptr));
}

TEST(VariantTest, CreateVariantHelperMakesAnEmptyVariant) {
  Variant v;
  ASSERT_HR(MX_S_OK, mxCOMNs::CreateVariant(v.Put()));
  EXPECT_EQ(0, TypeOf(v.get()));
  EXPECT_HR(MX_E_POINTER, mxCOMNs::CreateVariant(nullptr));
}

TEST(VariantTest, AnswersItsOwnAndTheRootIdentityOnly) {
  Variant v = NewVariant();
  void* as_variant = nullptr;
  void* as_root = nullptr;
  ASSERT_HR(MX_S_OK, v->QueryInterface(&IID_CmxVariant_i, &as_variant));
  ASSERT_HR(MX_S_OK, v->QueryInterface(&IID_CmxUnknown_i, &as_root));
  // Both interfaces answer with the same address. The casts further down rely on that when they
  // release the root pointer through CmxVariant_i.
  EXPECT_EQ(static_cast<void*>(v.get()), as_variant);
  EXPECT_EQ(static_cast<void*>(v.get()), as_root);
  // Each successful QueryInterface took a reference; these two calls give them back, leaving the
  // one that `v` holds.
  static_cast<CmxVariant_i*>(as_variant)->Release();
  static_cast<CmxVariant_i*>(as_root)->Release();

  // Starts non-null so that the check below can tell a pointer cleared by the refusal from one
  // left untouched.
  void* other = &other;
  EXPECT_HR(MX_E_NOINTERFACE, v->QueryInterface(&IID_CmxString_i, &other));
  EXPECT_EQ(nullptr, other);
}

// Each setter refuses a null argument and keeps what it had, whatever the
// count.
TEST(VariantTest, NullArgumentsAreRefusedAndTheValueSurvives) {
  const std::vector<std::pair<const char*, std::function<int32_t(CmxVariant_i*)>>> calls = {
      {"SetText", [](CmxVariant_i* v) { return v->SetText(nullptr); }},
      {"SetObject", [](CmxVariant_i* v) { return v->SetObject(nullptr); }},
      {"SetObjectArray", [](CmxVariant_i* v) { return v->SetObjectArray(nullptr, 2); }},
      {"SetDoubleArray", [](CmxVariant_i* v) { return v->SetDoubleArray(nullptr, 2); }},
      {"SetFloatArray", [](CmxVariant_i* v) { return v->SetFloatArray(nullptr, 2); }},
      {"SetSRationalArray", [](CmxVariant_i* v) { return v->SetSRationalArray(nullptr, 2); }},
      {"SetInt32Array", [](CmxVariant_i* v) { return v->SetInt32Array(nullptr, 2); }},
      {"SetInt16Array", [](CmxVariant_i* v) { return v->SetInt16Array(nullptr, 2); }},
      {"SetInt8Array", [](CmxVariant_i* v) { return v->SetInt8Array(nullptr, 2); }},
      {"SetRationalArray", [](CmxVariant_i* v) { return v->SetRationalArray(nullptr, 2); }},
      {"SetUInt32Array", [](CmxVariant_i* v) { return v->SetUInt32Array(nullptr, 2); }},
      {"SetUInt16Array", [](CmxVariant_i* v) { return v->SetUInt16Array(nullptr, 2); }},
      {"SetTextArray", [](CmxVariant_i* v) { return v->SetTextArray(nullptr, 2); }},
      {"SetUInt8Array", [](CmxVariant_i* v) { return v->SetUInt8Array(nullptr, 2); }},
      {"SetInt64Array", [](CmxVariant_i* v) { return v->SetInt64Array(nullptr, 2); }},
      {"SetUInt64Array", [](CmxVariant_i* v) { return v->SetUInt64Array(nullptr, 2); }},
      {"SetUndefinedArray", [](CmxVariant_i* v) { return v->SetUndefinedArray(nullptr, 2); }},
      // Null pointers refused even with nothing to copy.
      {"SetUInt8Array count 0", [](CmxVariant_i* v) { return v->SetUInt8Array(nullptr, 0); }},
      {"SetTextArray count 0", [](CmxVariant_i* v) { return v->SetTextArray(nullptr, 0); }},
      {"SetObjectArray count 0", [](CmxVariant_i* v) { return v->SetObjectArray(nullptr, 0); }},
      // A null text inside a text array is a null text all the same.
      {"SetTextArray null element",
       [](CmxVariant_i* v) {
         // The valid text comes first, so the null is found only at the second element. The old
         // value must survive although the setter may already have handled part of the input.
         const char16_t* texts[] = {kAlpha, nullptr};
         return v->SetTextArray(texts, 2);
       }},
  };
  for (const auto& [name, call] : calls) {
    SCOPED_TRACE(name);
    // A fresh variant per call keeps one setter that wrongly changes the value from affecting the
    // entries after it.
    Variant v = NewVariant();
    ASSERT_HR(MX_S_OK, v->SetUInt16(7));
    EXPECT_HR(MX_E_POINTER, call(v.get()));
    uint16_t value = 0;
    EXPECT_HR(MX_S_OK, v->GetUInt16(&value));
    EXPECT_EQ(7, value);
  }
}

// Copying from an empty variant succeeds without emptying the destination, so the old text stays.
// Clone differs: it still creates a new variant, which is empty.
TEST(VariantTest, CopyToFromEmptyLeavesTheDestination) {
  Variant empty = NewVariant();
  Variant destination = NewVariant();
  ASSERT_HR(MX_S_OK, destination->SetText(kAlpha));
  EXPECT_HR(MX_S_OK, empty->CopyTo(destination.get()));
  const char16_t* text = nullptr;
  ASSERT_HR(MX_S_OK, destination->GetText(&text));
  EXPECT_EQ(std::u16string(kAlpha), text);

  Variant clone;
  ASSERT_HR(MX_S_OK, empty->Clone(clone.Put()));
  EXPECT_EQ(0, TypeOf(clone.get()));
}

// Source and destination share one storage here, so releasing the destination first would destroy
// the texts before they are copied.
TEST(VariantTest, CopyToItselfKeepsTheValue) {
  Variant v = NewVariant();
  const char16_t* texts[] = {kAlpha, kLong};
  ASSERT_HR(MX_S_OK, v->SetTextArray(texts, 2));
  ASSERT_HR(MX_S_OK, v->CopyTo(v.get()));
  const char16_t* const* out = nullptr;
  uint32_t count = 0;
  ASSERT_HR(MX_S_OK, v->GetTextArray(&out, &count));
  ASSERT_EQ(2u, count);
  EXPECT_EQ(std::u16string(kAlpha), out[0]);
  EXPECT_EQ(std::u16string(kLong), out[1]);
}

// ---------------------------------------------------------------------------
// Object references

TEST(VariantObjectTest, ScalarObjectHoldsOneReference) {
  // Declared outside the block so that it outlives the variants. Its count can then be read once
  // they have all been destroyed.
  CountingObject object;
  {
    Variant v = NewVariant();
    ASSERT_HR(MX_S_OK, v->SetObject(&object));
    EXPECT_EQ(2u, object.refs());
    EXPECT_EQ(13, TypeOf(v.get()));
    EXPECT_EQ(1u, CountOf(v.get()));

    // Every GetObject hands out a new reference.
    CmxUnknown_i* out = nullptr;
    ASSERT_HR(MX_S_OK, v->GetObject(&out));
    EXPECT_EQ(&object, out);
    // Overwrites the first pointer without losing a reference: both calls return the same object,
    // so two releases through `out` balance them. The count goes from 2 to 4 and back to 2.
    ASSERT_HR(MX_S_OK, v->GetObject(&out));
    EXPECT_EQ(4u, object.refs());
    out->Release();
    out->Release();

    // Setting the object it already holds keeps it alive and counted once.
    ASSERT_HR(MX_S_OK, v->SetObject(&object));
    EXPECT_EQ(2u, object.refs());

    Variant copy = NewVariant();
    ASSERT_HR(MX_S_OK, v->CopyTo(copy.get()));
    Variant clone;
    ASSERT_HR(MX_S_OK, v->Clone(clone.Put()));
    // The test's own reference plus one each for `v`, `copy` and `clone`. Clearing `v` makes it 3,
    // and overwriting `copy` makes it 2.
    EXPECT_EQ(4u, object.refs());

    ASSERT_HR(MX_S_OK, v->Clear());
    EXPECT_EQ(3u, object.refs());
    ASSERT_HR(MX_S_OK, copy->SetUInt8(1));  // a setter releases the old object
    EXPECT_EQ(2u, object.refs());
  }
  // The clone went with its last reference.
  EXPECT_EQ(1u, object.refs());
}

TEST(VariantObjectTest, ObjectArrayHoldsOneReferencePerElement) {
  CountingObject a;
  CountingObject b;
  // `a` appears twice and so gains two references, 1 + 2 = 3, while `b` gains one and reaches 2.
  // The null element is accepted and kept, unlike a null inside a text array.
  CmxUnknown_i* elements[] = {&a, nullptr, &b, &a};
  {
    Variant v = NewVariant();
    ASSERT_HR(MX_S_OK, v->SetObjectArray(elements, 4));
    EXPECT_EQ(3u, a.refs());
    EXPECT_EQ(2u, b.refs());
    EXPECT_EQ(0x100D, TypeOf(v.get()));
    EXPECT_EQ(4u, CountOf(v.get()));

    // The array getter lends the stored pointers without references.
    CmxUnknown_i* const* out = nullptr;
    uint32_t count = 0;
    ASSERT_HR(MX_S_OK, v->GetObjectArray(&out, &count));
    ASSERT_EQ(4u, count);
    EXPECT_EQ(&a, out[0]);
    EXPECT_EQ(nullptr, out[1]);
    EXPECT_EQ(&b, out[2]);
    EXPECT_EQ(3u, a.refs());

    // Its own array passed back: the same objects, still counted once each.
    ASSERT_HR(MX_S_OK, v->SetObjectArray(out, count));
    EXPECT_EQ(3u, a.refs());
    EXPECT_EQ(2u, b.refs());

    Variant copy;
    ASSERT_HR(MX_S_OK, v->Clone(copy.Put()));
    // The clone takes its own reference per element: two more for `a` (3 to 5) and one more for
    // `b` (2 to 3).
    EXPECT_EQ(5u, a.refs());
    EXPECT_EQ(3u, b.refs());
  }
  // Releasing the last reference to each variant released every element once.
  EXPECT_EQ(1u, a.refs());
  EXPECT_EQ(1u, b.refs());
}

// ---------------------------------------------------------------------------
// Out of memory: refused with 0x80100040 and nothing changed. Each operation
// is run with allocation k failing, for k = 0, 1, ... until it succeeds.

void ExpectFailuresLeaveValue(
    const char* name, const std::function<int32_t(CmxVariant_i*)>& call,
    const std::function<void(CmxVariant_i*)>& expect_success,
    const std::function<void()>& after_failure = [] {}) {
  SCOPED_TRACE(name);
  // Needs no upper limit: an operation with four allocations is refused for 0 to 3 allowed and
  // gets through with 4, which ends the loop. The variant is made anew each round, before the
  // guard exists, so its own allocations are not counted.
  for (long allowed = 0;; ++allowed) {
    Variant v = NewVariant();
    ASSERT_HR(MX_S_OK, v->SetUInt32(1234));
    int32_t result = 0;
    bool refused = false;
    {
      // The guard covers the call alone. The checks afterwards may allocate too, and would fail
      // for the wrong reason if it were still active.
      concord_test::FailAllocationsAfter guard(allowed);
      result = call(v.get());
      refused = guard.Refused();
    }
    if (!refused) {
      // Success in the first round would mean that no failure was tried, and the test would pass
      // without testing anything.
      ASSERT_GT(allowed, 0) << "the operation allocated nothing that could fail";
      ASSERT_HR(MX_S_OK, result);
      expect_success(v.get());
      return;
    }
    ASSERT_HR(MX_E_OUTOFMEMORY, result) << "with " << allowed << " allocations allowed";
    uint32_t value = 0;
    EXPECT_HR(MX_S_OK, v->GetUInt32(&value));
    EXPECT_EQ(1234u, value);
    // Runs while `v` is still alive, so a reference count checked here shows what the failed call
    // itself gave back, not what the variant's destruction released.
    after_failure();
  }
}

TEST(VariantOutOfMemoryTest, SettersLeaveTheOldValue) {
  ExpectFailuresLeaveValue(
      "SetText", [](CmxVariant_i* v) { return v->SetText(kLong); },
      [](CmxVariant_i* v) { EXPECT_EQ(CMX_VT_TEXT, TypeOf(v)); });
  ExpectFailuresLeaveValue(
      "SetDoubleArray",
      [](CmxVariant_i* v) {
        // The array ends with this lambda, before `expect_success` runs; the variant has its own
        // copy by then.
        const double elements[] = {1, 2, 3};
        return v->SetDoubleArray(elements, 3);
      },
      [](CmxVariant_i* v) { EXPECT_EQ(3u, CountOf(v)); });
  // Fails at the pointer storage and at each text copy in turn; the copies
  // already made are freed (the leak checker of the sanitizer build sees it).
  ExpectFailuresLeaveValue(
      "SetTextArray",
      [](CmxVariant_i* v) {
        const char16_t* texts[] = {kAlpha, kLong, kEmptyText};
        return v->SetTextArray(texts, 3);
      },
      [](CmxVariant_i* v) { EXPECT_EQ(3u, CountOf(v)); });
}

// The array names one object twice. Success gives 1 + 2 = 3 references; after a refused allocation
// the count must be 1 again, so no element may keep the reference taken for it.
TEST(VariantOutOfMemoryTest, ObjectArrayGivesBackTheReferencesItTook) {
  CountingObject object;
  CmxUnknown_i* elements[] = {&object, &object};
  ExpectFailuresLeaveValue(
      "SetObjectArray", [&](CmxVariant_i* v) { return v->SetObjectArray(elements, 2); },
      [&](CmxVariant_i*) { EXPECT_EQ(3u, object.refs()); }, [&] { EXPECT_EQ(1u, object.refs()); });
  EXPECT_EQ(1u, object.refs());
}

TEST(VariantOutOfMemoryTest, CloneFailsWithoutLeavingAnything) {
  Variant source = NewVariant();
  const char16_t* texts[] = {kAlpha, kLong};
  ASSERT_HR(MX_S_OK, source->SetTextArray(texts, 2));
  for (long allowed = 0;; ++allowed) {
    // Any non-null address will do, as it is not dereferenced. It makes the null check after a
    // failure meaningful: Clone itself must have cleared the pointer.
    CmxVariant_i* clone = reinterpret_cast<CmxVariant_i*>(&allowed);
    int32_t result = 0;
    bool refused = false;
    {
      concord_test::FailAllocationsAfter guard(allowed);
      result = source->Clone(&clone);
      refused = guard.Refused();
    }
    if (!refused) {
      // Four allocations are expected at the least, so the first round that gets through must
      // allow 4 or more. An earlier success would mean that something was shared instead of
      // copied.
      ASSERT_GT(allowed, 3) << "the variant, its pointers and two texts";
      ASSERT_HR(MX_S_OK, result);
      EXPECT_EQ(2u, CountOf(clone));
      // A raw pointer is used so that its starting value can be chosen, which leaves the reference
      // to be released by hand.
      clone->Release();
      break;
    }
    EXPECT_HR(MX_E_OUTOFMEMORY, result);
    EXPECT_EQ(nullptr, clone);
    // The source must come through each failed attempt intact, because the next round clones it
    // again.
    EXPECT_EQ(2u, CountOf(source.get()));
  }
}

}  // namespace
