// SPDX-License-Identifier: MIT
#include "host/exif_values.h"

#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "host/exiv_store.h"
#include "host/utf16.h"

namespace concord_host {
namespace {

// Converts single Exif values between exiv2's types and the CmxVariant_i interface, and sorts tags
// by group and by whether a caller may change them. On the way out, ExifDatumToVariant copies a
// datum as little-endian bytes, and the templates turn those bytes into typed elements for a
// scalar or array setter. On the way in, VariantToExifValue builds a new exiv2 value from the
// variant's own type, and asks the tag's type only when the variant holds text. The functions keep
// no state between calls apart from constant placeholders, and failures come back as result codes.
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
  // The word is built from the last byte down, so the result does not depend on the byte order of
  // the machine. For the bytes 34 12 hex read as 16 bits, the loop gives 12 hex first and then
  // 1234 hex.
  U word = 0;
  for (size_t i = sizeof(T); i-- > 0;) word = static_cast<U>((word << 8) | bytes[i]);
  T value;
  // Copying the bits also covers float and double, where a cast from the integer word would
  // convert the number instead of keeping its pattern.
  std::memcpy(&value, &word, sizeof(T));
  return value;
}

template <typename T>
std::vector<T> Elements(const std::vector<uint8_t>& bytes) {
  // The division drops an incomplete last element: 7 bytes read as 16-bit numbers give 3 values,
  // and the seventh byte is ignored.
  std::vector<T> values(bytes.size() / sizeof(T));
  for (size_t i = 0; i < values.size(); ++i)
    values[i] = LittleEndian<T>(bytes.data() + i * sizeof(T));
  return values;
}

// A single value goes to the scalar setter, and any other count, zero included, goes to the array
// setter. An empty vector's data() may be null, so kNone stands in to give the setter a valid
// pointer along with the count 0.
template <typename T, typename Scalar, typename Array>
int32_t Put(const std::vector<T>& values, Scalar scalar, Array array) {
  if (values.size() == 1) return scalar(values.front());
  static const T kNone{};
  return array(values.empty() ? &kNone : values.data(), static_cast<uint32_t>(values.size()));
}

// Rationals cross as one 64-bit word: numerator low, denominator high.
std::vector<uint64_t> Rationals(const std::vector<uint8_t>& bytes) {
  // A trailing group shorter than 8 bytes is left out. The rational 1/60 is stored as the 32-bit
  // words 1 and 60 and becomes 0x0000003C00000001.
  std::vector<uint64_t> words;
  for (size_t i = 0; i + 8 <= bytes.size(); i += 8) {
    const uint64_t numerator = LittleEndian<uint32_t>(bytes.data() + i);
    const uint64_t denominator = LittleEndian<uint32_t>(bytes.data() + i + 4);
    words.push_back(numerator | (denominator << 32));
  }
  return words;
}

// V is named by the caller and T is deduced from the pointer. A count of 0 reads no element and
// gives a value without components.
template <typename V, typename T>
std::unique_ptr<Exiv2::Value> NumbersValue(const T* elements, uint32_t count) {
  auto value = std::make_unique<V>();
  for (uint32_t i = 0; i < count; ++i) value->value_.push_back(elements[i]);
  return value;
}

// Serves the one-byte types, for which the byte count equals the element count and no byte order
// matters.
std::unique_ptr<Exiv2::Value> BytesValue(Exiv2::TypeId type, const uint8_t* bytes, uint32_t count) {
  auto value = std::make_unique<Exiv2::DataValue>(type);
  value->read(bytes, static_cast<long>(count));
  return value;
}

// These types take text as it is. VariantToExifValue parses text for a type outside this list,
// apart from comment and undefined, which it handles itself.
bool IsTextType(Exiv2::TypeId type) {
  return type == Exiv2::asciiString || type == Exiv2::string || type == Exiv2::date ||
         type == Exiv2::time || type == Exiv2::xmpText;
}

}  // namespace

// Both the IFD form and any form not named here fall to "Image", so callers have to rule out the
// non-Exif forms first.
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

