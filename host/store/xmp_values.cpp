// SPDX-License-Identifier: MIT
#include "host/store/xmp_values.h"

#include <algorithm>
#include <charconv>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "host/formats/utf16.h"
#include "host/store/exiv_store.h"

namespace concord::store {
namespace {

struct Namespace {
  const char* prefix;
  const char* uri;
};

// The conventional prefixes of the namespaces query paths name. exiv2 knows
// most of them under another prefix ("iptc" for "Iptc4xmpCore").
constexpr Namespace kNamespaces[] = {
    {"dc", "http://purl.org/dc/elements/1.1/"},
    {"xmp", "http://ns.adobe.com/xap/1.0/"},
    {"xmpRights", "http://ns.adobe.com/xap/1.0/rights/"},
    {"xmpMM", "http://ns.adobe.com/xap/1.0/mm/"},
    {"photoshop", "http://ns.adobe.com/photoshop/1.0/"},
    {"Iptc4xmpCore", "http://iptc.org/std/Iptc4xmpCore/1.0/xmlns/"},
    {"Iptc4xmpExt", "http://iptc.org/std/Iptc4xmpExt/2008-02-29/"},
    {"exif", "http://ns.adobe.com/exif/1.0/"},
    {"exifEX", "http://cipa.jp/exif/1.0/"},
    {"tiff", "http://ns.adobe.com/tiff/1.0/"},
    {"aux", "http://ns.adobe.com/exif/1.0/aux/"},
    {"crs", "http://ns.adobe.com/camera-raw-settings/1.0/"},
    {"lr", "http://ns.adobe.com/lightroom/1.0/"},
    {"mwg-rs", "http://www.metadataworkinggroup.com/schemas/regions/"},
    {"plus", "http://ns.useplus.org/ldf/xmp/1.0/"},
};

constexpr const char* kDefaultLanguage = "x-default";

std::string PrefixOfNamespace(const std::string& uri) {
  try {
    return Exiv2::XmpProperties::prefix(uri);
  } catch (const std::exception&) {
    return {};
  }
}

bool SameLanguage(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
           return lower(x) == lower(y);
         });
}

std::u16string Wide(std::string_view utf8) {
  std::u16string text;
  if (!formats::Utf8ToUtf16(utf8, &text)) text = formats::Latin1ToUtf16(utf8);
  return text;
}

bool IsArray(Exiv2::TypeId type) {
  return type == Exiv2::xmpBag || type == Exiv2::xmpSeq || type == Exiv2::xmpAlt;
}

std::vector<std::string> ArrayItems(const Exiv2::Value& value) {
  std::vector<std::string> items;
  for (long i = 0; i < value.count(); ++i) items.push_back(value.toString(i));
  return items;
}

bool SelectsAll(const std::vector<uint32_t>& indexes) {
  return indexes.empty() || (indexes.size() == 1 && indexes.front() == CMX_INDEX_EVERY);
}

Exiv2::XmpData::iterator Find(Exiv2::XmpData& xmp, const std::string& key) {
  return xmp.findKey(Exiv2::XmpKey(key));
}

// What a get finds: one text or a list of texts. The texts are not copied
// out of the packet: a value can be tens of megabytes, and the caller turns
// each into UTF-16 anyway.
struct Found {
  bool list = false;
  std::string_view text;                // when not a list
  const Exiv2::Value* items = nullptr;  // an array, when a list
  std::vector<long> indexes;            // of items, in order (repeats allowed)
  std::string owned;                    // the text of a value held in another form
};

