// SPDX-License-Identifier: MIT
// Variant conversion: the input builds a variant of any type code (numbers
// with any bits, texts that often hold numbers, objects, arrays of each,
// Empty), in either the library's variant or the test host's, and then
// converts it to a chain of arbitrary target codes. After every conversion
// the result code, the type, the count and the value are checked against
// what the conversion rules give, computed here independently: casts with
// the language's own conversions, formatting with printf's %g, and reading
// with a wide string stream in the classic locale. Everything made is
// released and the living-object count returns to where it was.
#include "values/change_type.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <locale>
#include <optional>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

#include "concord/concord.h"
#include "runtime/living_objects.h"
#include "support/host_variant.h"
#include "values/variant.h"

namespace {

// Builds a variant from fuzzer bytes, converts it up to four times and aborts on a result that
// breaks the rules. Fill sets the first value; for each target from MakeTarget, CheckConversion
// takes a Snapshot, calls ChangeType, takes another and compares the two. CheckElement then works
// out each converted element with Format, Read or Cast. Numbers travel as zero-extended 64-bit
// patterns beside their element code, so one set of helpers serves all widths. Where Read or Cast
// gives no value, that element's value goes unchecked, but its type and count are still required
// to match.
void Require(bool condition) {
  if (!condition) std::abort();
}

constexpr uint16_t kArray = CMX_VT_ARRAY;

bool IsNumeric(uint16_t element) {
  // The range test relies on each code from CMX_VT_UINT16 to CMX_VT_DOUBLE being numeric and
  // having a case in VisitNumeric, which aborts on codes it does not know.
  return element == CMX_VT_UINT8 || (element >= CMX_VT_UINT16 && element <= CMX_VT_DOUBLE) ||
         element == CMX_VT_UINT64 || element == CMX_VT_INT64;
}
bool IsFloating(uint16_t element) { return element == CMX_VT_FLOAT || element == CMX_VT_DOUBLE; }
bool IsSigned(uint16_t element) {
  // A signed rational counts as one signed 64-bit integer here, not as two halves. Floating types
  // are absent, so callers test IsFloating first.
  return element == CMX_VT_INT8 || element == CMX_VT_INT16 || element == CMX_VT_INT32 ||
         element == CMX_VT_SRATIONAL || element == CMX_VT_INT64;
}
unsigned WidthOf(uint16_t element) {
  switch (element) {
    case CMX_VT_UINT8:
    case CMX_VT_INT8:
    case CMX_VT_UNDEFINED:
      return 8;
    case CMX_VT_UINT16:
    case CMX_VT_INT16:
      return 16;
    case CMX_VT_UINT32:
    case CMX_VT_INT32:
    case CMX_VT_FLOAT:
      return 32;
    default:
      // Doubles, both rationals and the 64-bit integers end here. A text or object code would too,
      // so callers pass numeric codes only.
      return 64;
  }
}
// Shifting a 64-bit value by 64 is undefined, hence the separate case. A width of 8 gives 0xFF.
uint64_t Mask(unsigned width) { return width == 64 ? ~uint64_t{0} : (uint64_t{1} << width) - 1; }

// --- reaching every element type through the interface ---------------------

template <class T>
struct Access {
  using type = T;
  // Member pointers for one element code. The C++ type alone cannot select them: uint8_t serves
  // both UInt8 and Undefined, and uint64_t both UInt64 and Rational.
  int32_t (CmxVariant_i::*get)(T*);
  int32_t (CmxVariant_i::*set)(T);
  int32_t (CmxVariant_i::*get_array)(const T**, uint32_t*);
  int32_t (CmxVariant_i::*set_array)(const T*, uint32_t);
};

// Pastes Name into the four accessor names, so ACCESS(uint8_t, Undefined) refers to GetUndefined,
// SetUndefined, GetUndefinedArray and SetUndefinedArray.
#define ACCESS(Type, Name)                                                               \
  Access<Type> {                                                                         \
    &CmxVariant_i::Get##Name, &CmxVariant_i::Set##Name, &CmxVariant_i::Get##Name##Array, \
        &CmxVariant_i::Set##Name##Array                                                  \
  }

// Calls f(access) for a numeric element code.
template <class F>
void VisitNumeric(uint16_t element, F&& f) {
  // Each case passes a different Access type, so f has to be a generic callable that returns
  // nothing.
  switch (element) {
    case CMX_VT_UINT8:
      return f(ACCESS(uint8_t, UInt8));
    case CMX_VT_UINT16:
      return f(ACCESS(uint16_t, UInt16));
    case CMX_VT_UINT32:
      return f(ACCESS(uint32_t, UInt32));
    case CMX_VT_RATIONAL:
      return f(ACCESS(uint64_t, Rational));
    case CMX_VT_INT8:
      return f(ACCESS(int8_t, Int8));
    case CMX_VT_UNDEFINED:
      return f(ACCESS(uint8_t, Undefined));
    case CMX_VT_INT16:
      return f(ACCESS(int16_t, Int16));
    case CMX_VT_INT32:
      return f(ACCESS(int32_t, Int32));
    case CMX_VT_SRATIONAL:
      return f(ACCESS(int64_t, SRational));
    case CMX_VT_FLOAT:
      return f(ACCESS(float, Float));
    case CMX_VT_DOUBLE:
      return f(ACCESS(double, Double));
    case CMX_VT_UINT64:
      return f(ACCESS(uint64_t, UInt64));
    case CMX_VT_INT64:
      return f(ACCESS(int64_t, Int64));
    default:
      std::abort();
  }
}
#undef ACCESS

template <class T>
uint64_t BitsOf(T value) {
  // Starting from zero makes narrow values zero-extended: an int8_t of -1 becomes 0xFF, not all
  // ones. This and FromBits rely on the low byte coming first in memory.
  uint64_t bits = 0;
  std::memcpy(&bits, &value, sizeof value);
  return bits;
}
template <class T>
T FromBits(uint64_t bits) {
  T value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

// One element's meaning.
int64_t SignedOf(uint16_t element, uint64_t bits) {
  // The narrowing cast brings the sign back: 0xFF is -1 at width 8 but 255 at width 16.
  switch (WidthOf(element)) {
    case 8:
      return static_cast<int8_t>(bits);
    case 16:
      return static_cast<int16_t>(bits);
    case 32:
      return static_cast<int32_t>(bits);
    default:
      return static_cast<int64_t>(bits);
  }
}
double FloatingOf(uint16_t element, uint64_t bits) {
  // Widening a float to double is exact, so comparisons made on the result lose nothing.
  return element == CMX_VT_FLOAT ? static_cast<double>(FromBits<float>(bits))
                                 : FromBits<double>(bits);
}

// --- what a variant holds ----------------------------------------------------

struct Value {
  // A snapshot fills at most one of the three vectors, the one that suits the element type; the
  // others stay empty.
  uint16_t type = CMX_VT_EMPTY;
  uint32_t count = 0;
  std::vector<uint64_t> numbers;  // bits of each element, zero-extended
  std::vector<std::u16string> texts;
  std::vector<CmxUnknown_i*> objects;  // identities only

  // The low byte is the element code and the array flag lies above it.
  uint16_t Element() const { return type & 0xFF; }
  bool IsArray() const { return (type & kArray) != 0; }
};

bool SameNumber(uint16_t element, uint64_t a, uint64_t b) {
  if (IsFloating(element)) {
    const double x = FloatingOf(element, a);
    const double y = FloatingOf(element, b);
    // Two NaNs agree whatever their payload bits; a NaN and a number do not.
    if (std::isnan(x) || std::isnan(y)) return std::isnan(x) && std::isnan(y);
    return x == y;  // a zero is a zero, whatever its sign
  }
  return a == b;
}

bool Same(const Value& a, const Value& b) {
  // Texts compare by content and objects by address. Equal vector sizes are settled here, so the
  // loop below can index both sides.
  if (a.type != b.type || a.count != b.count || a.texts != b.texts || a.objects != b.objects ||
      a.numbers.size() != b.numbers.size()) {
    return false;
  }
  for (size_t i = 0; i < a.numbers.size(); ++i) {
    if (!SameNumber(a.Element(), a.numbers[i], b.numbers[i])) return false;
  }
  return true;
}

// Reads everything through the getters and checks the getters agree with
// the type code.
Value Snapshot(CmxVariant_i* v) {
  Value out;
  Require(v->GetType(&out.type) == MX_S_OK);
  Require(v->GetCount(&out.count) == MX_S_OK);
  // A variant may carry only an element code and the array flag in its type.
  Require((out.type & ~(kArray | 0xFF)) == 0);
  const uint16_t element = out.Element();
  const bool array = out.IsArray();
  // A scalar holds exactly one element and Empty holds none; an array may have any count, zero
  // included.
  if (!array) Require(out.count == (element != 0 ? 1u : 0u));

  // A getter of another code always refuses.
  uint8_t byte = 0;
  // One getter stands for the rest: unless the type is exactly a UINT8 scalar, it has to refuse.
  if (out.type != CMX_VT_UINT8) Require(v->GetUInt8(&byte) == MX_E_POINTER);

  if (element == CMX_VT_EMPTY) {
    // Empty with the array flag is not a valid type.
    Require(!array);
  } else if (element == CMX_VT_TEXT) {
    if (array) {
      const char16_t* const* texts = nullptr;
      uint32_t count = 0;
      Require(v->GetTextArray(&texts, &count) == MX_S_OK && count == out.count);
      // An array without elements may come back as a null pointer.
      Require(count == 0 || texts != nullptr);
      for (uint32_t i = 0; i < count; ++i) {
        Require(texts[i] != nullptr);
        out.texts.emplace_back(texts[i]);
      }
    } else {
      const char16_t* text = nullptr;
      Require(v->GetText(&text) == MX_S_OK && text != nullptr);
      out.texts.emplace_back(text);
    }
  } else if (element == CMX_VT_OBJECT) {
    if (array) {
      CmxUnknown_i* const* objects = nullptr;
      uint32_t count = 0;
      Require(v->GetObjectArray(&objects, &count) == MX_S_OK && count == out.count);
      // Elements may be null, because Fill puts nulls into object arrays. The pointers are
      // borrowed and not released, unlike the scalar below.
      for (uint32_t i = 0; i < count; ++i) out.objects.push_back(objects[i]);
    } else {
      CmxUnknown_i* object = nullptr;
      Require(v->GetObject(&object) == MX_S_OK && object != nullptr);
      out.objects.push_back(object);
      // GetObject hands over a reference. Giving it back at once keeps the living count level; the
      // pointer is kept only for comparison.
      object->Release();
    }
  } else {
    Require(IsNumeric(element));
    VisitNumeric(element, [&](auto access) {
      using T = typename decltype(access)::type;
      if (array) {
        const T* elements = nullptr;
        uint32_t count = 0;
        Require((v->*access.get_array)(&elements, &count) == MX_S_OK && count == out.count);
        Require(elements != nullptr || count == 0);
        for (uint32_t i = 0; i < count; ++i) out.numbers.push_back(BitsOf(elements[i]));
      } else {
        T value{};
        Require((v->*access.get)(&value) == MX_S_OK);
        out.numbers.push_back(BitsOf(value));
      }
    });
  }
  return out;
}

// --- the rules, written independently ----------------------------------------

// A number cast to another element type, or nothing where the rules leave
// the result open (floating values beyond the intermediate's range, NaN).
std::optional<uint64_t> Cast(uint16_t from, uint64_t bits, uint16_t to) {
  const unsigned width = WidthOf(to);
  if (!IsFloating(from)) {
    const bool signed_source = IsSigned(from);
    const int64_t s = SignedOf(from, bits);
    // Both readings of the bits are prepared, and the signedness of the source picks one.
    const uint64_t u = bits & Mask(WidthOf(from));
    if (to == CMX_VT_FLOAT) {
      return BitsOf(signed_source ? static_cast<float>(s) : static_cast<float>(u));
    }
    if (to == CMX_VT_DOUBLE) {
      return BitsOf(signed_source ? static_cast<double>(s) : static_cast<double>(u));
    }
    // Integers widen by the source's sign and are then cut to the target width: INT8 0xFF becomes
    // UINT16 0xFFFF, while UINT8 0xFF becomes 0x00FF.
    return (signed_source ? static_cast<uint64_t>(s) : u) & Mask(width);
  }
  const double d = FloatingOf(from, bits);
  if (to == CMX_VT_FLOAT) return BitsOf(static_cast<float>(d));
  if (to == CMX_VT_DOUBLE) return BitsOf(d);
  if (std::isnan(d)) return std::nullopt;
  if (to == CMX_VT_INT8 || to == CMX_VT_INT16 || to == CMX_VT_INT32) {
    // Conversion drops the fraction, so -2147483648.9 still fits as -2147483648. That is why the
    // lower bound is one less than the smallest int32_t and is itself excluded.
    if (!(d > -2147483649.0 && d < 2147483648.0)) return std::nullopt;
    // Small signed targets go through int32_t and are then cut: 300.7 to INT8 gives 300, or 0x12C,
    // which leaves 0x2C, 44.
    return static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(d))) & Mask(width);
  }
  if (to == CMX_VT_RATIONAL || to == CMX_VT_UINT64) {
    if (d >= 0.0 && d < 18446744073709551616.0) return static_cast<uint64_t>(d);
    // Negative values go through int64_t, since casting them straight to unsigned is undefined
    // when the truncated value is negative. -1.5 becomes -1, which is all ones.
    if (d < 0.0 && d > -9223372036854775808.0) {
      return static_cast<uint64_t>(static_cast<int64_t>(d));
    }
    return std::nullopt;
  }
  // The remaining integer targets use int64_t as the intermediate, so -1.0 to UINT8 gives 0xFF.
  if (!(d >= -9223372036854775808.0 && d < 9223372036854775808.0)) return std::nullopt;
  return static_cast<uint64_t>(static_cast<int64_t>(d)) & Mask(width);
}

