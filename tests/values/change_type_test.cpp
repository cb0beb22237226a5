// SPDX-License-Identifier: MIT
// In-place conversion, driven only through CmxVariant_i: on the library's own
// variants and on a host's variant that forwards to one.
#include "values/change_type.h"

#include <gtest/gtest.h>

#include <cmath>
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
#include "values/variant.h"

namespace {

using mxCOMNs::ChangeType;
using mxCOMNs::CmxPtr;
using Variant = CmxPtr<CmxVariant_i>;
using Prepare = std::function<int32_t(CmxVariant_i*)>;
using Check = std::function<void(CmxVariant_i*)>;

// Checks ChangeType by filling a variant, converting it in place and reading it back through the
// typed getters. A Conversion row carries a Prepare closure that stores the start value, the
// target code, the expected result and a Check closure for what the variant holds afterwards. Five
// row tables feed one parameterised test, which gives every row a variant of its own. The later
// tests reuse the same closures on edge cases, on a forwarding host variant that can be told to
// fail, and under refused allocations.
Variant NewVariant() {
  Variant v;
  EXPECT_HR(MX_S_OK, mxCOMNs::CreateVariant(v.Put()));
  return v;
}

// If GetType fails without writing, the answer stays 0xFFFF, which equals no type code that these
// tests compare it with.
uint16_t TypeOf(CmxVariant_i* v) {
  uint16_t type = 0xFFFF;
  EXPECT_HR(MX_S_OK, v->GetType(&type));
  return type;
}

// ---------------------------------------------------------------------------
// Building values and checking them.

template <class T>
Prepare Set(int32_t (CmxVariant_i::*set)(T), T value) {
  // The value is captured by copy, so a row can be built long before it runs. T is deduced from
  // both the setter and the value, which is why rows write uint16_t{7}: a plain 7 would deduce int
  // and not compile.
  return [=](CmxVariant_i* v) { return (v->*set)(value); };
}

// The closure owns the string, so the pointer handed to SetText stays valid for the whole call.
// The length is not passed, so the text ends at its first null character.
Prepare SetText(std::u16string text) {
  return [=](CmxVariant_i* v) { return v->SetText(text.c_str()); };
}

// A braced list takes no part in deduction, so T comes from the setter alone and the elements are
// converted to it.
template <class T>
Prepare SetArray(int32_t (CmxVariant_i::*set)(const T*, uint32_t), std::vector<T> values) {
  return [=](CmxVariant_i* v) {
    // data() of an empty vector may be null. The address of this static stands in for it, so a row
    // for an empty array tests a count of 0 and not a null pointer as well.
    static const T kNone{};
    return (v->*set)(values.empty() ? &kNone : values.data(), uint32_t(values.size()));
  };
}

// The strings live in the closure, but the pointer array is rebuilt on each run and ends with the
// call.
Prepare SetTexts(std::vector<std::u16string> texts) {
  return [=](CmxVariant_i* v) {
    std::vector<const char16_t*> pointers;
    for (const std::u16string& text : texts) pointers.push_back(text.c_str());
    // Here the element itself is a null pointer, yet its address is not null, so an empty list
    // still passes a real array pointer with a count of 0.
    static const char16_t* const kNone = nullptr;
    return v->SetTextArray(pointers.empty() ? &kNone : pointers.data(), uint32_t(texts.size()));
  };
}

// Relies on a new variant being empty, with type code 0. It reports success so that the common
// setup assertion holds for these rows too.
Prepare LeaveEmpty() {
  return [](CmxVariant_i*) { return MX_S_OK; };
}

// Integers are compared by value and floating point by its bytes, so a result that is merely close
// fails: 0.1f widened to double must be exactly that float's value, not the double 0.1.
template <class T>
void ExpectSameNumber(T expected, T actual) {
  if constexpr (std::is_floating_point_v<T>) {
    // Bit for bit, so that -0.0 and 0.0 differ.
    EXPECT_EQ(0, std::memcmp(&expected, &actual, sizeof(T))) << expected << " vs " << actual;
  } else {
    // Both sides have the same type T here, so no sign conversion can make two different numbers
    // look equal.
    EXPECT_EQ(expected, actual);
  }
}

// The getter refuses any other type code, so each check also checks the type.
template <class T>
Check Is(int32_t (CmxVariant_i::*get)(T*), T expected) {
  // The getter is called through a pointer to a virtual member, so the same check works on a
  // library variant and on HostVariant.
  return [=](CmxVariant_i* v) {
    T out{};
    // A failed ASSERT_HR leaves only this lambda, not the test that called it. The type is read
    // for the message just when the getter has failed.
    ASSERT_HR(MX_S_OK, (v->*get)(&out)) << "type now 0x" << std::hex << TypeOf(v);
    ExpectSameNumber(expected, out);
  };
}

// The result is copied into a string up to its null character before comparing, so the contents
// count and not the address.
Check IsText(std::u16string expected) {
  return [=](CmxVariant_i* v) {
    const char16_t* out = nullptr;
    ASSERT_HR(MX_S_OK, v->GetText(&out)) << "type now 0x" << std::hex << TypeOf(v);
    EXPECT_EQ(expected, std::u16string(out));
  };
}

// Checks the type through the getter, then the count, then each element with the comparison used
// for scalars, so floating-point elements must match bit for bit too.
template <class T>
Check IsArray(int32_t (CmxVariant_i::*get)(const T**, uint32_t*), std::vector<T> expected) {
  return [=](CmxVariant_i* v) {
    const T* out = nullptr;
    uint32_t count = 0;
    ASSERT_HR(MX_S_OK, (v->*get)(&out, &count)) << "type now 0x" << std::hex << TypeOf(v);
    // The count has to stop the check when it differs, or the loop below would index past the end
    // of the shorter list. With a count of 0 the returned pointer is not followed.
    ASSERT_EQ(expected.size(), count);
    for (uint32_t i = 0; i < count; ++i) ExpectSameNumber(expected[i], out[i]);
  };
}

// An empty expected list still demands a text array with a count of 0; a variant that became empty
// would be refused by the getter.
Check IsTexts(std::vector<std::u16string> expected) {
  return [=](CmxVariant_i* v) {
    const char16_t* const* out = nullptr;
    uint32_t count = 0;
    ASSERT_HR(MX_S_OK, v->GetTextArray(&out, &count)) << "type now 0x" << std::hex << TypeOf(v);
    // As for the numeric arrays, a different count ends the check before any element is read.
    ASSERT_EQ(expected.size(), count);
    for (uint32_t i = 0; i < count; ++i) EXPECT_EQ(expected[i], std::u16string(out[i]));
  };
}

// An empty variant has no value to fetch, so this check looks at the type code alone: 0.
Check IsEmpty() {
  return [](CmxVariant_i* v) { EXPECT_EQ(0, TypeOf(v)); };
}

// ---------------------------------------------------------------------------
// The table: what the variant holds, the target, the result and what the
// variant holds afterwards.

struct Conversion {
  // Becomes the last part of the test's name through NameOf. GoogleTest wants letters, digits and
  // underscores there, and no name twice within one instantiation.
  std::string name;
  // Runs once on a new variant and must return MX_S_OK, or the test stops before converting.
  Prepare setup;
  // Bit 0x1000 marks an array and the low bits give the element type: 3 is UInt16, so 0x1003 is an
  // array of UInt16. The rows write raw numbers, which pins the codes themselves.
  uint16_t target;
  // The exact code expected: MX_S_OK after a conversion, MX_S_UNCHANGED when the type was already
  // the target, MX_E_NOTSUPPORTED for a refusal.
  int32_t result;
  // Runs whatever the result was, so a refused row also states which value and type are left
  // behind.
  Check check;
};

// GoogleTest prints the parameter when a test fails; without this operator it would dump the bytes
// of the struct.
std::ostream& operator<<(std::ostream& os, const Conversion& c) { return os << c.name; }

constexpr uint64_t kU64Max = std::numeric_limits<uint64_t>::max();
// Taken from numeric_limits because C++ has no negative literals: 9223372036854775808 would have
// to fit a signed type before the minus is applied.
constexpr int64_t kI64Min = std::numeric_limits<int64_t>::min();
constexpr int32_t kI32Min = std::numeric_limits<int32_t>::min();

// Short names for the pair used in most UInt16 rows. They are member pointers, so calls through
// them still dispatch to the object's own override.
const auto kU16 = &CmxVariant_i::SetUInt16;
const auto kU16Get = &CmxVariant_i::GetUInt16;

// Rows in which no conversion succeeds: the type is already right or the pair is refused. None
// expects MX_S_OK, so the type comparison in ConvertsInPlace is skipped for them and the row's
// check alone fixes the type.
std::vector<Conversion> MatrixRows() {
  // Refusal does not always mean an untouched variant. UInt16 7 asked for 0x100D first becomes the
  // array {7} of type 0x1003; the step from there to an object array is refused and the array
  // stays. With 0x2003 the target is rejected before promotion, so the scalar 7 is still there.
  return {
      // Already the target: nothing done.
      {"UInt16ToItself", Set(kU16, uint16_t{7}), 3, MX_S_UNCHANGED, Is(kU16Get, uint16_t{7})},
      {"EmptyToItself", LeaveEmpty(), 0, MX_S_UNCHANGED, IsEmpty()},
      {"TextArrayToItself", SetTexts({u"a"}), 0x1002, MX_S_UNCHANGED, IsTexts({u"a"})},
      {"UInt16ArrayToItself", SetArray(&CmxVariant_i::SetUInt16Array, {uint16_t{1}}), 0x1003,
       MX_S_UNCHANGED, IsArray(&CmxVariant_i::GetUInt16Array, {uint16_t{1}})},
      // Empty converts to nothing.
      {"EmptyToUInt8", LeaveEmpty(), 1, MX_E_NOTSUPPORTED, IsEmpty()},
      {"EmptyToText", LeaveEmpty(), 2, MX_E_NOTSUPPORTED, IsEmpty()},
      {"EmptyToUInt16Array", LeaveEmpty(), 0x1003, MX_E_NOTSUPPORTED, IsEmpty()},
      // A number goes nowhere but to numbers, text and arrays of those.
      {"UInt16ToEmpty", Set(kU16, uint16_t{7}), 0, MX_E_NOTSUPPORTED, Is(kU16Get, uint16_t{7})},
      {"UInt16ToObject", Set(kU16, uint16_t{7}), 13, MX_E_NOTSUPPORTED, Is(kU16Get, uint16_t{7})},
      {"UInt16ToCode16", Set(kU16, uint16_t{7}), 16, MX_E_NOTSUPPORTED, Is(kU16Get, uint16_t{7})},
      {"UInt16ToCodeFF", Set(kU16, uint16_t{7}), 0xFF, MX_E_NOTSUPPORTED, Is(kU16Get, uint16_t{7})},
      // Not a type code at all (a bit beside the array flag): refused before
      // anything happens.
      {"UInt16ToStrayBits", Set(kU16, uint16_t{7}), 0x2003, MX_E_NOTSUPPORTED,
       Is(kU16Get, uint16_t{7})},
      {"TextToObject", SetText(u"5"), 13, MX_E_NOTSUPPORTED, IsText(u"5")},
      // A scalar asked for an unsupported array is promoted first, and the
      // promotion stays.
      {"UInt16ToObjectArray", Set(kU16, uint16_t{7}), 0x100D, MX_E_NOTSUPPORTED,
       IsArray(&CmxVariant_i::GetUInt16Array, {uint16_t{7}})},
      {"UInt16ToArrayOfEmpty", Set(kU16, uint16_t{7}), 0x1000, MX_E_NOTSUPPORTED,
       IsArray(&CmxVariant_i::GetUInt16Array, {uint16_t{7}})},
      {"TextToObjectArray", SetText(u"x"), 0x100D, MX_E_NOTSUPPORTED, IsTexts({u"x"})},
      // An array never becomes a scalar.
      {"UInt16ArrayToUInt16", SetArray(&CmxVariant_i::SetUInt16Array, {uint16_t{1}, uint16_t{2}}),
       3, MX_E_NOTSUPPORTED, IsArray(&CmxVariant_i::GetUInt16Array, {uint16_t{1}, uint16_t{2}})},
      {"UInt16ArrayToText", SetArray(&CmxVariant_i::SetUInt16Array, {uint16_t{1}}), 2,
       MX_E_NOTSUPPORTED, IsArray(&CmxVariant_i::GetUInt16Array, {uint16_t{1}})},
      {"TextArrayToText", SetTexts({u"1", u"2"}), 2, MX_E_NOTSUPPORTED, IsTexts({u"1", u"2"})},
      {"TextArrayToInt32", SetTexts({u"1"}), 9, MX_E_NOTSUPPORTED, IsTexts({u"1"})},
      {"UInt16ArrayToObjectArray", SetArray(&CmxVariant_i::SetUInt16Array, {uint16_t{1}}), 0x100D,
       MX_E_NOTSUPPORTED, IsArray(&CmxVariant_i::GetUInt16Array, {uint16_t{1}})},
      {"TextArrayToObjectArray", SetTexts({u"1"}), 0x100D, MX_E_NOTSUPPORTED, IsTexts({u"1"})},
      {"TextArrayToArrayCode1F", SetTexts({u"1"}), 0x101F, MX_E_NOTSUPPORTED, IsTexts({u"1"})},
  };
}

// Number to number, where out-of-range values are no error and the result is MX_S_OK. Rational and
// SRational behave as plain 64-bit integers here: Int8 -1 becomes a Rational with all 64 bits set,
// with no numerator or denominator worked out.
std::vector<Conversion> CastRows() {
  // 300 is 0x012C, and its low byte 0x2C is 44. UInt8 200 read as signed is 200 - 256 = -56. From
  // floating point the fraction goes first: 70000.9 gives 70000, then 70000 - 65536 = 4464. The
  // largest UInt64 has no exact double, so it rounds up to 2^64. For 64-bit unsigned targets both
  // 1e19, too large for a signed 64-bit integer, and -1.0, which must wrap, have to work; C++
  // defines no direct cast that covers both.
  return {
      // Narrowing keeps the low-order bits; widening extends by the source's
      // signedness.
      {"UInt16_300ToUInt8", Set(kU16, uint16_t{300}), 1, MX_S_OK,
       Is(&CmxVariant_i::GetUInt8, uint8_t{44})},
      {"UInt16_300ToUndefined", Set(kU16, uint16_t{300}), 7, MX_S_OK,
       Is(&CmxVariant_i::GetUndefined, uint8_t{44})},
      {"Int8Minus1ToUInt16", Set(&CmxVariant_i::SetInt8, int8_t{-1}), 3, MX_S_OK,
       Is(kU16Get, uint16_t{65535})},
      {"Int8Minus1ToUInt32", Set(&CmxVariant_i::SetInt8, int8_t{-1}), 4, MX_S_OK,
       Is(&CmxVariant_i::GetUInt32, uint32_t{4294967295u})},
      {"Int8Minus1ToRational", Set(&CmxVariant_i::SetInt8, int8_t{-1}), 5, MX_S_OK,
       Is(&CmxVariant_i::GetRational, kU64Max)},
      {"Int32Minus1ToUInt64", Set(&CmxVariant_i::SetInt32, int32_t{-1}), 14, MX_S_OK,
       Is(&CmxVariant_i::GetUInt64, kU64Max)},
      {"UInt32MaxToInt64", Set(&CmxVariant_i::SetUInt32, uint32_t{0xFFFFFFFFu}), 15, MX_S_OK,
       Is(&CmxVariant_i::GetInt64, int64_t{4294967295})},
      {"UInt8_200ToInt8", Set(&CmxVariant_i::SetUInt8, uint8_t{200}), 6, MX_S_OK,
       Is(&CmxVariant_i::GetInt8, int8_t{-56})},
      {"UndefinedToUInt8", Set(&CmxVariant_i::SetUndefined, uint8_t{0x41}), 1, MX_S_OK,
       Is(&CmxVariant_i::GetUInt8, uint8_t{0x41})},
      {"Int64Minus2ToUInt8", Set(&CmxVariant_i::SetInt64, int64_t{-2}), 1, MX_S_OK,
       Is(&CmxVariant_i::GetUInt8, uint8_t{254})},
      {"Rational2Pow63ToSRational", Set(&CmxVariant_i::SetRational, uint64_t{1} << 63), 10, MX_S_OK,
       Is(&CmxVariant_i::GetSRational, kI64Min)},
      {"SRationalToInt16", Set(&CmxVariant_i::SetSRational, int64_t{0x123456789}), 8, MX_S_OK,
       Is(&CmxVariant_i::GetInt16, int16_t{0x6789})},
      // Integers to floating point by their signed or unsigned meaning.
      {"UInt64MaxToDouble", Set(&CmxVariant_i::SetUInt64, kU64Max), 12, MX_S_OK,
       Is(&CmxVariant_i::GetDouble, 18446744073709551616.0)},
      {"UInt64MaxToFloat", Set(&CmxVariant_i::SetUInt64, kU64Max), 11, MX_S_OK,
       Is(&CmxVariant_i::GetFloat, 18446744073709551616.0f)},
      {"Int64Minus1ToDouble", Set(&CmxVariant_i::SetInt64, int64_t{-1}), 12, MX_S_OK,
       Is(&CmxVariant_i::GetDouble, -1.0)},
      {"Int16MinToFloat", Set(&CmxVariant_i::SetInt16, int16_t{-32768}), 11, MX_S_OK,
       Is(&CmxVariant_i::GetFloat, -32768.0f)},
      {"UInt16_3ToFloat", Set(kU16, uint16_t{3}), 11, MX_S_OK, Is(&CmxVariant_i::GetFloat, 3.0f)},
      // Between the floating-point types.
      {"FloatToDoubleExactly", Set(&CmxVariant_i::SetFloat, 0.1f), 12, MX_S_OK,
       Is(&CmxVariant_i::GetDouble, static_cast<double>(0.1f))},
      {"DoubleToFloatRounded", Set(&CmxVariant_i::SetDouble, 0.1), 11, MX_S_OK,
       Is(&CmxVariant_i::GetFloat, 0.1f)},
      // Floating point to integers: truncated, through the intermediate of the
      // target, then narrowed.
      {"Float300_75ToUInt8", Set(&CmxVariant_i::SetFloat, 300.75f), 1, MX_S_OK,
       Is(&CmxVariant_i::GetUInt8, uint8_t{44})},
      {"DoubleMinus2_9ToInt16", Set(&CmxVariant_i::SetDouble, -2.9), 8, MX_S_OK,
       Is(&CmxVariant_i::GetInt16, int16_t{-2})},
      {"DoubleMinus2_9ToInt32", Set(&CmxVariant_i::SetDouble, -2.9), 9, MX_S_OK,
       Is(&CmxVariant_i::GetInt32, int32_t{-2})},
      {"Double70000_9ToInt16", Set(&CmxVariant_i::SetDouble, 70000.9), 8, MX_S_OK,
       Is(&CmxVariant_i::GetInt16, int16_t{4464})},  // 70000 - 65536
      {"Double3e9ToUInt32", Set(&CmxVariant_i::SetDouble, 3e9), 4, MX_S_OK,
       Is(&CmxVariant_i::GetUInt32, uint32_t{3000000000u})},  // through 64 bits
      {"DoubleMinus1ToUInt16", Set(&CmxVariant_i::SetDouble, -1.0), 3, MX_S_OK,
       Is(kU16Get, uint16_t{65535})},
      {"Double1e19ToUInt64", Set(&CmxVariant_i::SetDouble, 1e19), 14, MX_S_OK,
       Is(&CmxVariant_i::GetUInt64, uint64_t{10000000000000000000u})},
      {"DoubleMinus1ToRational", Set(&CmxVariant_i::SetDouble, -1.0), 5, MX_S_OK,
       Is(&CmxVariant_i::GetRational, kU64Max)},
      {"DoubleMinus5e9ToInt64", Set(&CmxVariant_i::SetDouble, -5e9), 15, MX_S_OK,
       Is(&CmxVariant_i::GetInt64, int64_t{-5000000000})},
  };
}

// Number to text. Floating point gets six significant digits without trailing zeros, and integers
// are written in full. UInt8 and Undefined come out as numbers, not characters, and Rational as
// one 64-bit integer rather than a fraction.
std::vector<Conversion> FormatRows() {
  // The parameter type turns bare literals such as 5 or -1 into float first; Set alone would
  // deduce int from them and clash with the setter.
  auto from_float = [](float f) { return Set(&CmxVariant_i::SetFloat, f); };
  auto from_double = [](double d) { return Set(&CmxVariant_i::SetDouble, d); };
  // The exponent form starts at 1e6 and below 0.0001: 123456 stays as it is, 1234567 rounds to
  // 1.23457e+06, and 0.00001 becomes 1e-05. The sign of negative zero is kept, giving -0.
  return {
      {"Float5", from_float(5), 2, MX_S_OK, IsText(u"5")},
      {"FloatMinus1", from_float(-1), 2, MX_S_OK, IsText(u"-1")},
      {"Float2_5", from_float(2.5f), 2, MX_S_OK, IsText(u"2.5")},
      {"Float4_5", from_float(4.5f), 2, MX_S_OK, IsText(u"4.5")},
      {"FloatPi", from_float(3.14159265f), 2, MX_S_OK, IsText(u"3.14159")},
      {"DoubleThird", from_double(1.0 / 3), 2, MX_S_OK, IsText(u"0.333333")},
      {"Double123456", from_double(123456), 2, MX_S_OK, IsText(u"123456")},
      {"DoubleMillion", from_double(1e6), 2, MX_S_OK, IsText(u"1e+06")},
      {"Double1234567", from_double(1234567), 2, MX_S_OK, IsText(u"1.23457e+06")},
      {"Double0_0001", from_double(0.0001), 2, MX_S_OK, IsText(u"0.0001")},
      {"Double0_00001", from_double(0.00001), 2, MX_S_OK, IsText(u"1e-05")},
      {"DoubleHuge", from_double(-1.5e300), 2, MX_S_OK, IsText(u"-1.5e+300")},
      {"DoubleZero", from_double(0), 2, MX_S_OK, IsText(u"0")},
      {"DoubleNegativeZero", from_double(-0.0), 2, MX_S_OK, IsText(u"-0")},
      {"UInt8_255", Set(&CmxVariant_i::SetUInt8, uint8_t{255}), 2, MX_S_OK, IsText(u"255")},
      {"Undefined200", Set(&CmxVariant_i::SetUndefined, uint8_t{200}), 2, MX_S_OK, IsText(u"200")},
      {"Int8Minus1", Set(&CmxVariant_i::SetInt8, int8_t{-1}), 2, MX_S_OK, IsText(u"-1")},
      {"UInt16Max", Set(kU16, uint16_t{65535}), 2, MX_S_OK, IsText(u"65535")},
      {"Int16Min", Set(&CmxVariant_i::SetInt16, int16_t{-32768}), 2, MX_S_OK, IsText(u"-32768")},
      {"UInt32Max", Set(&CmxVariant_i::SetUInt32, uint32_t{4294967295u}), 2, MX_S_OK,
       IsText(u"4294967295")},
      {"Int32Min", Set(&CmxVariant_i::SetInt32, kI32Min), 2, MX_S_OK, IsText(u"-2147483648")},
      {"RationalMax", Set(&CmxVariant_i::SetRational, kU64Max), 2, MX_S_OK,
       IsText(u"18446744073709551615")},
      {"UInt64Max", Set(&CmxVariant_i::SetUInt64, kU64Max), 2, MX_S_OK,
       IsText(u"18446744073709551615")},
      {"SRationalMin", Set(&CmxVariant_i::SetSRational, kI64Min), 2, MX_S_OK,
       IsText(u"-9223372036854775808")},
      {"Int64Min", Set(&CmxVariant_i::SetInt64, kI64Min), 2, MX_S_OK,
       IsText(u"-9223372036854775808")},
  };
}

// Text to number. Text that holds no number is not a failure: the result is MX_S_OK and the value
// 0, so a caller cannot tell "none" from "0" by the result code.
std::vector<Conversion> ReadRows() {
  // Like the helpers in FormatRows, these let a row give a bare literal. Is compares bits, so the
  // expected 0 is positive zero.
  auto to_float = [](float f) { return Is(&CmxVariant_i::GetFloat, f); };
  auto to_double = [](double d) { return Is(&CmxVariant_i::GetDouble, d); };
  auto to_int32 = [](int32_t i) { return Is(&CmxVariant_i::GetInt32, i); };
  auto to_uint16 = [](uint16_t i) { return Is(&CmxVariant_i::GetUInt16, i); };
  auto to_int16 = [](int16_t i) { return Is(&CmxVariant_i::GetInt16, i); };
  // A text number outside the range reads 0, unlike a number cast, which keeps the low bits. The
  // 8-bit targets combine both rules, since they are read as 16 bits: "300" fits and leaves 44,
  // "-129" is 0xFF7F and leaves 0x7F, which is 127, while "70000" does not fit 16 bits and gives
  // 0, not its low byte 112. For float, 1e39 is above the largest value and 1e-50 below the
  // smallest denormal, so both read 0; 1e-40 is a denormal and is kept.
  return {
      // What the rating relies on.
      {"Text4ToFloat", SetText(u"4"), 11, MX_S_OK, to_float(4)},
      {"SpaceThen2_5ToFloat", SetText(u" 2.5"), 11, MX_S_OK, to_float(2.5f)},
      {"ThreeThenLettersToFloat", SetText(u"3stars"), 11, MX_S_OK, to_float(3)},
      {"LettersToFloat", SetText(u"none"), 11, MX_S_OK, to_float(0)},
      {"EmptyToFloat", SetText(u""), 11, MX_S_OK, to_float(0)},
      // Integers: white space, sign, digits, and the rest ignored.
      {"SpacesNumberLettersToInt32", SetText(u"  42abc"), 9, MX_S_OK, to_int32(42)},
      {"LettersToInt32", SetText(u"abc"), 9, MX_S_OK, to_int32(0)},
      {"AllWhiteSpaceKindsToInt32", SetText(u"\t\n\v\f\r 5"), 9, MX_S_OK, to_int32(5)},
      {"PlusSignToInt16", SetText(u"+7"), 8, MX_S_OK, to_int16(7)},
      {"SpaceAfterSignToInt32", SetText(u"- 5"), 9, MX_S_OK, to_int32(0)},
      {"LoneSignToInt32", SetText(u"-"), 9, MX_S_OK, to_int32(0)},
      {"HexPrefixReadsZero", SetText(u"0x1F"), 9, MX_S_OK, to_int32(0)},
      {"LeadingZeroIsDecimal", SetText(u"010"), 9, MX_S_OK, to_int32(10)},
      {"ExponentEndsAnInteger", SetText(u"1e3"), 9, MX_S_OK, to_int32(1)},
      {"FractionEndsAnInteger", SetText(u"1.9"), 9, MX_S_OK, to_int32(1)},
      {"NonAsciiDigitIsNoDigit", SetText(u"\u0661"), 9, MX_S_OK, to_int32(0)},
      {"Int32Max", SetText(u"2147483647"), 9, MX_S_OK, to_int32(2147483647)},
      {"Int32Min", SetText(u"-2147483648"), 9, MX_S_OK, to_int32(kI32Min)},
      {"AboveInt32ReadsZero", SetText(u"2147483648"), 9, MX_S_OK, to_int32(0)},
      // Ranges of the type read: no fit reads 0; "-" wraps unsigned types.
      {"UInt16Max", SetText(u"65535"), 3, MX_S_OK, to_uint16(65535)},
      {"AboveUInt16ReadsZero", SetText(u"65536"), 3, MX_S_OK, to_uint16(0)},
      {"MinusOneToUInt16Wraps", SetText(u"-1"), 3, MX_S_OK, to_uint16(65535)},
      {"MinusAboveUInt16ReadsZero", SetText(u"-65536"), 3, MX_S_OK, to_uint16(0)},
      {"Int16Min", SetText(u"-32768"), 8, MX_S_OK, to_int16(-32768)},
      {"BelowInt16ReadsZero", SetText(u"-32769"), 8, MX_S_OK, to_int16(0)},
      {"AboveInt16ReadsZero", SetText(u"32768"), 8, MX_S_OK, to_int16(0)},
      {"MinusOneToUInt32Wraps", SetText(u"-1"), 4, MX_S_OK,
       Is(&CmxVariant_i::GetUInt32, uint32_t{4294967295u})},
      // 8-bit targets read 16 bits and keep the low byte.
      {"Text300ToUInt8", SetText(u"300"), 1, MX_S_OK, Is(&CmxVariant_i::GetUInt8, uint8_t{44})},
      {"Text300ToUndefined", SetText(u"300"), 7, MX_S_OK,
       Is(&CmxVariant_i::GetUndefined, uint8_t{44})},
      {"MinusOneToUInt8", SetText(u"-1"), 1, MX_S_OK, Is(&CmxVariant_i::GetUInt8, uint8_t{255})},
      {"Minus129ToInt8", SetText(u"-129"), 6, MX_S_OK, Is(&CmxVariant_i::GetInt8, int8_t{127})},
      {"AboveUInt16ToUInt8ReadsZero", SetText(u"70000"), 1, MX_S_OK,
       Is(&CmxVariant_i::GetUInt8, uint8_t{0})},
      // 64 bits.
      {"UInt64Max", SetText(u"18446744073709551615"), 14, MX_S_OK,
       Is(&CmxVariant_i::GetUInt64, kU64Max)},
      {"AboveUInt64ReadsZero", SetText(u"18446744073709551616"), 14, MX_S_OK,
       Is(&CmxVariant_i::GetUInt64, uint64_t{0})},
      {"MinusOneToRationalWraps", SetText(u"-1"), 5, MX_S_OK,
       Is(&CmxVariant_i::GetRational, kU64Max)},
      {"Int64Min", SetText(u"-9223372036854775808"), 15, MX_S_OK,
       Is(&CmxVariant_i::GetInt64, kI64Min)},
      {"AboveInt64ReadsZero", SetText(u"9223372036854775808"), 10, MX_S_OK,
       Is(&CmxVariant_i::GetSRational, int64_t{0})},
      {"ManyDigitsReadZero", SetText(u"123456789012345678901234567890"), 15, MX_S_OK,
       Is(&CmxVariant_i::GetInt64, int64_t{0})},
      // Floating point: fraction and exponent.
      {"ExponentToDouble", SetText(u"1e3"), 12, MX_S_OK, to_double(1000)},
      {"CapitalExponentToDouble", SetText(u"2E-2x"), 12, MX_S_OK, to_double(0.02)},
      {"SignedFractionToDouble", SetText(u"+3.25"), 12, MX_S_OK, to_double(3.25)},
      {"NegativeToDouble", SetText(u"-0.5kg"), 12, MX_S_OK, to_double(-0.5)},
      {"LeadingPointToDouble", SetText(u".5"), 12, MX_S_OK, to_double(0.5)},
      {"TrailingPointToDouble", SetText(u"5."), 12, MX_S_OK, to_double(5)},
      {"LonePointReadsZero", SetText(u"."), 12, MX_S_OK, to_double(0)},
      // A letter e without exponent digits does not belong to the number.
      {"BareExponentLetter", SetText(u"1e"), 12, MX_S_OK, to_double(1)},
      {"ExponentSignWithoutDigits", SetText(u"1e+x"), 12, MX_S_OK, to_double(1)},
      {"NoGroupingSeparator", SetText(u"1,5"), 12, MX_S_OK, to_double(1)},
      {"InfinityIsNoNumber", SetText(u"inf"), 12, MX_S_OK, to_double(0)},
      {"NanIsNoNumber", SetText(u"nan"), 12, MX_S_OK, to_double(0)},
      {"TooLargeForFloatReadsZero", SetText(u"1e39"), 11, MX_S_OK, to_float(0)},
      {"FitsDoubleNotFloat", SetText(u"1e39"), 12, MX_S_OK, to_double(1e39)},
      {"TooLargeForDoubleReadsZero", SetText(u"1e400"), 12, MX_S_OK, to_double(0)},
      {"TooSmallForFloatReadsZero", SetText(u"1e-50"), 11, MX_S_OK, to_float(0)},
      {"FloatDenormal", SetText(u"1e-40"), 11, MX_S_OK, to_float(1e-40f)},
  };
}

// A scalar with an array target becomes an array of one element of its own type, which is then
// converted like any other array. Text is not split on the way: " 12 13" is a single element and
// reads as 12.
std::vector<Conversion> ArrayRows() {
  // An element that cannot be read does not fail the array or shift its neighbours. {" 4x", "",
  // "-1", "40000"} becomes {4, 0, -1, 0} as Int16, because 40000 is above 32767. The number of
  // elements stays the same, down to none.
  return {
      // Promotion of a scalar, then the array rules.
      {"UInt16ToUInt16Array", Set(kU16, uint16_t{7}), 0x1003, MX_S_OK,
       IsArray(&CmxVariant_i::GetUInt16Array, {uint16_t{7}})},
      {"UInt16ToUInt8Array", Set(kU16, uint16_t{7}), 0x1001, MX_S_OK,
       IsArray(&CmxVariant_i::GetUInt8Array, {uint8_t{7}})},
      {"TextToTextArray", SetText(u"a"), 0x1002, MX_S_OK, IsTexts({u"a"})},
      {"TextToUInt32Array", SetText(u" 12 13"), 0x1004, MX_S_OK,
       IsArray(&CmxVariant_i::GetUInt32Array, {uint32_t{12}})},
      {"FloatToTextArray", Set(&CmxVariant_i::SetFloat, 2.5f), 0x1002, MX_S_OK, IsTexts({u"2.5"})},
      // Element by element; each text read on its own.
      {"TextsToUInt32Array", SetTexts({u"1", u"2", u"3"}), 0x1004, MX_S_OK,
       IsArray(&CmxVariant_i::GetUInt32Array, {uint32_t{1}, uint32_t{2}, uint32_t{3}})},
      {"MixedTextsToInt16Array", SetTexts({u" 4x", u"", u"-1", u"40000"}), 0x1008, MX_S_OK,
       IsArray(&CmxVariant_i::GetInt16Array, {int16_t{4}, int16_t{0}, int16_t{-1}, int16_t{0}})},
      {"TextsToFloatArray", SetTexts({u"2.5", u"1e1"}), 0x100B, MX_S_OK,
       IsArray(&CmxVariant_i::GetFloatArray, {2.5f, 10.0f})},
      {"UInt8ArrayToTexts", SetArray(&CmxVariant_i::SetUInt8Array, {uint8_t{1}, uint8_t{255}}),
       0x1002, MX_S_OK, IsTexts({u"1", u"255"})},
      {"Int8ArrayToTexts", SetArray(&CmxVariant_i::SetInt8Array, {int8_t{-1}}), 0x1002, MX_S_OK,
       IsTexts({u"-1"})},
      {"DoubleArrayToTexts", SetArray(&CmxVariant_i::SetDoubleArray, {1.0 / 3, 1e6}), 0x1002,
       MX_S_OK, IsTexts({u"0.333333", u"1e+06"})},
      {"Int16ArrayToUInt8Array",
       SetArray(&CmxVariant_i::SetInt16Array, {int16_t{-1}, int16_t{300}}), 0x1001, MX_S_OK,
       IsArray(&CmxVariant_i::GetUInt8Array, {uint8_t{255}, uint8_t{44}})},
      {"DoubleArrayToInt32Array", SetArray(&CmxVariant_i::SetDoubleArray, {2.5, -2.9}), 0x1009,
       MX_S_OK, IsArray(&CmxVariant_i::GetInt32Array, {int32_t{2}, int32_t{-2}})},
      {"UInt64ArrayToDoubleArray", SetArray(&CmxVariant_i::SetUInt64Array, {kU64Max}), 0x100C,
       MX_S_OK, IsArray(&CmxVariant_i::GetDoubleArray, {18446744073709551616.0})},
      // Empty arrays stay empty arrays, texts included.
      {"EmptyUInt8ArrayToTexts", SetArray<uint8_t>(&CmxVariant_i::SetUInt8Array, {}), 0x1002,
       MX_S_OK, IsTexts({})},
      {"EmptyTextsToUInt16Array", SetTexts({}), 0x1003, MX_S_OK,
       IsArray<uint16_t>(&CmxVariant_i::GetUInt16Array, {})},
  };
}

// Adds no state to the GoogleTest base; it exists so that the five row tables can share one test
// body.
class ChangeTypeTest : public ::testing::TestWithParam<Conversion> {};

TEST_P(ChangeTypeTest, ConvertsInPlace) {
  const Conversion& c = GetParam();
  Variant v = NewVariant();
  // Stops here on failure, because the conversion would otherwise run on a value the row does not
  // describe.
  ASSERT_HR(MX_S_OK, c.setup(v.get()));
  // EXPECT rather than ASSERT, so after a wrong result code the check below still reports what the
  // variant holds.
  EXPECT_HR(c.result, ChangeType(v.get(), c.target));
  c.check(v.get());
  // Limited to MX_S_OK because a refused conversion may end with a type that is not the target:
  // UInt16ToObjectArray asks for 0x100D and ends with 0x1003.
  if (c.result == MX_S_OK) {
    EXPECT_EQ(c.target, TypeOf(v.get()));
  }
}

// Generic, so it accepts GoogleTest's parameter info without naming its type. Without it the tests
// would be numbered and a row could not be picked by name.
auto NameOf = [](const auto& info) { return info.param.name; };
// The first argument prefixes the test names and keeps the tables apart: UInt16Max and Int16Min
// occur in both Format and Read. ValuesIn copies the rows, so the temporary vector may go.
INSTANTIATE_TEST_SUITE_P(Matrix, ChangeTypeTest, ::testing::ValuesIn(MatrixRows()), NameOf);
INSTANTIATE_TEST_SUITE_P(Cast, ChangeTypeTest, ::testing::ValuesIn(CastRows()), NameOf);
INSTANTIATE_TEST_SUITE_P(Format, ChangeTypeTest, ::testing::ValuesIn(FormatRows()), NameOf);
INSTANTIATE_TEST_SUITE_P(Read, ChangeTypeTest, ::testing::ValuesIn(ReadRows()), NameOf);
INSTANTIATE_TEST_SUITE_P(Array, ChangeTypeTest, ::testing::ValuesIn(ArrayRows()), NameOf);

// A null variant has its own result code, MX_E_POINTER, distinct from an unsupported target.
TEST(ChangeTypeEdgeTest, NullVariantIsRefused) {
  EXPECT_HR(MX_E_POINTER, ChangeType(nullptr, CMX_VT_TEXT));
}

// MX_S_UNCHANGED promises more than equal text: the stored string is not rebuilt.
TEST(ChangeTypeEdgeTest, TextToTextLeavesTheVeryTextInPlace) {
  Variant v = NewVariant();
  ASSERT_HR(MX_S_OK, v->SetText(u"4.5"));
  const char16_t* before = nullptr;
  ASSERT_HR(MX_S_OK, v->GetText(&before));
  EXPECT_HR(MX_S_UNCHANGED, ChangeType(v.get(), CMX_VT_TEXT));
  const char16_t* after = nullptr;
  ASSERT_HR(MX_S_OK, v->GetText(&after));
  // EXPECT_EQ on two character pointers compares addresses, which is the point here; a fresh copy
  // of "4.5" would fail.
  EXPECT_EQ(before, after);
}

// The rating's round trip: text to Float, clamp, back to text.
TEST(ChangeTypeEdgeTest, RatingRoundTrip) {
  // The written text has to be as short as a person would type it: 5 gives "5" and not "5.000000",
  // while 4.5 keeps its fraction.
  const struct {
    // The text found in the file, before any conversion.
    const char16_t* stored;
    float clamped_to;  // what the caller stores after clamping
    // The text expected after the second conversion; it differs from the stored one where clamping
    // changed the number.
    const char16_t* written;
  } rows[] = {{u"7", 5, u"5"}, {u"-3", -1, u"-1"}, {u"4.5", 4.5f, u"4.5"}};
  for (const auto& row : rows) {
    Variant v = NewVariant();
    ASSERT_HR(MX_S_OK, v->SetText(row.stored));
    // Must be MX_S_OK and not MX_S_UNCHANGED, since text always has to be read to become a Float.
    ASSERT_HR(MX_S_OK, ChangeType(v.get(), CMX_VT_FLOAT));
    // The row supplies the clamped number, so the range is not worked out here; the call replaces
    // whatever the conversion read.
    ASSERT_HR(MX_S_OK, v->SetFloat(row.clamped_to));
    ASSERT_HR(MX_S_OK, ChangeType(v.get(), CMX_VT_TEXT));
    // IsText builds a check, which is called at once on this variant.
    IsText(row.written)(v.get());
  }
}

// An object whose only service is its reference count, so that a test can see whether a conversion
// took or dropped a reference. It lives on the stack, and Release therefore does not delete it.
class CountingObject final : public CmxUnknown_i {
 public:
  // Offers no interface at all. The output is cleared before refusing, and a null output pointer
  // is tolerated.
  int32_t QueryInterface(const CmxIID*, void** out) override {
    if (out != nullptr) *out = nullptr;
    return MX_E_NOINTERFACE;
  }
  // A plain counter without atomics, enough because the test using it runs on one thread.
  uint32_t AddRef() override { return ++refs_; }
  uint32_t Release() override { return --refs_; }
  uint32_t refs() const { return refs_; }