// listed: whether the items of a list are wanted, or only whether the value
// is there.
int32_t Lookup(const XmpPacket& xmp, const StoreItem& item, Found* found, bool listed = true) {
  std::string key;
  int32_t result = XmpKeyOf(item, &key);
  if (CMX_FAILED(result)) return result;
  const auto it = xmp.Find(key);
  if (it == xmp.Data().end()) return STORE_E_NOTFOUND;
  const Exiv2::Value& value = it->value();
  const bool wants_list = item.shape == XmpShape::kBag || item.shape == XmpShape::kSeq;
  if (value.typeId() == Exiv2::langAlt) {
    if (wants_list) return STORE_E_BADPATH;
    const std::string language = item.has_language ? item.language : kDefaultLanguage;
    const auto& alternatives = dynamic_cast<const Exiv2::LangAltValue&>(value).value_;
    for (const auto& [lang, text] : alternatives) {
      if (SameLanguage(lang, language)) {
        found->text = text;
        return MX_S_OK;
      }
    }
    return STORE_E_NOTFOUND;
  }
  long count = 1;  // a simple text read as a list is a list of one
  if (IsArray(value.typeId())) {
    if (item.shape == XmpShape::kLanguage) return STORE_E_BADPATH;
    count = value.count();
    found->items = &value;
  } else {
    const auto* text = dynamic_cast<const Exiv2::XmpTextValue*>(&value);
    if (text != nullptr && text->xmpStruct() == Exiv2::XmpValue::xsStruct) return STORE_E_BADPATH;
    // A plain text is its value_; anything else (an array kept as a text)
    // reads as exiv2 writes it.
    const bool plain = text != nullptr && text->xmpArrayType() == Exiv2::XmpValue::xaNone &&
                       text->xmpStruct() == Exiv2::XmpValue::xsNone;
    if (!plain) found->owned = value.toString();
    found->text = plain ? std::string_view(text->value_) : std::string_view(found->owned);
    if (!wants_list) {
      if (item.has_language && !SameLanguage(item.language, kDefaultLanguage))
        return STORE_E_NOTFOUND;
      return MX_S_OK;
    }
  }
  found->list = true;
  auto take_all = [&] {
    if (listed)
      for (long i = 0; i < count; ++i) found->indexes.push_back(i);
  };
  if (SelectsAll(item.indexes)) {
    take_all();
    return MX_S_OK;
  }
  for (uint32_t index : item.indexes) {
    if (index == CMX_INDEX_EVERY) {
      take_all();
    } else if (index <= static_cast<uint64_t>(count)) {
      if (listed) found->indexes.push_back(static_cast<long>(index) - 1);
    } else {
      return STORE_E_NOTFOUND;
    }
  }
  return MX_S_OK;
}

// The texts a variant holds for XMP: a text, a text array, or a number
// written as text.
int32_t TextsOf(CmxVariant_i* in, std::vector<std::string>* texts, bool* list) {
  uint16_t type = 0;
  int32_t result = in->GetType(&type);
  if (CMX_FAILED(result)) return result;
  *list = false;
  // Lent by the variant, not copied: a text can be tens of megabytes.
  std::vector<std::u16string_view> wide;
  char digits[64];
  auto number = [&](auto value) -> int32_t {
    const auto [end, error] = std::to_chars(digits, digits + sizeof digits, value);
    if (error != std::errc()) return STORE_E_BADVALUE;
    texts->assign(1, std::string(digits, end));
    return MX_S_OK;
  };
  switch (type) {
    case CMX_VT_TEXT: {
      const char16_t* text = nullptr;
      result = in->GetText(&text);
      if (CMX_FAILED(result)) return result;
      if (text == nullptr) return MX_E_POINTER;
      wide.emplace_back(text);
      break;
    }
    case CMX_VT_TEXT | CMX_VT_ARRAY: {
      const char16_t* const* items = nullptr;
      uint32_t count = 0;
      result = in->GetTextArray(&items, &count);
      if (CMX_FAILED(result)) return result;
      for (uint32_t i = 0; i < count; ++i) wide.emplace_back(items[i]);
      *list = true;
      break;
    }
    case CMX_VT_INT32: {
      int32_t v = 0;
      result = in->GetInt32(&v);
      return CMX_FAILED(result) ? result : number(v);
    }
    case CMX_VT_UINT32: {
      uint32_t v = 0;
      result = in->GetUInt32(&v);
      return CMX_FAILED(result) ? result : number(v);
    }
    case CMX_VT_INT16: {
      int16_t v = 0;
      result = in->GetInt16(&v);
      return CMX_FAILED(result) ? result : number(v);
    }
    case CMX_VT_UINT16: {
      uint16_t v = 0;
      result = in->GetUInt16(&v);
      return CMX_FAILED(result) ? result : number(v);
    }
    case CMX_VT_INT64: {
      int64_t v = 0;
      result = in->GetInt64(&v);
      return CMX_FAILED(result) ? result : number(v);
    }
    case CMX_VT_UINT64: {
      uint64_t v = 0;
      result = in->GetUInt64(&v);
      return CMX_FAILED(result) ? result : number(v);
    }
    case CMX_VT_DOUBLE: {
      double v = 0;
      result = in->GetDouble(&v);
      return CMX_FAILED(result) ? result : number(v);
    }
    case CMX_VT_FLOAT: {
      float v = 0;
      result = in->GetFloat(&v);
      return CMX_FAILED(result) ? result : number(v);
    }
    default:
      return STORE_E_BADVALUE;
  }
  texts->clear();
  for (const std::u16string_view text : wide) {
    std::string utf8;
    if (!formats::Utf16ToUtf8(text, &utf8)) return STORE_E_BADVALUE;
    texts->push_back(std::move(utf8));
  }
  return MX_S_OK;
}