std::u16string Widen(const char* text) { return std::u16string(text, text + std::strlen(text)); }

std::u16string Format(uint16_t from, uint64_t bits) {
  char buffer[64];
  if (IsFloating(from)) {
    // Six significant digits are kept, so 1234567.0 gives "1.23457e+06".
    std::snprintf(buffer, sizeof buffer, "%g", FloatingOf(from, bits));
  } else if (IsSigned(from)) {
    std::snprintf(buffer, sizeof buffer, "%lld", static_cast<long long>(SignedOf(from, bits)));
  } else {
    // Rationals take this path as a single 64-bit integer, not as a fraction. The bits are already
    // zero-extended, so no mask is needed.
    std::snprintf(buffer, sizeof buffer, "%llu", static_cast<unsigned long long>(bits));
  }
  return Widen(buffer);
}

// An exponent letter with no digit after it (and its sign) ends the number
// before the letter: "3e" and "3em" read as 3. A library stream reading
// fails on such a text as a whole, so the reference reads it cut there.
std::wstring ForReference(const std::u16string& text, bool floating) {
  std::wstring wide(text.begin(), text.end());
  // An integer read stops at the letter anyway, so only floating targets need the cut.
  if (!floating) return wide;
  size_t i = 0;
  while (i < wide.size() && std::iswspace(static_cast<wint_t>(wide[i])) && wide[i] < 0x80) ++i;
  if (i < wide.size() && (wide[i] == L'+' || wide[i] == L'-')) ++i;
  bool digits = false;
  while (i < wide.size() && wide[i] >= L'0' && wide[i] <= L'9') ++i, digits = true;
  if (i < wide.size() && wide[i] == L'.') {
    ++i;
    while (i < wide.size() && wide[i] >= L'0' && wide[i] <= L'9') ++i, digits = true;
  }
  // Without digits before the letter there is no number to save, and the unchanged text is left
  // for the stream to reject.
  if (!digits || i >= wide.size() || (wide[i] != L'e' && wide[i] != L'E')) return wide;
  size_t j = i + 1;
  if (j < wide.size() && (wide[j] == L'+' || wide[j] == L'-')) ++j;
  // A digit after the letter and its optional sign makes a real exponent, which stays.
  if (j < wide.size() && wide[j] >= L'0' && wide[j] <= L'9') return wide;
  // For "2.5e+x" the scan stops with i at the letter, and "2.5" is returned.
  return wide.substr(0, i);
}

