// SPDX-License-Identifier: MIT
// The smallest variant a host can hand to the policy for one property: it
// holds nothing, a text or a float (the rating passes through a float while
// it is held to its range). Every other type is refused with
// MX_E_NOTSUPPORTED, and a getter of the wrong type answers MX_E_POINTER
// without converting, as the library's own variant does.
//
// The object lives on the caller's stack: Release never destroys it.
#ifndef CONCORD_LINKED_HOST_TEXT_VARIANT_H_
#define CONCORD_LINKED_HOST_TEXT_VARIANT_H_

#include <concord/concord.h>

#include <string>

// Holds one value in memory and hands it across the CmxVariant_i interface. The type code decides
// which of the two value fields counts: setters store the value and then the code, getters check
// the code before they answer, and Clear resets it to empty. CopyTo passes the value to another
// variant through that variant's own setters. The reference count is kept for callers that expect
// one, but reaching zero has no effect, so the object must outlive every pointer given out.
class TextVariant final : public CmxVariant_i {
 public:
  TextVariant() = default;
  TextVariant(const TextVariant&) = delete;
  TextVariant& operator=(const TextVariant&) = delete;
  ~TextVariant() = default;

  // The output is set to null before the identifier is checked, so a caller with a valid out
  // pointer gets null on refusal. Success adds a reference that the caller must release.
  int32_t QueryInterface(const CmxIID* iid, void** out) override {
    if (out == nullptr) return MX_E_POINTER;
    *out = nullptr;
    if (iid == nullptr) return MX_E_POINTER;
    if (*iid != IID_CmxUnknown_i && *iid != IID_CmxVariant_i) return MX_E_NOINTERFACE;
    *out = static_cast<CmxVariant_i*>(this);
    AddRef();
    return MX_S_OK;
  }
  uint32_t AddRef() override { return ++references_; }
  // Returns the remaining count only. A caller must not release more often than it added, since
  // the unsigned count would wrap below zero.
  uint32_t Release() override { return --references_; }

  int32_t GetType(uint16_t* out) override {
    if (out == nullptr) return MX_E_POINTER;
    *out = type_;
    return MX_S_OK;
  }
  int32_t GetCount(uint32_t* out) override {
    // A text counts as one element whatever its length; only the empty state gives 0.
    if (out == nullptr) return MX_E_POINTER;
    *out = type_ == CMX_VT_EMPTY ? 0 : 1;
    return MX_S_OK;
  }
  int32_t CopyTo(CmxVariant_i* destination) override {
    if (destination == nullptr) return MX_E_POINTER;
    // Clearing first means an empty source leaves the destination empty too, and a refused setter
    // below does not bring the old value back.
    destination->Clear();
    // The destination's own result is returned, so a variant that cannot take the type reports
    // that to the caller.
    if (type_ == CMX_VT_TEXT) return destination->SetText(text_.c_str());
    if (type_ == CMX_VT_FLOAT) return destination->SetFloat(number_);
    return MX_S_OK;
  }
  int32_t Clone(CmxVariant_i**) override { return MX_E_NOTSUPPORTED; }
  int32_t Clear() override {
    // The number is left as it was; GetFloat cannot reach it once the type is no longer float.
    type_ = CMX_VT_EMPTY;
    text_.clear();
    return MX_S_OK;
  }

  int32_t SetFloat(float value) override {
    // Drops a text held before, so only the float remains.
    Clear();
    type_ = CMX_VT_FLOAT;
    number_ = value;
    return MX_S_OK;
  }
  // A null text is refused and leaves the current value in place.
  int32_t SetText(const char16_t* text) override {
    if (text == nullptr) return MX_E_POINTER;
    try {
      // The copy is complete before the member changes. If allocation fails, the old value and
      // type survive, and a text pointer obtained from this same object is still readable while it
      // is copied.
      std::u16string copy(text);
      text_.swap(copy);
    } catch (...) {
      // The exception is turned into a result code, because callers of the interface expect codes.
      return MX_E_OUTOFMEMORY;
    }
    type_ = CMX_VT_TEXT;
    return MX_S_OK;
  }
  int32_t GetFloat(float* out) override {
    if (out == nullptr || type_ != CMX_VT_FLOAT) return MX_E_POINTER;
    *out = number_;
    return MX_S_OK;
  }
  // The pointer is borrowed from this object. It holds until the next SetText, SetFloat or Clear,
  // or until the object is destroyed, so a caller that needs the text longer must copy it.
  int32_t GetText(const char16_t** out) override {
    if (out == nullptr || type_ != CMX_VT_TEXT) return MX_E_POINTER;
    *out = text_.c_str();
    return MX_S_OK;
  }

