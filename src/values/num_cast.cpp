// SPDX-License-Identifier: MIT
// The reading follows the classic locale's formatted extraction: skip white
// space, an optional sign, in base 16 an optional "0x"/"0X", then digits of
// the base. It is written out here so no locale or stream is involved.
#include "values/num_cast.h"

#include <charconv>
#include <cmath>
#include <cstddef>
#include <limits>
#include <string>
#include <system_error>
#include <type_traits>

namespace mxUtilNs {

namespace {

[[noreturn]] void Fail() { throw bad_num_cast(); }

const char16_t* Checked(const char16_t* text) {
  if (text == nullptr) Fail();
  return text;
}

// "0x" (lower-case x only) is hexadecimal; "0" followed by anything but "."
// is octal; all else is decimal. White space is not skipped for this.
int ChooseBase(const char16_t* text) {
  if (text[0] != u'0') return 10;
  if (text[1] == u'x') return 16;
  if (text[1] != u'\0' && text[1] != u'.') return 8;
  return 10;
}

// The classic locale's white space.
bool IsSpace(char16_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); }

int DigitValue(char16_t c, int base) {
  int value = -1;
  if (c >= u'0' && c <= u'9') {
    value = c - u'0';
  } else if (c >= u'a' && c <= u'f') {
    value = c - u'a' + 10;
  } else if (c >= u'A' && c <= u'F') {
    value = c - u'A' + 10;
  }
  return value < base ? value : -1;
}

struct Magnitude {
  bool negative;
  uint64_t value;
};

// Reads the whole text as one integer in base whose magnitude may be at most
// positive_limit, or negative_limit after a "-".
Magnitude ReadInteger(const char16_t* text, int base, uint64_t positive_limit,
                      uint64_t negative_limit) {
  size_t i = 0;
  while (IsSpace(text[i])) ++i;
  bool negative = false;
  if (text[i] == u'+' || text[i] == u'-') {
    negative = text[i] == u'-';
    ++i;
  }
  if (base == 16 && text[i] == u'0' && (text[i + 1] == u'x' || text[i + 1] == u'X')) i += 2;
  const uint64_t limit = negative ? negative_limit : positive_limit;
  const uint64_t unsigned_base = static_cast<uint64_t>(base);
  uint64_t value = 0;
  size_t digits = 0;
  for (int digit = DigitValue(text[i], base); digit >= 0; digit = DigitValue(text[++i], base)) {
    const uint64_t d = static_cast<uint64_t>(digit);
    if (value > (limit - d) / unsigned_base) Fail();
    value = value * unsigned_base + d;
    ++digits;
  }
  if (digits == 0 || text[i] != u'\0') Fail();
  return {negative, value};
}

template <class U>
U ReadUnsigned(const char16_t* text, int base) {
  static_assert(std::is_unsigned_v<U>);
  constexpr uint64_t kMax = std::numeric_limits<U>::max();
  const Magnitude m = ReadInteger(text, base, kMax, kMax);
  // A "-" wraps modulo the width.
  return static_cast<U>(m.negative ? 0 - m.value : m.value);
}

template <class S>
S ReadSigned(const char16_t* text, int base) {
  static_assert(std::is_signed_v<S>);
  constexpr uint64_t kMax = static_cast<uint64_t>(std::numeric_limits<S>::max());
  const Magnitude m = ReadInteger(text, base, kMax, kMax + 1);
  // Conversion to a narrower signed type is modular, so the smallest value
  // comes out of its magnitude too.
  return static_cast<S>(m.negative ? 0 - m.value : m.value);
}

// Decimal reads as S; hexadecimal and octal read as U and keep the bits.
template <class S, class U>
S ReadSignedOrPattern(const char16_t* text, int base) {
  if (base == 10) return ReadSigned<S>(text, base);
  return static_cast<S>(ReadUnsigned<U>(text, base));
}

}  // namespace

