// SPDX-License-Identifier: MIT
#include "host/store/store_iim.h"

#include <string>
#include <string_view>

#include "host/formats/utf16.h"
#include "host/store/iim_block.h"

namespace concord::store {
namespace {

// Converts between variants and the datasets of record 2, and handles the digest beside them. The
// dataset's kind picks the conversion: two bytes for a number, raw bytes for binary, and text for
// the rest, with dates and times brought to their own forms. A set or a single removal edits a
// copy of the block, moves it into the state, and then updates the flags and the digest. Whether
// the digest matched has to be asked before the stored data changes.
constexpr uint8_t kApplicationRecord = 2;

// A single text gives one entry and an array one for each item, in order. An empty array succeeds
// with no texts, so SetIimItem then hands Replace an empty list, just as RemoveIimItem does.
int32_t TextsOfVariant(CmxVariant_i* in, std::vector<std::u16string>* texts) {
  uint16_t type = 0;
  int32_t result = in->GetType(&type);
  if (CMX_FAILED(result)) return result;
  if (type == CMX_VT_TEXT) {
    const char16_t* text = nullptr;
    result = in->GetText(&text);
    if (CMX_SUCCEEDED(result)) texts->assign(1, text);
    return result;
  }
  if (type == (CMX_VT_TEXT | CMX_VT_ARRAY)) {
    const char16_t* const* items = nullptr;
    uint32_t count = 0;
    result = in->GetTextArray(&items, &count);
    if (CMX_FAILED(result)) return result;
    texts->assign(items, items + count);
    return MX_S_OK;
  }
  return STORE_E_BADVALUE;
}

// A 16-bit dataset from a number or the text of one.
int32_t UInt16Of(CmxVariant_i* in, std::vector<uint8_t>* bytes) {
  uint16_t type = 0;
  int32_t result = in->GetType(&type);
  if (CMX_FAILED(result)) return result;
  uint32_t value = 0;
  if (type == CMX_VT_UINT16) {
    uint16_t v = 0;
    result = in->GetUInt16(&v);
    value = v;
  } else if (type == CMX_VT_UINT32) {
    result = in->GetUInt32(&value);
  } else if (type == CMX_VT_INT32) {
    int32_t v = 0;
    result = in->GetInt32(&v);
    if (v < 0) return STORE_E_BADVALUE;
    value = static_cast<uint32_t>(v);
  } else if (type == CMX_VT_TEXT) {
    const char16_t* text = nullptr;
    result = in->GetText(&text);
    if (CMX_FAILED(result)) return result;
    if (*text == 0) return STORE_E_BADVALUE;
    for (; *text != 0; ++text) {
      // The range test before each multiplication keeps value at 655359 or below, so it can't
      // overflow however long the text is. Signs and spaces are refused, while leading zeros pass.
      if (*text < u'0' || *text > u'9' || value > 0xFFFF) return STORE_E_BADVALUE;
      value = value * 10 + static_cast<uint32_t>(*text - u'0');
    }
  } else {
    return STORE_E_BADVALUE;
  }
  if (CMX_FAILED(result)) return result;
  // Catches what the loop lets through on its last digit: "65536" leaves the loop as 65536 and is
  // refused here. The bytes go high first, so 300 is stored as 01 2C.
  if (value > 0xFFFF) return STORE_E_BADVALUE;
  *bytes = {static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value & 0xFF)};
  return MX_S_OK;
}

// The bytes of one text dataset: dates and times in their IIM forms, other
// texts in the block's character set (switching it to UTF-8 when needed)
// and cut to the dataset's limit at a character boundary; XMP and Exif keep
// the whole text.
int32_t TextDatasetBytes(formats::IimData* next, uint8_t number, const std::u16string& text,
                         std::vector<uint8_t>* bytes, bool* switched) {
  std::string form;
  if (formats::DatasetKind(number) == formats::IimKind::kDate) {
    if (!formats::NormaliseIimDate(text, &form)) return STORE_E_BADVALUE;
    bytes->assign(form.begin(), form.end());
    return MX_S_OK;
  }
  if (formats::DatasetKind(number) == formats::IimKind::kTime) {
    if (!formats::NormaliseIimTime(text, &form)) return STORE_E_BADVALUE;
    bytes->assign(form.begin(), form.end());
    return MX_S_OK;
  }
  bool now_switched = false;
  // This may switch the character set of next, which is SetIimItem's working copy, so a later
  // failure drops the switch together with the copy.
  if (!next->EncodeText(text, bytes, &now_switched)) return STORE_E_BADVALUE;
  *switched = *switched || now_switched;
  // A limit of 0 means the text is not cut.
  const size_t limit = formats::DatasetLimit(number);
  if (limit != 0 && bytes->size() > limit) {
    const std::string_view chars(reinterpret_cast<const char*>(bytes->data()), bytes->size());
    // In UTF-8 the cut may fall short of the limit: with a limit of 32 and a two-byte character
    // starting at the 32nd byte, 31 bytes stay. In other character sets the cut is made at exactly
    // limit bytes.
    bytes->resize(next->Charset() == formats::IimCharset::kUtf8
                      ? formats::Utf8PrefixLength(chars, limit)
                      : limit);
  }
  return MX_S_OK;
}

}  // namespace