 private:
  // The first reference belongs to the test that declares the object.
  uint32_t refs_ = 1;
};

TEST(ChangeTypeEdgeTest, ObjectsConvertToNothing) {
  // Declared before the variants, so it is destroyed after them and is still there when they let
  // go of their references.
  CountingObject object;
  CmxUnknown_i* elements[] = {&object};
  Variant scalar = NewVariant();
  Variant array = NewVariant();
  ASSERT_HR(MX_S_OK, scalar->SetObject(&object));
  ASSERT_HR(MX_S_OK, array->SetObjectArray(elements, 1));
  // Scalar and array targets, among them empty (0) and the object array, which is a refusal for
  // the scalar but the array's own type.
  for (uint16_t target : {uint16_t{1}, uint16_t{2}, uint16_t{12}, uint16_t{0x1002},
                          uint16_t{0x1003}, uint16_t{0x100D}, uint16_t{0}}) {
    SCOPED_TRACE(target);
    // For the array this target is no conversion, so it is left out here and expected as
    // MX_S_UNCHANGED after the loop.
    if (target != 0x100D) {
      EXPECT_HR(MX_E_NOTSUPPORTED, ChangeType(array.get(), target));
    }
    // Unlike UInt16 or text, an object scalar is not promoted before an array target is refused:
    // its type is still checked to be the scalar one after 0x1002, 0x1003 and 0x100D.
    EXPECT_HR(MX_E_NOTSUPPORTED, ChangeType(scalar.get(), target));
  }
  // Asking for the type already held succeeds even for objects, as it does for empty variants.
  EXPECT_HR(MX_S_UNCHANGED, ChangeType(scalar.get(), CMX_VT_OBJECT));
  EXPECT_HR(MX_S_UNCHANGED, ChangeType(array.get(), 0x100D));
  EXPECT_EQ(CMX_VT_OBJECT, TypeOf(scalar.get()));
  EXPECT_EQ(0x100D, TypeOf(array.get()));
  // One reference of the test's own, one held by the scalar and one by the array. Any other number
  // means that a refused conversion kept or lost one.
  EXPECT_EQ(3u, object.refs());
}

// ---------------------------------------------------------------------------
// A host's variant: every operation forwards to a library variant, except
// the one told to fail (after letting `skip` calls of it through).

class HostVariant final : public CmxVariant_i {
 public:
  // Borrows the inner variant without taking a reference, so the caller must keep it alive longer
  // than the host; the tests do so by declaring it first.
  explicit HostVariant(CmxVariant_i* inner) : inner_(inner) {}