template <class R>
R StreamRead(const std::wstring& text) {
  std::wistringstream stream(text);
  // The classic locale fixes the decimal point and digit grouping, whatever the process locale is.
  stream.imbue(std::locale::classic());
  R value{};
  stream >> value;
  // A failed read counts as zero. Overflow is a failure too: "70000" read as unsigned short gives
  // 0, not the largest value. Trailing text is no failure, so "12abc" gives 12.
  return stream.fail() ? R{} : value;
}

// What a text reads as for the target element, or nothing when the text
// holds code units outside ASCII (the reference stream's idea of white
// space there is its own).
std::optional<uint64_t> Read(const std::u16string& text, uint16_t to) {
  for (char16_t c : text) {
    if (c >= 0x80) return std::nullopt;
  }
  const std::wstring wide = ForReference(text, IsFloating(to));
  switch (to) {
    case CMX_VT_UINT8:
    case CMX_VT_UNDEFINED:
      // Eight-bit targets are read as 16-bit numbers and then cut: "300" gives 44, while "70000"
      // already fails at 16 bits and gives 0.
      return StreamRead<unsigned short>(wide) & 0xFFu;
    case CMX_VT_INT8:
      // Read as a signed number first, so "-1" gives 0xFF after the mask.
      return static_cast<uint64_t>(StreamRead<short>(wide)) & 0xFFu;
    case CMX_VT_UINT16:
      return StreamRead<unsigned short>(wide);
    case CMX_VT_INT16:
      return static_cast<uint64_t>(StreamRead<short>(wide)) & 0xFFFFu;
    case CMX_VT_UINT32:
      return StreamRead<unsigned int>(wide);
    case CMX_VT_INT32:
      return static_cast<uint64_t>(StreamRead<int>(wide)) & 0xFFFFFFFFu;
    case CMX_VT_RATIONAL:
    case CMX_VT_UINT64:
      return StreamRead<unsigned long long>(wide);
    case CMX_VT_SRATIONAL:
    case CMX_VT_INT64:
      return static_cast<uint64_t>(StreamRead<long long>(wide));
    case CMX_VT_FLOAT:
      return BitsOf(StreamRead<float>(wide));
    case CMX_VT_DOUBLE:
      return BitsOf(StreamRead<double>(wide));
    default:
      std::abort();
  }
}

