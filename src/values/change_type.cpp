// SPDX-License-Identifier: MIT
// Conversions are permissive by design: casts keep the low-order bits, text
// is read for whatever number it begins with and formatted the way printf's
// %g and %d would in the classic locale. The reader and the formatter are our
// own so that no process locale or platform stream can change a result.
#include "values/change_type.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <system_error>
#include <type_traits>
#include <vector>

#include "runtime/result_error.h"
#include "runtime/result_guard.h"

namespace mxCOMNs {
namespace {

constexpr uint16_t kArrayFlag = CMX_VT_ARRAY;
constexpr uint16_t kElementMask = 0x00FF;
// Any bit outside these makes a code that no variant can hold.
constexpr uint16_t kTypeCodeBits = kArrayFlag | kElementMask;

// ---------------------------------------------------------------------------
// How each element type is read from and stored into a variant.

template <uint16_t Code>
struct Element;

#define CONCORD_ELEMENT(Code, Type, Name)                                            \
  template <>                                                                        \
  struct Element<Code> {                                                             \
    using type = Type;                                                               \
    static int32_t Get(CmxVariant_i* v, Type* out) { return v->Get##Name(out); }     \
    static int32_t Set(CmxVariant_i* v, Type value) { return v->Set##Name(value); }  \
    static int32_t GetArray(CmxVariant_i* v, const Type** out, uint32_t* count) {    \
      return v->Get##Name##Array(out, count);                                        \
    }                                                                                \
    static int32_t SetArray(CmxVariant_i* v, const Type* elements, uint32_t count) { \
      return v->Set##Name##Array(elements, count);                                   \
    }                                                                                \
  };

CONCORD_ELEMENT(CMX_VT_UINT8, uint8_t, UInt8)
CONCORD_ELEMENT(CMX_VT_UINT16, uint16_t, UInt16)
CONCORD_ELEMENT(CMX_VT_UINT32, uint32_t, UInt32)
CONCORD_ELEMENT(CMX_VT_RATIONAL, uint64_t, Rational)
CONCORD_ELEMENT(CMX_VT_INT8, int8_t, Int8)
CONCORD_ELEMENT(CMX_VT_UNDEFINED, uint8_t, Undefined)
CONCORD_ELEMENT(CMX_VT_INT16, int16_t, Int16)
CONCORD_ELEMENT(CMX_VT_INT32, int32_t, Int32)
CONCORD_ELEMENT(CMX_VT_SRATIONAL, int64_t, SRational)
CONCORD_ELEMENT(CMX_VT_FLOAT, float, Float)
CONCORD_ELEMENT(CMX_VT_DOUBLE, double, Double)
CONCORD_ELEMENT(CMX_VT_UINT64, uint64_t, UInt64)
CONCORD_ELEMENT(CMX_VT_INT64, int64_t, Int64)

#undef CONCORD_ELEMENT

// Calls f with the Element of a numeric element code; any other code is an
// unsupported conversion.
template <class F>
int32_t VisitNumeric(uint16_t element, F&& f) {
  switch (element) {
    case CMX_VT_UINT8:
      return f(Element<CMX_VT_UINT8>{});
    case CMX_VT_UINT16:
      return f(Element<CMX_VT_UINT16>{});
    case CMX_VT_UINT32:
      return f(Element<CMX_VT_UINT32>{});
    case CMX_VT_RATIONAL:
      return f(Element<CMX_VT_RATIONAL>{});
    case CMX_VT_INT8:
      return f(Element<CMX_VT_INT8>{});
    case CMX_VT_UNDEFINED:
      return f(Element<CMX_VT_UNDEFINED>{});
    case CMX_VT_INT16:
      return f(Element<CMX_VT_INT16>{});
    case CMX_VT_INT32:
      return f(Element<CMX_VT_INT32>{});
    case CMX_VT_SRATIONAL:
      return f(Element<CMX_VT_SRATIONAL>{});
    case CMX_VT_FLOAT:
      return f(Element<CMX_VT_FLOAT>{});
    case CMX_VT_DOUBLE:
      return f(Element<CMX_VT_DOUBLE>{});
    case CMX_VT_UINT64:
      return f(Element<CMX_VT_UINT64>{});
    case CMX_VT_INT64:
      return f(Element<CMX_VT_INT64>{});
    default:
      return MX_E_NOTSUPPORTED;
  }
}

constexpr bool IsNumeric(uint16_t element) {
  return element == CMX_VT_UINT8 || (element >= CMX_VT_UINT16 && element <= CMX_VT_DOUBLE) ||
         element == CMX_VT_UINT64 || element == CMX_VT_INT64;
}

constexpr bool IsConvertible(uint16_t element) {
  return IsNumeric(element) || element == CMX_VT_TEXT;
}

// Arrays of count 0 still need a pointer for the setters, which refuse null.
template <class T>
const T* ElementsOf(const std::vector<T>& elements) {
  static const T kNone{};
  return elements.empty() ? &kNone : elements.data();
}

// ---------------------------------------------------------------------------
// Casts between numbers: plain conversions that keep the low-order bits.
// From floating point the value is truncated through an intermediate chosen
// by the target; outside that intermediate's range the result is only
// required to be some value, so it saturates instead of being undefined.

int32_t TruncateToInt32(double d) {
  if (std::isnan(d)) return 0;
  if (d <= -2147483649.0) return std::numeric_limits<int32_t>::min();
  if (d >= 2147483648.0) return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(d);
}

int64_t TruncateToInt64(double d) {
  if (std::isnan(d)) return 0;
  if (d < -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
  if (d >= 9223372036854775808.0) return std::numeric_limits<int64_t>::max();
  return static_cast<int64_t>(d);
}

// Values from 2^63 up are unsigned; negative values wrap.
uint64_t TruncateToUInt64(double d) {
  if (d >= 0.0 && d < 18446744073709551616.0) return static_cast<uint64_t>(d);
  if (d >= 18446744073709551616.0) return std::numeric_limits<uint64_t>::max();
  return static_cast<uint64_t>(TruncateToInt64(d));
}

template <class To, class From>
To CastNumber(From value) {
  if constexpr (std::is_integral_v<To> && std::is_floating_point_v<From>) {
    const double d = static_cast<double>(value);
    if constexpr (std::is_same_v<To, int8_t> || std::is_same_v<To, int16_t> ||
                  std::is_same_v<To, int32_t>) {
      return static_cast<To>(TruncateToInt32(d));
    } else if constexpr (std::is_same_v<To, uint64_t>) {
      return static_cast<To>(TruncateToUInt64(d));
    } else {
      return static_cast<To>(TruncateToInt64(d));
    }
  } else {
    return static_cast<To>(value);
  }
}

// ---------------------------------------------------------------------------
// Formatting: decimal integers, and doubles as %g with six significant digits.

std::u16string Widen(const char* first, const char* last) {
  return std::u16string(first, last);  // ASCII only: each char widens as is
}

template <class T>
std::u16string FormatNumber(T value) {
  char buffer[64];
  std::to_chars_result written{};
  if constexpr (std::is_floating_point_v<T>) {
    written = std::to_chars(buffer, buffer + sizeof buffer, static_cast<double>(value),
                            std::chars_format::general, 6);
  } else if constexpr (std::is_signed_v<T>) {
    written = std::to_chars(buffer, buffer + sizeof buffer, static_cast<int64_t>(value));
  } else {
    written = std::to_chars(buffer, buffer + sizeof buffer, static_cast<uint64_t>(value));
  }
  if (written.ec != std::errc{}) throw ResultCodeError(MX_E_FAIL);
  return Widen(buffer, written.ptr);
}

// ---------------------------------------------------------------------------
// Reading: leading white space, an optional sign, then as much of a decimal
// number as the text holds. No number, or one that does not fit the type
// read, gives 0.

bool IsSpace(char16_t c) {
  return c == u' ' || c == u'\t' || c == u'\n' || c == u'\v' || c == u'\f' || c == u'\r';
}

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

const char16_t* SkipSpace(const char16_t* p) {
  while (IsSpace(*p)) ++p;
  return p;
}

template <class T>
T ReadInteger(const char16_t* text) {
  static_assert(std::is_integral_v<T>);
  const char16_t* p = SkipSpace(text);
  bool negative = false;
  if (*p == u'+' || *p == u'-') negative = *p++ == u'-';
  if (!IsDigit(*p)) return 0;
  uint64_t magnitude = 0;
  bool too_large = false;
  for (; IsDigit(*p); ++p) {
    const uint64_t digit = static_cast<uint64_t>(*p - u'0');
    if (magnitude > (std::numeric_limits<uint64_t>::max() - digit) / 10) too_large = true;
    if (!too_large) magnitude = magnitude * 10 + digit;
  }
  if (too_large) return 0;
  constexpr uint64_t kMax = static_cast<uint64_t>(std::numeric_limits<T>::max());
  if constexpr (std::is_unsigned_v<T>) {
    if (magnitude > kMax) return 0;
    // A minus sign before an unsigned number wraps modulo 2^width.
    return static_cast<T>(negative ? 0 - magnitude : magnitude);
  } else {
    if (magnitude > kMax + (negative ? 1 : 0)) return 0;
    return static_cast<T>(static_cast<int64_t>(negative ? 0 - magnitude : magnitude));
  }
}

template <class T>
T ReadFloating(const char16_t* text) {
  static_assert(std::is_floating_point_v<T>);
  const char16_t* p = SkipSpace(text);
  std::string number;  // the accepted characters, ASCII, without a "+"
  if (*p == u'+' || *p == u'-') {
    if (*p == u'-') number.push_back('-');
    ++p;
  }
  bool has_digits = false;
  for (; IsDigit(*p); ++p, has_digits = true) number.push_back(static_cast<char>(*p));
  if (*p == u'.') {
    number.push_back('.');
    for (++p; IsDigit(*p); ++p, has_digits = true) number.push_back(static_cast<char>(*p));
  }
  if (!has_digits) return 0;
  // An exponent counts only when at least one digit follows its letter and
  // optional sign; otherwise the number ends before the letter.
  if (*p == u'e' || *p == u'E') {
    const char16_t* q = p + 1;
    if (*q == u'+' || *q == u'-') ++q;
    if (IsDigit(*q)) {
      for (; p != q; ++p) number.push_back(static_cast<char>(*p));
      for (; IsDigit(*p); ++p) number.push_back(static_cast<char>(*p));
    }
  }

  const char* first = number.data();
  const char* last = first + number.size();
  T value{};
  const std::from_chars_result parsed = std::from_chars(first, last, value);
  if (parsed.ec == std::errc{}) return value;
  if (parsed.ec != std::errc::result_out_of_range) throw ResultCodeError(MX_E_FAIL);
  // Out of range is either too large (no fit: 0) or too small for T, which
  // reads as the nearest value of T: a denormal or zero.
  long double wide = 0;
  if (std::from_chars(first, last, wide).ec == std::errc{} && std::fabs(wide) < 1) {
    return static_cast<T>(wide);
  }
  return 0;
}

template <class T>
T ReadNumber(const char16_t* text) {
  if (text == nullptr) return 0;
  if constexpr (std::is_floating_point_v<T>) {
    return ReadFloating<T>(text);
  } else if constexpr (std::is_same_v<T, uint8_t>) {
    return static_cast<T>(ReadInteger<uint16_t>(text));
  } else if constexpr (std::is_same_v<T, int8_t>) {
    return static_cast<T>(ReadInteger<int16_t>(text));
  } else {
    return ReadInteger<T>(text);
  }
}

// ---------------------------------------------------------------------------
// The conversions themselves.

// A scalar becomes a one-element array of its own element type.
int32_t Promote(CmxVariant_i* variant, uint16_t element) {
  if (element == CMX_VT_TEXT) {
    const char16_t* text = nullptr;
    const int32_t got = variant->GetText(&text);
    if (CMX_FAILED(got)) return got;
    return variant->SetTextArray(&text, 1);
  }
  return VisitNumeric(element, [variant](auto source) -> int32_t {
    using From = decltype(source);
    typename From::type value{};
    const int32_t got = From::Get(variant, &value);
    if (CMX_FAILED(got)) return got;
    return From::SetArray(variant, &value, 1);
  });
}

int32_t ConvertScalar(CmxVariant_i* variant, uint16_t from, uint16_t to) {
  if (!IsConvertible(to)) return MX_E_NOTSUPPORTED;
  if (from == CMX_VT_TEXT) {
    const char16_t* text = nullptr;
    const int32_t got = variant->GetText(&text);
    if (CMX_FAILED(got)) return got;
    return VisitNumeric(to, [variant, text](auto target) -> int32_t {
      using To = decltype(target);
      return To::Set(variant, ReadNumber<typename To::type>(text));
    });
  }
  return VisitNumeric(from, [variant, to](auto source) -> int32_t {
    using From = decltype(source);
    typename From::type value{};
    const int32_t got = From::Get(variant, &value);
    if (CMX_FAILED(got)) return got;
    if (to == CMX_VT_TEXT) return variant->SetText(FormatNumber(value).c_str());
    return VisitNumeric(to, [variant, value](auto target) -> int32_t {
      using To = decltype(target);
      return To::Set(variant, CastNumber<typename To::type>(value));
    });
  });
}

int32_t ConvertArray(CmxVariant_i* variant, uint16_t from, uint16_t to) {
  if (!IsConvertible(to)) return MX_E_NOTSUPPORTED;
  if (from == CMX_VT_TEXT) {
    const char16_t* const* texts = nullptr;
    uint32_t count = 0;
    const int32_t got = variant->GetTextArray(&texts, &count);
    if (CMX_FAILED(got)) return got;
    return VisitNumeric(to, [variant, texts, count](auto target) -> int32_t {
      using To = decltype(target);
      std::vector<typename To::type> converted(count);
      for (uint32_t i = 0; i < count; ++i) {
        converted[i] = ReadNumber<typename To::type>(texts[i]);
      }
      return To::SetArray(variant, ElementsOf(converted), count);
    });
  }
  return VisitNumeric(from, [variant, to](auto source) -> int32_t {
    using From = decltype(source);
    const typename From::type* elements = nullptr;
    uint32_t count = 0;
    const int32_t got = From::GetArray(variant, &elements, &count);
    if (CMX_FAILED(got)) return got;
    if (to == CMX_VT_TEXT) {
      std::vector<std::u16string> texts(count);
      std::vector<const char16_t*> pointers(count);
      for (uint32_t i = 0; i < count; ++i) {
        texts[i] = FormatNumber(elements[i]);
        pointers[i] = texts[i].c_str();
      }
      return variant->SetTextArray(ElementsOf(pointers), count);
    }
    return VisitNumeric(to, [variant, elements, count](auto target) -> int32_t {
      using To = decltype(target);
      std::vector<typename To::type> converted(count);
      for (uint32_t i = 0; i < count; ++i) {
        converted[i] = CastNumber<typename To::type>(elements[i]);
      }
      return To::SetArray(variant, ElementsOf(converted), count);
    });
  });
}

}  // namespace

int32_t ChangeType(CmxVariant_i* variant, uint16_t target) {
  if (variant == nullptr) return MX_E_POINTER;
  uint16_t type = 0;
  const int32_t got = variant->GetType(&type);
  if (CMX_FAILED(got)) return got;
  if (type == target) return MX_S_UNCHANGED;

  // Empty, objects and codes no variant should report have nothing to
  // convert; a target with stray bits is no type code at all.
  if ((type & ~kTypeCodeBits) != 0 || !IsConvertible(type & kElementMask)) {
    return MX_E_NOTSUPPORTED;
  }
  if ((target & ~kTypeCodeBits) != 0) return MX_E_NOTSUPPORTED;
  const bool holds_array = (type & kArrayFlag) != 0;
  const bool wants_array = (target & kArrayFlag) != 0;
  if (holds_array && !wants_array) return MX_E_NOTSUPPORTED;

  const int32_t converted = GuardedCall(kValueGuard, [&]() -> int32_t {
    if (!wants_array) {
      return ConvertScalar(variant, type & kElementMask, target & kElementMask);
    }
    if (!holds_array) {
      // The promotion stays even when the conversion after it fails.
      const int32_t promoted = Promote(variant, type & kElementMask);
      if (CMX_FAILED(promoted)) return promoted;
      const int32_t reread = variant->GetType(&type);
      if (CMX_FAILED(reread)) return reread;
      if (type == target) return MX_S_OK;
      if ((type & kArrayFlag) == 0 || (type & ~kTypeCodeBits) != 0) return MX_E_NOTSUPPORTED;
    }
    return ConvertArray(variant, type & kElementMask, target & kElementMask);
  });
  // A host's setter may answer success with an informational code.
  return CMX_SUCCEEDED(converted) ? MX_S_OK : converted;
}

}  // namespace mxCOMNs