// An empty array succeeds with no bytes. SetDigestItem then refuses it by its size, while
// SetIimItem stores it as an empty binary dataset.
int32_t BytesOfVariant(CmxVariant_i* in, std::vector<uint8_t>* bytes) {
  uint16_t type = 0;
  int32_t result = in->GetType(&type);
  if (CMX_FAILED(result)) return result;
  const uint8_t* elements = nullptr;
  uint32_t count = 0;
  if (type == (CMX_VT_UINT8 | CMX_VT_ARRAY)) {
    result = in->GetUInt8Array(&elements, &count);
  } else if (type == (CMX_VT_UNDEFINED | CMX_VT_ARRAY)) {
    result = in->GetUndefinedArray(&elements, &count);
  } else {
    return STORE_E_BADVALUE;
  }
  if (CMX_FAILED(result)) return result;
  bytes->assign(elements, elements + count);
  return MX_S_OK;
}

int32_t GetIimItem(const StoreState& state, const StoreItem& item, CmxVariant_i* out) {
  if (item.root) {
    // A block that was removed still gives an object, created with its last argument true; only a
    // state with neither flag set has nothing to give.
    if (!state.iim.present && !state.iim.removed) return STORE_E_NOTFOUND;
    IimBlock* block = IimBlock::Create(state.iim.Bytes(), state.iim.present && state.iim.changed,
                                       state.iim.removed && !state.iim.present);
    if (block == nullptr) return MX_E_OUTOFMEMORY;
    const int32_t result = out->SetObject(block);
    // Gives up the reference held since Create, whether or not SetObject succeeded.
    block->Release();
    return result;
  }
  // The range test must come before the narrowing below, or code 261 would read dataset 5.
  if (!state.iim.present || item.code > 255) return STORE_E_NOTFOUND;
  const auto number = static_cast<uint8_t>(item.code);
  const std::vector<const formats::IimDataset*> found =
      state.iim.data.Find(kApplicationRecord, number);
  if (found.empty()) return STORE_E_NOTFOUND;
  // Number and binary datasets answer with the first one found; repeats count only for texts.
  const std::vector<uint8_t>& first = found.front()->data;
  switch (formats::DatasetKind(number)) {
    case formats::IimKind::kUInt16:
      // The bytes 01 2C give 300. A number stored with any other length falls through and is
      // handed out as raw bytes instead of being misread.
      if (first.size() == 2)
        return out->SetUInt16(static_cast<uint16_t>((first[0] << 8) | first[1]));
      [[fallthrough]];
    case formats::IimKind::kBinary: {
      // Gives an empty dataset a valid pointer to pass with its count of 0.
      static const uint8_t kNone = 0;
      return out->SetUndefinedArray(first.empty() ? &kNone : first.data(),
                                    static_cast<uint32_t>(first.size()));
    }
    default:
      break;
  }
  std::vector<std::u16string> texts;
  for (const formats::IimDataset* dataset : found) {
    std::u16string text = state.iim.data.DecodeText(dataset->data);
    // Dates and times are handed out in the IIM forms even when a writer
    // stored them otherwise; a time without zone is read as UTC, as exiv2
    // reads it. The stored bytes stay as they are.
    std::string form;
    const formats::IimKind kind = formats::DatasetKind(number);
    // A date or time that can't be normalised keeps its decoded text, so the caller still sees
    // what is stored.
    if ((kind == formats::IimKind::kDate && formats::NormaliseIimDate(text, &form)) ||
        (kind == formats::IimKind::kTime && formats::NormaliseIimTime(text, &form))) {
      // Six characters are a time without zone: 101500 becomes 101500+0000.
      if (kind == formats::IimKind::kTime && form.size() == 6) form += "+0000";
      text.assign(form.begin(), form.end());
    }
    texts.push_back(std::move(text));
  }
  // The number of datasets found decides the type, not DatasetRepeats. A file that repeats a
  // dataset not meant to repeat therefore gives an array, which SetIimItem would refuse if handed
  // back.
  if (texts.size() == 1) return out->SetText(texts.front().c_str());
  std::vector<const char16_t*> pointers;
  // The pointers borrow from texts, which must not change until SetTextArray has returned.
  for (const std::u16string& text : texts) pointers.push_back(text.c_str());
  return out->SetTextArray(pointers.data(), static_cast<uint32_t>(pointers.size()));
}

