// SPDX-License-Identifier: MIT
// Strict number reading: the first byte chooses how the rest becomes text
// (bit 0 set: UTF-16 code units, low byte first; clear: one code unit per
// byte) and the base handed to the signed 32-bit member (second byte). The
// text ends at the first NUL. Every member either throws bad_num_cast or
// returns a value that, written back in its own notation, reads again as the
// same value; and the members agree with one another: the narrower ones
// accept exactly the texts whose value the 64-bit members place in their
// range.
#include "values/num_cast.h"

#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <type_traits>

#include "runtime/bad_num_cast.h"

namespace {

using mxUtilNs::num_cast;

void Require(bool condition) {
  if (!condition) std::abort();
}

// The member's result, or nothing when it threw bad_num_cast. Any other
// exception escapes and is a finding.
template <class F>
auto Try(F f) -> std::optional<decltype(f())> {
  try {
    return f();
  } catch (const mxUtilNs::bad_num_cast& e) {
    Require(std::strcmp(e.what(), "bad cast") == 0);
    return std::nullopt;
  }
}

std::u16string Widen(const char* first, const char* last) { return std::u16string(first, last); }

template <class T>
std::u16string Format(T value, int base, const char* prefix) {
  char buffer[80];
  std::strcpy(buffer, prefix);
  const size_t skip = std::strlen(prefix);
  std::to_chars_result written{};
  if constexpr (std::is_floating_point_v<T>) {
    written = std::to_chars(buffer + skip, buffer + sizeof buffer, value);
  } else {
    written = std::to_chars(buffer + skip, buffer + sizeof buffer, value, base);
  }
  Require(written.ec == std::errc());
  return Widen(buffer, written.ptr);
}

// The base every automatic member chooses: "0x" hexadecimal, "0" and any
// character but "." octal, everything else decimal.
int ChosenBase(const std::u16string& text) {
  if (text.size() < 2 || text[0] != u'0') return 10;
  if (text[1] == u'x') return 16;
  return text[1] == u'.' ? 10 : 8;
}

bool IsSpace(char16_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); }

bool StartsNegative(const std::u16string& text) {
  size_t i = 0;
  while (i < text.size() && IsSpace(text[i])) ++i;
  return i < text.size() && text[i] == u'-';
}

// A value read in a notation must read again from its own text in that
// notation: decimal always, and as a bit pattern in hexadecimal and octal.
template <class T, class Read>
void RoundTrip(T value, Read read) {
  using U = std::make_unsigned_t<T>;
  const auto decimal = Try([&] { return read(Format(value, 10, "").c_str()); });
  Require(decimal.has_value() && *decimal == value);
  const U pattern = static_cast<U>(value);
  const auto hex = Try([&] { return read(Format(pattern, 16, "0x").c_str()); });
  Require(hex.has_value() && *hex == value);
  const auto octal = Try([&] { return read(Format(pattern, 8, "0").c_str()); });
  Require(octal.has_value() && *octal == value);
}

// A narrower member accepts a text exactly when the wide reading is in its
// range, and then gives the same value.
template <class T>
void SameAsWide(const std::optional<T>& narrow, bool wide_ok, bool in_range, T expected) {
  Require(narrow.has_value() == (wide_ok && in_range));
  if (narrow) Require(*narrow == expected);
}