// Text read as a floating value may land on a denormal by a different
// rounding path; a last-place difference there is accepted.
bool ReadAgrees(uint16_t to, uint64_t expected, uint64_t got) {
  if (SameNumber(to, expected, got)) return true;
  // Integers must match exactly; the tolerance below is for floating targets.
  if (!IsFloating(to)) return false;
  const double e = FloatingOf(to, expected);
  const double min =
      to == CMX_VT_FLOAT ? std::numeric_limits<float>::min() : std::numeric_limits<double>::min();
  // At or above the smallest normal value no difference is accepted.
  if (std::fabs(e) >= min) return false;
  // Neighbouring denormals of one sign have bit patterns that differ by 1, so subtracting the
  // patterns counts steps between representable values.
  const uint64_t distance = expected > got ? expected - got : got - expected;
  return distance <= 1;
}

std::string Narrow(const std::u16string& text) {
  std::string out;
  for (char16_t c : text) {
    if (c >= 0x20 && c < 0x7f) {
      out.push_back(static_cast<char>(c));
    } else {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(c));
      out += escape;
    }
  }
  return out;
}

[[noreturn]] void Mismatch(uint16_t from, const std::string& source, uint16_t to,
                           const std::string& expected, const std::string& got) {
  // Printed before the abort, so a failing input shows the element and both values, which Require
  // alone would not.
  std::fprintf(stderr, "element %u \"%s\" to element %u: expected \"%s\", got \"%s\"\n", from,
               source.c_str(), to, expected.c_str(), got.c_str());
  std::abort();
}