  // What this host never stores.
  int32_t SetObject(CmxUnknown_i*) override { return MX_E_NOTSUPPORTED; }
  // These setters refuse without touching the stored value, so a text or float set earlier is
  // still there afterwards.
  int32_t SetDouble(double) override { return MX_E_NOTSUPPORTED; }
  int32_t SetSRational(int64_t) override { return MX_E_NOTSUPPORTED; }
  int32_t SetInt32(int32_t) override { return MX_E_NOTSUPPORTED; }
  int32_t SetInt16(int16_t) override { return MX_E_NOTSUPPORTED; }
  int32_t SetInt8(int8_t) override { return MX_E_NOTSUPPORTED; }
  int32_t SetRational(uint64_t) override { return MX_E_NOTSUPPORTED; }
  int32_t SetUInt32(uint32_t) override { return MX_E_NOTSUPPORTED; }
  int32_t SetUInt16(uint16_t) override { return MX_E_NOTSUPPORTED; }
  int32_t SetUInt8(uint8_t) override { return MX_E_NOTSUPPORTED; }
  int32_t SetInt64(int64_t) override { return MX_E_NOTSUPPORTED; }
  int32_t SetUInt64(uint64_t) override { return MX_E_NOTSUPPORTED; }
  int32_t SetUndefined(uint8_t) override { return MX_E_NOTSUPPORTED; }
  int32_t SetObjectArray(CmxUnknown_i* const*, uint32_t) override { return MX_E_NOTSUPPORTED; }
  int32_t SetDoubleArray(const double*, uint32_t) override { return MX_E_NOTSUPPORTED; }
  int32_t SetFloatArray(const float*, uint32_t) override { return MX_E_NOTSUPPORTED; }
  int32_t SetSRationalArray(const int64_t*, uint32_t) override { return MX_E_NOTSUPPORTED; }
  int32_t SetInt32Array(const int32_t*, uint32_t) override { return MX_E_NOTSUPPORTED; }
  int32_t SetInt16Array(const int16_t*, uint32_t) override { return MX_E_NOTSUPPORTED; }
  int32_t SetInt8Array(const int8_t*, uint32_t) override { return MX_E_NOTSUPPORTED; }
  int32_t SetRationalArray(const uint64_t*, uint32_t) override { return MX_E_NOTSUPPORTED; }
  int32_t SetUInt32Array(const uint32_t*, uint32_t) override { return MX_E_NOTSUPPORTED; }
  int32_t SetUInt16Array(const uint16_t*, uint32_t) override { return MX_E_NOTSUPPORTED; }
  int32_t SetTextArray(const char16_t* const*, uint32_t) override { return MX_E_NOTSUPPORTED; }
  int32_t SetUInt8Array(const uint8_t*, uint32_t) override { return MX_E_NOTSUPPORTED; }
  int32_t SetInt64Array(const int64_t*, uint32_t) override { return MX_E_NOTSUPPORTED; }
  int32_t SetUInt64Array(const uint64_t*, uint32_t) override { return MX_E_NOTSUPPORTED; }
  int32_t SetUndefinedArray(const uint8_t*, uint32_t) override { return MX_E_NOTSUPPORTED; }
  // No setter can give this object the types below, so each getter answers as for a wrong type and
  // leaves its output unwritten.
  int32_t GetObject(CmxUnknown_i**) override { return MX_E_POINTER; }
  int32_t GetDouble(double*) override { return MX_E_POINTER; }
  int32_t GetSRational(int64_t*) override { return MX_E_POINTER; }
  int32_t GetInt32(int32_t*) override { return MX_E_POINTER; }
  int32_t GetInt16(int16_t*) override { return MX_E_POINTER; }
  int32_t GetInt8(int8_t*) override { return MX_E_POINTER; }
  int32_t GetRational(uint64_t*) override { return MX_E_POINTER; }
  int32_t GetUInt32(uint32_t*) override { return MX_E_POINTER; }
  int32_t GetUInt16(uint16_t*) override { return MX_E_POINTER; }
  int32_t GetUInt8(uint8_t*) override { return MX_E_POINTER; }
  int32_t GetInt64(int64_t*) override { return MX_E_POINTER; }
  int32_t GetUInt64(uint64_t*) override { return MX_E_POINTER; }
  int32_t GetUndefined(uint8_t*) override { return MX_E_POINTER; }
  int32_t GetObjectArray(CmxUnknown_i* const**, uint32_t*) override { return MX_E_POINTER; }
  int32_t GetDoubleArray(const double**, uint32_t*) override { return MX_E_POINTER; }
  int32_t GetFloatArray(const float**, uint32_t*) override { return MX_E_POINTER; }
  int32_t GetSRationalArray(const int64_t**, uint32_t*) override { return MX_E_POINTER; }
  int32_t GetInt32Array(const int32_t**, uint32_t*) override { return MX_E_POINTER; }
  int32_t GetInt16Array(const int16_t**, uint32_t*) override { return MX_E_POINTER; }
  int32_t GetInt8Array(const int8_t**, uint32_t*) override { return MX_E_POINTER; }
  int32_t GetRationalArray(const uint64_t**, uint32_t*) override { return MX_E_POINTER; }
  int32_t GetUInt32Array(const uint32_t**, uint32_t*) override { return MX_E_POINTER; }
  int32_t GetUInt16Array(const uint16_t**, uint32_t*) override { return MX_E_POINTER; }
  int32_t GetTextArray(const char16_t* const**, uint32_t*) override { return MX_E_POINTER; }
  int32_t GetUInt8Array(const uint8_t**, uint32_t*) override { return MX_E_POINTER; }
  int32_t GetInt64Array(const int64_t**, uint32_t*) override { return MX_E_POINTER; }
  int32_t GetUInt64Array(const uint64_t**, uint32_t*) override { return MX_E_POINTER; }
  int32_t GetUndefinedArray(const uint8_t**, uint32_t*) override { return MX_E_POINTER; }

 private:
  // Starts at one for the owner on the stack, so balanced AddRef and Release calls bring it back
  // to one.
  uint32_t references_ = 1;
  // Must change together with the value: GetText and GetFloat rely on it alone to tell which field
  // is current.
  uint16_t type_ = CMX_VT_EMPTY;
  std::u16string text_;
  float number_ = 0.0f;
};

#endif  // CONCORD_LINKED_HOST_TEXT_VARIANT_H_