// exiv2 cannot hold an empty array item: it is left out.
std::unique_ptr<Exiv2::Value> ArrayValue(Exiv2::TypeId type,
                                         const std::vector<std::string>& items) {
  auto value = std::make_unique<Exiv2::XmpArrayValue>(type);
  for (const std::string& item : items) {
    if (!item.empty()) value->read(item);
  }
  return value;
}

// The one text of a value meant for a single item, taken from texts.
int32_t SingleText(std::vector<std::string>* texts, std::string* text) {
  if (texts->size() != 1) return STORE_E_BADVALUE;
  *text = std::move(texts->front());
  return MX_S_OK;
}

void EraseProperty(Exiv2::XmpData* xmp, const std::string& key) {
  for (auto it = xmp->begin(); it != xmp->end();) {
    const std::string k = it->key();
    const bool below = k.size() > key.size() && k.compare(0, key.size(), key) == 0 &&
                       (k[key.size()] == '/' || k[key.size()] == '[');
    if (k == key || below) {
      it = xmp->erase(it);
    } else {
      ++it;
    }
  }
}

// Whether two values of one type read as the same text. Values held the
// same way are compared as held, without writing out a text that can be
// tens of megabytes; others as exiv2 writes them.
bool SameText(const Exiv2::Value& a, const Exiv2::Value& b) {
  if (a.typeId() == Exiv2::langAlt && b.typeId() == Exiv2::langAlt) {
    const auto* x = dynamic_cast<const Exiv2::LangAltValue*>(&a);
    const auto* y = dynamic_cast<const Exiv2::LangAltValue*>(&b);
    if (x != nullptr && y != nullptr && x->value_ == y->value_) return true;
  }
  const auto* x_items = dynamic_cast<const Exiv2::XmpArrayValue*>(&a);
  const auto* y_items = dynamic_cast<const Exiv2::XmpArrayValue*>(&b);
  if (x_items != nullptr && y_items != nullptr && x_items->count() == y_items->count()) {
    bool same = true;
    for (long i = 0; same && i < x_items->count(); ++i)
      same = x_items->toString(i) == y_items->toString(i);
    if (same) return true;
  }
  const auto* x = dynamic_cast<const Exiv2::XmpTextValue*>(&a);
  const auto* y = dynamic_cast<const Exiv2::XmpTextValue*>(&b);
  if (x != nullptr && y != nullptr && x->xmpArrayType() == y->xmpArrayType() &&
      x->xmpStruct() == y->xmpStruct() && x->value_ == y->value_)
    return true;
  return a.toString() == b.toString();
}

void Store(Exiv2::XmpData* xmp, const std::string& key, std::unique_ptr<Exiv2::Value> value,
           bool* changed) {
  auto it = Find(*xmp, key);
  if (it == xmp->end()) {
    xmp->add(Exiv2::XmpKey(key), value.get());
    *changed = true;
    return;
  }
  if (it->typeId() != value->typeId() || !SameText(it->value(), *value)) {
    it->setValue(value.get());
    *changed = true;
  }
}

}  // namespace

void RegisterXmpNamespaces() {
  for (const Namespace& ns : kNamespaces) {
    if (PrefixOfNamespace(ns.uri).empty()) Exiv2::XmpProperties::registerNs(ns.uri, ns.prefix);
  }
}

namespace {

// Keys already made, by prefix and name. Making one asks exiv2's namespace
// registry (behind its lock) twice and checks the key, and every read of a
// property asks for the same few. Only keys that were made are kept: a
// packet read later may register the namespace of a prefix that is unknown
// now, but a known prefix keeps its namespace (the store's decoder never
// moves one). Each thread keeps its own: a memo shared behind a lock was
// where threads reading files queued for each other.
class XmpKeyMemo {
 public:
  bool Find(const std::string& name, std::string* key) const {
    const auto found = keys_.find(name);
    if (found == keys_.end()) return false;
    *key = found->second;
    return true;
  }
  void Add(std::string name, const std::string& key) {
    // The properties of the paths a host uses are few; a flood of other
    // names is made afresh each time rather than kept.
    if (keys_.size() < kMaxKeys) keys_.emplace(std::move(name), key);
  }

