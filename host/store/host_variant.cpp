// SPDX-License-Identifier: MIT
#include "host/store/host_variant.h"

#include <new>
#include <type_traits>
#include <utility>

namespace concord::store {
namespace {

// Copies a NUL-terminated text; false when memory runs out.
bool CopyText(const char16_t* text, std::u16string* out) noexcept {
  // assign can throw, which must not leave a noexcept function; SetText turns the false into
  // MX_E_OUTOFMEMORY.
  try {
    out->assign(text);
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

}  // namespace

// Gives back one reference instead of deleting, so the variant lives on while others hold it.
void HostVariantRelease::operator()(HostVariant* variant) const {
  if (variant != nullptr) variant->Release();
}

// No reference is added here; the pointer takes over the one the new object starts with. Null when
// memory runs out, which callers such as Clone check.
HostVariantPtr HostVariant::Create() { return HostVariantPtr(new (std::nothrow) HostVariant()); }

// Objects held in the variant own a reference each, which Reset gives back.
HostVariant::~HostVariant() { Reset(); }

// Relaxed order is enough, as a caller must already hold a reference and nothing else is read on
// the strength of the count.
uint32_t HostVariant::AddRef() { return references_.fetch_add(1, std::memory_order_relaxed) + 1; }

uint32_t HostVariant::Release() {
  // acq_rel makes what other threads did before their Release visible to the thread that deletes.
  // The count is kept in a local because no member may be touched after the delete.
  const uint32_t left = references_.fetch_sub(1, std::memory_order_acq_rel) - 1;
  if (left == 0) delete this;
  return left;
}

int32_t HostVariant::QueryInterface(const CmxIID* iid, void** out) {
  if (out == nullptr || iid == nullptr) return MX_E_POINTER;
  // Both identifiers give the same interface pointer, with a reference of its own for the caller.
  if (*iid == IID_CmxVariant_i || *iid == IID_CmxUnknown_i) {
    *out = static_cast<CmxVariant_i*>(this);
    AddRef();
    return MX_S_OK;
  }
  *out = nullptr;
  return MX_E_NOINTERFACE;
}

// Drops the value of whatever type and returns to empty. The setters call it only after the new
// value is fully built, because it ends the life of the strings, numbers and object references
// that earlier getters lent out.
void HostVariant::Reset() {
  for (CmxUnknown_i* object : objects_) {
    // SetObjectArray lets null entries in, so they are skipped here.
    if (object != nullptr) object->Release();
  }
  objects_.clear();
  texts_.clear();
  text_pointers_.clear();
  numbers_ = std::monostate{};
  type_ = CMX_VT_EMPTY;
}

std::u16string HostVariant::AsText() const {
  // An array of texts does not count, not even one of a single text; AsTexts is for those.
  return type_ == CMX_VT_TEXT && !texts_.empty() ? texts_.front() : std::u16string();
}

std::vector<std::u16string> HostVariant::AsTexts() const {
  return type_ == (CMX_VT_TEXT | CMX_VT_ARRAY) ? texts_ : std::vector<std::u16string>();
}

// Moves the text out instead of copying it. The variant is emptied in either case, so a value of
// another type is lost and an empty string returned.
std::u16string HostVariant::TakeText() {
  std::u16string text;
  if (type_ == CMX_VT_TEXT && !texts_.empty()) text = std::move(texts_.front());
  Reset();
  return text;
}

std::vector<uint8_t> HostVariant::AsBytes() const {
  // The low byte is the element type and the array flag lies above it, so a single byte and an
  // array of bytes are both accepted.
  const uint16_t element = type_ & 0xFF;
  if (element != CMX_VT_UINT8 && element != CMX_VT_UNDEFINED) return {};
  const auto* bytes = std::get_if<std::vector<uint8_t>>(&numbers_);
  return bytes != nullptr ? *bytes : std::vector<uint8_t>();
}

// The pointers borrow from texts for the length of the call; SetTextArray makes its own copies
// before it returns.
int32_t HostVariant::SetTexts(const std::vector<std::u16string>& texts) {
  std::vector<const char16_t*> pointers;
  try {
    pointers.reserve(texts.size());
  } catch (const std::bad_alloc&) {
    return MX_E_OUTOFMEMORY;
  }
  for (const std::u16string& text : texts) pointers.push_back(text.c_str());
  // An empty vector may hand out a null data pointer, which SetTextArray refuses. This gives it a
  // valid address with a count of 0.
  static const char16_t* const kNone[1] = {nullptr};
  return SetTextArray(pointers.empty() ? kNone : pointers.data(),
                      static_cast<uint32_t>(pointers.size()));
}

int32_t HostVariant::GetType(uint16_t* out) {
  if (out == nullptr) return MX_E_POINTER;
  *out = type_;
  return MX_S_OK;
}

int32_t HostVariant::GetCount(uint32_t* out) {
  if (out == nullptr) return MX_E_POINTER;
  // Without the array flag there is one value or, when the element type is 0, none.
  if ((type_ & CMX_VT_ARRAY) == 0) {
    *out = (type_ & 0xFF) != 0 ? 1 : 0;
  } else if ((type_ & 0xFF) == CMX_VT_TEXT) {
    *out = static_cast<uint32_t>(texts_.size());
  } else if ((type_ & 0xFF) == CMX_VT_OBJECT) {
    *out = static_cast<uint32_t>(objects_.size());
  } else {
    *out = std::visit(
        [](const auto& v) -> uint32_t {
          // monostate has no size(), so it needs a branch of its own for the lambda to compile for
          // the other alternatives.
          if constexpr (std::is_same_v<std::decay_t<decltype(v)>, std::monostate>) {
            return 0;
          } else {
            return static_cast<uint32_t>(v.size());
          }
        },
        numbers_);
  }
  return MX_S_OK;
}

// Base of the numeric setters. A single value is stored as a vector of one, and type, with or
// without the array flag, tells the two apart. elements must not be null even when count is 0.
template <typename T>
int32_t HostVariant::SetNumbers(uint16_t type, const T* elements, uint32_t count) {
  if (elements == nullptr) return MX_E_POINTER;
  // Copied before Reset, for two reasons: elements may point into this variant's own numbers, lent
  // out by GetNumbers, and a failed allocation must leave the old value in place.
  std::vector<T> copy;
  try {
    copy.assign(elements, elements + count);
  } catch (const std::bad_alloc&) {
    return MX_E_OUTOFMEMORY;
  }
  Reset();
  numbers_ = std::move(copy);
  type_ = type;
  return MX_S_OK;
}

template <typename T>
int32_t HostVariant::GetNumber(uint16_t type, T* out) const {
  // The whole type must match, array flag included: an array of one double is not read as a
  // double. The type is also what separates a rational from a 64-bit integer, as both are stored
  // in the same vector type. A mismatch reports MX_E_POINTER, like a null out.
  if (out == nullptr || type_ != type) return MX_E_POINTER;
  const auto* values = std::get_if<std::vector<T>>(&numbers_);
  if (values == nullptr || values->size() != 1) return MX_E_POINTER;
  *out = values->front();
  return MX_S_OK;
}

// Lends the internal array without copying; the pointer holds until the value is next set or
// cleared. Callers pass the bare element type and the array flag is added here.
template <typename T>
int32_t HostVariant::GetNumbers(uint16_t type, const T** elements, uint32_t* count) const {
  if (elements == nullptr || count == nullptr || type_ != (type | CMX_VT_ARRAY))
    return MX_E_POINTER;
  const auto* values = std::get_if<std::vector<T>>(&numbers_);
  if (values == nullptr) return MX_E_POINTER;
  // An empty array is given a valid address, so a caller can hand it on to a setter that refuses
  // null.
  static const T kNoElement{};
  *elements = values->empty() ? &kNoElement : values->data();
  *count = static_cast<uint32_t>(values->size());
  return MX_S_OK;
}

template <typename T>
int32_t HostVariant::CopyNumbersTo(CmxVariant_i* destination) const {
  // std::get throws when another alternative is held, so T must be the one SetNumbers stored for
  // this type; CopyTo chooses it by the same element type.
  const auto& values = std::get<std::vector<T>>(numbers_);
  const bool array = (type_ & CMX_VT_ARRAY) != 0;
  const T* data = values.data();
  const auto n = static_cast<uint32_t>(values.size());
  static const T kNoElement{};
  if (array && data == nullptr) data = &kNoElement;  // an empty array keeps a valid pointer
  switch (type_ & 0xFF) {
    case CMX_VT_UINT8:
      // The whole switch is compiled for each T. The if constexpr drops the calls whose argument
      // type does not fit, and a case that does not belong to T falls to MX_E_UNEXPECTED at the
      // end.
      if constexpr (std::is_same_v<T, uint8_t>)
        return array ? destination->SetUInt8Array(data, n) : destination->SetUInt8(*data);
      break;
    case CMX_VT_UNDEFINED:
      if constexpr (std::is_same_v<T, uint8_t>)
        return array ? destination->SetUndefinedArray(data, n) : destination->SetUndefined(*data);
      break;
    case CMX_VT_INT8:
      if constexpr (std::is_same_v<T, int8_t>)
        return array ? destination->SetInt8Array(data, n) : destination->SetInt8(*data);
      break;
    case CMX_VT_UINT16:
      if constexpr (std::is_same_v<T, uint16_t>)
        return array ? destination->SetUInt16Array(data, n) : destination->SetUInt16(*data);
      break;
    case CMX_VT_INT16:
      if constexpr (std::is_same_v<T, int16_t>)
        return array ? destination->SetInt16Array(data, n) : destination->SetInt16(*data);
      break;
    case CMX_VT_UINT32:
      if constexpr (std::is_same_v<T, uint32_t>)
        return array ? destination->SetUInt32Array(data, n) : destination->SetUInt32(*data);
      break;
    case CMX_VT_INT32:
      if constexpr (std::is_same_v<T, int32_t>)
        return array ? destination->SetInt32Array(data, n) : destination->SetInt32(*data);
      break;
    // The type, not T, picks the setter here: uint64_t serves both rationals and plain 64-bit
    // integers, and sending one as the other would change its meaning at the destination.
    case CMX_VT_RATIONAL:
      if constexpr (std::is_same_v<T, uint64_t>)
        return array ? destination->SetRationalArray(data, n) : destination->SetRational(*data);
      break;
    case CMX_VT_UINT64:
      if constexpr (std::is_same_v<T, uint64_t>)
        return array ? destination->SetUInt64Array(data, n) : destination->SetUInt64(*data);
      break;
    case CMX_VT_SRATIONAL:
      if constexpr (std::is_same_v<T, int64_t>)
        return array ? destination->SetSRationalArray(data, n) : destination->SetSRational(*data);
      break;
    case CMX_VT_INT64:
      if constexpr (std::is_same_v<T, int64_t>)
        return array ? destination->SetInt64Array(data, n) : destination->SetInt64(*data);
      break;
    case CMX_VT_FLOAT:
      if constexpr (std::is_same_v<T, float>)
        return array ? destination->SetFloatArray(data, n) : destination->SetFloat(*data);
      break;
    case CMX_VT_DOUBLE:
      if constexpr (std::is_same_v<T, double>)
        return array ? destination->SetDoubleArray(data, n) : destination->SetDouble(*data);
      break;
    default:
      break;
  }
  return MX_E_UNEXPECTED;
}

// Uses only the setters of the interface, so the destination may be another implementation than
// this class. Its result is passed on unchanged.
int32_t HostVariant::CopyTo(CmxVariant_i* destination) {
  if (destination == nullptr) return MX_E_POINTER;
  const uint16_t element = type_ & 0xFF;
  const bool array = (type_ & CMX_VT_ARRAY) != 0;
  switch (element) {
    case CMX_VT_EMPTY:
      return MX_S_OK;
    case CMX_VT_TEXT:
      // SetText leaves exactly one string behind, so front() exists for this type.
      if (!array) return destination->SetText(texts_.front().c_str());
      {
        static const char16_t* const kNone[1] = {nullptr};
        return destination->SetTextArray(text_pointers_.empty() ? kNone : text_pointers_.data(),
                                         static_cast<uint32_t>(text_pointers_.size()));
      }
    case CMX_VT_OBJECT:
      if (!array) return destination->SetObject(objects_.front());
      {
        // As for texts: an empty array is passed with a valid address and a count of 0.
        static CmxUnknown_i* const kNone[1] = {nullptr};
        return destination->SetObjectArray(objects_.empty() ? kNone : objects_.data(),
                                           static_cast<uint32_t>(objects_.size()));
      }
    case CMX_VT_UINT8:
    case CMX_VT_UNDEFINED:
      return CopyNumbersTo<uint8_t>(destination);
    case CMX_VT_INT8:
      return CopyNumbersTo<int8_t>(destination);
    case CMX_VT_UINT16:
      return CopyNumbersTo<uint16_t>(destination);
    case CMX_VT_INT16:
      return CopyNumbersTo<int16_t>(destination);
    case CMX_VT_UINT32:
      return CopyNumbersTo<uint32_t>(destination);
    case CMX_VT_INT32:
      return CopyNumbersTo<int32_t>(destination);
    case CMX_VT_RATIONAL:
    case CMX_VT_UINT64:
      return CopyNumbersTo<uint64_t>(destination);
    case CMX_VT_SRATIONAL:
    case CMX_VT_INT64:
      return CopyNumbersTo<int64_t>(destination);
    case CMX_VT_FLOAT:
      return CopyNumbersTo<float>(destination);
    case CMX_VT_DOUBLE:
      return CopyNumbersTo<double>(destination);
    default:
      return MX_S_OK;
  }
}

int32_t HostVariant::Clone(CmxVariant_i** out) {
  if (out == nullptr) return MX_E_POINTER;
  HostVariantPtr copy = Create();
  if (!copy) return MX_E_OUTOFMEMORY;
  const int32_t result = CopyTo(copy.get());
  // A success code other than MX_S_OK is turned into a failure, so that a caller is not told of
  // success while out is unset. The half-made copy is released by its pointer.
  if (result != MX_S_OK) return CMX_FAILED(result) ? result : MX_E_UNEXPECTED;
  *out = copy.release();
  return MX_S_OK;
}

int32_t HostVariant::Clear() {
  Reset();
  return MX_S_OK;
}

// The variant shares the object and holds a reference of its own until Reset gives it back.
int32_t HostVariant::SetObject(CmxUnknown_i* object) {
  if (object == nullptr) return MX_E_POINTER;
  // The vector is allocated before AddRef, so running out of memory leaves neither a stray
  // reference nor a lost old value.
  std::vector<CmxUnknown_i*> one;
  try {
    one.push_back(object);
  } catch (const std::bad_alloc&) {
    return MX_E_OUTOFMEMORY;
  }
  object->AddRef();  // before the old value goes: it may be the same object
  Reset();
  objects_ = std::move(one);
  type_ = CMX_VT_OBJECT;
  return MX_S_OK;
}

// The scalar setters pass the address of their parameter with a count of 1; SetNumbers copies it,
// so nothing points at the parameter afterwards.
int32_t HostVariant::SetDouble(double value) { return SetNumbers(CMX_VT_DOUBLE, &value, 1); }
int32_t HostVariant::SetFloat(float value) { return SetNumbers(CMX_VT_FLOAT, &value, 1); }
int32_t HostVariant::SetSRational(int64_t value) { return SetNumbers(CMX_VT_SRATIONAL, &value, 1); }
int32_t HostVariant::SetInt32(int32_t value) { return SetNumbers(CMX_VT_INT32, &value, 1); }
int32_t HostVariant::SetInt16(int16_t value) { return SetNumbers(CMX_VT_INT16, &value, 1); }
int32_t HostVariant::SetInt8(int8_t value) { return SetNumbers(CMX_VT_INT8, &value, 1); }
// A rational travels as one 64-bit number and is stored just as SetUInt64 stores its value; the
// type alone keeps them apart.
int32_t HostVariant::SetRational(uint64_t value) { return SetNumbers(CMX_VT_RATIONAL, &value, 1); }
int32_t HostVariant::SetUInt32(uint32_t value) { return SetNumbers(CMX_VT_UINT32, &value, 1); }
int32_t HostVariant::SetUInt16(uint16_t value) { return SetNumbers(CMX_VT_UINT16, &value, 1); }
int32_t HostVariant::SetUInt8(uint8_t value) { return SetNumbers(CMX_VT_UINT8, &value, 1); }
int32_t HostVariant::SetInt64(int64_t value) { return SetNumbers(CMX_VT_INT64, &value, 1); }
int32_t HostVariant::SetUInt64(uint64_t value) { return SetNumbers(CMX_VT_UINT64, &value, 1); }
int32_t HostVariant::SetUndefined(uint8_t value) { return SetNumbers(CMX_VT_UNDEFINED, &value, 1); }

// Everything that may fail happens before Reset, so an error leaves the old value. It also allows
// text to be the pointer GetText lent from this same variant.
int32_t HostVariant::SetText(const char16_t* text) {
  if (text == nullptr) return MX_E_POINTER;
  std::vector<std::u16string> texts(1);
  std::vector<const char16_t*> pointers;
  try {
    if (!CopyText(text, &texts.front())) return MX_E_OUTOFMEMORY;
    // Reserves the slot now, while running out of memory can still be reported; it is filled once
    // the string is in its final place.
    pointers.push_back(nullptr);
  } catch (const std::bad_alloc&) {
    return MX_E_OUTOFMEMORY;
  }
  Reset();
  texts_ = std::move(texts);
  // Taken from texts_ after the move, so that it refers to the string the variant keeps.
  pointers.front() = texts_.front().c_str();
  text_pointers_ = std::move(pointers);
  type_ = CMX_VT_TEXT;
  return MX_S_OK;
}

int32_t HostVariant::SetObjectArray(CmxUnknown_i* const* objects, uint32_t count) {
  if (objects == nullptr) return MX_E_POINTER;
  std::vector<CmxUnknown_i*> copy;
  try {
    copy.assign(objects, objects + count);
  } catch (const std::bad_alloc&) {
    return MX_E_OUTOFMEMORY;
  }
  // New references are taken before Reset drops the old ones: an object in both arrays could
  // otherwise be destroyed in between. Null entries are kept as they are.
  for (CmxUnknown_i* object : copy) {
    if (object != nullptr) object->AddRef();
  }
  Reset();
  objects_ = std::move(copy);
  type_ = CMX_VT_OBJECT | CMX_VT_ARRAY;
  return MX_S_OK;
}

// The array setters add the array flag to the type, so an array of one element stays an array and
// is not readable through the scalar getters.
int32_t HostVariant::SetDoubleArray(const double* elements, uint32_t count) {
  return SetNumbers(CMX_VT_DOUBLE | CMX_VT_ARRAY, elements, count);
}
int32_t HostVariant::SetFloatArray(const float* elements, uint32_t count) {
  return SetNumbers(CMX_VT_FLOAT | CMX_VT_ARRAY, elements, count);
}
int32_t HostVariant::SetSRationalArray(const int64_t* elements, uint32_t count) {
  return SetNumbers(CMX_VT_SRATIONAL | CMX_VT_ARRAY, elements, count);
}
int32_t HostVariant::SetInt32Array(const int32_t* elements, uint32_t count) {
  return SetNumbers(CMX_VT_INT32 | CMX_VT_ARRAY, elements, count);
}
int32_t HostVariant::SetInt16Array(const int16_t* elements, uint32_t count) {
  return SetNumbers(CMX_VT_INT16 | CMX_VT_ARRAY, elements, count);
}
int32_t HostVariant::SetInt8Array(const int8_t* elements, uint32_t count) {
  return SetNumbers(CMX_VT_INT8 | CMX_VT_ARRAY, elements, count);
}
int32_t HostVariant::SetRationalArray(const uint64_t* elements, uint32_t count) {
  return SetNumbers(CMX_VT_RATIONAL | CMX_VT_ARRAY, elements, count);
}
int32_t HostVariant::SetUInt32Array(const uint32_t* elements, uint32_t count) {
  return SetNumbers(CMX_VT_UINT32 | CMX_VT_ARRAY, elements, count);
}
int32_t HostVariant::SetUInt16Array(const uint16_t* elements, uint32_t count) {
  return SetNumbers(CMX_VT_UINT16 | CMX_VT_ARRAY, elements, count);
}
int32_t HostVariant::SetUInt8Array(const uint8_t* elements, uint32_t count) {
  return SetNumbers(CMX_VT_UINT8 | CMX_VT_ARRAY, elements, count);
}
int32_t HostVariant::SetInt64Array(const int64_t* elements, uint32_t count) {
  return SetNumbers(CMX_VT_INT64 | CMX_VT_ARRAY, elements, count);
}
int32_t HostVariant::SetUInt64Array(const uint64_t* elements, uint32_t count) {
  return SetNumbers(CMX_VT_UINT64 | CMX_VT_ARRAY, elements, count);
}
// Shares its storage type with SetUInt8Array; AsBytes accepts both.
int32_t HostVariant::SetUndefinedArray(const uint8_t* elements, uint32_t count) {
  return SetNumbers(CMX_VT_UNDEFINED | CMX_VT_ARRAY, elements, count);
}

int32_t HostVariant::SetTextArray(const char16_t* const* texts, uint32_t count) {
  if (texts == nullptr) return MX_E_POINTER;
  // All entries are checked before anything is copied, as assign would read through a null
  // pointer. Unlike an array of objects, an array of texts may hold no null.
  for (uint32_t i = 0; i < count; ++i) {
    if (texts[i] == nullptr) return MX_E_POINTER;
  }
  std::vector<std::u16string> copies;
  std::vector<const char16_t*> pointers;
  try {
    copies.resize(count);
    for (uint32_t i = 0; i < count; ++i) copies[i].assign(texts[i]);
    // The pointer table gets its full size here, so that filling it after Reset cannot fail.
    pointers.resize(count);
  } catch (const std::bad_alloc&) {
    return MX_E_OUTOFMEMORY;
  }
  Reset();
  texts_ = std::move(copies);
  // text_pointers_ runs parallel to texts_ and points into its strings. The two must be replaced
  // together, or GetTextArray would lend dangling pointers.
  for (uint32_t i = 0; i < count; ++i) pointers[i] = texts_[i].c_str();
  text_pointers_ = std::move(pointers);
  type_ = CMX_VT_TEXT | CMX_VT_ARRAY;
  return MX_S_OK;
}

// The caller gets a reference of its own and must release it, unlike with GetObjectArray.
int32_t HostVariant::GetObject(CmxUnknown_i** out) {
  if (out == nullptr || type_ != CMX_VT_OBJECT || objects_.empty()) return MX_E_POINTER;
  *out = objects_.front();
  (*out)->AddRef();
  return MX_S_OK;
}

// The scalar getters convert nothing: GetDouble on a float fails rather than widening it.
int32_t HostVariant::GetDouble(double* out) { return GetNumber(CMX_VT_DOUBLE, out); }
int32_t HostVariant::GetFloat(float* out) { return GetNumber(CMX_VT_FLOAT, out); }
int32_t HostVariant::GetSRational(int64_t* out) { return GetNumber(CMX_VT_SRATIONAL, out); }
int32_t HostVariant::GetInt32(int32_t* out) { return GetNumber(CMX_VT_INT32, out); }
int32_t HostVariant::GetInt16(int16_t* out) { return GetNumber(CMX_VT_INT16, out); }
int32_t HostVariant::GetInt8(int8_t* out) { return GetNumber(CMX_VT_INT8, out); }
int32_t HostVariant::GetRational(uint64_t* out) { return GetNumber(CMX_VT_RATIONAL, out); }
int32_t HostVariant::GetUInt32(uint32_t* out) { return GetNumber(CMX_VT_UINT32, out); }
int32_t HostVariant::GetUInt16(uint16_t* out) { return GetNumber(CMX_VT_UINT16, out); }
int32_t HostVariant::GetUInt8(uint8_t* out) { return GetNumber(CMX_VT_UINT8, out); }
int32_t HostVariant::GetInt64(int64_t* out) { return GetNumber(CMX_VT_INT64, out); }
int32_t HostVariant::GetUInt64(uint64_t* out) { return GetNumber(CMX_VT_UINT64, out); }
int32_t HostVariant::GetUndefined(uint8_t* out) { return GetNumber(CMX_VT_UNDEFINED, out); }

// The text is lent, not copied: the pointer holds until the variant is set, cleared or destroyed.
int32_t HostVariant::GetText(const char16_t** out) {
  if (out == nullptr || type_ != CMX_VT_TEXT || texts_.empty()) return MX_E_POINTER;
  *out = texts_.front().c_str();
  return MX_S_OK;
}

// Lends the array and the objects in it without adding references. A caller that keeps an object
// beyond the next change of the variant must AddRef it.
int32_t HostVariant::GetObjectArray(CmxUnknown_i* const** objects, uint32_t* count) {
  if (objects == nullptr || count == nullptr || type_ != (CMX_VT_OBJECT | CMX_VT_ARRAY))
    return MX_E_POINTER;
  *objects = objects_.data();
  *count = static_cast<uint32_t>(objects_.size());
  return MX_S_OK;
}

// The array getters name the bare element type, as GetNumbers adds the array flag itself; passing
// it from here would be redundant.
int32_t HostVariant::GetDoubleArray(const double** elements, uint32_t* count) {
  return GetNumbers(CMX_VT_DOUBLE, elements, count);
}
int32_t HostVariant::GetFloatArray(const float** elements, uint32_t* count) {
  return GetNumbers(CMX_VT_FLOAT, elements, count);
}
int32_t HostVariant::GetSRationalArray(const int64_t** elements, uint32_t* count) {
  return GetNumbers(CMX_VT_SRATIONAL, elements, count);
}
int32_t HostVariant::GetInt32Array(const int32_t** elements, uint32_t* count) {
  return GetNumbers(CMX_VT_INT32, elements, count);
}
int32_t HostVariant::GetInt16Array(const int16_t** elements, uint32_t* count) {
  return GetNumbers(CMX_VT_INT16, elements, count);
}
int32_t HostVariant::GetInt8Array(const int8_t** elements, uint32_t* count) {
  return GetNumbers(CMX_VT_INT8, elements, count);
}
int32_t HostVariant::GetRationalArray(const uint64_t** elements, uint32_t* count) {
  return GetNumbers(CMX_VT_RATIONAL, elements, count);
}
int32_t HostVariant::GetUInt32Array(const uint32_t** elements, uint32_t* count) {
  return GetNumbers(CMX_VT_UINT32, elements, count);
}
int32_t HostVariant::GetUInt16Array(const uint16_t** elements, uint32_t* count) {
  return GetNumbers(CMX_VT_UINT16, elements, count);
}
int32_t HostVariant::GetUInt8Array(const uint8_t** elements, uint32_t* count) {
  return GetNumbers(CMX_VT_UINT8, elements, count);
}
int32_t HostVariant::GetInt64Array(const int64_t** elements, uint32_t* count) {
  return GetNumbers(CMX_VT_INT64, elements, count);
}
int32_t HostVariant::GetUInt64Array(const uint64_t** elements, uint32_t* count) {
  return GetNumbers(CMX_VT_UINT64, elements, count);
}
int32_t HostVariant::GetUndefinedArray(const uint8_t** elements, uint32_t* count) {
  return GetNumbers(CMX_VT_UNDEFINED, elements, count);
}

// Lends the table of pointers built by SetTextArray; both the table and the strings behind it last
// until the next change.
int32_t HostVariant::GetTextArray(const char16_t* const** texts, uint32_t* count) {
  if (texts == nullptr || count == nullptr || type_ != (CMX_VT_TEXT | CMX_VT_ARRAY))
    return MX_E_POINTER;
  *texts = text_pointers_.data();
  *count = static_cast<uint32_t>(text_pointers_.size());
  return MX_S_OK;
}

}  // namespace concord::store