int8_t num_cast::to_int8(const char16_t* text) {
  const int base = ChooseBase(Checked(text));
  if (base == 10) {
    const int32_t value = ReadSigned<int32_t>(text, base);
    if (value < -128 || value > 127) Fail();
    return static_cast<int8_t>(value);
  }
  const uint32_t value = ReadUnsigned<uint32_t>(text, base);
  if (value > 255) Fail();
  return static_cast<int8_t>(value);
}

uint8_t num_cast::to_uint8(const char16_t* text) {
  const int base = ChooseBase(Checked(text));
  if (base == 10) {
    const int32_t value = ReadSigned<int32_t>(text, base);
    if (value < 0 || value > 255) Fail();
    return static_cast<uint8_t>(value);
  }
  const uint32_t value = ReadUnsigned<uint32_t>(text, base);
  if (value > 255) Fail();
  return static_cast<uint8_t>(value);
}

int16_t num_cast::to_int16(const char16_t* text) {
  return ReadSignedOrPattern<int16_t, uint16_t>(text, ChooseBase(Checked(text)));
}

uint16_t num_cast::to_uint16(const char16_t* text) {
  return ReadUnsigned<uint16_t>(text, ChooseBase(Checked(text)));
}

int32_t num_cast::to_int32(const char16_t* text, int base) {
  Checked(text);
  if (base == 0) {
    base = ChooseBase(text);
  } else if (base != 8 && base != 16) {
    base = 10;
  }
  return ReadSignedOrPattern<int32_t, uint32_t>(text, base);
}

uint32_t num_cast::to_uint32(const char16_t* text) {
  return ReadUnsigned<uint32_t>(text, ChooseBase(Checked(text)));
}

int32_t num_cast::to_long(const char16_t* text) { return to_int32(text, 0); }

uint32_t num_cast::to_ulong(const char16_t* text) { return to_uint32(text); }

int64_t num_cast::to_int64(const char16_t* text) {
  return ReadSignedOrPattern<int64_t, uint64_t>(text, ChooseBase(Checked(text)));
}

uint64_t num_cast::to_uint64(const char16_t* text) {
  return ReadUnsigned<uint64_t>(text, ChooseBase(Checked(text)));
}

float num_cast::to_float(const char16_t* text) {
  // Whatever base the text suggests, a float is read in decimal notation.
  Checked(text);
  size_t i = 0;
  while (IsSpace(text[i])) ++i;
  bool negative = false;
  if (text[i] == u'+' || text[i] == u'-') {
    negative = text[i] == u'-';
    ++i;
  }
  // Collect the field as a stream extraction would: digits, one point before
  // any exponent, and an exponent only after some digit.
  std::string field;
  bool found_digit = false;
  bool found_point = false;
  bool found_exponent = false;
  bool nonzero_mantissa = false;
  for (;; ++i) {
    const char16_t c = text[i];
    if (c >= u'0' && c <= u'9') {
      field += static_cast<char>(c);
      found_digit = true;
      if (!found_exponent && c != u'0') nonzero_mantissa = true;
    } else if (c == u'.' && !found_point && !found_exponent) {
      field += '.';
      found_point = true;
    } else if ((c == u'e' || c == u'E') && !found_exponent && found_digit) {
      field += 'e';
      found_exponent = true;
      if (text[i + 1] == u'+' || text[i + 1] == u'-') field += static_cast<char>(text[++i]);
    } else {
      break;
    }
  }
  float value = 0;
  const char* const end = field.data() + field.size();
  const std::from_chars_result read =
      std::from_chars(field.data(), end, value, std::chars_format::general);
  if (read.ec != std::errc() || read.ptr != end) Fail();
  if (text[i] != u'\0') Fail();
  const float magnitude = std::fabs(value);
  if (magnitude == 0.0f) {
    // A text of some non-zero value that came out as zero underflowed.
    if (nonzero_mantissa) Fail();
  } else if (magnitude < std::numeric_limits<float>::min() ||
             magnitude > std::numeric_limits<float>::max()) {
    Fail();
  }
  return negative ? -value : value;
}

}  // namespace mxUtilNs