std::string Hex(uint64_t bits) {
  char buffer[24];
  std::snprintf(buffer, sizeof buffer, "0x%llx", static_cast<unsigned long long>(bits));
  return buffer;
}

// One element converted, checked against the rules.
void CheckElement(uint16_t from, const Value& before, size_t i, uint16_t to, const Value& after) {
  // A text target means a numeric source here, because CheckConversion has dealt with text to text
  // before it calls this.
  if (to == CMX_VT_TEXT) {
    const std::u16string expected = Format(from, before.numbers[i]);
    if (after.texts[i] != expected) {
      Mismatch(from, Hex(before.numbers[i]), to, Narrow(expected), Narrow(after.texts[i]));
    }
  } else if (from == CMX_VT_TEXT) {
    const std::optional<uint64_t> expected = Read(before.texts[i], to);
    if (expected && !ReadAgrees(to, *expected, after.numbers[i])) {
      Mismatch(from, Narrow(before.texts[i]), to, Hex(*expected), Hex(after.numbers[i]));
    }
  } else {
    const std::optional<uint64_t> expected = Cast(from, before.numbers[i], to);
    if (expected && !SameNumber(to, *expected, after.numbers[i])) {
      Mismatch(from, Hex(before.numbers[i]), to, Hex(*expected), Hex(after.numbers[i]));
    }
  }
}

