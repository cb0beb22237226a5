// SPDX-License-Identifier: MIT
// Lists of texts across the three forms. Texts lent by a variant are copied
// before the variant is changed, since its storage goes with its next value.
#include "policy/base_cond_str_collection.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "policy/store_access.h"
#include "query/block_info.h"

namespace ConcordNs {
namespace {

constexpr char16_t kSeparator = u';';

// The low byte holds the element type and CMX_VT_ARRAY is a separate flag, so IsText and IsList
// can never both be true; another element type fails both.
bool IsText(uint16_t type) { return (type & 0xFFu) == CMX_VT_TEXT && (type & CMX_VT_ARRAY) == 0; }

bool IsList(uint16_t type) { return (type & 0xFFu) == CMX_VT_TEXT && (type & CMX_VT_ARRAY) != 0; }

// Building a string_view from a null pointer is undefined, so null is read as the empty text.
std::u16string_view ViewOf(const char16_t* text) {
  return text != nullptr ? std::u16string_view(text) : std::u16string_view();
}

// The blank is for readers only: Pieces cuts at the semicolon and trims, so "a; b" gives back "a"
// and "b".
constexpr std::u16string_view kJoiner = u"; ";

// Only space and tab count; line breaks stay part of an item.
bool IsBlank(char16_t c) { return c == u' ' || c == u'\t'; }

// Narrows the view without copying, so the result lives only as long as the text behind it. A text
// of blanks alone ends up empty.
std::u16string_view Trimmed(std::u16string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

// The items of a text split at ";", as Split makes them.
std::vector<std::u16string> Pieces(std::u16string_view text) {
  std::vector<std::u16string> pieces;
  // An empty piece before a separator is kept, while an empty rest after the last one is dropped
  // below: "a;;b" gives "a", "", "b", but "a; b;" gives just "a" and "b". An empty or blank text
  // gives no pieces.
  for (size_t cut = text.find(kSeparator); cut != std::u16string_view::npos;
       cut = text.find(kSeparator)) {
    pieces.emplace_back(Trimmed(text.substr(0, cut)));
    text.remove_prefix(cut + 1);
  }
  text = Trimmed(text);
  if (!text.empty()) pieces.emplace_back(text);
  return pieces;
}

// The variant's text, lent until its next change.
int32_t TextOf(CmxVariant_i* value, std::u16string_view* out) {
  const char16_t* text = nullptr;
  const int32_t hr = value->GetText(&text);
  // On failure *out is left as it was, so callers test the result before using the view.
  if (CMX_SUCCEEDED(hr)) *out = ViewOf(text);
  return hr;
}

// The items of a text array, or of a text split at ";".
int32_t ItemsOf(CmxVariant_i* value, uint16_t type, std::vector<std::u16string>* items) {
  // A type that is not a single text is taken to be a text array, so callers check the type first.
  // The items are copies and outlive any later change to the variant.
  items->clear();
  if (IsText(type)) {
    std::u16string_view text;
    const int32_t hr = TextOf(value, &text);
    if (CMX_SUCCEEDED(hr)) *items = Pieces(text);
    return hr;
  }
  // A null array or a null entry counts as empty texts, so the number of items always equals
  // count.
  const char16_t* const* array = nullptr;
  uint32_t count = 0;
  const int32_t hr = value->GetTextArray(&array, &count);
  if (CMX_FAILED(hr)) return hr;
  for (uint32_t i = 0; i < count; ++i)
    items->emplace_back(ViewOf(array != nullptr ? array[i] : nullptr));
  return hr;
}

// Sets value to what IPTC keeps of the items: one text for one item (or
// none: the empty text), else every item as a text array.
int32_t SetIptcShape(CmxVariant_i* value, const std::vector<std::u16string>& items) {
  // Clearing drops the variant's storage, so items must be copies and not views into value;
  // ItemsOf provides such copies.
  value->Clear();
  if (items.size() <= 1)
    return ThrowIfOutOfMemory(value->SetText(items.empty() ? u"" : items.front().c_str()));
  // Holds pointers into items, which stays unchanged until the array has been set.
  std::vector<const char16_t*> texts;
  texts.reserve(items.size());
  for (const std::u16string& item : items) texts.push_back(item.c_str());
  return ThrowIfOutOfMemory(value->SetTextArray(texts.data(), static_cast<uint32_t>(texts.size())));
}

// Whether the IPTC items still agree with the other form's: the same
// items, or its first one alone, as writers that keep one dataset leave
// them.
bool IptcAgrees(CmxVariant_i* other, uint16_t other_type, CmxVariant_i* iptc, uint16_t iptc_type) {
  std::vector<std::u16string> items;
  std::vector<std::u16string> iptc_items;
  // The size test also protects std::equal below, which walks items for as long as iptc_items
  // lasts and would otherwise run past its end.
  if (CMX_FAILED(ItemsOf(other, other_type, &items)) ||
      CMX_FAILED(ItemsOf(iptc, iptc_type, &iptc_items)) || iptc_items.size() > items.size()) {
    return false;
  }
  // No IPTC items agree only with no items on the other side.
  if (iptc_items.empty()) return items.empty();
  // Against "a", "b", "c", IPTC agrees with "a" alone or with all three. "a", "b" does not agree,
  // being neither one item nor the full list, and "b" alone fails the comparison. Texts must match
  // exactly, case included.
  return std::equal(iptc_items.begin(), iptc_items.end(), items.begin()) &&
         (iptc_items.size() == 1 || iptc_items.size() == items.size());
}

// Lets a conversion work on a variant of its own, leaving the source value as it was.
int32_t CopyOf(CmxVariant_i* value, VariantRef& copy) {
  copy = NewVariant();
  return ThrowIfOutOfMemory(value->CopyTo(copy.get()));
}

// Keeps the items of a text array at the 1-based positions the query's last
// block names, in that order. The store applies them itself only when it
// supplies the XMP array; a value from another form arrives whole.
int32_t SelectItems(CmxVariant_i* value, CmxPathBlockList_i* query, uint32_t block_count) {
  // Without matched blocks there is no last block to ask; testing the count first also keeps
  // block_count - 1 from wrapping around.
  BlockInfo_i* last = block_count != 0 ? query->GetAt(block_count - 1) : nullptr;
  if (last == nullptr) return CONCORD_E_MISSINGITEM;
  // No index at all, or the single index CMX_INDEX_EVERY, asks for the whole list.
  const uint32_t index_count = last->GetIndexCount();
  if (index_count == 0 || (index_count == 1 && last->GetIndex(0) == CMX_INDEX_EVERY))
    return MX_S_OK;

  uint16_t type = CMX_VT_EMPTY;
  int32_t hr = value->GetType(&type);
  if (CMX_FAILED(hr)) return hr;
  // A value can still be a single text here, for instance an empty one that Split left alone; it
  // has no positions to choose from.
  if (!IsList(type)) return MX_S_OK;

  const char16_t* const* items = nullptr;
  uint32_t count = 0;
  hr = value->GetTextArray(&items, &count);
  if (CMX_FAILED(hr)) return hr;
  std::vector<std::u16string> selected;
  selected.reserve(index_count);
  // With three items, indexes 3 and 1 give the third and then the first, and a repeated index
  // repeats its item. Index 0 or 4 is out of range and ends the loop.
  bool in_range = true;
  for (uint32_t i = 0; i < index_count && in_range; ++i) {
    const uint32_t index = last->GetIndex(i);
    in_range = index != 0 && index <= count;
    if (in_range) selected.emplace_back(ViewOf(items != nullptr ? items[index - 1] : nullptr));
  }
  // Safe only now that the chosen texts are copied, because items points into the variant's
  // storage. An index out of range therefore leaves the value empty, not partly selected.
  value->Clear();
  if (!in_range) return CONCORD_E_OUTOFRANGE;
  // Pointers are collected after selected is complete, as they would dangle if it still grew and
  // moved its strings.
  std::vector<const char16_t*> texts;
  texts.reserve(selected.size());
  for (const std::u16string& text : selected) texts.push_back(text.c_str());
  return ThrowIfOutOfMemory(value->SetTextArray(texts.data(), static_cast<uint32_t>(texts.size())));
}

}  // namespace

// Turns a text array into one text in place: "a", "b" becomes "a; b", and an empty array becomes
// the empty text. Anything but a text array is refused with MX_E_FAIL.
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
  // The whole text is built before SetText, which replaces the storage the items are read from.
  std::u16string joined;
  for (uint32_t i = 0; i < count; ++i) {
    if (i != 0) joined += kJoiner;
    joined += ViewOf(items != nullptr ? items[i] : nullptr);
  }
  return ThrowIfOutOfMemory(value->SetText(joined.c_str()));
}

// The reverse of Join, in place: one text becomes an array of its trimmed pieces. Anything but a
// single text is refused with MX_E_FAIL.
int32_t BaseCondStrCollection::Split(CmxVariant_i* value) {
  if (value == nullptr) return CONCORD_E_POINTER;
  uint16_t type = CMX_VT_EMPTY;
  int32_t hr = value->GetType(&type);
  if (CMX_FAILED(hr)) return hr;
  if (!IsText(type)) return MX_E_FAIL;
  std::u16string_view text;
  hr = TextOf(value, &text);
  if (CMX_FAILED(hr)) return hr;
  const std::vector<std::u16string> pieces = Pieces(text);
  // A text without pieces stays a text instead of becoming an empty array, so callers cannot count
  // on a list afterwards.
  if (pieces.empty()) return MX_S_UNCHANGED;
  std::vector<const char16_t*> items;
  items.reserve(pieces.size());
  for (const std::u16string& piece : pieces) items.push_back(piece.c_str());
  return ThrowIfOutOfMemory(value->SetTextArray(items.data(), static_cast<uint32_t>(items.size())));
}

// True when the IPTC value adds nothing to the XMP list: it holds the same items or just the
// first. A null pointer, a failed type query or an unexpected type answers false.
bool BaseCondStrCollection::PreferXmpOverIptc(CmxVariant_i* xmp_value, CmxVariant_i* iptc_value) {
  if (xmp_value == nullptr || iptc_value == nullptr) return false;
  uint16_t xmp_type = CMX_VT_EMPTY;
  uint16_t iptc_type = CMX_VT_EMPTY;
  if (CMX_FAILED(xmp_value->GetType(&xmp_type)) || CMX_FAILED(iptc_value->GetType(&iptc_type)) ||
      !IsList(xmp_type) || !(IsText(iptc_type) || IsList(iptc_type))) {
    return false;
  }
  return IptcAgrees(xmp_value, xmp_type, iptc_value, iptc_type);
}

// The same test with Exif, which must be a single text; IptcAgrees splits it, so Exif "a; b"
// agrees with IPTC "a".
bool BaseCondStrCollection::PreferExifOverIptc(CmxVariant_i* exif_value, CmxVariant_i* iptc_value) {
  if (exif_value == nullptr || iptc_value == nullptr) return false;
  uint16_t exif_type = CMX_VT_EMPTY;
  uint16_t iptc_type = CMX_VT_EMPTY;
  if (CMX_FAILED(exif_value->GetType(&exif_type)) || CMX_FAILED(iptc_value->GetType(&iptc_type)) ||
      !IsText(exif_type) || !(IsText(iptc_type) || IsList(iptc_type))) {
    return false;
  }
  return IptcAgrees(exif_value, exif_type, iptc_value, iptc_type);
}

int32_t BaseCondStrCollection::AdjustReadValue(CmxVariant_i* value, CmxPathBlockList_i* query,
                                               ReadSource source, uint32_t query_block_count) {
  if (value == nullptr || query == nullptr) return CONCORD_E_POINTER;
  uint16_t type = CMX_VT_EMPTY;
  int32_t hr = value->GetType(&type);
  if (CMX_FAILED(hr)) return hr;
  // The form the query asks in decides the shape, wherever the value came from. Values that are
  // neither text nor text array pass through the switch unchanged.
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
      // Even a value already in one of the two IPTC shapes is rebuilt: the text "a; b" becomes an
      // array of two, and an array of one becomes a plain text.
      if (IsText(type) || IsList(type)) {
        std::vector<std::u16string> items;
        hr = ItemsOf(value, type, &items);
        if (CMX_SUCCEEDED(hr)) hr = SetIptcShape(value, items);
      }
      break;
    default:
      break;
  }
  // Selection must follow Split, as positions count items: for Exif "a; b; c" and index 2 the
  // reader gets a list holding just "b".
  if (CMX_FAILED(hr) || kind != CMX_ROOT_XMP ||
      (source != kReadSourceExif && source != kReadSourceIptc)) {
    return hr;
  }
  return SelectItems(value, query, query_block_count);
}