 private:
  static constexpr size_t kMaxKeys = 1024;
  std::unordered_map<std::string, std::string> keys_;
};

XmpKeyMemo& KeyMemo() {
  thread_local XmpKeyMemo memo;
  return memo;
}

int32_t MakeXmpKey(const StoreItem& item, std::string* key);

}  // namespace

int32_t XmpKeyOf(const StoreItem& item, std::string* key) {
  std::string name = item.prefix;
  name += '\0';
  name += item.name;
  if (KeyMemo().Find(name, key)) return MX_S_OK;
  const int32_t made = MakeXmpKey(item, key);
  if (CMX_SUCCEEDED(made)) KeyMemo().Add(std::move(name), *key);
  return made;
}

namespace {

int32_t MakeXmpKey(const StoreItem& item, std::string* key) {
  std::string uri;
  for (const Namespace& ns : kNamespaces) {
    if (item.prefix == ns.prefix) uri = ns.uri;
  }
  if (uri.empty()) {
    try {
      uri = Exiv2::XmpProperties::ns(item.prefix);
    } catch (const std::exception&) {
      return STORE_E_BADPATH;
    }
  }
  const std::string prefix = uri.empty() ? std::string() : PrefixOfNamespace(uri);
  if (prefix.empty()) return STORE_E_BADPATH;
  *key = "Xmp." + prefix + "." + item.name;
  try {
    Exiv2::XmpKey check(*key);
  } catch (const std::exception&) {
    return STORE_E_BADPATH;
  }
  return MX_S_OK;
}

}  // namespace

int32_t GetXmpValue(const XmpPacket& xmp, const StoreItem& item, CmxVariant_i* out) {
  Found found;
  const int32_t result = Lookup(xmp, item, &found);
  if (CMX_FAILED(result)) return result;
  if (!found.list) return out->SetText(Wide(found.text).c_str());
  std::vector<std::u16string> wide;
  wide.reserve(found.indexes.size());
  for (long index : found.indexes)
    wide.push_back(found.items != nullptr ? Wide(found.items->toString(index)) : Wide(found.text));
  std::vector<const char16_t*> pointers;
  for (const std::u16string& text : wide) pointers.push_back(text.c_str());
  static const char16_t* const kNone[1] = {nullptr};
  return out->SetTextArray(pointers.empty() ? kNone : pointers.data(),
                           static_cast<uint32_t>(pointers.size()));
}

bool XmpValueExists(const XmpPacket& xmp, const StoreItem& item) {
  Found found;
  return CMX_SUCCEEDED(Lookup(xmp, item, &found, false));
}