// The value promoted to a one-element array of its own element type.
Value Promoted(const Value& scalar) {
  // The count needs no change: this is used for number and text scalars, which already hold one
  // element.
  Value out = scalar;
  out.type = static_cast<uint16_t>(scalar.type | kArray);
  return out;
}

void CheckConversion(CmxVariant_i* v, uint16_t target) {
  // Taken before the call, because ChangeType works on the variant in place.
  const Value before = Snapshot(v);
  const int32_t result = mxCOMNs::ChangeType(v, target);
  const Value after = Snapshot(v);

  const uint16_t from = before.Element();
  const uint16_t to = target & 0xFF;
  const bool target_is_code = (target & ~(kArray | 0xFF)) == 0;
  const bool wants_array = (target & kArray) != 0;
  const bool convertible_target = target_is_code && (IsNumeric(to) || to == CMX_VT_TEXT);

  // Tested before the other rules, so even an Empty or object variant asked for its own type must
  // report unchanged rather than unsupported.
  if (before.type == target) {
    Require(result == MX_S_UNCHANGED && Same(before, after));
    return;
  }
  const bool source_ok = IsNumeric(from) || from == CMX_VT_TEXT;
  // Empty and object sources, targets with stray bits, and arrays asked for a scalar are refused
  // before anything is altered.
  if (!source_ok || !target_is_code || (before.IsArray() && !wants_array)) {
    Require(result == MX_E_NOTSUPPORTED && Same(before, after));
    return;
  }
  // A scalar asked for an array is promoted first, and stays promoted.
  const Value source = (!before.IsArray() && wants_array) ? Promoted(before) : before;
  // When only the array flag differs, promotion is the whole conversion: a UINT8 scalar asked for
  // a UINT8 array is done here.
  if (source.type == target) {
    Require(result == MX_S_OK && Same(source, after));
    return;
  }
  // What remains: a number or text to a number or text. Text to text only
  // happens as a text array asked for a text scalar, refused above.
  if (!convertible_target || (from == CMX_VT_TEXT && to == CMX_VT_TEXT)) {
    // The refusal comes after promotion, so a UINT8 scalar asked for an object array fails and is
    // left as a one-element UINT8 array.
    Require(result == MX_E_NOTSUPPORTED && Same(source, after));
    return;
  }
  // An empty array may be refused by the text-array setter (its choice).
  if (result != MX_S_OK) {
    Require(source.count == 0 && to == CMX_VT_TEXT && Same(source, after));
    return;
  }
  // The count must match before the loop, which indexes both snapshots by the source's count.
  Require(after.type == target && after.count == source.count);
  for (size_t i = 0; i < source.count; ++i) CheckElement(from, source, i, to, after);
}