  // Name of the operation to fail, spelled as in the interface. Empty means that all of them
  // forward; a misspelt name has the same effect, because it matches nothing.
  std::string fail;
  // Counts down only on calls of the named operation. Once used up it goes below zero, so every
  // later call of that operation fails as well.
  int skip = 0;
  // What the failing operation returns; ChangeType has to hand back this same code.
  int32_t fail_code = MX_E_INVALIDARG;

  // Answers with the inner variant's interfaces, so a pointer obtained this way bypasses the host
  // and its failure switch.
  int32_t QueryInterface(const CmxIID* iid, void** out) override {
    return inner_->QueryInterface(iid, out);
  }
  // Fixed answers, because the host sits on the stack and its lifetime does not depend on
  // references.
  uint32_t AddRef() override { return 2; }
  uint32_t Release() override { return 1; }

// Defines one override that first tests for the chosen failure and then forwards. The name is
// compared as text through #Name, and && keeps skip untouched for other operations. Parameters and
// arguments come in parentheses, so their commas do not split the macro arguments. A failing call
// returns before it reaches the inner variant and leaves both value and outputs alone.
#define HOST_OP(Name, Params, Args)                     \
  int32_t Name Params override {                        \
    if (fail == #Name && skip-- <= 0) return fail_code; \
    return inner_->Name Args;                           \
  }
  // A pure virtual operation left out of this list would make the class abstract and the tests
  // below fail to compile, so an addition to CmxVariant_i needs a line here.
  HOST_OP(GetType, (uint16_t * out), (out))
  HOST_OP(GetCount, (uint32_t * out), (out))
  HOST_OP(CopyTo, (CmxVariant_i * destination), (destination))
  HOST_OP(Clone, (CmxVariant_i * *out), (out))
  HOST_OP(Clear, (), ())
  HOST_OP(SetObject, (CmxUnknown_i * object), (object))
  HOST_OP(SetDouble, (double value), (value))
  HOST_OP(SetFloat, (float value), (value))
  HOST_OP(SetSRational, (int64_t value), (value))
  HOST_OP(SetInt32, (int32_t value), (value))
  HOST_OP(SetInt16, (int16_t value), (value))
  HOST_OP(SetInt8, (int8_t value), (value))
  HOST_OP(SetRational, (uint64_t value), (value))
  HOST_OP(SetUInt32, (uint32_t value), (value))
  HOST_OP(SetUInt16, (uint16_t value), (value))
  HOST_OP(SetText, (const char16_t* text), (text))
  HOST_OP(SetUInt8, (uint8_t value), (value))
  HOST_OP(SetInt64, (int64_t value), (value))
  HOST_OP(SetUInt64, (uint64_t value), (value))
  HOST_OP(SetUndefined, (uint8_t value), (value))
  HOST_OP(SetObjectArray, (CmxUnknown_i* const* e, uint32_t n), (e, n))
  HOST_OP(SetDoubleArray, (const double* e, uint32_t n), (e, n))
  HOST_OP(SetFloatArray, (const float* e, uint32_t n), (e, n))
  HOST_OP(SetSRationalArray, (const int64_t* e, uint32_t n), (e, n))
  HOST_OP(SetInt32Array, (const int32_t* e, uint32_t n), (e, n))
  HOST_OP(SetInt16Array, (const int16_t* e, uint32_t n), (e, n))
  HOST_OP(SetInt8Array, (const int8_t* e, uint32_t n), (e, n))
  HOST_OP(SetRationalArray, (const uint64_t* e, uint32_t n), (e, n))
  HOST_OP(SetUInt32Array, (const uint32_t* e, uint32_t n), (e, n))
  HOST_OP(SetUInt16Array, (const uint16_t* e, uint32_t n), (e, n))
  HOST_OP(SetTextArray, (const char16_t* const* e, uint32_t n), (e, n))
  HOST_OP(SetUInt8Array, (const uint8_t* e, uint32_t n), (e, n))
  HOST_OP(SetInt64Array, (const int64_t* e, uint32_t n), (e, n))
  HOST_OP(SetUInt64Array, (const uint64_t* e, uint32_t n), (e, n))
  HOST_OP(SetUndefinedArray, (const uint8_t* e, uint32_t n), (e, n))
  HOST_OP(GetObject, (CmxUnknown_i * *out), (out))
  HOST_OP(GetDouble, (double* out), (out))
  HOST_OP(GetFloat, (float* out), (out))
  HOST_OP(GetSRational, (int64_t * out), (out))
  HOST_OP(GetInt32, (int32_t * out), (out))
  HOST_OP(GetInt16, (int16_t * out), (out))
  HOST_OP(GetInt8, (int8_t * out), (out))
  HOST_OP(GetRational, (uint64_t * out), (out))
  HOST_OP(GetUInt32, (uint32_t * out), (out))
  HOST_OP(GetUInt16, (uint16_t * out), (out))
  HOST_OP(GetText, (const char16_t** out), (out))
  HOST_OP(GetUInt8, (uint8_t * out), (out))
  HOST_OP(GetInt64, (int64_t * out), (out))
  HOST_OP(GetUInt64, (uint64_t * out), (out))
  HOST_OP(GetUndefined, (uint8_t * out), (out))
  HOST_OP(GetObjectArray, (CmxUnknown_i* const** e, uint32_t* n), (e, n))
  HOST_OP(GetDoubleArray, (const double** e, uint32_t* n), (e, n))
  HOST_OP(GetFloatArray, (const float** e, uint32_t* n), (e, n))
  HOST_OP(GetSRationalArray, (const int64_t** e, uint32_t* n), (e, n))
  HOST_OP(GetInt32Array, (const int32_t** e, uint32_t* n), (e, n))
  HOST_OP(GetInt16Array, (const int16_t** e, uint32_t* n), (e, n))
  HOST_OP(GetInt8Array, (const int8_t** e, uint32_t* n), (e, n))
  HOST_OP(GetRationalArray, (const uint64_t** e, uint32_t* n), (e, n))
  HOST_OP(GetUInt32Array, (const uint32_t** e, uint32_t* n), (e, n))
  HOST_OP(GetUInt16Array, (const uint16_t** e, uint32_t* n), (e, n))
  HOST_OP(GetTextArray, (const char16_t* const** e, uint32_t* n), (e, n))
  HOST_OP(GetUInt8Array, (const uint8_t** e, uint32_t* n), (e, n))
  HOST_OP(GetInt64Array, (const int64_t** e, uint32_t* n), (e, n))
  HOST_OP(GetUInt64Array, (const uint64_t** e, uint32_t* n), (e, n))
  HOST_OP(GetUndefinedArray, (const uint8_t** e, uint32_t* n), (e, n))
#undef HOST_OP

 private:
  // Not owned: neither referenced nor released here.
  CmxVariant_i* inner_;
};

// The host is no library class, so the conversion can succeed only through the virtual operations.
TEST(ChangeTypeHostTest, ConvertsAHostVariantThroughItsInterface) {
  Variant inner = NewVariant();
  HostVariant host(inner.get());
  ASSERT_HR(MX_S_OK, host.SetUInt16(300));
  // 300 is 0x012C, so the byte left is 44.
  EXPECT_HR(MX_S_OK, ChangeType(&host, CMX_VT_UINT8));
  Is(&CmxVariant_i::GetUInt8, uint8_t{44})(&host);
  // Continues from the UInt8 just made: 44 is promoted to the array {44}, and that array is
  // written as {"44"}. Both steps store their result through the host.
  EXPECT_HR(MX_S_OK, ChangeType(&host, 0x1002));
  IsTexts({u"44"})(&host);
}

// A failing operation of the host's variant ends the conversion with its own
// result.
TEST(ChangeTypeHostTest, FailuresOfTheVariantArePassedOn) {
  // Each row breaks one step of a conversion: reading the type, fetching the value, promoting it
  // or storing the result. The value must survive in its old form, except where the failure comes
  // after promotion: then UInt16 3 is already the array {3} and stays so.
  const struct {
    const char* name;
    Prepare setup;
    // Operation to fail, matched by name in HostVariant.
    const char* fail;
    // Is 1 only for the type after promotion: the first GetType passes, the scalar becomes an
    // array, and the second GetType fails.
    int skip;
    uint16_t target;
    // What the variant must still hold once the failure is switched off.
    Check after;
  } rows[] = {
      {"type", Set(kU16, uint16_t{3}), "GetType", 0, 1, Is(kU16Get, uint16_t{3})},
      {"scalar getter", Set(kU16, uint16_t{3}), "GetUInt16", 0, 1, Is(kU16Get, uint16_t{3})},
      {"scalar setter", Set(kU16, uint16_t{3}), "SetUInt8", 0, 1, Is(kU16Get, uint16_t{3})},
      {"text getter", SetText(u"3"), "GetText", 0, 9, IsText(u"3")},
      {"text setter", Set(kU16, uint16_t{3}), "SetText", 0, 2, Is(kU16Get, uint16_t{3})},
      {"promotion", Set(kU16, uint16_t{3}), "SetUInt16Array", 0, 0x1004, Is(kU16Get, uint16_t{3})},
      {"type after promotion", Set(kU16, uint16_t{3}), "GetType", 1, 0x1004,
       IsArray(&CmxVariant_i::GetUInt16Array, {uint16_t{3}})},
      {"array getter", SetArray(&CmxVariant_i::SetUInt16Array, {uint16_t{3}}), "GetUInt16Array", 0,
       0x1002, IsArray(&CmxVariant_i::GetUInt16Array, {uint16_t{3}})},
      {"text array setter", SetArray(&CmxVariant_i::SetUInt16Array, {uint16_t{3}}), "SetTextArray",
       0, 0x1002, IsArray(&CmxVariant_i::GetUInt16Array, {uint16_t{3}})},
      {"text array getter", SetTexts({u"3"}), "GetTextArray", 0, 0x1004, IsTexts({u"3"})},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    Variant inner = NewVariant();
    HostVariant host(inner.get());
    // Runs before the failure is armed, so the setters it calls neither fail nor use up skip.
    ASSERT_HR(MX_S_OK, row.setup(&host));
    host.fail = row.fail;
    host.skip = row.skip;
    // The host's own code must come back, not a general failure or MX_E_NOTSUPPORTED.
    EXPECT_HR(MX_E_INVALIDARG, ChangeType(&host, row.target));
    // Needed before the check: a row that fails GetUInt16, for example, reads the value back with
    // that very getter.
    host.fail.clear();
    row.after(&host);
  }
}

// ---------------------------------------------------------------------------
// Out of memory while building the converted value: 0x80100040 and the value
// unchanged. Each conversion runs with allocation k failing, k = 0, 1, ...

TEST(ChangeTypeOutOfMemoryTest, LeavesTheValueUnchanged) {
  // Covers the four ways of building a new value that need memory: one text, a list of texts,
  // numbers read from texts, and a wider array cast from a narrower one.
  const struct {
    const char* name;
    Prepare setup;
    uint16_t target;
    // Must hold after every refused allocation.
    Check before;
    // Must hold in the final round, when nothing was refused.
    Check after;
  } rows[] = {
      {"format", Set(&CmxVariant_i::SetDouble, 1.0 / 3), 2, Is(&CmxVariant_i::GetDouble, 1.0 / 3),
       IsText(u"0.333333")},
      {"format each", SetArray(&CmxVariant_i::SetUInt8Array, {uint8_t{1}, uint8_t{255}}), 0x1002,
       IsArray(&CmxVariant_i::GetUInt8Array, {uint8_t{1}, uint8_t{255}}), IsTexts({u"1", u"255"})},
      {"read each", SetTexts({u"1", u"22", u"333"}), 0x1004, IsTexts({u"1", u"22", u"333"}),
       IsArray(&CmxVariant_i::GetUInt32Array, {uint32_t{1}, uint32_t{22}, uint32_t{333}})},
      {"cast each", SetArray(&CmxVariant_i::SetInt16Array, {int16_t{-1}}), 0x100F,
       IsArray(&CmxVariant_i::GetInt16Array, {int16_t{-1}}),
       IsArray(&CmxVariant_i::GetInt64Array, {int64_t{-1}})},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // Has no upper bound of its own: allowed grows by one per round until the conversion finishes
    // without a refusal, so every allocation it makes gets its turn to fail.
    for (long allowed = 0;; ++allowed) {
      // A new variant per round, made and filled before the guard exists, so that only the
      // conversion meets refused allocations.
      Variant v = NewVariant();
      ASSERT_HR(MX_S_OK, row.setup(v.get()));
      int32_t result = 0;
      bool refused = false;
      {
        // The inner block ends the guard before the assertions run, because GoogleTest allocates
        // memory for its own messages.
        concord_test::FailAllocationsAfter guard(allowed);
        result = ChangeType(v.get(), row.target);
        // Has to be asked while the guard still exists; the copy outlives the block.
        refused = guard.Refused();
      }
      if (!refused) {
        // No refusal with 0 allowed would mean that no allocation was attempted, and the row would
        // have tested nothing.
        ASSERT_GT(allowed, 0) << "the conversion allocated nothing that could fail";
        ASSERT_HR(MX_S_OK, result);
        row.after(v.get());
        break;
      }
      // A refusal must show up in the result: a conversion that met one and still reported success
      // fails here.
      ASSERT_HR(MX_E_OUTOFMEMORY, result) << "with " << allowed << " allocations allowed";
      // The old value must be intact however far the work had got. For "read each" that means all
      // three texts, so the new array has to be complete before it replaces them.
      row.before(v.get());
    }
  }
}

}  // namespace
