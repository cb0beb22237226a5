// SPDX-License-Identifier: MIT
// Strict text-to-number conversion: a text must hold exactly one number of
// the target type and nothing else, or bad_num_cast is thrown. Decimal,
// hexadecimal ("0x") and octal (a leading "0") notation are told apart by
// the first two characters of the text; the classic locale's rules apply
// whatever the process locale is.
#ifndef CONCORD_VALUES_NUM_CAST_H_
#define CONCORD_VALUES_NUM_CAST_H_

#include <cstdint>

#include "runtime/bad_num_cast.h"

namespace mxUtilNs {

// Every member takes a NUL-terminated UTF-16 text and throws bad_num_cast
// for a null or empty text, a text without a number, a number that does not
// fit, and anything (white space included) after the number. Leading white
// space and a sign are accepted. The unsigned reads take a "-" and wrap, as
// a standard stream extraction does, so "-1" is the largest value;
// hexadecimal and octal texts read as unsigned become the bit pattern of a
// signed result.
struct num_cast {
  // Decimal -128..127; hexadecimal and octal 0..255, as a bit pattern.
  static int8_t to_int8(const char16_t* text);
  // 0..255 in every notation; "-1" throws.
  static uint8_t to_uint8(const char16_t* text);
  static int16_t to_int16(const char16_t* text);
  static uint16_t to_uint16(const char16_t* text);
  // base 0 chooses from the text; 8, 10 and 16 force that base (in base 16
  // a leading "0x" or "0X" is allowed); any other base counts as 10.
  static int32_t to_int32(const char16_t* text, int base = 0);
  static uint32_t to_uint32(const char16_t* text);
  // The same 32-bit width as the int pair.
  static int32_t to_long(const char16_t* text);
  static uint32_t to_ulong(const char16_t* text);
  static int64_t to_int64(const char16_t* text);
  static uint64_t to_uint64(const char16_t* text);
  // Decimal notation only (digits, fraction, exponent); the result must be 0
  // or a normal float: denormal, underflowing and overflowing values throw.
  static float to_float(const char16_t* text);
};

}  // namespace mxUtilNs

#endif  // CONCORD_VALUES_NUM_CAST_H_
