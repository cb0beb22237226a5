// SPDX-License-Identifier: MIT
// The test host's own variant: the whole CmxVariant_i written independently
// of the library's, so the library is exercised against a value object it
// did not make. Storage is plain standard containers; getters lend them.
#ifndef CONCORD_TESTS_SUPPORT_HOST_VARIANT_H_
#define CONCORD_TESTS_SUPPORT_HOST_VARIANT_H_

#include <cstdint>
#include <new>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "concord/concord.h"
#include "support/host_ref_count.h"

namespace concord_test {

class HostVariant final : public CmxVariant_i, public HostRefCount {
 public:
  // An empty variant owned by the scope it lives in (see host_ref_count.h).
  HostVariant() = default;
  // A scope-owned variant holding a text.
  explicit HostVariant(std::u16string_view text);
  // A heap variant with one reference, destroyed by its last Release.
  static HostVariant* Create();
  ~HostVariant() override;

  // Conveniences for tests; they go through the interface operations.
  int32_t SetTexts(const std::vector<std::u16string>& texts);
  int32_t SetBytes(const std::vector<uint8_t>& bytes,
                   uint16_t type = CMX_VT_UNDEFINED | CMX_VT_ARRAY);
  uint16_t Type() const { return type_; }
  // The text, the texts or the bytes held; empty when the type differs.
  std::u16string AsText() const;
  std::vector<std::u16string> AsTexts() const;
  std::vector<uint8_t> AsBytes() const;  // UInt8 or Undefined, scalar or array

  // CmxUnknown_i: answers IID_CmxVariant_i and the root identifier.
  int32_t QueryInterface(const CmxIID* iid, void** out) override;
  uint32_t AddRef() override { return AddReference(); }
  uint32_t Release() override { return DropReference(); }

  int32_t GetType(uint16_t* out) override;
  int32_t GetCount(uint32_t* out) override;
  int32_t CopyTo(CmxVariant_i* destination) override;
  int32_t Clone(CmxVariant_i** out) override;
  int32_t Clear() override;

  int32_t SetObject(CmxUnknown_i* object) override;
  int32_t SetDouble(double value) override { return SetScalar(CMX_VT_DOUBLE, value); }
  int32_t SetFloat(float value) override { return SetScalar(CMX_VT_FLOAT, value); }
  int32_t SetSRational(int64_t value) override { return SetScalar(CMX_VT_SRATIONAL, value); }
  int32_t SetInt32(int32_t value) override { return SetScalar(CMX_VT_INT32, value); }
  int32_t SetInt16(int16_t value) override { return SetScalar(CMX_VT_INT16, value); }
  int32_t SetInt8(int8_t value) override { return SetScalar(CMX_VT_INT8, value); }
  int32_t SetRational(uint64_t value) override { return SetScalar(CMX_VT_RATIONAL, value); }
  int32_t SetUInt32(uint32_t value) override { return SetScalar(CMX_VT_UINT32, value); }
  int32_t SetUInt16(uint16_t value) override { return SetScalar(CMX_VT_UINT16, value); }
  int32_t SetText(const char16_t* text) override;
  int32_t SetUInt8(uint8_t value) override { return SetScalar(CMX_VT_UINT8, value); }
  int32_t SetInt64(int64_t value) override { return SetScalar(CMX_VT_INT64, value); }
  int32_t SetUInt64(uint64_t value) override { return SetScalar(CMX_VT_UINT64, value); }
  int32_t SetUndefined(uint8_t value) override { return SetScalar(CMX_VT_UNDEFINED, value); }

