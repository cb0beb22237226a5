// SPDX-License-Identifier: MIT
// A growable UTF-16 text behind CmxString_i, so text crosses the component
// boundary without exposing any string class of the implementation.
#ifndef CONCORD_VALUES_PORTABLE_STRING_H_
#define CONCORD_VALUES_PORTABLE_STRING_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "concord/concord.h"
#include "runtime/interface_impl.h"

namespace mxStringNs {

// Orders two texts by their code units as unsigned 16-bit values; a text is
// smaller than any longer text it begins. -1, 0 or 1.
int32_t CompareUnits(std::u16string_view left, std::u16string_view right);

// The text of any CmxString_i, including one of the host: its GetText over
// its GetLength units, or empty when it lends no text.
std::u16string_view TextOf(CmxString_i* text);

class CmxPortableString : public mxCOMNs::CmxInterfaceImplObjectRoot<mxCOMNs::MultiThreadPolicy>,
                          public CmxString_i {
 public:
  CMX_BEGIN_INTERFACE_MAP(CmxPortableString, CmxString_i)
  CMX_INTERFACE_ENTRY(CmxString_i)
  CMX_END_INTERFACE_MAP()

  int32_t Reserve(uint64_t capacity) override;
  int32_t Clear() override;
  int32_t Compact() override;
  int32_t Clone(CmxString_i** out) override;
  bool IsEmpty() override { return text_.empty(); }
  uint64_t GetLength() override { return text_.size(); }
  int32_t Compare(CmxString_i* other) override;
  int32_t CompareText(const char16_t* text) override;
  int32_t CopyTo(CmxString_i* target) override;
  const char16_t* GetText() override { return text_.c_str(); }
  int32_t AssignRange(const char16_t* first, const char16_t* last) override;
  int32_t AssignString(CmxString_i* source) override;
  int32_t AssignText(const char16_t* text) override;
  int32_t AppendRange(const char16_t* first, const char16_t* last) override;
  int32_t AppendString(CmxString_i* source) override;
  int32_t AppendText(const char16_t* text) override;

  void FinalRelease() { text_.clear(); }

 protected:
  CmxPortableString() = default;
  virtual ~CmxPortableString() = default;

 private:
  // Replaces the text (append false) or extends it; std::u16string keeps its
  // old content when an allocation fails, so a failure changes nothing.
  int32_t Store(std::u16string_view units, bool append);

  std::u16string text_;
};

using CmxPortableStringObject = mxCOMNs::CmxInterfaceImplObject<CmxPortableString>;

// A new empty string: its primary interface with one reference.
int32_t CreatePortableString(CmxString_i** out);

// A new empty string asked for by IID_CmxString_i, with one reference.
int32_t CreatePortableStringInstance(void** out);

}  // namespace mxStringNs

#endif  // CONCORD_VALUES_PORTABLE_STRING_H_
