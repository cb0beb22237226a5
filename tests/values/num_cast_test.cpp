// SPDX-License-Identifier: MIT
// The strict text-to-number conversion: one table of texts per member, with
// every notation, the limits of each type and one step past them.
#include "values/num_cast.h"

#include <gtest/gtest.h>

#include <cmath>
#include <exception>
#include <limits>
#include <string>
#include <typeinfo>

namespace {

using mxUtilNs::bad_num_cast;
using mxUtilNs::num_cast;

// Every member's result is held exactly by an extended long double.
static_assert(std::numeric_limits<long double>::digits >= 64);

// Ties a table row to one conversion: Convert turns the value into the call, and Name turns it
// into the label of a failure message. to_int32 appears once per base tested, because the same
// text can give a different result in each. A new enumerator needs a case in both switches and an
// entry in kAllMembers, which is kept by hand.
enum class Member {
  kInt8,
  kUInt8,
  kInt16,
  kUInt16,
  kInt32,     // base 0: chosen from the text
  kInt32Oct,  // base 8
  kInt32Dec,  // base 10
  kInt32Hex,  // base 16
  kInt32Odd,  // base 2, which counts as 10
  kUInt32,
  kLong,
  kULong,
  kInt64,
  kUInt64,
  kFloat,
};

// The to_int32 labels carry the base because the text alone would not identify the call: "0x10"
// stands in the table for bases 8, 10 and 2.
const char* Name(Member m) {
  switch (m) {
    case Member::kInt8:
      return "to_int8";
    case Member::kUInt8:
      return "to_uint8";
    case Member::kInt16:
      return "to_int16";
    case Member::kUInt16:
      return "to_uint16";
    case Member::kInt32:
      return "to_int32 base 0";
    case Member::kInt32Oct:
      return "to_int32 base 8";
    case Member::kInt32Dec:
      return "to_int32 base 10";
    case Member::kInt32Hex:
      return "to_int32 base 16";
    case Member::kInt32Odd:
      return "to_int32 base 2";
    case Member::kUInt32:
      return "to_uint32";
    case Member::kLong:
      return "to_long";
    case Member::kULong:
      return "to_ulong";
    case Member::kInt64:
      return "to_int64";
    case Member::kUInt64:
      return "to_uint64";
    case Member::kFloat:
      return "to_float";
  }
  // Covers a value that matches no case. The switch has no default label, so a compiler that
  // checks enum switches can still report a forgotten enumerator.
  return "?";
}

// Widens every result to one type, so that a single Row layout and a single comparison serve all
// members. The width matters at the top end: 18446744073709551615 needs 64 bits of mantissa, and a
// 53-bit double would round it up to 18446744073709551616. A bad_num_cast thrown by the conversion
// passes straight through to the test.
long double Convert(Member m, const char16_t* text) {
  switch (m) {
    case Member::kInt8:
      return num_cast::to_int8(text);
    case Member::kUInt8:
      return num_cast::to_uint8(text);
    case Member::kInt16:
      return num_cast::to_int16(text);
    case Member::kUInt16:
      return num_cast::to_uint16(text);
    case Member::kInt32:
      // No base is passed, so the notation decides: the table expects "010" to give 8 here, but 10
      // through kInt32Odd.
      return num_cast::to_int32(text);
    case Member::kInt32Oct:
      return num_cast::to_int32(text, 8);
    case Member::kInt32Dec:
      return num_cast::to_int32(text, 10);
    case Member::kInt32Hex:
      return num_cast::to_int32(text, 16);
    case Member::kInt32Odd:
      // A true base 2 read could not accept the 9 in "19", so the row that expects 19 shows that
      // this argument is not used as a radix.
      return num_cast::to_int32(text, 2);
    case Member::kUInt32:
      return num_cast::to_uint32(text);
    case Member::kLong:
      return num_cast::to_long(text);
    case Member::kULong:
      return num_cast::to_ulong(text);
    case Member::kInt64:
      return num_cast::to_int64(text);
    case Member::kUInt64:
      return num_cast::to_uint64(text);
    case Member::kFloat:
      return num_cast::to_float(text);
  }
  // Reached only by a value without a case. Nothing is thrown here, so a row that expects a throw
  // would fail, while a row that expects 0 would pass unnoticed.
  return 0;
}

// Makes a UTF-16 text printable for the failure trace. Null comes out without quotes, which keeps
// it apart from the empty text, shown as a pair of quotes.
std::string Narrow(const char16_t* text) {
  // Must come before the loop, which reads through the pointer; kNoNumber does contain a null
  // text.
  if (text == nullptr) return "(null)";
  std::string out = "\"";
  for (; *text != 0; ++text) {
    if (*text >= 0x20 && *text < 0x7F) {
      out += static_cast<char>(*text);
    } else {
      out += "\\u" + std::to_string(static_cast<unsigned>(*text));
    }
  }
  return out + "\"";
}

// One expectation. With ok set, the conversion must return exactly value; otherwise it must throw
// bad_num_cast and value is not looked at, so the refusing rows simply hold 0.
struct Row {
  Member member;
  const char16_t* text;
  bool ok;
  long double value;
};

constexpr bool kOk = true;
constexpr bool kThrows = false;
// For a floating type, min() is the smallest positive normal value and not the lowest one. The
// most negative float in the table is therefore written as -kFltMax.
constexpr long double kFltMin = std::numeric_limits<float>::min();
constexpr long double kFltMax = std::numeric_limits<float>::max();
constexpr long double kU64Max = std::numeric_limits<uint64_t>::max();
constexpr long double kI64Min = std::numeric_limits<int64_t>::min();
constexpr long double kI64Max = std::numeric_limits<int64_t>::max();

using enum Member;

// Limits come in pairs, the last accepted text and the first refused one. Three readings explain
// most of the less obvious rows. A bit pattern must fit the width: for to_int8, "0xFF" is 255 in
// eight bits and so -1, while decimal "128" is out of range. A wrapping minus subtracts from 2 to
// the width: for to_uint16, "-65535" is 65536 - 65535 = 1, and "-65536" is refused because its
// magnitude does not fit. Leftover characters refuse the whole text, as in "7 ".
const Row kRows[] = {
    // Signed 8-bit: decimal by range, hexadecimal and octal as a bit pattern.
    {kInt8, u"-128", kOk, -128},
    {kInt8, u"127", kOk, 127},
    {kInt8, u"-129", kThrows, 0},
    {kInt8, u"128", kThrows, 0},
    {kInt8, u"0xFF", kOk, -1},
    {kInt8, u"0x80", kOk, -128},
    {kInt8, u"0x100", kThrows, 0},
    {kInt8, u"0377", kOk, -1},
    {kInt8, u"0400", kThrows, 0},
    {kInt8, u"-0x10", kThrows, 0},

    // Unsigned 8-bit: decimal is read signed, so "-1" is refused.
    {kUInt8, u"0", kOk, 0},
    {kUInt8, u"255", kOk, 255},
    {kUInt8, u"256", kThrows, 0},
    {kUInt8, u"-1", kThrows, 0},
    {kUInt8, u"-0", kOk, 0},
    {kUInt8, u"0xFF", kOk, 255},
    {kUInt8, u"0x100", kThrows, 0},
    {kUInt8, u"0xFFFFFFFF", kThrows, 0},
    {kUInt8, u"0x100000000", kThrows, 0},  // beyond even the 32-bit read
    {kUInt8, u"0377", kOk, 255},
    {kUInt8, u"-0x10", kThrows, 0},

    // Signed 16-bit.
    {kInt16, u"-32768", kOk, -32768},
    {kInt16, u"32767", kOk, 32767},
    {kInt16, u"-32769", kThrows, 0},
    {kInt16, u"32768", kThrows, 0},
    {kInt16, u"0xFFFF", kOk, -1},
    {kInt16, u"0x8000", kOk, -32768},
    {kInt16, u"0x10000", kThrows, 0},
    {kInt16, u"0177777", kOk, -1},
    {kInt16, u"0200000", kThrows, 0},
    {kInt16, u"-0x10", kThrows, 0},

    // Unsigned 16-bit: a "-" wraps.
    {kUInt16, u"0", kOk, 0},
    {kUInt16, u"65535", kOk, 65535},
    {kUInt16, u"65536", kThrows, 0},
    {kUInt16, u"-1", kOk, 65535},
    {kUInt16, u"-65535", kOk, 1},
    {kUInt16, u"-65536", kThrows, 0},
    {kUInt16, u"0xFFFF", kOk, 65535},
    {kUInt16, u"0x10000", kThrows, 0},
    {kUInt16, u"0177777", kOk, 65535},
    {kUInt16, u"-0x10", kThrows, 0},

    // Signed 32-bit, base chosen from the text.
    {kInt32, u"-2147483648", kOk, -2147483648.0L},
    {kInt32, u"2147483647", kOk, 2147483647},
    {kInt32, u"-2147483649", kThrows, 0},
    {kInt32, u"2147483648", kThrows, 0},
    {kInt32, u"0xFFFFFFFF", kOk, -1},
    {kInt32, u"0x80000000", kOk, -2147483648.0L},
    {kInt32, u"0x100000000", kThrows, 0},
    {kInt32, u"037777777777", kOk, -1},
    {kInt32, u"040000000000", kThrows, 0},
    {kInt32, u"0x8298", kOk, 0x8298},
    {kInt32, u"0xabcDEF", kOk, 0xABCDEF},
    {kInt32, u"010", kOk, 8},
    {kInt32, u"0.", kThrows, 0},  // decimal 0, then "." is left over
    {kInt32, u"-0x10", kThrows, 0},

    // Signed 32-bit, base 8.
    {kInt32Oct, u"17", kOk, 15},
    {kInt32Oct, u"010", kOk, 8},
    {kInt32Oct, u"8", kThrows, 0},
    {kInt32Oct, u"37777777777", kOk, -1},
    {kInt32Oct, u"40000000000", kThrows, 0},
    {kInt32Oct, u"-1", kOk, -1},  // read unsigned: wraps to the all-ones pattern
    {kInt32Oct, u"0x10", kThrows, 0},

    // Signed 32-bit, base 10.
    {kInt32Dec, u"08", kOk, 8},
    {kInt32Dec, u" 7", kOk, 7},
    {kInt32Dec, u"\t\n\v\f\r7", kOk, 7},
    {kInt32Dec, u"+7", kOk, 7},
    {kInt32Dec, u"7 ", kThrows, 0},
    {kInt32Dec, u"7\n", kThrows, 0},
    {kInt32Dec, u"-2147483648", kOk, -2147483648.0L},
    {kInt32Dec, u"2147483647", kOk, 2147483647},
    {kInt32Dec, u"2147483648", kThrows, 0},
    {kInt32Dec, u"-2147483649", kThrows, 0},
    {kInt32Dec, u"0xFF", kThrows, 0},
    {kInt32Dec, u"0x10", kThrows, 0},
    {kInt32Dec, u"99999999999999999999999", kThrows, 0},

    // Signed 32-bit, base 16: an optional "0x" or "0X" after the sign.
    {kInt32Hex, u"ff", kOk, 255},
    {kInt32Hex, u"0xff", kOk, 255},
    {kInt32Hex, u"0XFF", kOk, 255},
    {kInt32Hex, u" 0x10", kOk, 16},
    {kInt32Hex, u"FFFFFFFF", kOk, -1},
    {kInt32Hex, u"100000000", kThrows, 0},
    {kInt32Hex, u"-0x1", kOk, -1},
    {kInt32Hex, u"0x", kThrows, 0},
    {kInt32Hex, u"0x0x5", kThrows, 0},  // one prefix only
    {kInt32Hex, u"g", kThrows, 0},

    // Signed 32-bit, a base other than 0, 8, 10 and 16 counts as 10.
    {kInt32Odd, u"19", kOk, 19},
    {kInt32Odd, u"010", kOk, 10},
    {kInt32Odd, u"0x10", kThrows, 0},

    // Unsigned 32-bit.
    {kUInt32, u"0x8298", kOk, 0x8298},
    {kUInt32, u"010", kOk, 8},
    {kUInt32, u"08", kThrows, 0},  // 8 is no octal digit: it is left over
    {kUInt32, u"0", kOk, 0},
    {kUInt32, u"0X10", kThrows, 0},  // upper-case X: octal, and the read stops at the X
    {kUInt32, u"4294967295", kOk, 4294967295.0L},
    {kUInt32, u"4294967296", kThrows, 0},
    {kUInt32, u"-1", kOk, 4294967295.0L},
    {kUInt32, u"-4294967295", kOk, 1},
    {kUInt32, u"-4294967296", kThrows, 0},
    {kUInt32, u"0xFFFFFFFF", kOk, 4294967295.0L},
    {kUInt32, u"0x100000000", kThrows, 0},
    {kUInt32, u" 0x10", kThrows, 0},  // the base is chosen before white space is skipped
    {kUInt32, u"-0x10", kThrows, 0},

    // The long pair has the 32-bit width too.
    {kLong, u"-2147483648", kOk, -2147483648.0L},
    {kLong, u"2147483647", kOk, 2147483647},
    {kLong, u"-2147483649", kThrows, 0},
    {kLong, u"2147483648", kThrows, 0},
    {kLong, u"0xFFFFFFFF", kOk, -1},
    {kLong, u"-0x10", kThrows, 0},
    {kULong, u"0", kOk, 0},
    {kULong, u"4294967295", kOk, 4294967295.0L},
    {kULong, u"4294967296", kThrows, 0},
    {kULong, u"-1", kOk, 4294967295.0L},
    {kULong, u"017", kOk, 15},
    {kULong, u"-0x10", kThrows, 0},

    // Signed 64-bit.
    {kInt64, u"-9223372036854775808", kOk, kI64Min},
    {kInt64, u"9223372036854775807", kOk, kI64Max},
    {kInt64, u"-9223372036854775809", kThrows, 0},
    {kInt64, u"9223372036854775808", kThrows, 0},
    {kInt64, u"0xFFFFFFFFFFFFFFFF", kOk, -1},
    {kInt64, u"0x8000000000000000", kOk, kI64Min},
    {kInt64, u"0x10000000000000000", kThrows, 0},
    {kInt64, u"01777777777777777777777", kOk, -1},
    {kInt64, u"02000000000000000000000", kThrows, 0},
    {kInt64, u"-0x10", kThrows, 0},

    // Unsigned 64-bit.
    {kUInt64, u"0", kOk, 0},
    {kUInt64, u"18446744073709551615", kOk, kU64Max},
    {kUInt64, u"18446744073709551616", kThrows, 0},
    {kUInt64, u"0xFFFFFFFFFFFFFFFF", kOk, kU64Max},
    {kUInt64, u"0x10000000000000000", kThrows, 0},
    {kUInt64, u"-1", kOk, kU64Max},
    {kUInt64, u"-18446744073709551615", kOk, 1},
    {kUInt64, u"-18446744073709551616", kThrows, 0},
    {kUInt64, u"-0x10", kThrows, 0},

    // Float: decimal notation only; 0 or a normal magnitude.
    {kFloat, u"2.5", kOk, 2.5},
    {kFloat, u"-1", kOk, -1},
    {kFloat, u"1e3", kOk, 1000},
    {kFloat, u"+1.5E+2", kOk, 150},
    {kFloat, u"25e-1", kOk, 2.5},
    {kFloat, u".5", kOk, 0.5},
    {kFloat, u"5.", kOk, 5},
    {kFloat, u"05", kOk, 5},  // octal by its look, but floats are decimal
    {kFloat, u" 2", kOk, 2},
    {kFloat, u"0", kOk, 0},
    {kFloat, u"0e-99", kOk, 0},
    {kFloat, u"3.40282347e+38", kOk, kFltMax},
    {kFloat, u"-3.40282347e+38", kOk, -kFltMax},
    {kFloat, u"3.5e38", kThrows, 0},
    {kFloat, u"1e39", kThrows, 0},
    {kFloat, u"1.17549435e-38", kOk, kFltMin},
    {kFloat, u"1.1754942e-38", kThrows, 0},  // just below the smallest normal
    {kFloat, u"1e-40", kThrows, 0},          // a denormal
    {kFloat, u"1e-50", kThrows, 0},          // underflows to zero
    {kFloat, u"0x1", kThrows, 0},
    {kFloat, u"5 abc", kThrows, 0},
    {kFloat, u"2 ", kThrows, 0},
    {kFloat, u"2,5", kThrows, 0},  // the classic decimal point only
    {kFloat, u".", kThrows, 0},
    {kFloat, u"e5", kThrows, 0},
    {kFloat, u"1e", kThrows, 0},
    {kFloat, u"1e+", kThrows, 0},
    {kFloat, u"1.5.3", kThrows, 0},
    {kFloat, u"1e5e3", kThrows, 0},
    {kFloat, u"inf", kThrows, 0},
    {kFloat, u"nan", kThrows, 0},
    {kFloat, u"-0x10", kThrows, 0},
};

// Texts that hold no number of any kind.
const char16_t* const kNoNumber[] = {
    nullptr, u"", u" ", u"-", u"+", u"--1", u"+-1", u"- 1", u"xyz", u"x", u"\x0661",
};

// C++ cannot enumerate an enum, so the list is written out. An enumerator missing here would
// silently escape EveryMemberRefusesTextsWithoutANumber.
const Member kAllMembers[] = {kInt8,     kUInt8,    kInt16,    kUInt16,   kInt32,
                              kInt32Oct, kInt32Dec, kInt32Hex, kInt32Odd, kUInt32,
                              kLong,     kULong,    kInt64,    kUInt64,   kFloat};

// Uses only non-fatal checks, so one run reports every row that fails and not just the first.
TEST(NumCast, ConvertsTheTable) {
  for (const Row& row : kRows) {
    // The trace lasts until the end of this pass through the loop and is added to any failure in
    // it. Without it, all rows would report the same few source lines with no hint of the text
    // involved.
    SCOPED_TRACE(std::string(Name(row.member)) + " " + Narrow(row.text));
    if (row.ok) {
      // An escaping exception would end the whole test at this row. Catching bad_num_cast turns it
      // into an ordinary failure and lets the remaining rows run.
      try {
        const long double value = Convert(row.member, row.text);
        // Exact equality works for floats because the expected values, such as 2.5 and 150, are
        // exact in binary or come from float's own limits. A row for "0.1" would have to expect
        // 0.1f, since the long double 0.1L is a different number.
        EXPECT_EQ(value, row.value);
      } catch (const bad_num_cast&) {
        ADD_FAILURE() << "threw bad_num_cast";
      }
    } else {
      // Fails when nothing is thrown and also when the exception has another type, so a refusal
      // must be reported as bad_num_cast.
      EXPECT_THROW(Convert(row.member, row.text), bad_num_cast);
    }
  }
}

// Runs the full product of members and texts, so to_float and each base of to_int32 face the same
// inputs. The last text is the Arabic-Indic digit one, which must not count as a digit: only ASCII
// digits do.
TEST(NumCast, EveryMemberRefusesTextsWithoutANumber) {
  for (Member member : kAllMembers) {
    for (const char16_t* text : kNoNumber) {
      SCOPED_TRACE(std::string(Name(member)) + " " + Narrow(text));
      EXPECT_THROW(Convert(member, text), bad_num_cast);
    }
  }
}

// Stands apart from the table because -0.0 and 0.0 compare equal, so a row could not notice a lost
// sign. Only signbit tells them apart.
TEST(NumCast, NegativeZeroFloatKeepsItsSign) {
  const float value = num_cast::to_float(u"-0");
  EXPECT_EQ(value, 0.0f);
  EXPECT_TRUE(std::signbit(value));
}

TEST(NumCast, FailureIsABadCastSayingSo) {
  try {
    num_cast::to_int32(u"nope");
    // Reached only if the call returns normally. Without it, a conversion that accepted the text
    // would leave the test with nothing checked and passing.
    FAIL() << "no exception";
  } catch (const std::bad_cast& e) {
    // Catching by reference to the base shows that callers who know only std::bad_cast can handle
    // the failure. The pointer form of dynamic_cast then checks the actual type, giving null on a
    // mismatch instead of throwing.
    EXPECT_NE(dynamic_cast<const bad_num_cast*>(&e), nullptr);
    EXPECT_STREQ(e.what(), "bad cast");
  }
}

}  // namespace