  int32_t SetObjectArray(CmxUnknown_i* const* objects, uint32_t count) override;
  int32_t SetDoubleArray(const double* e, uint32_t n) override {
    return SetArray(CMX_VT_DOUBLE, e, n);
  }
  int32_t SetFloatArray(const float* e, uint32_t n) override {
    return SetArray(CMX_VT_FLOAT, e, n);
  }
  int32_t SetSRationalArray(const int64_t* e, uint32_t n) override {
    return SetArray(CMX_VT_SRATIONAL, e, n);
  }
  int32_t SetInt32Array(const int32_t* e, uint32_t n) override {
    return SetArray(CMX_VT_INT32, e, n);
  }
  int32_t SetInt16Array(const int16_t* e, uint32_t n) override {
    return SetArray(CMX_VT_INT16, e, n);
  }
  int32_t SetInt8Array(const int8_t* e, uint32_t n) override { return SetArray(CMX_VT_INT8, e, n); }
  int32_t SetRationalArray(const uint64_t* e, uint32_t n) override {
    return SetArray(CMX_VT_RATIONAL, e, n);
  }
  int32_t SetUInt32Array(const uint32_t* e, uint32_t n) override {
    return SetArray(CMX_VT_UINT32, e, n);
  }
  int32_t SetUInt16Array(const uint16_t* e, uint32_t n) override {
    return SetArray(CMX_VT_UINT16, e, n);
  }
  int32_t SetTextArray(const char16_t* const* texts, uint32_t count) override;
  int32_t SetUInt8Array(const uint8_t* e, uint32_t n) override {
    return SetArray(CMX_VT_UINT8, e, n);
  }
  int32_t SetInt64Array(const int64_t* e, uint32_t n) override {
    return SetArray(CMX_VT_INT64, e, n);
  }
  int32_t SetUInt64Array(const uint64_t* e, uint32_t n) override {
    return SetArray(CMX_VT_UINT64, e, n);
  }
  int32_t SetUndefinedArray(const uint8_t* e, uint32_t n) override {
    return SetArray(CMX_VT_UNDEFINED, e, n);
  }

  int32_t GetObject(CmxUnknown_i** out) override;
  int32_t GetDouble(double* out) override { return GetScalar(CMX_VT_DOUBLE, out); }
  int32_t GetFloat(float* out) override { return GetScalar(CMX_VT_FLOAT, out); }
  int32_t GetSRational(int64_t* out) override { return GetScalar(CMX_VT_SRATIONAL, out); }
  int32_t GetInt32(int32_t* out) override { return GetScalar(CMX_VT_INT32, out); }
  int32_t GetInt16(int16_t* out) override { return GetScalar(CMX_VT_INT16, out); }
  int32_t GetInt8(int8_t* out) override { return GetScalar(CMX_VT_INT8, out); }
  int32_t GetRational(uint64_t* out) override { return GetScalar(CMX_VT_RATIONAL, out); }
  int32_t GetUInt32(uint32_t* out) override { return GetScalar(CMX_VT_UINT32, out); }
  int32_t GetUInt16(uint16_t* out) override { return GetScalar(CMX_VT_UINT16, out); }
  int32_t GetText(const char16_t** out) override;
  int32_t GetUInt8(uint8_t* out) override { return GetScalar(CMX_VT_UINT8, out); }
  int32_t GetInt64(int64_t* out) override { return GetScalar(CMX_VT_INT64, out); }
  int32_t GetUInt64(uint64_t* out) override { return GetScalar(CMX_VT_UINT64, out); }
  int32_t GetUndefined(uint8_t* out) override { return GetScalar(CMX_VT_UNDEFINED, out); }

  int32_t GetObjectArray(CmxUnknown_i* const** elements, uint32_t* count) override;
  int32_t GetDoubleArray(const double** e, uint32_t* n) override {
    return GetArray(CMX_VT_DOUBLE, e, n);
  }
  int32_t GetFloatArray(const float** e, uint32_t* n) override {
    return GetArray(CMX_VT_FLOAT, e, n);
  }
  int32_t GetSRationalArray(const int64_t** e, uint32_t* n) override {
    return GetArray(CMX_VT_SRATIONAL, e, n);
  }
  int32_t GetInt32Array(const int32_t** e, uint32_t* n) override {
    return GetArray(CMX_VT_INT32, e, n);
  }
  int32_t GetInt16Array(const int16_t** e, uint32_t* n) override {
    return GetArray(CMX_VT_INT16, e, n);
  }
  int32_t GetInt8Array(const int8_t** e, uint32_t* n) override {
    return GetArray(CMX_VT_INT8, e, n);
  }
  int32_t GetRationalArray(const uint64_t** e, uint32_t* n) override {
    return GetArray(CMX_VT_RATIONAL, e, n);
  }
  int32_t GetUInt32Array(const uint32_t** e, uint32_t* n) override {
    return GetArray(CMX_VT_UINT32, e, n);
  }
  int32_t GetUInt16Array(const uint16_t** e, uint32_t* n) override {
    return GetArray(CMX_VT_UINT16, e, n);
  }
  int32_t GetTextArray(const char16_t* const** texts, uint32_t* count) override;
  int32_t GetUInt8Array(const uint8_t** e, uint32_t* n) override {
    return GetArray(CMX_VT_UINT8, e, n);
  }
  int32_t GetInt64Array(const int64_t** e, uint32_t* n) override {
    return GetArray(CMX_VT_INT64, e, n);
  }
  int32_t GetUInt64Array(const uint64_t** e, uint32_t* n) override {
    return GetArray(CMX_VT_UINT64, e, n);
  }
  int32_t GetUndefinedArray(const uint8_t** e, uint32_t* n) override {
    return GetArray(CMX_VT_UNDEFINED, e, n);
  }

