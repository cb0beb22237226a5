// SPDX-License-Identifier: MIT
#include "host/store/exif_values.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "host/formats/tiff_tags.h"
#include "host/formats/utf16.h"
#include "host/store/exiv_store.h"

namespace concord::store {
namespace {

// Converts tag values in both directions between raw TIFF fields and variants, and tells which
// tags are closed to change. Going out, an entry's bytes are first made little-endian, then
// decoded into typed elements and put into the variant as a scalar or an array; ASCII skips that
// route and goes straight to UTF-16. Coming in, the variant's element type picks a table row,
// whose maker fetches the elements through the variant's getters and builds the exiv2 value. A
// number keeps its own type that way, while a text is shaped by the target type. Both directions
// pack rationals alike and must change together.
template <size_t N>
struct UnsignedOf;
template <>
struct UnsignedOf<1> {
  using type = uint8_t;
};
template <>
struct UnsignedOf<2> {
  using type = uint16_t;
};
template <>
struct UnsignedOf<4> {
  using type = uint32_t;
};
template <>
struct UnsignedOf<8> {
  using type = uint64_t;
};

// An element stored little-endian (the order the datum is copied in).
template <typename T>
T LittleEndian(const uint8_t* bytes) {
  using U = typename UnsignedOf<sizeof(T)>::type;
  // Assembled from the highest address down, in an unsigned word so that no sign bit disturbs the
  // shifts. The bytes 34 12 give 0x12 and then 0x1234, whatever the byte order of the host.
  U word = 0;
  for (size_t i = sizeof(T); i-- > 0;) word = static_cast<U>((word << 8) | bytes[i]);
  T value;
  // Copied bit for bit, because T may be signed or floating: the bytes 00 00 80 3F make the word
  // 0x3F800000, which as a float is 1.0.
  std::memcpy(&value, &word, sizeof(T));
  return value;
}

template <typename T>
std::vector<T> Elements(const std::vector<uint8_t>& bytes) {
  // The division drops a tail shorter than one element: seven bytes read as uint16_t give three
  // values. Decoding byte by byte also means the buffer needs no alignment for T.
  std::vector<T> values(bytes.size() / sizeof(T));
  for (size_t i = 0; i < values.size(); ++i)
    values[i] = LittleEndian<T>(bytes.data() + i * sizeof(T));
  return values;
}

// One element goes out through the scalar setter, none or several through the array setter, so
// whoever reads the variant must expect both shapes for the same tag. The setter's result code is
// passed back unchanged.
template <typename T, typename Scalar, typename Array>
int32_t Put(const std::vector<T>& values, Scalar scalar, Array array) {
  if (values.size() == 1) return scalar(values.front());
  // data() of an empty vector may be null; an empty array is therefore handed over as a valid
  // pointer with a count of 0.
  static const T kNone{};
  return array(values.empty() ? &kNone : values.data(), static_cast<uint32_t>(values.size()));
}

// Rationals cross as one 64-bit word: numerator low, denominator high.
std::vector<uint64_t> Rationals(const std::vector<uint8_t>& bytes) {
  std::vector<uint64_t> words;
  // The bound admits whole pairs only: of 20 bytes, the pairs at 0 and 8 are read and the last
  // four bytes are left out.
  for (size_t i = 0; i + 8 <= bytes.size(); i += 8) {
    const uint64_t numerator = LittleEndian<uint32_t>(bytes.data() + i);
    const uint64_t denominator = LittleEndian<uint32_t>(bytes.data() + i + 4);
    // Both halves are already 64 bits wide, so the shift loses nothing: 1/200 becomes
    // 0x000000C800000001. Signed pairs pass through here too, as plain bit patterns.
    words.push_back(numerator | (denominator << 32));
  }
  return words;
}

template <typename V, typename T>
std::unique_ptr<Exiv2::Value> NumbersValue(const T* elements, uint32_t count) {
  auto value = std::make_unique<V>();
  for (uint32_t i = 0; i < count; ++i) value->value_.push_back(elements[i]);
  return value;
}

// The type is passed along because one DataValue class serves signed, unsigned and undefined bytes
// alike; without it the tag would lose which of them it holds.
std::unique_ptr<Exiv2::Value> BytesValue(Exiv2::TypeId type, const uint8_t* bytes, uint32_t count) {
  auto value = std::make_unique<Exiv2::DataValue>(type);
  value->read(bytes, static_cast<long>(count));
  return value;
}

// Exiv2::comment is not counted here; TextToExifValue tests for it separately.
bool IsTextType(Exiv2::TypeId type) {
  return type == Exiv2::asciiString || type == Exiv2::string || type == Exiv2::date ||
         type == Exiv2::time || type == Exiv2::xmpText;
}

}  // namespace

const char* ExifGroupOf(StoreForm form) {
  switch (form) {
    case StoreForm::kExif:
      return "Photo";
    case StoreForm::kGps:
      return "GPSInfo";
    default:
      return "Image";
  }
}

// The form is settled first because a tag number has a meaning only within its directory. The GPS
// form protects nothing, the Exif form two tags, and the long list holds for the remaining forms.
bool IsProtectedTag(StoreForm form, uint16_t tag) {
  using namespace concord::formats::tiff_tag;
  if (form == StoreForm::kGps) return false;
  if (form == StoreForm::kExif) return tag == kInteroperabilityIfd || tag == kMakerNote;
  switch (tag) {
    case kNewSubfileType:
    case kSubfileType:
    case kImageWidth:
    case kImageLength:
    case kBitsPerSample:
    case kCompression:
    case kPhotometricInterpretation:
    case kStripOffsets:
    case kSamplesPerPixel:
    case kRowsPerStrip:
    case kStripByteCounts:
    case kPlanarConfiguration:
    case kColorMap:
    case kTileWidth:
    case kTileLength:
    case kTileOffsets:
    case kTileByteCounts:
    case kSubIfds:
    case kExtraSamples:
    case kSampleFormat:
    case kJpegInterchangeFormat:
    case kJpegInterchangeFormatLength:
    case kXmpPacket:       // kept through the XMP form
    case kIptcNaa:         // kept through the IPTC form
    case kImageResources:  // kept through the digest item
    // These hold the offsets of other directories within the file, so a number set from outside
    // would lead a reader to the wrong place.
    case kExifIfd:
    case kGpsIfd:
    case kInteroperabilityIfd:
      return true;
    default:
      return false;
  }
}

namespace {

// The value's bytes with every number little-endian, as the conversions
// below read them.
std::vector<uint8_t> LittleEndianBytes(const ExifEntry& entry, bool big_endian) {
  // A copy, since the entry is const and the swap below works in place.
  std::vector<uint8_t> bytes = entry.bytes;
  if (!big_endian) return bytes;
  size_t word = 0;
  // The unit to swap is the number, not always the element. A rational is two 32-bit words
  // reversed one by one: big-endian 00 00 00 01 00 00 00 C8 becomes 01 00 00 00 C8 00 00 00, with
  // the numerator still first. Reversing all eight bytes at once would exchange the two halves.
  switch (entry.type) {
    case Exiv2::unsignedShort:
    case Exiv2::signedShort:
      word = 2;
      break;
    case Exiv2::unsignedLong:
    case Exiv2::signedLong:
    case Exiv2::tiffIfd:
    case Exiv2::tiffFloat:
    case Exiv2::unsignedRational:  // two words each
    case Exiv2::signedRational:
      word = 4;
      break;
    case Exiv2::tiffDouble:
      word = 8;
      break;
    default:
      return bytes;
  }
  // A tail shorter than a word stays unswapped, which does no harm, as Elements and Rationals drop
  // it afterwards.
  for (size_t at = 0; at + word <= bytes.size(); at += word)
    std::reverse(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                 bytes.begin() + static_cast<std::ptrdiff_t>(at + word));
  return bytes;
}

}  // namespace

int32_t ExifEntryToVariant(const ExifEntry& entry, bool big_endian, CmxVariant_i* out) {
  if (entry.type == Exiv2::asciiString) {
    // Straight from the entry's bytes (text has no byte order): a text can
    // be tens of megabytes.
    std::string_view text(reinterpret_cast<const char*>(entry.bytes.data()), entry.bytes.size());
    // Without a NUL, find gives npos and substr keeps the whole text. Several strings packed into
    // one value, such as Ann NUL Bob, come out as the first one, Ann.
    text = text.substr(0, text.find('\0'));
    std::u16string wide;
    // Latin-1 gives each byte a character, so this fallback has an answer where UTF-8 has none: a
    // lone byte E9 becomes é.
    if (!formats::Utf8ToUtf16(text, &wide)) wide = formats::Latin1ToUtf16(text);
    return out->SetText(wide.c_str());
  }
  const std::vector<uint8_t> bytes = LittleEndianBytes(entry, big_endian);
  switch (static_cast<Exiv2::TypeId>(entry.type)) {
    case Exiv2::unsignedByte:
      return Put(
          bytes, [&](uint8_t v) { return out->SetUInt8(v); },
          [&](const uint8_t* e, uint32_t n) { return out->SetUInt8Array(e, n); });
    case Exiv2::signedByte:
      return Put(
          Elements<int8_t>(bytes), [&](int8_t v) { return out->SetInt8(v); },
          [&](const int8_t* e, uint32_t n) { return out->SetInt8Array(e, n); });
    case Exiv2::unsignedShort:
      return Put(
          Elements<uint16_t>(bytes), [&](uint16_t v) { return out->SetUInt16(v); },
          [&](const uint16_t* e, uint32_t n) { return out->SetUInt16Array(e, n); });
    case Exiv2::signedShort:
      return Put(
          Elements<int16_t>(bytes), [&](int16_t v) { return out->SetInt16(v); },
          [&](const int16_t* e, uint32_t n) { return out->SetInt16Array(e, n); });
    // An IFD offset is a 32-bit unsigned number like LONG, and in the variant the two can no
    // longer be told apart.
    case Exiv2::unsignedLong:
    case Exiv2::tiffIfd:
      return Put(
          Elements<uint32_t>(bytes), [&](uint32_t v) { return out->SetUInt32(v); },
          [&](const uint32_t* e, uint32_t n) { return out->SetUInt32Array(e, n); });
    case Exiv2::signedLong:
      return Put(
          Elements<int32_t>(bytes), [&](int32_t v) { return out->SetInt32(v); },
          [&](const int32_t* e, uint32_t n) { return out->SetInt32Array(e, n); });
    case Exiv2::unsignedRational:
      return Put(
          Rationals(bytes), [&](uint64_t v) { return out->SetRational(v); },
          [&](const uint64_t* e, uint32_t n) { return out->SetRationalArray(e, n); });
    case Exiv2::signedRational: {
      std::vector<int64_t> words;
      // The cast keeps all 64 bits: -1/3 travels as 0x00000003FFFFFFFF, and SRational splits it
      // into the same pair again.
      for (uint64_t word : Rationals(bytes)) words.push_back(static_cast<int64_t>(word));
      return Put(
          words, [&](int64_t v) { return out->SetSRational(v); },
          [&](const int64_t* e, uint32_t n) { return out->SetSRationalArray(e, n); });
    }
    case Exiv2::tiffFloat:
      return Put(
          Elements<float>(bytes), [&](float v) { return out->SetFloat(v); },
          [&](const float* e, uint32_t n) { return out->SetFloatArray(e, n); });
    case Exiv2::tiffDouble:
      return Put(
          Elements<double>(bytes), [&](double v) { return out->SetDouble(v); },
          [&](const double* e, uint32_t n) { return out->SetDoubleArray(e, n); });
    // There is no scalar shape here: a single undefined byte still goes out as an array of one.
    // Types without a case above arrive with their bytes in file order, because LittleEndianBytes
    // does not swap what it does not know.
    default: {
      static const uint8_t kNone = 0;
      return out->SetUndefinedArray(bytes.empty() ? &kNone : bytes.data(),
                                    static_cast<uint32_t>(bytes.size()));
    }
  }
}

namespace {

// A text written to a tag: text tags take it as ASCII (UTF-8 kept),
// UNDEFINED tags as its bytes, and number tags read it as their numbers.
int32_t TextToExifValue(CmxVariant_i* in, Exiv2::TypeId target,
                        std::unique_ptr<Exiv2::Value>* out) {
  const char16_t* text = nullptr;
  const int32_t result = in->GetText(&text);
  if (CMX_FAILED(result)) return result;
  std::string utf8;
  // On this and the other failing paths out is left untouched, so the caller's value survives.
  if (!formats::Utf16ToUtf8(text, &utf8)) return STORE_E_BADVALUE;
  if (IsTextType(target) || target == Exiv2::comment) {
    // Read, not constructed: reading ends the text with the NUL every TIFF
    // ASCII value holds.
    auto ascii = std::make_unique<Exiv2::AsciiValue>();
    // back() must not be called on an empty string, so an empty text takes the reading path.
    if (utf8.empty()) {
      ascii->read(utf8);
    } else {
      // As reading it would, but moved in rather than copied: the text can
      // be tens of megabytes.
      if (utf8.back() != '\0') utf8.push_back('\0');
      // value_ includes the closing NUL: the text Ann is stored as four bytes.
      ascii->value_ = std::move(utf8);
    }
    *out = std::move(ascii);
    return MX_S_OK;
  }
  // Undefined data gets no closing NUL: here Ann is three bytes.
  if (target == Exiv2::undefined) {
    *out = BytesValue(Exiv2::undefined, reinterpret_cast<const uint8_t*>(utf8.data()),
                      static_cast<uint32_t>(utf8.size()));
    return MX_S_OK;
  }
  // Both auto_ptr and unique_ptr offer release(), so this compiles with whichever of them the
  // exiv2 headers return.
  auto created = Exiv2::Value::create(target);
  std::unique_ptr<Exiv2::Value> value(created.release());
  // A value that ends up with no numbers is refused even when reading it reports success. For a
  // SHORT tag, the text "1 2 3" gives three elements.
  if (!value || value->read(utf8) != 0 || value->count() == 0) return STORE_E_BADVALUE;
  *out = std::move(value);
  return MX_S_OK;
}

// The elements of a number variant, scalar or array, through its getters.
template <typename T>
int32_t TakeElements(CmxVariant_i* in, bool array, int32_t (CmxVariant_i::*scalar)(T*),
                     int32_t (CmxVariant_i::*many)(const T**, uint32_t*), std::vector<T>* out) {
  if (!array) {
    T one{};
    const int32_t result = (in->*scalar)(&one);
    if (CMX_SUCCEEDED(result)) out->assign(1, one);
    return result;
  }
  const T* elements = nullptr;
  uint32_t count = 0;
  const int32_t result = (in->*many)(&elements, &count);
  // Copied at once, so that the value built later does not lean on memory the variant lent out.
  if (CMX_SUCCEEDED(result)) out->assign(elements, elements + count);
  return result;
}

using ValueMaker = std::unique_ptr<Exiv2::Value> (*)(CmxVariant_i* in, bool array, int32_t* result);

// The getters are template arguments rather than parameters, so that the functions built on this
// fit the plain ValueMaker signature and can sit in a constant table. Failure travels through
// result; make runs only after the getter has succeeded, and may be given no elements at all when
// the array is empty.
template <typename T, int32_t (CmxVariant_i::*Scalar)(T*),
          int32_t (CmxVariant_i::*Many)(const T**, uint32_t*), typename Make>
std::unique_ptr<Exiv2::Value> MakeFrom(CmxVariant_i* in, bool array, int32_t* result, Make make) {
  std::vector<T> elements;
  *result = TakeElements(in, array, Scalar, Many, &elements);
  if (CMX_FAILED(*result)) return nullptr;
  return make(elements);
}

// Numbers of a TIFF type the variant element maps to one for one.
template <typename V, typename T, int32_t (CmxVariant_i::*Scalar)(T*),
          int32_t (CmxVariant_i::*Many)(const T**, uint32_t*)>
std::unique_ptr<Exiv2::Value> Numbers(CmxVariant_i* in, bool array, int32_t* result) {
  return MakeFrom<T, Scalar, Many>(in, array, result, [](const std::vector<T>& e) {
    return NumbersValue<V>(e.data(), static_cast<uint32_t>(e.size()));
  });
}

// Bytes kept as they are, under the given TIFF type.
template <Exiv2::TypeId kType, typename T, int32_t (CmxVariant_i::*Scalar)(T*),
          int32_t (CmxVariant_i::*Many)(const T**, uint32_t*)>
std::unique_ptr<Exiv2::Value> Bytes(CmxVariant_i* in, bool array, int32_t* result) {
  return MakeFrom<T, Scalar, Many>(in, array, result, [](const std::vector<T>& e) {
    // T is one byte wide in each use, so the number of elements is also the number of bytes.
    return BytesValue(kType, reinterpret_cast<const uint8_t*>(e.data()),
                      static_cast<uint32_t>(e.size()));
  });
}

// Rationals cross as one 64-bit word: numerator low, denominator high.
std::unique_ptr<Exiv2::Value> Rational(CmxVariant_i* in, bool array, int32_t* result) {
  return MakeFrom<uint64_t, &CmxVariant_i::GetRational, &CmxVariant_i::GetRationalArray>(
      in, array, result, [](const std::vector<uint64_t>& words) {
        auto value = std::make_unique<Exiv2::URationalValue>();
        // The narrowing cast keeps the low half, so 0x000000C800000001 gives back 1 and 200, the
        // reverse of what Rationals packs.
        for (const uint64_t word : words)
          value->value_.emplace_back(static_cast<uint32_t>(word),
                                     static_cast<uint32_t>(word >> 32));
        return value;
      });
}

std::unique_ptr<Exiv2::Value> SRational(CmxVariant_i* in, bool array, int32_t* result) {
  return MakeFrom<int64_t, &CmxVariant_i::GetSRational, &CmxVariant_i::GetSRationalArray>(
      in, array, result, [](const std::vector<int64_t>& words) {
        auto value = std::make_unique<Exiv2::RationalValue>();
        for (const int64_t signed_word : words) {
          const auto word = static_cast<uint64_t>(signed_word);
          // Cut to 32 bits while unsigned and made signed last: a low half of 0xFFFFFFFF becomes
          // -1 without touching the denominator.
          value->value_.emplace_back(static_cast<int32_t>(static_cast<uint32_t>(word)),
                                     static_cast<int32_t>(static_cast<uint32_t>(word >> 32)));
        }
        return value;
      });
}

// Scalars and arrays of one element type share a row; make is told by its array argument which
// getter to call.
struct NumberRow {
  uint16_t element;  // the variant's element type
  ValueMaker make;
};

// An element type without a row is refused by VariantToExifValue. A new number type needs a row
// here and its counterpart in ExifEntryToVariant, or it would cross in one direction only.
constexpr NumberRow kNumberRows[] = {
    {CMX_VT_UINT8,
     &Bytes<Exiv2::unsignedByte, uint8_t, &CmxVariant_i::GetUInt8, &CmxVariant_i::GetUInt8Array>},
    {CMX_VT_UNDEFINED, &Bytes<Exiv2::undefined, uint8_t, &CmxVariant_i::GetUndefined,
                              &CmxVariant_i::GetUndefinedArray>},
    {CMX_VT_INT8,
     &Bytes<Exiv2::signedByte, int8_t, &CmxVariant_i::GetInt8, &CmxVariant_i::GetInt8Array>},
    {CMX_VT_UINT16, &Numbers<Exiv2::UShortValue, uint16_t, &CmxVariant_i::GetUInt16,
                             &CmxVariant_i::GetUInt16Array>},
    {CMX_VT_INT16,
     &Numbers<Exiv2::ShortValue, int16_t, &CmxVariant_i::GetInt16, &CmxVariant_i::GetInt16Array>},
    {CMX_VT_UINT32, &Numbers<Exiv2::ULongValue, uint32_t, &CmxVariant_i::GetUInt32,
                             &CmxVariant_i::GetUInt32Array>},
    {CMX_VT_INT32,
     &Numbers<Exiv2::LongValue, int32_t, &CmxVariant_i::GetInt32, &CmxVariant_i::GetInt32Array>},
    {CMX_VT_RATIONAL, &Rational},
    {CMX_VT_SRATIONAL, &SRational},
    {CMX_VT_FLOAT,
     &Numbers<Exiv2::FloatValue, float, &CmxVariant_i::GetFloat, &CmxVariant_i::GetFloatArray>},
    {CMX_VT_DOUBLE,
     &Numbers<Exiv2::DoubleValue, double, &CmxVariant_i::GetDouble, &CmxVariant_i::GetDoubleArray>},
};

}  // namespace

int32_t VariantToExifValue(CmxVariant_i* in, Exiv2::TypeId target,
                           std::unique_ptr<Exiv2::Value>* out) {
  uint16_t type = 0;
  const int32_t result = in->GetType(&type);
  if (CMX_FAILED(result)) return result;
  const bool array = (type & CMX_VT_ARRAY) != 0;
  // The low eight bits hold the element type and the array flag is masked off, so an array of
  // UINT16 finds the same row as a single one.
  const uint16_t element = type & 0xFF;
  if (element == CMX_VT_TEXT && !array) return TextToExifValue(in, target, out);
  for (const NumberRow& row : kNumberRows) {
    if (row.element != element) continue;
    int32_t made = MX_S_OK;
    std::unique_ptr<Exiv2::Value> value = row.make(in, array, &made);
    // out is assigned after this test, so a getter that fails leaves the caller's value as it was.
    if (CMX_FAILED(made)) return made;
    *out = std::move(value);
    return MX_S_OK;
  }
  return STORE_E_BADVALUE;  // text arrays, objects, 64-bit integers, empty
}

}  // namespace concord::store
