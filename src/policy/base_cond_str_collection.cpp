// SPDX-License-Identifier: MIT
// Lists of texts across the three forms. Texts lent by a variant are copied
// before the variant is changed, since its storage goes with its next value.
#include "policy/base_cond_str_collection.h"

#include <string>
#include <string_view>
#include <vector>

#include "policy/store_access.h"
#include "query/block_info.h"

namespace ConcordNs {
namespace {

constexpr char16_t kSeparator = u';';

// The low byte of the type holds the element type and CMX_VT_ARRAY is a flag beside it, so the two
// tests here can't both be true; a type that is neither fails both.
bool IsText(uint16_t type) { return (type & 0xFFu) == CMX_VT_TEXT && (type & CMX_VT_ARRAY) == 0; }

bool IsList(uint16_t type) { return (type & 0xFFu) == CMX_VT_TEXT && (type & CMX_VT_ARRAY) != 0; }

// A string_view must not be built from a null pointer, so null counts as the empty text.
std::u16string_view ViewOf(const char16_t* text) {
  return text != nullptr ? std::u16string_view(text) : std::u16string_view();
}

// Without a separator find gives npos and substr keeps the whole text: "a;b" gives "a", "a" stays
// "a", and ";b" gives the empty text.
std::u16string_view BeforeSeparator(std::u16string_view text) {
  return text.substr(0, text.find(kSeparator));
}

// The variant's text, lent until its next change.
int32_t TextOf(CmxVariant_i* value, std::u16string_view* out) {
  const char16_t* text = nullptr;
  const int32_t hr = value->GetText(&text);
  if (CMX_SUCCEEDED(hr)) *out = ViewOf(text);
  return hr;
}

// The first item of a text array, lent until its next change. An empty
// array answers the empty text: its single-text form is the empty text too.
int32_t FirstItemOf(CmxVariant_i* value, std::u16string_view* out) {
  const char16_t* const* items = nullptr;
  uint32_t count = 0;
  const int32_t hr = value->GetTextArray(&items, &count);
  if (CMX_FAILED(hr)) return hr;
  *out = count != 0 && items != nullptr ? ViewOf(items[0]) : std::u16string_view();
  return hr;
}

// The one text IPTC keeps of a text (the text before its first ";") or of a
// text array (its first item).
int32_t SingleTextOf(CmxVariant_i* value, uint16_t type, std::u16string* out) {
  // The first item of an array is kept whole, even with a ";" in it: the array "a;b", "c" gives
  // "a;b", while the plain text "a;b" gives "a". The result is a copy, so the caller may clear the
  // variant afterwards.
  std::u16string_view text;
  const int32_t hr = IsList(type) ? FirstItemOf(value, &text) : TextOf(value, &text);
  if (CMX_FAILED(hr)) return hr;
  if (!IsList(type)) text = BeforeSeparator(text);
  out->assign(text);
  return hr;
}

// Join and Split work in place, so conversions run on this copy and leave the caller's variant
// alone.
int32_t CopyOf(CmxVariant_i* value, VariantRef& copy) {
  copy = NewVariant();
  return ThrowIfOutOfMemory(value->CopyTo(copy.get()));
}

// Keeps the items of a text array at the 1-based positions the query's last
// block names, in that order. The store applies them itself only when it
// supplies the XMP array; a value from another form arrives whole.
int32_t SelectItems(CmxVariant_i* value, CmxPathBlockList_i* query, uint32_t block_count) {
  BlockInfo_i* last = block_count != 0 ? query->GetAt(block_count - 1) : nullptr;
  if (last == nullptr) return CONCORD_E_MISSINGITEM;
  const uint32_t index_count = last->GetIndexCount();
  // No index, or the single index for every item, asks for the whole value.
  if (index_count == 0 || (index_count == 1 && last->GetIndex(0) == CMX_INDEX_EVERY))
    return MX_S_OK;

  // Read afresh, because Split may just have turned the text into an array. A text that Split left
  // as it was passes through untouched.
  uint16_t type = CMX_VT_EMPTY;
  int32_t hr = value->GetType(&type);
  if (CMX_FAILED(hr)) return hr;
  if (!IsList(type)) return MX_S_OK;

  const char16_t* const* items = nullptr;
  uint32_t count = 0;
  hr = value->GetTextArray(&items, &count);
  if (CMX_FAILED(hr)) return hr;
  std::vector<std::u16string> selected;
  selected.reserve(index_count);
  bool in_range = true;
  for (uint32_t i = 0; i < index_count && in_range; ++i) {
    const uint32_t index = last->GetIndex(i);
    // Positions start at 1, so 0 is out of range. From "a", "b", "c" the positions 3 and 1 select
    // "c", "a"; position 4 stops the loop.
    in_range = index != 0 && index <= count;
    if (in_range) selected.emplace_back(ViewOf(items != nullptr ? items[index - 1] : nullptr));
  }
  // The items pointer is dead from here on, which is why the selected texts were copied. A
  // position out of range leaves the value empty, not half selected.
  value->Clear();
  if (!in_range) return CONCORD_E_OUTOFRANGE;
  // Collected only once selected is complete, since growing that vector could move its strings and
  // leave these pointers dangling.
  std::vector<const char16_t*> texts;
  texts.reserve(selected.size());
  for (const std::u16string& text : selected) texts.push_back(text.c_str());
  return ThrowIfOutOfMemory(value->SetTextArray(texts.data(), static_cast<uint32_t>(texts.size())));
}

}  // namespace

// Turns "a", "b" into the text "a;b" in place; an empty array becomes the empty text. A ";" inside
// an item is not escaped, so a later Split would cut there. Anything but a text array is refused.
int32_t BaseCondStrCollection::Join(CmxVariant_i* value) {
  if (value == nullptr) return CONCORD_E_POINTER;
  uint16_t type = CMX_VT_EMPTY;
  int32_t hr = value->GetType(&type);
  if (CMX_FAILED(hr)) return hr;
  if (!IsList(type)) return MX_E_FAIL;
  const char16_t* const* items = nullptr;
  uint32_t count = 0;
  hr = value->GetTextArray(&items, &count);
  if (CMX_FAILED(hr)) return hr;
  std::u16string joined;
  for (uint32_t i = 0; i < count; ++i) {
    if (i != 0) joined += kSeparator;
    joined += ViewOf(items != nullptr ? items[i] : nullptr);
  }
  return ThrowIfOutOfMemory(value->SetText(joined.c_str()));
}

// Cuts a text at each ";" in place, without trimming spaces. Empty pieces between separators are
// kept but a trailing separator adds none: "a;;b;" becomes "a", "", "b". The empty text gives no
// pieces, so the value stays a text and MX_S_UNCHANGED is returned.
int32_t BaseCondStrCollection::Split(CmxVariant_i* value) {
  if (value == nullptr) return CONCORD_E_POINTER;
  uint16_t type = CMX_VT_EMPTY;
  int32_t hr = value->GetType(&type);
  if (CMX_FAILED(hr)) return hr;
  if (!IsText(type)) return MX_E_FAIL;
  std::u16string_view text;
  hr = TextOf(value, &text);
  if (CMX_FAILED(hr)) return hr;
  std::vector<std::u16string> pieces;
  for (size_t cut = text.find(kSeparator); cut != std::u16string_view::npos;
       cut = text.find(kSeparator)) {
    // Copies, because text is only lent by the variant that SetTextArray replaces below.
    pieces.emplace_back(text.substr(0, cut));
    text.remove_prefix(cut + 1);
  }
  if (!text.empty()) pieces.emplace_back(text);
  if (pieces.empty()) return MX_S_UNCHANGED;
  std::vector<const char16_t*> items;
  items.reserve(pieces.size());
  for (const std::u16string& piece : pieces) items.push_back(piece.c_str());
  return ThrowIfOutOfMemory(value->SetTextArray(items.data(), static_cast<uint32_t>(items.size())));
}

// True when the IPTC text equals the first XMP item exactly, so that IPTC may be just the
// shortened form of the same list: "a", "b" against "a" matches. A null, a failed read or another
// type answers false.
bool BaseCondStrCollection::PreferXmpOverIptc(CmxVariant_i* xmp_value, CmxVariant_i* iptc_value) {
  if (xmp_value == nullptr || iptc_value == nullptr) return false;
  uint16_t xmp_type = CMX_VT_EMPTY;
  uint16_t iptc_type = CMX_VT_EMPTY;
  if (CMX_FAILED(xmp_value->GetType(&xmp_type)) || CMX_FAILED(iptc_value->GetType(&iptc_type)) ||
      !IsList(xmp_type) || !IsText(iptc_type)) {
    return false;
  }
  std::u16string_view first;
  std::u16string_view iptc;
  return CMX_SUCCEEDED(FirstItemOf(xmp_value, &first)) &&
         CMX_SUCCEEDED(TextOf(iptc_value, &iptc)) && first == iptc;
}

// The same test against the joined Exif text: "a;b" matches the IPTC text "a". Only the Exif side
// is cut, so "a;b" on both sides does not match.
bool BaseCondStrCollection::PreferExifOverIptc(CmxVariant_i* exif_value, CmxVariant_i* iptc_value) {
  if (exif_value == nullptr || iptc_value == nullptr) return false;
  uint16_t exif_type = CMX_VT_EMPTY;
  uint16_t iptc_type = CMX_VT_EMPTY;
  if (CMX_FAILED(exif_value->GetType(&exif_type)) || CMX_FAILED(iptc_value->GetType(&iptc_type)) ||
      !IsText(exif_type) || !IsText(iptc_type)) {
    return false;
  }
  std::u16string_view exif;
  std::u16string_view iptc;
  return CMX_SUCCEEDED(TextOf(exif_value, &exif)) && CMX_SUCCEEDED(TextOf(iptc_value, &iptc)) &&
         BeforeSeparator(exif) == iptc;
}

// Brings a value into the shape of the form the query asks in, whichever form it was read from:
// one joined text for Exif, an array for XMP, a single text for IPTC. Values that are neither text
// nor text array keep their type.
int32_t BaseCondStrCollection::AdjustReadValue(CmxVariant_i* value, CmxPathBlockList_i* query,
                                               ReadSource source, uint32_t query_block_count) {
  if (value == nullptr || query == nullptr) return CONCORD_E_POINTER;
  uint16_t type = CMX_VT_EMPTY;
  int32_t hr = value->GetType(&type);
  if (CMX_FAILED(hr)) return hr;
  const int32_t kind = query->GetRootKind();
  switch (kind) {
    case CMX_ROOT_IFD:
    case CMX_ROOT_EXIF:
      if (IsList(type)) hr = Join(value);
      break;
    case CMX_ROOT_XMP:
      if (IsText(type)) hr = Split(value);
      break;
    case CMX_ROOT_IPTC:
      if (IsText(type) || IsList(type)) {
        std::u16string single;
        hr = SingleTextOf(value, type, &single);
        if (CMX_SUCCEEDED(hr)) {
          // Clearing is possible only because single already holds its own copy of the text.
          value->Clear();
          hr = ThrowIfOutOfMemory(value->SetText(single.c_str()));
        }
      }
      break;
    default:
      break;
  }
  // Selection comes after Split because it works on arrays. An XMP query for position 2, answered
  // from the Exif text "a;b", first becomes "a", "b" and then just "b".
  if (CMX_FAILED(hr) || kind != CMX_ROOT_XMP ||
      (source != kReadSourceExif && source != kReadSourceIptc)) {
    return hr;
  }
  return SelectItems(value, query, query_block_count);
}

// Leaves the input's contents unchanged and hands out a reference the caller must release. For a
// type that is neither text nor text array it returns the successful status with a null result, so
// callers must test the pointer as well as the status.
int32_t BaseCondStrCollection::ConvertForForm(CmxVariant_i* value, CmxVariant_i** converted,
                                              MetadataForm form) {
  if (converted == nullptr) return CONCORD_E_POINTER;
  *converted = nullptr;
  if (value == nullptr) return CONCORD_E_POINTER;
  uint16_t type = CMX_VT_EMPTY;
  const int32_t typed = value->GetType(&type);
  if (CMX_FAILED(typed)) return typed;
  const bool list = IsList(type);
  if (!list && !IsText(type)) return typed;

  VariantRef result;
  int32_t hr = MX_S_OK;
  // Only a shape that doesn't fit is converted: "a", "b" becomes "a;b" for Exif, and "a;b" becomes
  // "a", "b" for XMP. Here !list means text, since other types have already returned.
  if ((form == kFormExif && list) || (form == kFormXmp && !list)) {
    hr = CopyOf(value, result);
    if (CMX_SUCCEEDED(hr)) hr = form == kFormExif ? Join(result.get()) : Split(result.get());
  } else if (form == kFormIptc) {
    // IPTC gets a new variant even when the text has no separator to cut at.
    std::u16string single;
    hr = SingleTextOf(value, type, &single);
    if (CMX_SUCCEEDED(hr)) result = TextVariant(single.c_str());
  } else {
    // Already in the form's shape.
    value->AddRef();
    *converted = value;
    // The result is the input object itself, not a copy, so a change made through either pointer
    // shows in both.
    return MX_S_OK;
  }
  if (CMX_FAILED(hr)) return hr;
  *converted = result.Detach();
  return hr;
}

}  // namespace ConcordNs