int32_t SetXmpValue(Exiv2::XmpData* xmp, const StoreItem& item, CmxVariant_i* in, bool* changed) {
  *changed = false;
  std::string key;
  int32_t result = XmpKeyOf(item, &key);
  if (CMX_FAILED(result)) return result;
  std::vector<std::string> texts;
  bool list = false;
  result = TextsOf(in, &texts, &list);
  if (CMX_FAILED(result)) return result;
  const auto it = Find(*xmp, key);
  const Exiv2::Value* existing = it == xmp->end() ? nullptr : &it->value();
  const Exiv2::TypeId existing_type =
      existing != nullptr ? existing->typeId() : Exiv2::invalidTypeId;
  // A text written to an array stands for its items; the empty text for none.
  static const std::vector<std::string> kNoItems;
  const std::vector<std::string>& items = list || !texts.front().empty() ? texts : kNoItems;

  switch (item.shape) {
    case XmpShape::kSimple:
      if (existing_type == Exiv2::langAlt) break;  // the default item, below
      if (IsArray(existing_type)) {
        Store(xmp, key, ArrayValue(existing_type, items), changed);
        return MX_S_OK;
      }
      if (list) {
        const Exiv2::TypeId registered = Exiv2::XmpProperties::propertyType(Exiv2::XmpKey(key));
        if (!IsArray(registered)) return STORE_E_BADVALUE;
        Store(xmp, key, ArrayValue(registered, items), changed);
        return MX_S_OK;
      }
      Store(xmp, key, std::make_unique<Exiv2::XmpTextValue>(texts.front()), changed);
      return MX_S_OK;
    case XmpShape::kLanguage:
      break;
    case XmpShape::kBag:
    case XmpShape::kSeq: {
      if (existing_type == Exiv2::langAlt) return STORE_E_BADPATH;
      const Exiv2::TypeId type = item.shape == XmpShape::kBag ? Exiv2::xmpBag : Exiv2::xmpSeq;
      if (SelectsAll(item.indexes)) {
        Store(xmp, key, ArrayValue(type, items), changed);
        return MX_S_OK;
      }
      if (item.indexes.size() != 1) return STORE_E_BADPATH;
      std::string text;
      result = SingleText(&texts, &text);
      if (CMX_FAILED(result)) return result;
      std::vector<std::string> now;
      if (IsArray(existing_type)) {
        now = ArrayItems(*existing);
      } else if (existing != nullptr) {
        now = {existing->toString()};
      }
      const uint32_t index = item.indexes.front();
      if (index <= now.size()) {
        now[index - 1] = text;
      } else if (index == now.size() + 1) {
        now.push_back(text);
      } else {
        return STORE_E_NOTFOUND;
      }
      Store(xmp, key, ArrayValue(type, now), changed);
      return MX_S_OK;
    }
  }
  // One item of a language alternative ("x-default" unless a language is
  // named); the other languages stay.
  std::string text;
  result = SingleText(&texts, &text);
  if (CMX_FAILED(result)) return result;
  if (IsArray(existing_type)) return STORE_E_BADPATH;
  const std::string language = item.has_language ? item.language : kDefaultLanguage;
  auto value = std::make_unique<Exiv2::LangAltValue>();
  // The other languages are copied; the one replaced is not.
  if (existing_type == Exiv2::langAlt) {
    for (const auto& alt : dynamic_cast<const Exiv2::LangAltValue&>(*existing).value_) {
      if (!SameLanguage(alt.first, language)) value->value_.insert(value->value_.end(), alt);
    }
  } else if (existing != nullptr && !SameLanguage(language, kDefaultLanguage)) {
    value->value_[kDefaultLanguage] = existing->toString();
  }
  value->value_[language] = std::move(text);
  Store(xmp, key, std::move(value), changed);
  return MX_S_OK;
}

int32_t RemoveXmpValue(Exiv2::XmpData* xmp, const StoreItem& item, bool* changed) {
  *changed = false;
  std::string key;
  const int32_t result = XmpKeyOf(item, &key);
  if (CMX_FAILED(result)) return result;
  const auto it = Find(*xmp, key);
  if (it == xmp->end()) return STORE_S_NOTHING;
  const Exiv2::TypeId type = it->typeId();
  if (item.shape == XmpShape::kLanguage && item.has_language) {
    if (type != Exiv2::langAlt) {
      if (IsArray(type) || !SameLanguage(item.language, kDefaultLanguage)) return STORE_S_NOTHING;
      EraseProperty(xmp, key);
      *changed = true;
      return MX_S_OK;
    }
    auto value = std::make_unique<Exiv2::LangAltValue>();
    value->value_ = dynamic_cast<const Exiv2::LangAltValue&>(it->value()).value_;
    const size_t before = value->value_.size();
    for (auto alt = value->value_.begin(); alt != value->value_.end();) {
      alt = SameLanguage(alt->first, item.language) ? value->value_.erase(alt) : std::next(alt);
    }
    if (value->value_.size() == before) return STORE_S_NOTHING;
    if (value->value_.empty()) {
      EraseProperty(xmp, key);
    } else {
      it->setValue(value.get());
    }
    *changed = true;
    return MX_S_OK;
  }
  const bool items =
      (item.shape == XmpShape::kBag || item.shape == XmpShape::kSeq) && !SelectsAll(item.indexes);
  if (!items) {
    EraseProperty(xmp, key);
    *changed = true;
    return MX_S_OK;
  }
  if (!IsArray(type)) return STORE_E_BADPATH;
  std::vector<std::string> now = ArrayItems(it->value());
  std::set<uint32_t, std::greater<>> chosen;
  for (uint32_t index : item.indexes) {
    if (index != CMX_INDEX_EVERY && index <= now.size()) chosen.insert(index);
  }
  if (chosen.empty()) return STORE_S_NOTHING;
  for (uint32_t index : chosen) now.erase(now.begin() + (index - 1));
  if (now.empty()) {
    EraseProperty(xmp, key);
  } else {
    it->setValue(ArrayValue(type, now).get());
  }
  *changed = true;
  return MX_S_OK;
}

}  // namespace concord::store
