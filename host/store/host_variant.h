// SPDX-License-Identifier: MIT
// The host's own value object: a complete CmxVariant_i on the heap, for
// handing values to the policy (the library exports no way to make one) and
// for reading back what the policy or the store put in. Storage is plain
// standard containers; getters lend them until the next change.
#ifndef CONCORD_HOST_HOST_VARIANT_H_
#define CONCORD_HOST_HOST_VARIANT_H_

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "concord/concord.h"

namespace concord::store {

class HostVariant;
struct HostVariantRelease {
  void operator()(HostVariant* variant) const;
};
// Owns one reference to a variant.
using HostVariantPtr = std::unique_ptr<HostVariant, HostVariantRelease>;

class HostVariant final : public CmxVariant_i {
 public:
  // A new, empty variant with one reference; null when memory runs out.
  static HostVariantPtr Create();

  // Conveniences; they go through the interface operations.
  uint16_t Type() const { return type_; }
  bool IsEmpty() const { return type_ == CMX_VT_EMPTY; }
  // The text (type 2) or the texts (type 0x1002) held; empty otherwise.
  std::u16string AsText() const;
  std::vector<std::u16string> AsTexts() const;
  // The text, moved out; the variant is left empty. A text can be tens of
  // megabytes, and a reader that is done with the variant need not copy it.
  std::u16string TakeText();
  // The bytes held as UInt8 or Undefined, scalar or array; empty otherwise.
  std::vector<uint8_t> AsBytes() const;
  int32_t SetTexts(const std::vector<std::u16string>& texts);

  // CmxUnknown_i: answers IID_CmxVariant_i and IID_CmxUnknown_i.
  int32_t QueryInterface(const CmxIID* iid, void** out) override;
  uint32_t AddRef() override;
  uint32_t Release() override;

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

  int32_t GetObjectArray(CmxUnknown_i* const** objects, uint32_t* count) override;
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

 private:
  HostVariant() = default;
  ~HostVariant();

  void Reset();  // releases held objects, empties the storage
  template <typename T>
  int32_t SetNumbers(uint16_t type, const T* elements, uint32_t count);
  template <typename T>
  int32_t GetNumber(uint16_t type, T* out) const;
  template <typename T>
  int32_t GetNumbers(uint16_t type, const T** elements, uint32_t* count) const;
  template <typename T>
  int32_t CopyNumbersTo(CmxVariant_i* destination) const;

  // Scalars are kept as arrays of one element; the type code tells them
  // apart. UInt8 and Undefined, Rational and UInt64, SRational and Int64
  // share their storage.
  using Numbers = std::variant<std::monostate, std::vector<uint8_t>, std::vector<int8_t>,
                               std::vector<uint16_t>, std::vector<int16_t>, std::vector<uint32_t>,
                               std::vector<int32_t>, std::vector<uint64_t>, std::vector<int64_t>,
                               std::vector<float>, std::vector<double>>;

  std::atomic<uint32_t> references_{1};
  uint16_t type_ = CMX_VT_EMPTY;
  Numbers numbers_;
  std::vector<std::u16string> texts_;
  std::vector<const char16_t*> text_pointers_;
  std::vector<CmxUnknown_i*> objects_;  // one reference each (null elements allowed)
};

}  // namespace concord::store

#endif  // CONCORD_HOST_HOST_VARIANT_H_