// Tags listed here describe how the image data is laid out, point to other directories or carry
// blocks handled elsewhere. SetExif and RemoveExif refuse them, because a changed offset or byte
// count would no longer lead to the pixels. The same number can be protected in one form and free
// in another, which is why the form is tested first.
bool IsProtectedTag(StoreForm form, uint16_t tag) {
  if (form == StoreForm::kGps) return false;
  if (form == StoreForm::kExif)
    return tag == 0xA005 || tag == 0x927C;  // interoperability, maker note
  switch (tag) {
    case 0x00FE:  // NewSubfileType
    case 0x00FF:
    case 0x0100:  // ImageWidth
    case 0x0101:
    case 0x0102:
    case 0x0103:  // Compression
    case 0x0106:  // PhotometricInterpretation
    case 0x0111:  // StripOffsets
    case 0x0115:
    case 0x0116:
    case 0x0117:  // StripByteCounts
    case 0x011C:  // PlanarConfiguration
    case 0x0140:  // ColorMap
    case 0x0142:  // TileWidth
    case 0x0143:
    case 0x0144:  // TileOffsets
    case 0x0145:
    case 0x014A:  // SubIFDs
    case 0x0152:  // ExtraSamples
    case 0x0153:  // SampleFormat
    case 0x0201:  // JPEGInterchangeFormat
    case 0x0202:
    case 0x02BC:  // XMP, kept through the XMP form
    case 0x83BB:  // IPTC-IIM, kept through the IPTC form
    case 0x8649:  // Photoshop resources, kept through the digest item
    case 0x8769:  // Exif directory
    case 0x8825:  // GPS directory
    case 0xA005:
      return true;
    default:
      return false;
  }
}

// The datum's stored type picks the setter, so a tag written with an unusual type is handed out as
// that type. The copy is requested little-endian whatever the file's own order is, because
// LittleEndian depends on it.
int32_t ExifDatumToVariant(const Exiv2::Exifdatum& datum, CmxVariant_i* out) {
  std::vector<uint8_t> bytes(static_cast<size_t>(datum.size()));
  if (!bytes.empty()) datum.copy(bytes.data(), Exiv2::littleEndian);
  switch (datum.typeId()) {
    case Exiv2::asciiString: {
      std::string text(bytes.begin(), bytes.end());
      // Text ends at the first NUL, so "Canon\0\0" gives five characters. Without a NUL, find
      // returns npos and substr keeps the whole text.
      text = text.substr(0, text.find('\0'));
      std::u16string wide;
      // Bytes that are not valid UTF-8 are read as Latin-1, which has a character for each byte
      // value, so old files still give some text.
      if (!Utf8ToUtf16(text, &wide)) wide = Latin1ToUtf16(text);
      return out->SetText(wide.c_str());
    }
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
      // Rationals treats both halves as unsigned, and only the whole word is cast here. For -1/2
      // the numerator's bits are FFFFFFFF hex, the word is 0x00000002FFFFFFFF, and the sign stays
      // in the low half.
      std::vector<int64_t> words;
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
    default: {
      // Undefined data and types without a case of their own go out as raw bytes. This is an array
      // even for a single byte, unlike the numeric types that pass through Put.
      static const uint8_t kNone = 0;
      return out->SetUndefinedArray(bytes.empty() ? &kNone : bytes.data(),
                                    static_cast<uint32_t>(bytes.size()));
    }
  }
}