// Hands out a value in the shape the form stores, without altering the source. The caller receives
// a reference of its own, either to a new variant or to value itself.
int32_t BaseCondStrCollection::ConvertForForm(CmxVariant_i* value, CmxVariant_i** converted,
                                              MetadataForm form) {
  if (converted == nullptr) return CONCORD_E_POINTER;
  *converted = nullptr;
  if (value == nullptr) return CONCORD_E_POINTER;
  uint16_t type = CMX_VT_EMPTY;
  const int32_t typed = value->GetType(&type);
  if (CMX_FAILED(typed)) return typed;
  const bool list = IsList(type);
  // Other types are not converted: the result is GetType's success code with *converted still
  // null, so callers must check the pointer as well.
  if (!list && !IsText(type)) return typed;

  VariantRef result;
  int32_t hr = MX_S_OK;
  // Exif stores one text and XMP a list, so only the opposite shape needs work; it is done on a
  // copy because Join and Split change their argument.
  if ((form == kFormExif && list) || (form == kFormXmp && !list)) {
    hr = CopyOf(value, result);
    if (CMX_SUCCEEDED(hr)) hr = form == kFormExif ? Join(result.get()) : Split(result.get());
  } else if (form == kFormIptc) {
    // IPTC is rebuilt from either shape, since its form depends on the number of items.
    std::vector<std::u16string> items;
    hr = ItemsOf(value, type, &items);
    if (CMX_SUCCEEDED(hr)) {
      result = NewVariant();
      hr = SetIptcShape(result.get(), items);
    }
  } else {
    // Already in the form's shape.
    value->AddRef();
    *converted = value;
    return MX_S_OK;
  }
  if (CMX_FAILED(hr)) return hr;
  *converted = result.Detach();
  // May be MX_S_UNCHANGED from Split, when an empty text was meant for XMP; *converted is then a
  // copy that is still a text.
  return hr;
}

}  // namespace ConcordNs