// --- building values from the input ------------------------------------------

std::u16string MakeText(FuzzedDataProvider& in) {
  // Values 2 and 3 both reach the default case, so number-like texts are chosen for half of the
  // range.
  switch (in.ConsumeIntegralInRange<int>(0, 3)) {
    case 0: {  // any code units
      const size_t length = in.ConsumeIntegralInRange<size_t>(0, 24);
      std::u16string text;
      for (size_t i = 0; i < length; ++i) {
        const char16_t c = in.ConsumeIntegral<char16_t>();
        // The interface takes zero-terminated texts, so a zero unit would cut the text short.
        if (c != 0) text.push_back(c);
      }
      return text;
    }
    case 1: {  // ASCII
      std::string bytes = in.ConsumeRandomLengthString(24);
      // Going through c_str ends the text at its first zero, which matches what a setter would
      // see.
      return std::u16string(bytes.begin(), bytes.end()).c_str();
    }
    default: {  // a number, dressed
      char buffer[96];
      const char* spaces = in.ConsumeBool() ? "  " : "";
      const char* sign = in.ConsumeBool() ? "-" : (in.ConsumeBool() ? "+" : "");
      if (in.ConsumeBool()) {
        std::snprintf(buffer, sizeof buffer, "%s%s%llu", spaces, sign,
                      static_cast<unsigned long long>(in.ConsumeIntegral<uint64_t>()));
      } else {
        static const char* const kFormats[] = {"%s%s%g", "%s%s%.17g", "%s%s%e", "%s%s%f"};
        const char* format = kFormats[in.ConsumeIntegralInRange<int>(0, 3)];
        std::snprintf(buffer, sizeof buffer, format, spaces, sign,
                      std::fabs(FromBits<double>(in.ConsumeIntegral<uint64_t>())));
      }
      std::u16string text = Widen(buffer);
      // Up to four trailing bytes can follow the number, which lets a bare exponent letter or
      // other junk reach the cut in ForReference.
      std::string tail = in.ConsumeRandomLengthString(4);
      text.append(tail.begin(), tail.end());
      return text.c_str();
    }
  }
}

struct Objects {
  std::vector<CmxUnknown_i*> pool;  // one reference each, ours
  ~Objects() {
    // The pool gives up its own references here; references held by a variant are that variant's
    // to release.
    for (CmxUnknown_i* object : pool) object->Release();
  }
};

