// SPDX-License-Identifier: MIT
#include "values/portable_string.h"

#include <functional>

#include "runtime/com_ptr.h"
#include "runtime/result_guard.h"

namespace mxStringNs {

// Holds UTF-16 text in one std::u16string and lets callers fill, compare and copy it through
// CmxString_i. The assign and append methods check their pointers, form a view of the source and
// hand it to Store, the one place that changes the characters. Range calls keep embedded NULs,
// while calls that take a text or another string stop at the first NUL. Allocations run inside
// GuardedCall, so a failure comes back as a result code.
int32_t CompareUnits(std::u16string_view left, std::u16string_view right) {
  // char16_t is unsigned, so the traits compare units as unsigned values.
  const int order = left.compare(right);
  // The library's order may be any negative or positive number, so it is reduced to its sign.
  return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

std::u16string_view TextOf(CmxString_i* text) {
  const char16_t* units = text->GetText();
  if (units == nullptr) return {};
  return {units, static_cast<size_t>(text->GetLength())};
}

namespace {

std::u16string_view NulTerminated(const char16_t* text) { return std::u16string_view(text); }

}  // namespace

int32_t CmxPortableString::Store(std::u16string_view units, bool append) {
  // Text about to be replaced does not count towards the limit. Subtracting it from max_size,
  // rather than adding the two lengths, avoids overflow.
  const size_t kept = append ? text_.size() : 0;
  if (units.size() > text_.max_size() - kept) return MX_E_OUTOFMEMORY;
  return mxCOMNs::GuardedCall(mxCOMNs::kValueGuard, [&] {
    // The units may lie inside text_ itself; assign and append copy them
    // before the old storage is given up.
    if (append) {
      text_.append(units);
    } else {
      text_.assign(units);
    }
    return MX_S_OK;
  });
}

// Can shrink as well as grow, but never cuts the text. With length 5 and capacity 100, asking for
// 20 rebuilds the storage, while asking for 3 succeeds and changes nothing.
int32_t CmxPortableString::Reserve(uint64_t capacity) {
  if (capacity < text_.size() || capacity == text_.capacity()) return MX_S_OK;
  if (capacity > text_.max_size()) return MX_E_OUTOFMEMORY;
  return mxCOMNs::GuardedCall(mxCOMNs::kValueGuard, [&] {
    if (capacity > text_.capacity()) {
      text_.reserve(static_cast<size_t>(capacity));
    } else {
      // reserve never shrinks; build storage of the asked size instead.
      std::u16string smaller;
      smaller.reserve(static_cast<size_t>(capacity));
      smaller.assign(text_);
      // Swapped in only once the copy is complete, so an allocation failure leaves the text
      // untouched.
      text_.swap(smaller);
    }
    return MX_S_OK;
  });
}

int32_t CmxPortableString::Clear() {
  text_.clear();
  return MX_S_OK;
}

int32_t CmxPortableString::Compact() {
  return mxCOMNs::GuardedCall(mxCOMNs::kValueGuard, [&] {
    // A copy is sized by the text's length, not by the source's capacity; the old storage goes
    // when it leaves scope.
    std::u16string exact(text_);
    text_.swap(exact);
    return MX_S_OK;
  });
}

int32_t CmxPortableString::Clone(CmxString_i** out) {
  if (out == nullptr) return MX_E_POINTER;
  mxCOMNs::CmxPtr<CmxString_i> copy;
  const int32_t created = CreatePortableString(copy.Put());
  if (CMX_FAILED(created)) return created;
  if (!text_.empty()) {
    // Passed as a range so that embedded NULs reach the copy.
    const int32_t assigned = copy->AssignRange(text_.data(), text_.data() + text_.size());
    if (CMX_FAILED(assigned)) return assigned;
  }
  // The query takes a reference for the caller; the one held by copy is released on return.
  return copy->QueryInterface(&IID_CmxString_i, reinterpret_cast<void**>(out));
}

int32_t CmxPortableString::Compare(CmxString_i* other) {
  // A null argument gives -1, the same value as "smaller".
  if (other == nullptr) return -1;
  return CompareUnits(text_, TextOf(other));
}

int32_t CmxPortableString::CompareText(const char16_t* text) {
  if (text == nullptr) return -1;
  return CompareUnits(text_, NulTerminated(text));
}

int32_t CmxPortableString::CopyTo(CmxString_i* target) {
  if (target == nullptr) return MX_E_POINTER;
  return target->AssignText(text_.c_str());
}

int32_t CmxPortableString::AssignRange(const char16_t* first, const char16_t* last) {
  if (first == nullptr || last == nullptr) return MX_E_POINTER;
  // The range excludes last, so equal pointers give an empty text. std::less is used because the
  // pointers may not share an array.
  if (std::less<>()(last, first)) return MX_E_INVALIDARG;
  return Store({first, static_cast<size_t>(last - first)}, false);
}

int32_t CmxPortableString::AssignString(CmxString_i* source) {
  if (source == nullptr) return MX_E_POINTER;
  const char16_t* text = source->GetText();
  return Store(text != nullptr ? NulTerminated(text) : std::u16string_view(), false);
}

int32_t CmxPortableString::AssignText(const char16_t* text) {
  if (text == nullptr) return MX_E_POINTER;
  return Store(NulTerminated(text), false);
}

int32_t CmxPortableString::AppendRange(const char16_t* first, const char16_t* last) {
  if (first == nullptr || last == nullptr) return MX_E_POINTER;
  if (std::less<>()(last, first)) return MX_E_INVALIDARG;
  return Store({first, static_cast<size_t>(last - first)}, true);
}

// A string may be appended to itself: "ab" becomes "abab", since Store copes with units from its
// own text. A source that lends no text adds nothing.
int32_t CmxPortableString::AppendString(CmxString_i* source) {
  if (source == nullptr) return MX_E_POINTER;
  const char16_t* text = source->GetText();
  return Store(text != nullptr ? NulTerminated(text) : std::u16string_view(), true);
}

int32_t CmxPortableString::AppendText(const char16_t* text) {
  if (text == nullptr) return MX_E_POINTER;
  return Store(NulTerminated(text), true);
}

int32_t CreatePortableString(CmxString_i** out) {
  return CmxPortableStringObject::CreateInstance(out);
}

int32_t CreatePortableStringInstance(void** out) {
  return CmxPortableStringObject::CreateInstance(&IID_CmxString_i, out);
}

}  // namespace mxStringNs
