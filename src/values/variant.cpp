// SPDX-License-Identifier: MIT
// Storage is taken with the non-throwing allocator, so no operation here can
// throw: an allocation that fails is answered 0x80100040 with the old value
// still in place.
#include "values/variant.h"

#include <cstddef>
#include <cstring>
#include <new>

#include "runtime/checked_arithmetic.h"

namespace mxCOMNs {
namespace {

// Implements a tagged value whose type code decides which union member is live and what must be
// freed with it. Setters build their new copy or take their new reference first, then call
// ReleaseValue and write the value and its code, so a refused or failed call leaves the old value
// in place. Plain scalars and arrays go through four shared templates, while texts and objects add
// their own copying or reference counting. Getters demand an exact code match, and array and text
// getters lend pointers that last until the value is next released. CopyTo replays the value
// through the destination's setters, and Clone is CopyTo into a new variant.
constexpr uint16_t ArrayOf(uint16_t element) {
  return static_cast<uint16_t>(CMX_VT_ARRAY | element);
}

// Raw storage for count elements of width bytes each; null when the size does
// not fit or memory runs out.
void* AllocateBytes(uint64_t count, std::size_t width) {
  // The product is checked because count can come from the caller: 4294967295 pointers of 8 bytes
  // need 34359738360 bytes, more than a 32-bit size_t holds. Without the check a wrapped size
  // would give a block too small for the copy that follows.
  std::size_t bytes = 0;
  if (!CheckedMul(count, width, &bytes)) return nullptr;
  // A request for zero bytes still yields a non-null pointer on success, so callers can treat null
  // purely as failure and an empty array needs no special case.
  return ::operator new(bytes, std::nothrow);
}

// Counterpart of AllocateBytes; null is accepted. It frees raw bytes only, so texts or references
// kept in the block must be let go first.
void FreeBytes(void* storage) { ::operator delete(storage); }

// Copies text with its terminator into a block the caller must pass to FreeBytes, or returns null
// when allocation fails. The text itself must not be null.
char16_t* CopyText(const char16_t* text) {
  std::size_t length = 0;
  while (text[length] != u'\0') ++length;
  // For u"abc" the length is 3, so 4 units, or 8 bytes, are allocated and copied. The sum is done
  // in 64 bits so that adding the terminator cannot wrap a narrower size_t.
  auto* copy = static_cast<char16_t*>(AllocateBytes(uint64_t{length} + 1, sizeof(char16_t)));
  if (copy != nullptr) std::memcpy(copy, text, (length + 1) * sizeof(char16_t));
  return copy;
}

}  // namespace

// Does nothing if FinalRelease has already emptied the record, because ReleaseValue resets the
// type before it frees.
CmxVariant::~CmxVariant() { ReleaseValue(); }

void CmxVariant::ReleaseValue() {
  // The local copies of the type and value become the only record of what is owned once the
  // members are reset, so everything below must work from old and old_type.
  const uint16_t old_type = type;
  const Value old = value;
  type = CMX_VT_EMPTY;
  value = Value{};

  if (old_type == CMX_VT_TEXT) {
    FreeBytes(old.text);
  } else if (old_type == CMX_VT_OBJECT) {
    old.object->Release();
  } else if (old_type == ArrayOf(CMX_VT_TEXT)) {
    // Each text is a block of its own, so the texts go before the table that points to them. The
    // setter admits no null element, though FreeBytes would accept one.
    auto* texts = static_cast<char16_t**>(old.array.elements);
    for (uint32_t i = 0; i < old.array.count; ++i) FreeBytes(texts[i]);
    FreeBytes(texts);
  } else if (old_type == ArrayOf(CMX_VT_OBJECT)) {
    auto* objects = static_cast<CmxUnknown_i**>(old.array.elements);
    for (uint32_t i = 0; i < old.array.count; ++i) {
      // Object arrays may hold null elements, which carry no reference.
      if (objects[i] != nullptr) objects[i]->Release();
    }
    FreeBytes(objects);
  } else if ((old_type & CMX_VT_ARRAY) != 0) {
    // The remaining array types hold plain numbers, so one block is all they own. Scalars other
    // than text and object own nothing and reach no branch.
    FreeBytes(old.array.elements);
  }
}

template <class T>
int32_t CmxVariant::StoreScalar(uint16_t code, T Value::*member, T scalar) {
  // Releasing has to come first, since ReleaseValue zeroes the union and would wipe a scalar
  // already written. A pointer passed as scalar is taken over as it is: SetText hands in a
  // finished copy and SetObject a reference already added.
  ReleaseValue();
  value.*member = scalar;
  type = code;
  return MX_S_OK;
}

template <class T>
int32_t CmxVariant::LoadScalar(uint16_t code, T Value::*member, T* out) const {
  // A null out and a wrong type get the same answer, and a non-null out is then left unwritten. A
  // variant set with SetUInt16(5) refuses GetUInt32, although the number would fit.
  if (out == nullptr || type != code) return MX_E_POINTER;
  *out = value.*member;
  return MX_S_OK;
}

// Stores a bitwise copy of count elements, which suits only types that own nothing; texts and
// objects have setters of their own.
template <class T>
int32_t CmxVariant::StoreArray(uint16_t code, const T* elements, uint32_t count) {
  // Null is refused even when count is 0, so an empty array must be given with a non-null pointer.
  // It is then stored with its array code and a count of 0, which differs from an empty variant.
  if (elements == nullptr) return MX_E_POINTER;
  auto* copy = static_cast<T*>(AllocateBytes(count, sizeof(T)));
  if (copy == nullptr) return MX_E_OUTOFMEMORY;
  // The caller's elements may be this variant's own: copy before releasing.
  if (count != 0) std::memcpy(copy, elements, std::size_t{count} * sizeof(T));
  ReleaseValue();
  value.array.count = count;
  value.array.elements = copy;
  type = code;
  return MX_S_OK;
}

// Lends the stored block without copying it. The pointer stays valid until a setter succeeds,
// Clear is called or the variant is destroyed; a setter that fails leaves it usable.
template <class T>
int32_t CmxVariant::LoadArray(uint16_t code, const T** elements, uint32_t* count) const {
  if (elements == nullptr || count == nullptr || type != code) return MX_E_POINTER;
  *elements = static_cast<const T*>(value.array.elements);
  *count = value.array.count;
  return MX_S_OK;
}

int32_t CmxVariant::GetType(uint16_t* out) {
  if (out == nullptr) return MX_E_POINTER;
  *out = type;
  return MX_S_OK;
}

// An array answers its element count, so three floats give 3 and an array of no elements gives 0.
// Any other type answers 1 if the low byte of its code is non-zero, otherwise 0.
int32_t CmxVariant::GetCount(uint32_t* out) {
  if (out == nullptr) return MX_E_POINTER;
  if ((type & CMX_VT_ARRAY) != 0) {
    *out = value.array.count;
  } else {
    *out = (type & 0xFF) != 0 ? 1 : 0;
  }
  return MX_S_OK;
}

// Picks the destination's setter from the type code, not from the union member: a rational and a
// uint64 both live in u64 but must arrive under different codes. The setter's result is passed on
// unchanged. Copying a variant onto itself works, because the setters here secure the new value
// before releasing the old one. A new type code needs a case here for both its scalar and its
// array form, or it would fall to the default and report success without copying.
int32_t CmxVariant::CopyTo(CmxVariant_i* destination) {
  if (destination == nullptr) return MX_E_POINTER;
  const uint32_t n = value.array.count;
  switch (type) {
    case CMX_VT_UINT8:
      return destination->SetUInt8(value.u8);
    case CMX_VT_TEXT:
      return destination->SetText(value.text);
    case CMX_VT_UINT16:
      return destination->SetUInt16(value.u16);
    case CMX_VT_UINT32:
      return destination->SetUInt32(value.u32);
    case CMX_VT_RATIONAL:
      return destination->SetRational(value.u64);
    case CMX_VT_INT8:
      return destination->SetInt8(value.i8);
    case CMX_VT_UNDEFINED:
      return destination->SetUndefined(value.u8);
    case CMX_VT_INT16:
      return destination->SetInt16(value.i16);
    case CMX_VT_INT32:
      return destination->SetInt32(value.i32);
    case CMX_VT_SRATIONAL:
      return destination->SetSRational(value.i64);
    case CMX_VT_FLOAT:
      return destination->SetFloat(value.f32);
    case CMX_VT_DOUBLE:
      return destination->SetDouble(value.f64);
    case CMX_VT_OBJECT:
      return destination->SetObject(value.object);
    case CMX_VT_UINT64:
      return destination->SetUInt64(value.u64);
    case CMX_VT_INT64:
      return destination->SetInt64(value.i64);
    case ArrayOf(CMX_VT_UINT8):
      return destination->SetUInt8Array(static_cast<const uint8_t*>(value.array.elements), n);
    case ArrayOf(CMX_VT_TEXT):
      return destination->SetTextArray(static_cast<char16_t* const*>(value.array.elements), n);
    case ArrayOf(CMX_VT_UINT16):
      return destination->SetUInt16Array(static_cast<const uint16_t*>(value.array.elements), n);
    case ArrayOf(CMX_VT_UINT32):
      return destination->SetUInt32Array(static_cast<const uint32_t*>(value.array.elements), n);
    case ArrayOf(CMX_VT_RATIONAL):
      return destination->SetRationalArray(static_cast<const uint64_t*>(value.array.elements), n);
    case ArrayOf(CMX_VT_INT8):
      return destination->SetInt8Array(static_cast<const int8_t*>(value.array.elements), n);
    case ArrayOf(CMX_VT_UNDEFINED):
      return destination->SetUndefinedArray(static_cast<const uint8_t*>(value.array.elements), n);
    case ArrayOf(CMX_VT_INT16):
      return destination->SetInt16Array(static_cast<const int16_t*>(value.array.elements), n);
    case ArrayOf(CMX_VT_INT32):
      return destination->SetInt32Array(static_cast<const int32_t*>(value.array.elements), n);
    case ArrayOf(CMX_VT_SRATIONAL):
      return destination->SetSRationalArray(static_cast<const int64_t*>(value.array.elements), n);
    case ArrayOf(CMX_VT_FLOAT):
      return destination->SetFloatArray(static_cast<const float*>(value.array.elements), n);
    case ArrayOf(CMX_VT_DOUBLE):
      return destination->SetDoubleArray(static_cast<const double*>(value.array.elements), n);
    case ArrayOf(CMX_VT_OBJECT):
      return destination->SetObjectArray(static_cast<CmxUnknown_i* const*>(value.array.elements),
                                         n);
    case ArrayOf(CMX_VT_UINT64):
      return destination->SetUInt64Array(static_cast<const uint64_t*>(value.array.elements), n);
    case ArrayOf(CMX_VT_INT64):
      return destination->SetInt64Array(static_cast<const int64_t*>(value.array.elements), n);
    default:
      // Empty: there is nothing to give, and the destination keeps its value.
      return MX_S_OK;
  }
}

// An empty source yields an empty clone: CopyTo then leaves its destination alone, and the new
// variant starts out empty.
int32_t CmxVariant::Clone(CmxVariant_i** out) {
  if (out == nullptr) return MX_E_POINTER;
  *out = nullptr;
  CmxVariant_i* copy = nullptr;
  const int32_t created = CreateVariant(&copy);
  if (CMX_FAILED(created)) return created;
  const int32_t copied = CopyTo(copy);
  // Any result other than MX_S_OK counts as failure here. Releasing drops the only reference to
  // the half-made copy, and the caller's pointer stays null.
  if (copied != MX_S_OK) {
    copy->Release();
    return copied;
  }
  *out = copy;
  return MX_S_OK;
}

// Also succeeds on a variant that is already empty. Pointers lent earlier by the text and array
// getters are dead afterwards.
int32_t CmxVariant::Clear() {
  ReleaseValue();
  return MX_S_OK;
}

// ---------------------------------------------------------------------------
// Scalar setters

int32_t CmxVariant::SetObject(CmxUnknown_i* object) {
  if (object == nullptr) return MX_E_POINTER;
  // The new reference first: the object may be the one being released.
  object->AddRef();
  // The reference just added now belongs to the variant, and ReleaseValue gives it back later.
  // StoreScalar cannot fail, so there is no path on which it would have to be undone here.
  return StoreScalar(CMX_VT_OBJECT, &Value::object, object);
}

int32_t CmxVariant::SetDouble(double v) { return StoreScalar(CMX_VT_DOUBLE, &Value::f64, v); }
int32_t CmxVariant::SetFloat(float v) { return StoreScalar(CMX_VT_FLOAT, &Value::f32, v); }
int32_t CmxVariant::SetSRational(int64_t v) {
  return StoreScalar(CMX_VT_SRATIONAL, &Value::i64, v);
}
int32_t CmxVariant::SetInt32(int32_t v) { return StoreScalar(CMX_VT_INT32, &Value::i32, v); }
int32_t CmxVariant::SetInt16(int16_t v) { return StoreScalar(CMX_VT_INT16, &Value::i16, v); }
int32_t CmxVariant::SetInt8(int8_t v) { return StoreScalar(CMX_VT_INT8, &Value::i8, v); }
// A rational travels as one 64-bit value in the same member as SetUInt64 uses. Only the code tells
// them apart, so GetUInt64 refuses a value stored here.
int32_t CmxVariant::SetRational(uint64_t v) { return StoreScalar(CMX_VT_RATIONAL, &Value::u64, v); }
int32_t CmxVariant::SetUInt32(uint32_t v) { return StoreScalar(CMX_VT_UINT32, &Value::u32, v); }
int32_t CmxVariant::SetUInt16(uint16_t v) { return StoreScalar(CMX_VT_UINT16, &Value::u16, v); }

// The copy is complete before the old value goes, so a pointer obtained from this variant's own
// GetText may be passed back in.
int32_t CmxVariant::SetText(const char16_t* text) {
  if (text == nullptr) return MX_E_POINTER;
  char16_t* copy = CopyText(text);
  if (copy == nullptr) return MX_E_OUTOFMEMORY;
  return StoreScalar(CMX_VT_TEXT, &Value::text, copy);
}

int32_t CmxVariant::SetUInt8(uint8_t v) { return StoreScalar(CMX_VT_UINT8, &Value::u8, v); }
int32_t CmxVariant::SetInt64(int64_t v) { return StoreScalar(CMX_VT_INT64, &Value::i64, v); }
int32_t CmxVariant::SetUInt64(uint64_t v) { return StoreScalar(CMX_VT_UINT64, &Value::u64, v); }
// Shares the u8 member with SetUInt8 but has its own code, so each value is readable only through
// its matching getter.
int32_t CmxVariant::SetUndefined(uint8_t v) { return StoreScalar(CMX_VT_UNDEFINED, &Value::u8, v); }

// ---------------------------------------------------------------------------
// Array setters

int32_t CmxVariant::SetObjectArray(CmxUnknown_i* const* objects, uint32_t count) {
  if (objects == nullptr) return MX_E_POINTER;
  auto* copy = static_cast<CmxUnknown_i**>(AllocateBytes(count, sizeof(CmxUnknown_i*)));
  if (copy == nullptr) return MX_E_OUTOFMEMORY;
  // All references are added before ReleaseValue runs. If the caller passes this variant's own
  // array, an object held once goes from 1 to 2 and back to 1 instead of being destroyed in
  // between. Allocation was the last step that could fail, so no references need rolling back.
  for (uint32_t i = 0; i < count; ++i) {
    copy[i] = objects[i];
    if (copy[i] != nullptr) copy[i]->AddRef();
  }
  ReleaseValue();
  value.array.count = count;
  value.array.elements = copy;
  type = ArrayOf(CMX_VT_OBJECT);
  return MX_S_OK;
}

// This and the other numeric array setters differ only in element type and code; StoreArray holds
// their shared rules on null, size and failure.
int32_t CmxVariant::SetDoubleArray(const double* elements, uint32_t count) {
  return StoreArray(ArrayOf(CMX_VT_DOUBLE), elements, count);
}
int32_t CmxVariant::SetFloatArray(const float* elements, uint32_t count) {
  return StoreArray(ArrayOf(CMX_VT_FLOAT), elements, count);
}
int32_t CmxVariant::SetSRationalArray(const int64_t* elements, uint32_t count) {
  return StoreArray(ArrayOf(CMX_VT_SRATIONAL), elements, count);
}
int32_t CmxVariant::SetInt32Array(const int32_t* elements, uint32_t count) {
  return StoreArray(ArrayOf(CMX_VT_INT32), elements, count);
}
int32_t CmxVariant::SetInt16Array(const int16_t* elements, uint32_t count) {
  return StoreArray(ArrayOf(CMX_VT_INT16), elements, count);
}
int32_t CmxVariant::SetInt8Array(const int8_t* elements, uint32_t count) {
  return StoreArray(ArrayOf(CMX_VT_INT8), elements, count);
}
int32_t CmxVariant::SetRationalArray(const uint64_t* elements, uint32_t count) {
  return StoreArray(ArrayOf(CMX_VT_RATIONAL), elements, count);
}
int32_t CmxVariant::SetUInt32Array(const uint32_t* elements, uint32_t count) {
  return StoreArray(ArrayOf(CMX_VT_UINT32), elements, count);
}
int32_t CmxVariant::SetUInt16Array(const uint16_t* elements, uint32_t count) {
  return StoreArray(ArrayOf(CMX_VT_UINT16), elements, count);
}

int32_t CmxVariant::SetTextArray(const char16_t* const* texts, uint32_t count) {
  if (texts == nullptr) return MX_E_POINTER;
  // Every stored element is a text: a null element is refused like a null
  // text given to SetText.
  for (uint32_t i = 0; i < count; ++i) {
    // Checking all elements before allocating means a refusal has nothing to undo.
    if (texts[i] == nullptr) return MX_E_POINTER;
  }
  auto* copy = static_cast<char16_t**>(AllocateBytes(count, sizeof(char16_t*)));
  if (copy == nullptr) return MX_E_OUTOFMEMORY;
  for (uint32_t i = 0; i < count; ++i) {
    copy[i] = CopyText(texts[i]);
    if (copy[i] == nullptr) {
      // Only the slots before i hold copies; those after it are still uninitialized and must not
      // be freed. If the copy at index 2 fails, texts 0 and 1 are freed, then the table.
      for (uint32_t j = 0; j < i; ++j) FreeBytes(copy[j]);
      FreeBytes(copy);
      return MX_E_OUTOFMEMORY;
    }
  }
  // From here nothing can fail. The old value had to survive until now, both for the failure
  // returns above and because texts may point into it.
  ReleaseValue();
  value.array.count = count;
  value.array.elements = copy;
  type = ArrayOf(CMX_VT_TEXT);
  return MX_S_OK;
}

int32_t CmxVariant::SetUInt8Array(const uint8_t* elements, uint32_t count) {
  return StoreArray(ArrayOf(CMX_VT_UINT8), elements, count);
}
int32_t CmxVariant::SetInt64Array(const int64_t* elements, uint32_t count) {
  return StoreArray(ArrayOf(CMX_VT_INT64), elements, count);
}
int32_t CmxVariant::SetUInt64Array(const uint64_t* elements, uint32_t count) {
  return StoreArray(ArrayOf(CMX_VT_UINT64), elements, count);
}
// The count is in bytes, since the elements are uint8_t like those of SetUInt8Array; only the
// stored code differs.
int32_t CmxVariant::SetUndefinedArray(const uint8_t* elements, uint32_t count) {
  return StoreArray(ArrayOf(CMX_VT_UNDEFINED), elements, count);
}

// ---------------------------------------------------------------------------
// Scalar getters

int32_t CmxVariant::GetObject(CmxUnknown_i** out) {
  const int32_t result = LoadScalar(CMX_VT_OBJECT, &Value::object, out);
  // The caller receives a reference of its own and must release it. The pointer is touched only on
  // success, because otherwise out may be null or unwritten; on success it is non-null, as
  // SetObject refuses null.
  if (result == MX_S_OK) (*out)->AddRef();
  return result;
}

int32_t CmxVariant::GetDouble(double* out) { return LoadScalar(CMX_VT_DOUBLE, &Value::f64, out); }
int32_t CmxVariant::GetFloat(float* out) { return LoadScalar(CMX_VT_FLOAT, &Value::f32, out); }
int32_t CmxVariant::GetSRational(int64_t* out) {
  return LoadScalar(CMX_VT_SRATIONAL, &Value::i64, out);
}
int32_t CmxVariant::GetInt32(int32_t* out) { return LoadScalar(CMX_VT_INT32, &Value::i32, out); }
int32_t CmxVariant::GetInt16(int16_t* out) { return LoadScalar(CMX_VT_INT16, &Value::i16, out); }
int32_t CmxVariant::GetInt8(int8_t* out) { return LoadScalar(CMX_VT_INT8, &Value::i8, out); }
int32_t CmxVariant::GetRational(uint64_t* out) {
  return LoadScalar(CMX_VT_RATIONAL, &Value::u64, out);
}
int32_t CmxVariant::GetUInt32(uint32_t* out) { return LoadScalar(CMX_VT_UINT32, &Value::u32, out); }
int32_t CmxVariant::GetUInt16(uint16_t* out) { return LoadScalar(CMX_VT_UINT16, &Value::u16, out); }

// Lends the stored text, which the caller must not free. LoadScalar cannot serve here: the member
// is char16_t* while out points to const char16_t*, so its T would be deduced in two ways.
int32_t CmxVariant::GetText(const char16_t** out) {
  if (out == nullptr || type != CMX_VT_TEXT) return MX_E_POINTER;
  *out = value.text;
  return MX_S_OK;
}

int32_t CmxVariant::GetUInt8(uint8_t* out) { return LoadScalar(CMX_VT_UINT8, &Value::u8, out); }
int32_t CmxVariant::GetInt64(int64_t* out) { return LoadScalar(CMX_VT_INT64, &Value::i64, out); }
int32_t CmxVariant::GetUInt64(uint64_t* out) { return LoadScalar(CMX_VT_UINT64, &Value::u64, out); }
int32_t CmxVariant::GetUndefined(uint8_t* out) {
  return LoadScalar(CMX_VT_UNDEFINED, &Value::u8, out);
}

// ---------------------------------------------------------------------------
// Array getters

int32_t CmxVariant::GetObjectArray(CmxUnknown_i* const** elements, uint32_t* count) {
  return LoadArray(ArrayOf(CMX_VT_OBJECT), elements, count);
}
int32_t CmxVariant::GetDoubleArray(const double** elements, uint32_t* count) {
  return LoadArray(ArrayOf(CMX_VT_DOUBLE), elements, count);
}
int32_t CmxVariant::GetFloatArray(const float** elements, uint32_t* count) {
  return LoadArray(ArrayOf(CMX_VT_FLOAT), elements, count);
}
int32_t CmxVariant::GetSRationalArray(const int64_t** elements, uint32_t* count) {
  return LoadArray(ArrayOf(CMX_VT_SRATIONAL), elements, count);
}
int32_t CmxVariant::GetInt32Array(const int32_t** elements, uint32_t* count) {
  return LoadArray(ArrayOf(CMX_VT_INT32), elements, count);
}
int32_t CmxVariant::GetInt16Array(const int16_t** elements, uint32_t* count) {
  return LoadArray(ArrayOf(CMX_VT_INT16), elements, count);
}
int32_t CmxVariant::GetInt8Array(const int8_t** elements, uint32_t* count) {
  return LoadArray(ArrayOf(CMX_VT_INT8), elements, count);
}
int32_t CmxVariant::GetRationalArray(const uint64_t** elements, uint32_t* count) {
  return LoadArray(ArrayOf(CMX_VT_RATIONAL), elements, count);
}
int32_t CmxVariant::GetUInt32Array(const uint32_t** elements, uint32_t* count) {
  return LoadArray(ArrayOf(CMX_VT_UINT32), elements, count);
}
int32_t CmxVariant::GetUInt16Array(const uint16_t** elements, uint32_t* count) {
  return LoadArray(ArrayOf(CMX_VT_UINT16), elements, count);
}
// Both the table and the texts in it are borrowed, and both are freed when the value is released.
int32_t CmxVariant::GetTextArray(const char16_t* const** texts, uint32_t* count) {
  return LoadArray(ArrayOf(CMX_VT_TEXT), texts, count);
}
int32_t CmxVariant::GetUInt8Array(const uint8_t** elements, uint32_t* count) {
  return LoadArray(ArrayOf(CMX_VT_UINT8), elements, count);
}
int32_t CmxVariant::GetInt64Array(const int64_t** elements, uint32_t* count) {
  return LoadArray(ArrayOf(CMX_VT_INT64), elements, count);
}
int32_t CmxVariant::GetUInt64Array(const uint64_t** elements, uint32_t* count) {
  return LoadArray(ArrayOf(CMX_VT_UINT64), elements, count);
}
int32_t CmxVariant::GetUndefinedArray(const uint8_t** elements, uint32_t* count) {
  return LoadArray(ArrayOf(CMX_VT_UNDEFINED), elements, count);
}

// Passes on the status of CreateInstance unchanged; Clone relies on it to tell failure from
// success.
int32_t CreateVariant(CmxVariant_i** out) {
  if (out == nullptr) return MX_E_POINTER;
  return CmxVariantObject::CreateInstance(&IID_CmxVariant_i, reinterpret_cast<void**>(out));
}

}  // namespace mxCOMNs