void CheckIntegers(const std::u16string& text, int forced_base) {
  const char16_t* t = text.c_str();
  const auto i8 = Try([&] { return num_cast::to_int8(t); });
  const auto u8 = Try([&] { return num_cast::to_uint8(t); });
  const auto i16 = Try([&] { return num_cast::to_int16(t); });
  const auto u16 = Try([&] { return num_cast::to_uint16(t); });
  const auto i32 = Try([&] { return num_cast::to_int32(t, 0); });
  const auto u32 = Try([&] { return num_cast::to_uint32(t); });
  const auto l32 = Try([&] { return num_cast::to_long(t); });
  const auto ul32 = Try([&] { return num_cast::to_ulong(t); });
  const auto i64 = Try([&] { return num_cast::to_int64(t); });
  const auto u64 = Try([&] { return num_cast::to_uint64(t); });

  // Round trips.
  if (i8) RoundTrip(*i8, [](const char16_t* s) { return num_cast::to_int8(s); });
  if (u8) RoundTrip(*u8, [](const char16_t* s) { return num_cast::to_uint8(s); });
  if (i16) RoundTrip(*i16, [](const char16_t* s) { return num_cast::to_int16(s); });
  if (u16) RoundTrip(*u16, [](const char16_t* s) { return num_cast::to_uint16(s); });
  if (i32) RoundTrip(*i32, [](const char16_t* s) { return num_cast::to_int32(s, 0); });
  if (u32) RoundTrip(*u32, [](const char16_t* s) { return num_cast::to_uint32(s); });
  if (i64) RoundTrip(*i64, [](const char16_t* s) { return num_cast::to_int64(s); });
  if (u64) RoundTrip(*u64, [](const char16_t* s) { return num_cast::to_uint64(s); });

  // Nothing may follow the number, not even white space.
  const bool any = i8 || u8 || i16 || u16 || i32 || u32 || i64 || u64;
  if (any) Require(!text.empty() && !IsSpace(text.back()));

  // The "long" pair is the "int" pair.
  Require(l32 == i32);
  Require(ul32 == u32);

  // Base 0 chooses what an explicit base would force; unknown bases are 10.
  const int base = ChosenBase(text);
  Require(Try([&] { return num_cast::to_int32(t, base); }) == i32);
  if (forced_base != 0 && forced_base != 8 && forced_base != 16) {
    Require(Try([&] { return num_cast::to_int32(t, forced_base); }) ==
            Try([&] { return num_cast::to_int32(t, 10); }));
  }
  if (forced_base == 8 || forced_base == 16) {
    const auto forced = Try([&] { return num_cast::to_int32(t, forced_base); });
    if (forced) RoundTrip(*forced, [](const char16_t* s) { return num_cast::to_int32(s, 0); });
  }

  // The unsigned members wrap a "-" modulo their width: what counts is the
  // magnitude the 64-bit reading saw.
  {
    const bool ok = u64.has_value();
    const uint64_t u = ok ? *u64 : 0;
    const uint64_t magnitude = StartsNegative(text) ? 0 - u : u;
    SameAsWide(u32, ok, magnitude <= 0xFFFFFFFFu, static_cast<uint32_t>(u));
    SameAsWide(u16, ok, magnitude <= 0xFFFFu, static_cast<uint16_t>(u));
  }

  if (base == 10) {
    // Decimal: the signed members read signed and check their range.
    const bool ok = i64.has_value();
    const int64_t w = ok ? *i64 : 0;
    SameAsWide(i32, ok, w >= INT32_MIN && w <= INT32_MAX, static_cast<int32_t>(w));
    SameAsWide(i16, ok, w >= INT16_MIN && w <= INT16_MAX, static_cast<int16_t>(w));
    SameAsWide(i8, ok, w >= -128 && w <= 127, static_cast<int8_t>(w));
    SameAsWide(u8, ok, w >= 0 && w <= 255, static_cast<uint8_t>(w));
    if (i64 && *i64 >= 0) Require(u64 == static_cast<uint64_t>(*i64));
    if (u64 && !StartsNegative(text) && *u64 <= INT64_MAX) {
      Require(i64 == static_cast<int64_t>(*u64));
    }
    // A whole number of at most 24 bits reads as the same float.
    if (i64 && *i64 >= -(1 << 24) && *i64 <= (1 << 24)) {
      const auto f = Try([&] { return num_cast::to_float(t); });
      Require(f.has_value() && *f == static_cast<float>(*i64));
    }
  } else {
    // Hexadecimal and octal: every member reads unsigned and keeps the bits.
    const bool ok = u64.has_value();
    const uint64_t u = ok ? *u64 : 0;
    SameAsWide(i64, ok, true, static_cast<int64_t>(u));
    SameAsWide(i32, ok, u <= 0xFFFFFFFFu, static_cast<int32_t>(static_cast<uint32_t>(u)));
    SameAsWide(i16, ok, u <= 0xFFFFu, static_cast<int16_t>(static_cast<uint16_t>(u)));
    SameAsWide(i8, ok, u <= 0xFFu, static_cast<int8_t>(static_cast<uint8_t>(u)));
    SameAsWide(u8, ok, u <= 0xFFu, static_cast<uint8_t>(u));
  }
}

void CheckFloat(const std::u16string& text) {
  const auto f = Try([&] { return num_cast::to_float(text.c_str()); });
  if (!f) return;
  const float magnitude = std::fabs(*f);
  Require(magnitude == 0.0f || (magnitude >= std::numeric_limits<float>::min() &&
                                magnitude <= std::numeric_limits<float>::max()));
  Require(!IsSpace(text.back()));
  // The shortest text of the value reads back as exactly that value.
  const auto again = Try([&] { return num_cast::to_float(Format(*f, 10, "").c_str()); });
  Require(again.has_value() && std::memcmp(&*again, &*f, sizeof(float)) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const bool wide = (data[0] & 1) != 0;
  const int forced_base = static_cast<int8_t>(data[1]);
  std::u16string text;
  if (wide) {
    for (size_t i = 2; i + 1 < size; i += 2) {
      text.push_back(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));
    }
  } else {
    text.assign(data + 2, data + size);
  }
  // The members see a NUL-terminated text.
  text.resize(std::char_traits<char16_t>::length(text.c_str()));

  CheckIntegers(text, forced_base);
  CheckFloat(text);

  // A null text always throws.
  Require(!Try([] { return num_cast::to_int32(nullptr, 10); }));
  return 0;
}