 private:
  explicit HostVariant(OnHeapTag tag) : HostRefCount(tag) {}

  // One scalar of any numeric width, or the element vector of a numeric
  // array; the type code tells which member is meant (UInt8 and Undefined,
  // Rational and UInt64, SRational and Int64 share a C++ type).
  using Scalar = std::variant<std::monostate, uint8_t, int8_t, uint16_t, int16_t, uint32_t, int32_t,
                              uint64_t, int64_t, float, double>;
  using Numbers = std::variant<std::monostate, std::vector<uint8_t>, std::vector<int8_t>,
                               std::vector<uint16_t>, std::vector<int16_t>, std::vector<uint32_t>,
                               std::vector<int32_t>, std::vector<uint64_t>, std::vector<int64_t>,
                               std::vector<float>, std::vector<double>>;

  template <class T>
  int32_t SetScalar(uint16_t code, T value);
  template <class T>
  int32_t GetScalar(uint16_t code, T* out) const;
  template <class T>
  int32_t SetArray(uint16_t element_code, const T* elements, uint32_t count);
  template <class T>
  int32_t GetArray(uint16_t element_code, const T** elements, uint32_t* count) const;
  // Forgets the value; objects are released only after the members are
  // empty, so a release that reaches back into this variant finds it empty.
  void Reset();

  uint16_t type_ = CMX_VT_EMPTY;
  Scalar scalar_;
  Numbers numbers_;
  std::u16string text_;
  std::vector<std::u16string> texts_;
  std::vector<const char16_t*> text_pointers_;  // into texts_
  CmxUnknown_i* object_ = nullptr;              // one reference
  std::vector<CmxUnknown_i*> objects_;          // one reference per non-null element
};

// The typed helpers are defined here so every user of the inline overrides
// above can instantiate them.
template <class T>
int32_t HostVariant::SetScalar(uint16_t code, T value) {
  Reset();
  scalar_ = value;
  type_ = code;
  return MX_S_OK;
}

template <class T>
int32_t HostVariant::GetScalar(uint16_t code, T* out) const {
  if (out == nullptr || type_ != code) return MX_E_POINTER;
  *out = std::get<T>(scalar_);
  return MX_S_OK;
}

template <class T>
int32_t HostVariant::SetArray(uint16_t element_code, const T* elements, uint32_t count) {
  if (elements == nullptr) return MX_E_POINTER;
  try {
    // Copied before the old value goes: the caller may pass our own elements.
    std::vector<T> copy;
    copy.reserve(count > 0 ? count : 1);  // an empty array still has storage to lend
    copy.insert(copy.end(), elements, elements + count);
    Reset();
    numbers_ = std::move(copy);
  } catch (const std::bad_alloc&) {
    return MX_E_OUTOFMEMORY;
  }
  type_ = static_cast<uint16_t>(CMX_VT_ARRAY | element_code);
  return MX_S_OK;
}

template <class T>
int32_t HostVariant::GetArray(uint16_t element_code, const T** elements, uint32_t* count) const {
  if (elements == nullptr || count == nullptr || type_ != (CMX_VT_ARRAY | element_code)) {
    return MX_E_POINTER;
  }
  const auto& v = std::get<std::vector<T>>(numbers_);
  *elements = v.data();
  *count = static_cast<uint32_t>(v.size());
  return MX_S_OK;
}

}  // namespace concord_test

#endif  // CONCORD_TESTS_SUPPORT_HOST_VARIANT_H_