// The target type matters only for text. A number keeps the type the variant has, so writing a
// 32-bit number to a 16-bit tag yields a 32-bit value. The out pointer is set only on success, and
// a failing getter's code is returned unchanged.
int32_t VariantToExifValue(CmxVariant_i* in, Exiv2::TypeId target,
                           std::unique_ptr<Exiv2::Value>* out) {
  uint16_t type = 0;
  int32_t result = in->GetType(&type);
  if (CMX_FAILED(result)) return result;
  const bool array = (type & CMX_VT_ARRAY) != 0;
  uint32_t count = 1;
  // The element type is compared without the array flag, so one case below serves both the scalar
  // and the array getter. Count stays 1 for a scalar.
  const uint16_t element = type & 0xFF;
  if (element == CMX_VT_TEXT && !array) {
    const char16_t* text = nullptr;
    result = in->GetText(&text);
    if (CMX_FAILED(result)) return result;
    std::string utf8;
    if (!Utf16ToUtf8(text, &utf8)) return STORE_E_BADVALUE;
    if (IsTextType(target) || target == Exiv2::comment) {
      *out = std::make_unique<Exiv2::AsciiValue>(utf8);
      return MX_S_OK;
    }
    if (target == Exiv2::undefined) {
      *out = BytesValue(Exiv2::undefined, reinterpret_cast<const uint8_t*>(utf8.data()),
                        static_cast<uint32_t>(utf8.size()));
      return MX_S_OK;
    }
    // A number tag written as text: the text holds its numbers.
    auto created = Exiv2::Value::create(target);
    std::unique_ptr<Exiv2::Value> value(created.release());
    // Text that does not parse as the target type, or that yields no component, is refused. For a
    // rational tag "1/60" gives one component, while "fast" fails.
    if (!value || value->read(utf8) != 0 || value->count() == 0) return STORE_E_BADVALUE;
    *out = std::move(value);
    return MX_S_OK;
  }
  const uint8_t* bytes = nullptr;
  switch (element) {
    case CMX_VT_UINT8:
    case CMX_VT_UNDEFINED: {
      // For a scalar, bytes points at this local, so the value has to be built before the block
      // ends.
      uint8_t one = 0;
      if (array) {
        result = element == CMX_VT_UINT8 ? in->GetUInt8Array(&bytes, &count)
                                         : in->GetUndefinedArray(&bytes, &count);
      } else {
        result = element == CMX_VT_UINT8 ? in->GetUInt8(&one) : in->GetUndefined(&one);
        bytes = &one;
      }
      if (CMX_FAILED(result)) return result;
      *out = BytesValue(element == CMX_VT_UINT8 ? Exiv2::unsignedByte : Exiv2::undefined, bytes,
                        count);
      return MX_S_OK;
    }
    case CMX_VT_INT8: {
      const int8_t* e = nullptr;
      int8_t one = 0;
      result = array ? in->GetInt8Array(&e, &count) : in->GetInt8(&one);
      if (CMX_FAILED(result)) return result;
      if (!array) e = &one;
      *out = BytesValue(Exiv2::signedByte, reinterpret_cast<const uint8_t*>(e), count);
      return MX_S_OK;
    }
    case CMX_VT_UINT16: {
      const uint16_t* e = nullptr;
      uint16_t one = 0;
      result = array ? in->GetUInt16Array(&e, &count) : in->GetUInt16(&one);
      if (CMX_FAILED(result)) return result;
      *out = NumbersValue<Exiv2::UShortValue>(array ? e : &one, count);
      return MX_S_OK;
    }
    case CMX_VT_INT16: {
      const int16_t* e = nullptr;
      int16_t one = 0;
      result = array ? in->GetInt16Array(&e, &count) : in->GetInt16(&one);
      if (CMX_FAILED(result)) return result;
      *out = NumbersValue<Exiv2::ShortValue>(array ? e : &one, count);
      return MX_S_OK;
    }
    case CMX_VT_UINT32: {
      const uint32_t* e = nullptr;
      uint32_t one = 0;
      result = array ? in->GetUInt32Array(&e, &count) : in->GetUInt32(&one);
      if (CMX_FAILED(result)) return result;
      *out = NumbersValue<Exiv2::ULongValue>(array ? e : &one, count);
      return MX_S_OK;
    }
    case CMX_VT_INT32: {
      const int32_t* e = nullptr;
      int32_t one = 0;
      result = array ? in->GetInt32Array(&e, &count) : in->GetInt32(&one);
      if (CMX_FAILED(result)) return result;
      *out = NumbersValue<Exiv2::LongValue>(array ? e : &one, count);
      return MX_S_OK;
    }
    case CMX_VT_RATIONAL: {
      const uint64_t* e = nullptr;
      uint64_t one = 0;
      result = array ? in->GetRationalArray(&e, &count) : in->GetRational(&one);
      if (CMX_FAILED(result)) return result;
      if (!array) e = &one;
      auto value = std::make_unique<Exiv2::URationalValue>();
      // This undoes the packing done by Rationals: the cast keeps the low 32 bits as numerator and
      // the shift brings down the denominator.
      for (uint32_t i = 0; i < count; ++i)
        value->value_.emplace_back(static_cast<uint32_t>(e[i]), static_cast<uint32_t>(e[i] >> 32));
      *out = std::move(value);
      return MX_S_OK;
    }
    case CMX_VT_SRATIONAL: {
      const int64_t* e = nullptr;
      int64_t one = 0;
      result = array ? in->GetSRationalArray(&e, &count) : in->GetSRational(&one);
      if (CMX_FAILED(result)) return result;
      if (!array) e = &one;
      auto value = std::make_unique<Exiv2::RationalValue>();
      for (uint32_t i = 0; i < count; ++i) {
        // The shift is done on the unsigned word, which keeps sign bits out of the upper half.
        // 0x00000002FFFFFFFF splits into FFFFFFFF hex and 2, and so returns to -1/2.
        const auto word = static_cast<uint64_t>(e[i]);
        value->value_.emplace_back(static_cast<int32_t>(static_cast<uint32_t>(word)),
                                   static_cast<int32_t>(static_cast<uint32_t>(word >> 32)));
      }
      *out = std::move(value);
      return MX_S_OK;
    }
    case CMX_VT_FLOAT: {
      const float* e = nullptr;
      float one = 0;
      result = array ? in->GetFloatArray(&e, &count) : in->GetFloat(&one);
      if (CMX_FAILED(result)) return result;
      *out = NumbersValue<Exiv2::FloatValue>(array ? e : &one, count);
      return MX_S_OK;
    }
    case CMX_VT_DOUBLE: {
      const double* e = nullptr;
      double one = 0;
      result = array ? in->GetDoubleArray(&e, &count) : in->GetDouble(&one);
      if (CMX_FAILED(result)) return result;
      *out = NumbersValue<Exiv2::DoubleValue>(array ? e : &one, count);
      return MX_S_OK;
    }
    default:  // text arrays, objects, 64-bit integers, empty
      return STORE_E_BADVALUE;
  }
}

}  // namespace concord_host
