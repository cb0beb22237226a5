// SPDX-License-Identifier: MIT
#include "support/host_variant.h"

#include <new>
#include <utility>

namespace concord_test {

// Holds one typed value for tests, with a type code that decides which storage member is in use. A
// setter takes its copy or reference first, then calls Reset to drop the old value, and sets the
// code last, so a rejected input leaves the old value whole. Getters check the code and lend
// pointers into the storage, which stay good until the value changes; GetObject hands out a
// reference instead. CopyTo replays the value through the destination's own setters, and Clone is
// built on it.
HostVariant::HostVariant(std::u16string_view text) {
  // A view need not end in a zero, but SetText reads up to one, so the view is copied into a
  // terminated string first.
  const std::u16string copy(text);
  SetText(copy.c_str());
}

// Allocation failure throws here; Clone turns it into MX_E_OUTOFMEMORY.
HostVariant* HostVariant::Create() { return new HostVariant(OnHeapTag{}); }

HostVariant::~HostVariant() { Reset(); }

int32_t HostVariant::SetTexts(const std::vector<std::u16string>& texts) {
  // These pointers borrow from texts and only have to last until SetTextArray has copied the
  // strings.
  std::vector<const char16_t*> pointers;
  for (const std::u16string& text : texts) pointers.push_back(text.c_str());
  // An empty vector may give a null data(), which SetTextArray answers with MX_E_POINTER. The
  // placeholder lets an empty list become an array of count 0.
  static const char16_t* const kNone[1] = {u""};
  return SetTextArray(pointers.empty() ? kNone : pointers.data(),
                      static_cast<uint32_t>(pointers.size()));
}

int32_t HostVariant::SetBytes(const std::vector<uint8_t>& bytes, uint16_t type) {
  // Stands in for a possibly null data() in the same way; it is not read, since count is then 0.
  static const uint8_t kNone[1] = {0};
  const uint8_t* data = bytes.empty() ? kNone : bytes.data();
  const auto count = static_cast<uint32_t>(bytes.size());
  switch (type) {
    case CMX_VT_UINT8 | CMX_VT_ARRAY:
      return SetUInt8Array(data, count);
    case CMX_VT_UNDEFINED | CMX_VT_ARRAY:
      return SetUndefinedArray(data, count);
    default:
      // The value held before stays, because no setter has run.
      return MX_E_INVALIDARG;
  }
}

std::u16string HostVariant::AsText() const {
  return type_ == CMX_VT_TEXT ? text_ : std::u16string();
}

std::vector<std::u16string> HostVariant::AsTexts() const {
  return type_ == (CMX_VT_TEXT | CMX_VT_ARRAY) ? texts_ : std::vector<std::u16string>();
}

std::vector<uint8_t> HostVariant::AsBytes() const {
  // A scalar comes back as a vector of one byte, so callers need not tell the two shapes apart.
  switch (type_) {
    case CMX_VT_UINT8:
    case CMX_VT_UNDEFINED:
      return {std::get<uint8_t>(scalar_)};
    case CMX_VT_UINT8 | CMX_VT_ARRAY:
    case CMX_VT_UNDEFINED | CMX_VT_ARRAY:
      return std::get<std::vector<uint8_t>>(numbers_);
    default:
      return {};
  }
}

int32_t HostVariant::QueryInterface(const CmxIID* iid, void** out) {
  if (out == nullptr) return MX_E_POINTER;
  *out = nullptr;
  // The out pointer is already null here, so the failures below leave the caller no stale pointer.
  if (iid == nullptr) return MX_E_POINTER;
  if (*iid != IID_CmxVariant_i && *iid != IID_CmxUnknown_i) return MX_E_NOINTERFACE;
  *out = static_cast<CmxVariant_i*>(this);
  AddRef();
  return MX_S_OK;
}

int32_t HostVariant::GetType(uint16_t* out) {
  if (out == nullptr) return MX_E_POINTER;
  *out = type_;
  return MX_S_OK;
}

int32_t HostVariant::GetCount(uint32_t* out) {
  if (out == nullptr) return MX_E_POINTER;
  // Without the array flag there is one value or none: a scalar, text or object counts 1, the
  // empty type 0. A text therefore counts 1 whatever its length.
  if ((type_ & CMX_VT_ARRAY) == 0) {
    *out = (type_ & 0xff) != 0 ? 1 : 0;
  } else if (type_ == (CMX_VT_TEXT | CMX_VT_ARRAY)) {
    *out = static_cast<uint32_t>(texts_.size());
  } else if (type_ == (CMX_VT_OBJECT | CMX_VT_ARRAY)) {
    *out = static_cast<uint32_t>(objects_.size());
  } else {
    *out = std::visit(
        [](const auto& v) -> uint32_t {
          // std::monostate has no size(), so this branch must be discarded at compile time for the
          // lambda to compile.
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

int32_t HostVariant::CopyTo(CmxVariant_i* d) {
  if (d == nullptr) return MX_E_POINTER;
  if (d == this) return MX_S_OK;
  // The tag's value is unused; its type picks the vector. The pair borrows from numbers_, so it
  // must be used before this variant changes.
  const auto array = [this](auto tag) {
    using T = decltype(tag);
    const auto& v = std::get<std::vector<T>>(numbers_);
    return std::pair<const T*, uint32_t>(v.data(), static_cast<uint32_t>(v.size()));
  };
  // The code has to decide, not the stored C++ type: an int64_t may be an SRational or an Int64,
  // and only the code tells which setter keeps that difference.
  switch (type_) {
    case CMX_VT_OBJECT:
      return d->SetObject(object_);
    case CMX_VT_DOUBLE:
      return d->SetDouble(std::get<double>(scalar_));
    case CMX_VT_FLOAT:
      return d->SetFloat(std::get<float>(scalar_));
    case CMX_VT_SRATIONAL:
      return d->SetSRational(std::get<int64_t>(scalar_));
    case CMX_VT_INT32:
      return d->SetInt32(std::get<int32_t>(scalar_));
    case CMX_VT_INT16:
      return d->SetInt16(std::get<int16_t>(scalar_));
    case CMX_VT_INT8:
      return d->SetInt8(std::get<int8_t>(scalar_));
    case CMX_VT_RATIONAL:
      return d->SetRational(std::get<uint64_t>(scalar_));
    case CMX_VT_UINT32:
      return d->SetUInt32(std::get<uint32_t>(scalar_));
    case CMX_VT_UINT16:
      return d->SetUInt16(std::get<uint16_t>(scalar_));
    case CMX_VT_TEXT:
      return d->SetText(text_.c_str());
    case CMX_VT_UINT8:
      return d->SetUInt8(std::get<uint8_t>(scalar_));
    case CMX_VT_INT64:
      return d->SetInt64(std::get<int64_t>(scalar_));
    case CMX_VT_UINT64:
      return d->SetUInt64(std::get<uint64_t>(scalar_));
    case CMX_VT_UNDEFINED:
      return d->SetUndefined(std::get<uint8_t>(scalar_));
    case CMX_VT_ARRAY | CMX_VT_OBJECT:
      // An empty array still passes a non-null pointer here, because SetObjectArray reserved room
      // for one element. A destination like this class would refuse null.
      return d->SetObjectArray(objects_.data(), static_cast<uint32_t>(objects_.size()));
    case CMX_VT_ARRAY | CMX_VT_DOUBLE: {
      auto [e, n] = array(double{});
      return d->SetDoubleArray(e, n);
    }
    case CMX_VT_ARRAY | CMX_VT_FLOAT: {
      auto [e, n] = array(float{});
      return d->SetFloatArray(e, n);
    }
    case CMX_VT_ARRAY | CMX_VT_SRATIONAL: {
      auto [e, n] = array(int64_t{});
      return d->SetSRationalArray(e, n);
    }
    case CMX_VT_ARRAY | CMX_VT_INT32: {
      auto [e, n] = array(int32_t{});
      return d->SetInt32Array(e, n);
    }
    case CMX_VT_ARRAY | CMX_VT_INT16: {
      auto [e, n] = array(int16_t{});
      return d->SetInt16Array(e, n);
    }
    case CMX_VT_ARRAY | CMX_VT_INT8: {
      auto [e, n] = array(int8_t{});
      return d->SetInt8Array(e, n);
    }
    case CMX_VT_ARRAY | CMX_VT_RATIONAL: {
      auto [e, n] = array(uint64_t{});
      return d->SetRationalArray(e, n);
    }
    case CMX_VT_ARRAY | CMX_VT_UINT32: {
      auto [e, n] = array(uint32_t{});
      return d->SetUInt32Array(e, n);
    }
    case CMX_VT_ARRAY | CMX_VT_UINT16: {
      auto [e, n] = array(uint16_t{});
      return d->SetUInt16Array(e, n);
    }
    case CMX_VT_ARRAY | CMX_VT_TEXT:
      return d->SetTextArray(text_pointers_.data(), static_cast<uint32_t>(text_pointers_.size()));
    case CMX_VT_ARRAY | CMX_VT_UINT8: {
      auto [e, n] = array(uint8_t{});
      return d->SetUInt8Array(e, n);
    }
    case CMX_VT_ARRAY | CMX_VT_INT64: {
      auto [e, n] = array(int64_t{});
      return d->SetInt64Array(e, n);
    }
    case CMX_VT_ARRAY | CMX_VT_UINT64: {
      auto [e, n] = array(uint64_t{});
      return d->SetUInt64Array(e, n);
    }
    case CMX_VT_ARRAY | CMX_VT_UNDEFINED: {
      auto [e, n] = array(uint8_t{});
      return d->SetUndefinedArray(e, n);
    }
    default:
      return MX_S_OK;  // empty: the destination keeps its value
  }
}

int32_t HostVariant::Clone(CmxVariant_i** out) {
  if (out == nullptr) return MX_E_POINTER;
  *out = nullptr;
  HostVariant* copy = nullptr;
  try {
    copy = Create();
  } catch (const std::bad_alloc&) {
    return MX_E_OUTOFMEMORY;
  }
  // The copy is a new empty variant, so cloning an empty value succeeds and gives an empty clone.
  const int32_t copied = CopyTo(copy);
  if (copied != MX_S_OK) {
    // Drops the creator's only reference, which deletes the unfinished copy. On success that
    // reference passes to the caller instead.
    copy->Release();
    return copied;
  }
  *out = copy;
  return MX_S_OK;
}

int32_t HostVariant::Clear() {
  Reset();
  return MX_S_OK;
}

void HostVariant::Reset() {
  // The held pointers move into locals, so the members are already empty when Release runs code
  // outside this class.
  CmxUnknown_i* object = std::exchange(object_, nullptr);
  std::vector<CmxUnknown_i*> objects = std::exchange(objects_, {});
  type_ = CMX_VT_EMPTY;
  scalar_ = std::monostate{};
  numbers_ = std::monostate{};
  text_.clear();
  texts_.clear();
  text_pointers_.clear();
  if (object != nullptr) object->Release();
  for (CmxUnknown_i* element : objects) {
    if (element != nullptr) element->Release();
  }
}

int32_t HostVariant::SetObject(CmxUnknown_i* object) {
  if (object == nullptr) return MX_E_POINTER;
  object->AddRef();  // first, in case the object is also the old value
  // Reset may release the last other reference to this same object; the one just added keeps it
  // alive.
  Reset();
  object_ = object;
  type_ = CMX_VT_OBJECT;
  return MX_S_OK;
}

int32_t HostVariant::SetText(const char16_t* text) {
  if (text == nullptr) return MX_E_POINTER;
  try {
    // The text may be the pointer lent by GetText, so it is copied before Reset clears text_. If
    // this allocation fails, the old value is still there.
    std::u16string copy(text);
    Reset();
    text_ = std::move(copy);
  } catch (const std::bad_alloc&) {
    return MX_E_OUTOFMEMORY;
  }
  type_ = CMX_VT_TEXT;
  return MX_S_OK;
}

int32_t HostVariant::SetObjectArray(CmxUnknown_i* const* objects, uint32_t count) {
  if (objects == nullptr) return MX_E_POINTER;
  std::vector<CmxUnknown_i*> copy;
  try {
    copy.assign(objects, objects + count);
    // Gives an empty array storage, so that data() is non-null when GetObjectArray lends it or
    // CopyTo passes it on.
    copy.reserve(1);
  } catch (const std::bad_alloc&) {
    return MX_E_OUTOFMEMORY;
  }
  // The new references are taken before Reset drops the old ones, since an element may be in both
  // arrays. Null elements are kept as they are.
  for (CmxUnknown_i* element : copy) {
    if (element != nullptr) element->AddRef();
  }
  Reset();
  objects_ = std::move(copy);
  type_ = CMX_VT_ARRAY | CMX_VT_OBJECT;
  return MX_S_OK;
}

int32_t HostVariant::SetTextArray(const char16_t* const* texts, uint32_t count) {
  if (texts == nullptr) return MX_E_POINTER;
  try {
    std::vector<std::u16string> copy;
    copy.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
      // One null text rejects the whole array while the old value is still untouched.
      if (texts[i] == nullptr) return MX_E_POINTER;
      copy.emplace_back(texts[i]);
    }
    std::vector<const char16_t*> pointers;
    // All the room is reserved before Reset, so the push_back calls after it do not allocate and
    // cannot fail halfway. At least one slot keeps data() non-null for an empty array.
    pointers.reserve(count > 0 ? count : 1);
    Reset();
    texts_ = std::move(copy);
    // The pointers refer to strings owned by texts_, so the two vectors must always be replaced
    // together.
    for (const std::u16string& text : texts_) pointers.push_back(text.c_str());
    text_pointers_ = std::move(pointers);
  } catch (const std::bad_alloc&) {
    return MX_E_OUTOFMEMORY;
  }
  type_ = CMX_VT_ARRAY | CMX_VT_TEXT;
  return MX_S_OK;
}

int32_t HostVariant::GetObject(CmxUnknown_i** out) {
  // A value of another type gives the same code as a null out, and out is not written.
  if (out == nullptr || type_ != CMX_VT_OBJECT) return MX_E_POINTER;
  object_->AddRef();
  *out = object_;
  return MX_S_OK;
}

int32_t HostVariant::GetText(const char16_t** out) {
  if (out == nullptr || type_ != CMX_VT_TEXT) return MX_E_POINTER;
  *out = text_.c_str();
  return MX_S_OK;
}

// The elements are lent without added references, unlike GetObject; a caller that keeps one past
// the next change must add its own.
int32_t HostVariant::GetObjectArray(CmxUnknown_i* const** elements, uint32_t* count) {
  if (elements == nullptr || count == nullptr || type_ != (CMX_VT_ARRAY | CMX_VT_OBJECT)) {
    return MX_E_POINTER;
  }
  *elements = objects_.data();
  *count = static_cast<uint32_t>(objects_.size());
  return MX_S_OK;
}

int32_t HostVariant::GetTextArray(const char16_t* const** texts, uint32_t* count) {
  if (texts == nullptr || count == nullptr || type_ != (CMX_VT_ARRAY | CMX_VT_TEXT)) {
    return MX_E_POINTER;
  }
  *texts = text_pointers_.data();
  *count = static_cast<uint32_t>(text_pointers_.size());
  return MX_S_OK;
}

}  // namespace concord_test
