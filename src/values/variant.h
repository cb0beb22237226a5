// SPDX-License-Identifier: MIT
// The variant: one value of any type code, owned outright. Setters copy what
// they are given before letting go of the old value; getters lend the
// variant's own storage and never convert.
#ifndef CONCORD_VALUES_VARIANT_H_
#define CONCORD_VALUES_VARIANT_H_

#include <cstdint>

#include "concord/concord.h"
#include "runtime/interface_impl.h"

// The plain record behind a variant: the type code and a scalar or an array.
// Everything its pointers reach belongs to the variant that holds it.
struct stCmxVariant {
  uint16_t type;
  union Value {
    uint8_t u8;
    int8_t i8;
    uint16_t u16;
    int16_t i16;
    uint32_t u32;
    int32_t i32;
    uint64_t u64;
    int64_t i64;
    float f32;
    double f64;
    char16_t* text;        // own copy, NUL-terminated
    CmxUnknown_i* object;  // one reference
    struct Array {
      uint32_t count;
      // Own element storage; for text arrays char16_t* per element, for
      // object arrays CmxUnknown_i* per element holding one reference each.
      void* elements;
    } array;
  } value;
};

namespace mxCOMNs {

class CmxVariant : public CmxInterfaceImplObjectRoot<MultiThreadPolicy>,
                   public stCmxVariant,
                   public CmxVariant_i {
 public:
  CMX_BEGIN_INTERFACE_MAP(CmxVariant, CmxVariant_i)
  CMX_INTERFACE_ENTRY(CmxVariant_i)
  CMX_END_INTERFACE_MAP()

  int32_t GetType(uint16_t* out) override;
  int32_t GetCount(uint32_t* out) override;
  int32_t CopyTo(CmxVariant_i* destination) override;
  int32_t Clone(CmxVariant_i** out) override;
  int32_t Clear() override;

  int32_t SetObject(CmxUnknown_i* object) override;
  int32_t SetDouble(double value) override;
  int32_t SetFloat(float value) override;
  int32_t SetSRational(int64_t value) override;
  int32_t SetInt32(int32_t value) override;
  int32_t SetInt16(int16_t value) override;
  int32_t SetInt8(int8_t value) override;
  int32_t SetRational(uint64_t value) override;
  int32_t SetUInt32(uint32_t value) override;
  int32_t SetUInt16(uint16_t value) override;
  int32_t SetText(const char16_t* text) override;
  int32_t SetUInt8(uint8_t value) override;
  int32_t SetInt64(int64_t value) override;
  int32_t SetUInt64(uint64_t value) override;
  int32_t SetUndefined(uint8_t value) override;

  int32_t SetObjectArray(CmxUnknown_i* const* objects, uint32_t count) override;
  int32_t SetDoubleArray(const double* elements, uint32_t count) override;
  int32_t SetFloatArray(const float* elements, uint32_t count) override;
  int32_t SetSRationalArray(const int64_t* elements, uint32_t count) override;
  int32_t SetInt32Array(const int32_t* elements, uint32_t count) override;
  int32_t SetInt16Array(const int16_t* elements, uint32_t count) override;
  int32_t SetInt8Array(const int8_t* elements, uint32_t count) override;
  int32_t SetRationalArray(const uint64_t* elements, uint32_t count) override;
  int32_t SetUInt32Array(const uint32_t* elements, uint32_t count) override;
  int32_t SetUInt16Array(const uint16_t* elements, uint32_t count) override;
  int32_t SetTextArray(const char16_t* const* texts, uint32_t count) override;
  int32_t SetUInt8Array(const uint8_t* elements, uint32_t count) override;
  int32_t SetInt64Array(const int64_t* elements, uint32_t count) override;
  int32_t SetUInt64Array(const uint64_t* elements, uint32_t count) override;
  int32_t SetUndefinedArray(const uint8_t* elements, uint32_t count) override;

  int32_t GetObject(CmxUnknown_i** out) override;
  int32_t GetDouble(double* out) override;
  int32_t GetFloat(float* out) override;
  int32_t GetSRational(int64_t* out) override;
  int32_t GetInt32(int32_t* out) override;
  int32_t GetInt16(int16_t* out) override;
  int32_t GetInt8(int8_t* out) override;
  int32_t GetRational(uint64_t* out) override;
  int32_t GetUInt32(uint32_t* out) override;
  int32_t GetUInt16(uint16_t* out) override;
  int32_t GetText(const char16_t** out) override;
  int32_t GetUInt8(uint8_t* out) override;
  int32_t GetInt64(int64_t* out) override;
  int32_t GetUInt64(uint64_t* out) override;
  int32_t GetUndefined(uint8_t* out) override;

  int32_t GetObjectArray(CmxUnknown_i* const** elements, uint32_t* count) override;
  int32_t GetDoubleArray(const double** elements, uint32_t* count) override;
  int32_t GetFloatArray(const float** elements, uint32_t* count) override;
  int32_t GetSRationalArray(const int64_t** elements, uint32_t* count) override;
  int32_t GetInt32Array(const int32_t** elements, uint32_t* count) override;
  int32_t GetInt16Array(const int16_t** elements, uint32_t* count) override;
  int32_t GetInt8Array(const int8_t** elements, uint32_t* count) override;
  int32_t GetRationalArray(const uint64_t** elements, uint32_t* count) override;
  int32_t GetUInt32Array(const uint32_t** elements, uint32_t* count) override;
  int32_t GetUInt16Array(const uint16_t** elements, uint32_t* count) override;
  int32_t GetTextArray(const char16_t* const** texts, uint32_t* count) override;
  int32_t GetUInt8Array(const uint8_t** elements, uint32_t* count) override;
  int32_t GetInt64Array(const int64_t** elements, uint32_t* count) override;
  int32_t GetUInt64Array(const uint64_t** elements, uint32_t* count) override;
  int32_t GetUndefinedArray(const uint8_t** elements, uint32_t* count) override;

  void FinalRelease() { ReleaseValue(); }

 protected:
  CmxVariant() : stCmxVariant{} {}
  virtual ~CmxVariant();

 private:
  // Empties the record first and only then frees or releases what it held,
  // so an object whose release reaches back into this variant finds it
  // already empty.
  void ReleaseValue();

  template <class T>
  int32_t StoreScalar(uint16_t code, T Value::*member, T scalar);
  template <class T>
  int32_t LoadScalar(uint16_t code, T Value::*member, T* out) const;
  template <class T>
  int32_t StoreArray(uint16_t code, const T* elements, uint32_t count);
  template <class T>
  int32_t LoadArray(uint16_t code, const T** elements, uint32_t* count) const;
};

using CmxVariantObject = CmxInterfaceImplObject<CmxVariant>;

// A new, empty variant with one reference; 0x80100040 when memory runs out.
int32_t CreateVariant(CmxVariant_i** out);

}  // namespace mxCOMNs

#endif  // CONCORD_VALUES_VARIANT_H_