int32_t SetIimItem(StoreState* state, const StoreItem& item, CmxVariant_i* in) {
  if (item.root || item.code > 255) return STORE_E_BADPATH;
  const auto number = static_cast<uint8_t>(item.code);
  // Until this copy is moved back, every return leaves the state as it was, including a failure at
  // a later text of an array.
  formats::IimData next = state->iim.data;
  const bool creating = !state->iim.present;
  if (creating) {
    // Versions first: a switch to UTF-8 below then finds the envelope
    // record there and only adds its character set.
    next.Clear();
    next.AddRecordVersions();
  }
  std::vector<std::vector<uint8_t>> values;
  bool switched = false;
  int32_t result = MX_S_OK;
  switch (formats::DatasetKind(number)) {
    case formats::IimKind::kUInt16: {
      std::vector<uint8_t> bytes;
      result = UInt16Of(in, &bytes);
      values.push_back(std::move(bytes));
      break;
    }
    case formats::IimKind::kBinary: {
      std::vector<uint8_t> bytes;
      result = BytesOfVariant(in, &bytes);
      values.push_back(std::move(bytes));
      break;
    }
    default: {
      std::vector<std::u16string> texts;
      result = TextsOfVariant(in, &texts);
      if (CMX_FAILED(result)) return result;
      if (texts.size() > 1 && !formats::DatasetRepeats(number)) return STORE_E_BADVALUE;
      for (const std::u16string& text : texts) {
        std::vector<uint8_t> bytes;
        result = TextDatasetBytes(&next, number, text, &bytes, &switched);
        if (CMX_FAILED(result)) return result;
        values.push_back(std::move(bytes));
      }
      break;
    }
  }
  // The number and binary cases push their bytes even after a failed conversion, so this test has
  // to stand before values is used.
  if (CMX_FAILED(result)) return result;
  // Replace must stay first in this expression, since a true operand before it would skip the call
  // and lose the new value. A new block or a switched character set counts as a change even when
  // Replace reports none.
  const bool changed = next.Replace(kApplicationRecord, number, values) || creating || switched;
  if (!changed) return MX_S_OK;
  // Asked while the state still holds the old block; after the move below it would compare the
  // digest with the new data.
  const bool was_in_step = state->iim.DigestMatches();
  state->iim.data = std::move(next);
  state->iim.present = true;
  state->iim.removed = false;
  state->iim.changed = true;
  state->iim.BlockChanged();
  state->iim.KeepDigestInStep(was_in_step);
  return MX_S_OK;
}

int32_t RemoveIimItem(StoreState* state, const StoreItem& item) {
  if (!state->iim.present) return STORE_S_NOTHING;
  const bool was_in_step = state->iim.DigestMatches();
  if (item.root) {
    state->iim.data.Clear();
    state->iim.present = false;
    // Lets GetIimItem tell a removed block from one that was never there. SetIimItem clears this
    // flag again and sets changed, the reverse of what happens here.
    state->iim.removed = true;
    state->iim.changed = false;
    state->iim.BlockChanged();
    state->iim.KeepDigestInStep(was_in_step);
    return MX_S_OK;
  }
  if (item.code > 255) return STORE_E_BADPATH;
  formats::IimData next = state->iim.data;
  // An empty list takes out the datasets of this number. Removing the last dataset still leaves
  // the block present, so the root item goes on existing.
  if (!next.Replace(kApplicationRecord, static_cast<uint8_t>(item.code), {}))
    return STORE_S_NOTHING;
  state->iim.data = std::move(next);
  state->iim.changed = true;
  state->iim.BlockChanged();
  state->iim.KeepDigestInStep(was_in_step);
  return MX_S_OK;
}

bool IimItemExists(const StoreState& state, const StoreItem& item) {
  if (!state.iim.present) return false;
  if (item.root) return true;
  // The range test guards the cast, as in GetIimItem.
  return item.code <= 255 &&
         !state.iim.data.Find(kApplicationRecord, static_cast<uint8_t>(item.code)).empty();
}

int32_t GetDigestItem(const StoreState& state, CmxVariant_i* out) {
  // The digest is kept apart from the block, so it can be read when no block is present.
  if (!state.iim.digest) return STORE_E_NOTFOUND;
  static const uint8_t kNone = 0;
  return out->SetUndefinedArray(state.iim.digest->empty() ? &kNone : state.iim.digest->data(),
                                static_cast<uint32_t>(state.iim.digest->size()));
}

int32_t SetDigestItem(StoreState* state, CmxVariant_i* in) {
  std::vector<uint8_t> bytes;
  const int32_t result = BytesOfVariant(in, &bytes);
  if (CMX_FAILED(result)) return result;
  // Only a set demands 16 bytes; GetDigestItem hands out a held digest of any length, even an
  // empty one.
  if (bytes.size() != 16) return STORE_E_BADVALUE;
  // An absent digest compares unequal to any bytes, so a first set counts as a change, while
  // setting the same digest again marks nothing.
  if (state->iim.digest != bytes) {
    state->iim.digest = std::move(bytes);
    state->iim.digest_changed = true;
  }
  return MX_S_OK;
}

int32_t RemoveDigestItem(StoreState* state) {
  if (!state->iim.digest) return STORE_S_NOTHING;
  state->iim.digest.reset();
  // With the digest gone, this flag is what still records that it changed.
  state->iim.digest_changed = true;
  return MX_S_OK;
}

}  // namespace concord::store