void Fill(FuzzedDataProvider& in, CmxVariant_i* v, Objects& objects) {
  const bool array = in.ConsumeBool();
  // Each code from 0 to 15 must be Empty, text, object or a case in VisitNumeric; a code outside
  // these would abort the run.
  const uint16_t element = in.ConsumeIntegralInRange<uint16_t>(0, 15);
  const uint32_t count = in.ConsumeIntegralInRange<uint32_t>(0, 6);
  // The variant stays as it was created, which gives the conversions an Empty source.
  if (element == CMX_VT_EMPTY) return;
  if (element == CMX_VT_TEXT) {
    if (!array) {
      Require(v->SetText(MakeText(in).c_str()) == MX_S_OK);
      return;
    }
    std::vector<std::u16string> texts;
    for (uint32_t i = 0; i < count; ++i) texts.push_back(MakeText(in));
    std::vector<const char16_t*> pointers;
    for (const std::u16string& text : texts) pointers.push_back(text.c_str());
    // The data pointer of an empty vector may be null, so a real address is passed with the zero
    // count.
    static const char16_t* const kNone[1] = {u""};
    const int32_t set = v->SetTextArray(pointers.empty() ? kNone : pointers.data(), count);
    // A setter may refuse an array of no texts; the variant then keeps its initial state and the
    // run goes on.
    Require(set == MX_S_OK || (count == 0 && set == MX_E_POINTER));
    return;
  }
  if (element == CMX_VT_OBJECT) {
    std::vector<CmxUnknown_i*> elements;
    for (uint32_t i = 0; i < (array ? count : 1); ++i) {
      // Nulls are tried only inside arrays. A scalar object always comes from the pool, and
      // Snapshot requires it to be non-null.
      const bool null = array && in.ConsumeBool();
      elements.push_back(
          null ? nullptr
               : objects.pool[in.ConsumeIntegralInRange<size_t>(0, objects.pool.size() - 1)]);
    }
    if (array) {
      static CmxUnknown_i* const kNone[1] = {nullptr};
      Require(v->SetObjectArray(elements.empty() ? kNone : elements.data(), count) == MX_S_OK);
    } else {
      Require(v->SetObject(elements.front()) == MX_S_OK);
    }
    return;
  }
  VisitNumeric(element, [&](auto access) {
    using T = typename decltype(access)::type;
    std::vector<T> values;
    // A scalar still builds a one-element vector, so front() below has a value.
    for (uint32_t i = 0; i < (array ? count : 1); ++i) {
      T value{};
      if constexpr (std::is_floating_point_v<T>) {
        // Raw bits, or a value people write.
        value = in.ConsumeBool() ? in.ConsumeFloatingPoint<T>()
                                 : FromBits<T>(in.ConsumeIntegral<uint64_t>());
      } else {
        value = in.ConsumeIntegral<T>();
      }
      values.push_back(value);
    }
    static const T kNone[1] = {};
    if (array) {
      Require((v->*access.set_array)(values.empty() ? kNone : values.data(), count) == MX_S_OK);
    } else {
      Require((v->*access.set)(values.front()) == MX_S_OK);
    }
  });
}

uint16_t MakeTarget(FuzzedDataProvider& in) {
  // Six of the eight choices give a code from 0 to 16, with or without the array flag. The other
  // two cover arbitrary 16-bit values and arbitrary low bytes.
  switch (in.ConsumeIntegralInRange<int>(0, 7)) {
    case 0:
      return in.ConsumeIntegral<uint16_t>();  // anything, stray bits included
    case 1:
      return in.ConsumeIntegralInRange<uint16_t>(0, 0xFF);
    default: {
      // The upper limit is one past the codes Fill can build, so targets outside that set are
      // tried too.
      const uint16_t element = in.ConsumeIntegralInRange<uint16_t>(0, 16);
      return static_cast<uint16_t>(element | (in.ConsumeBool() ? kArray : 0));
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  // Taken before any object is made, as the baseline for the final check.
  const uint32_t living = mxCOMNs::LivingObjectCount();
  {
    Objects objects;
    CmxVariant_i* library_object = nullptr;
    Require(mxCOMNs::CreateVariant(&library_object) == MX_S_OK);
    // The pool takes over the creation references. One library variant and one host variant give
    // object values of both kinds.
    objects.pool.push_back(library_object);
    objects.pool.push_back(concord_test::HostVariant::Create());

    CmxVariant_i* v = nullptr;
    if (in.ConsumeBool()) {
      Require(mxCOMNs::CreateVariant(&v) == MX_S_OK);
    } else {
      v = concord_test::HostVariant::Create();
    }
    Fill(in, v, objects);
    const int conversions = in.ConsumeIntegralInRange<int>(1, 4);
    // Conversions are chained: each starts from what the last one left, including a promotion kept
    // after a refusal.
    for (int i = 0; i < conversions; ++i) CheckConversion(v, MakeTarget(in));
    v->Release();
    // A null variant must be refused with a code.
    Require(mxCOMNs::ChangeType(nullptr, CMX_VT_TEXT) == MX_E_POINTER);
  }
  // Checked after the inner scope closes, because the pool releases its objects in its destructor.
  // A reference leaked by a conversion would keep the count above the baseline.
  Require(mxCOMNs::LivingObjectCount() == living);
  return 0;
}
