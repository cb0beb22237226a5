// SPDX-License-Identifier: MIT
#include "host/store/xmp_struct_path.h"

#include <charconv>

namespace concord::store {
namespace {

// The character after the property must open a step or an index, so "Xmp.dc.subjects" is not below
// "Xmp.dc.subject" while "Xmp.dc.subject[1]" is. The property itself does not count as below.
bool Below(const std::string& key, const std::string& property) {
  return key.size() > property.size() && key.compare(0, property.size(), property) == 0 &&
         (key[property.size()] == '/' || key[property.size()] == '[');
}

// "prefix:name" or "prefix:name[3]"; "?prefix:name" for a qualifier.
std::optional<XmpStep> ParseStep(std::string_view text) {
  XmpStep step;
  if (!text.empty() && text.front() == '?') {
    step.qualifier = true;
    text.remove_prefix(1);
  }
  const size_t bracket = text.find('[');
  if (bracket != std::string_view::npos) {
    // Refuses an empty index: in "a:b[]" the bracket is at 3 and the size is 5, so 3 + 2 reaches
    // the end.
    if (text.back() != ']' || bracket + 2 >= text.size()) return std::nullopt;
    const std::string_view digits = text.substr(bracket + 1, text.size() - bracket - 2);
    const auto [end, error] =
        std::from_chars(digits.data(), digits.data() + digits.size(), step.index);
    // The digits must be used up to the last one and fit 32 bits. Zero is refused because indexes
    // start at 1 and a step without an index is stored as 0.
    if (error != std::errc() || end != digits.data() + digits.size() || step.index == 0)
      return std::nullopt;
    text = text.substr(0, bracket);
  }
  const size_t colon = text.find(':');
  if (colon == std::string_view::npos || colon == 0 || colon + 1 == text.size())
    return std::nullopt;
  step.prefix = std::string(text.substr(0, colon));
  step.name = std::string(text.substr(colon + 1));
  return step;
}

// The namespace exiv2 knows under the prefix, or empty.
std::string NamespaceOf(const std::string& prefix) {
  try {
    return Exiv2::XmpProperties::ns(prefix);
  } catch (const std::exception&) {
    return {};
  }
}

}  // namespace

// Cuts the rest of the key at its slashes and gives up on the first piece ParseStep refuses. A key
// that goes on with an index, such as the property followed by "[1]", has no step name there and
// gives nullopt too.
std::optional<std::vector<XmpStep>> StepsBelow(const std::string& key,
                                               const std::string& property) {
  if (key == property) return std::vector<XmpStep>();
  if (!Below(key, property) || key[property.size()] != '/') return std::nullopt;
  std::vector<XmpStep> steps;
  size_t start = property.size() + 1;
  // The bound includes the end of the key, so that a trailing slash yields one more, empty step
  // and the key is refused. Without one, start ends at size + 1 and the loop stops.
  while (start <= key.size()) {
    const size_t slash = std::min(key.find('/', start), key.size());
    const std::optional<XmpStep> step =
        ParseStep(std::string_view(key).substr(start, slash - start));
    if (!step) return std::nullopt;
    steps.push_back(*step);
    start = slash + 1;
  }
  return steps;
}

bool IsField(const XmpStep& step, const char* uri, const char* name) {
  if (step.qualifier || step.name != name) return false;
  const std::string known = NamespaceOf(step.prefix);
  // A prefix exiv2 does not know is one the packet brought: its namespace
  // cannot be looked up, and inside the structure its local name decides.
  return known.empty() || known == uri;
}

std::string PrefixFor(const char* uri) { return Exiv2::XmpProperties::prefix(uri); }

bool IsStructDatum(const Exiv2::Xmpdatum& datum) {
  const auto* text = dynamic_cast<const Exiv2::XmpTextValue*>(&datum.value());
  return text != nullptr && text->xmpStruct() == Exiv2::XmpValue::xsStruct;
}

// An array of texts comes with an array type of its own, while one marked by AddXmpArray is a text
// value with an array mark, so both have to be asked.
bool IsArrayDatum(const Exiv2::Xmpdatum& datum) {
  const Exiv2::TypeId type = datum.typeId();
  if (type == Exiv2::xmpBag || type == Exiv2::xmpSeq || type == Exiv2::xmpAlt) return true;
  const auto* text = dynamic_cast<const Exiv2::XmpTextValue*>(&datum.value());
  return text != nullptr && text->xmpArrayType() != Exiv2::XmpValue::xaNone;
}

// Scans all datums because a structure or array may be present through its children alone, with no
// datum under its own key for findKey to find.
bool HoldsXmpProperty(const Exiv2::XmpData& xmp, const std::string& key) {
  for (const Exiv2::Xmpdatum& datum : xmp) {
    const std::string other = datum.key();
    if (other == key || Below(other, key)) return true;
  }
  return false;
}

bool EraseXmpProperty(Exiv2::XmpData* xmp, const std::string& key) {
  bool erased = false;
  // The iterator moves on only when nothing was erased, since erase already returns the one after.
  for (auto it = xmp->begin(); it != xmp->end();) {
    const std::string other = it->key();
    if (other == key || Below(other, key)) {
      it = xmp->erase(it);
      erased = true;
    } else {
      ++it;
    }
  }
  return erased;
}

void AddXmpStruct(Exiv2::XmpData* xmp, const std::string& key) {
  Exiv2::XmpTextValue value;
  value.setXmpStruct();
  xmp->add(Exiv2::XmpKey(key), &value);
}

// Only xmpSeq gives an ordered array; other types are marked as a bag. The mark holds no items:
// they are added as datums below the key.
void AddXmpArray(Exiv2::XmpData* xmp, const std::string& key, Exiv2::TypeId type) {
  Exiv2::XmpTextValue value;
  value.setXmpArrayType(type == Exiv2::xmpSeq ? Exiv2::XmpValue::xaSeq : Exiv2::XmpValue::xaBag);
  xmp->add(Exiv2::XmpKey(key), &value);
}

void AddXmpText(Exiv2::XmpData* xmp, const std::string& key, const std::string& text) {
  Exiv2::XmpTextValue value(text);
  xmp->add(Exiv2::XmpKey(key), &value);
}

std::optional<XmpItems> ReadXmpItems(const Exiv2::XmpData& xmp, const std::string& key) {
  const auto it = xmp.findKey(Exiv2::XmpKey(key));
  if (it == xmp.end()) {
    if (!HoldsXmpProperty(xmp, key)) return std::nullopt;
    XmpItems items;  // only its items' datums: an array of structures
    items.array = items.structures = true;
    return items;
  }
  XmpItems items;
  const Exiv2::TypeId type = it->typeId();
  if (type == Exiv2::xmpBag || type == Exiv2::xmpSeq || type == Exiv2::xmpAlt) {
    items.array = true;
    for (long i = 0; i < it->count(); ++i) items.items.push_back(it->toString(i));
    return items;
  }
  if (IsArrayDatum(*it)) {
    items.array = true;
    // Whether a first item has a datum of its own decides this. An array marked but empty is
    // reported with no structures and no items.
    items.structures = HoldsXmpProperty(xmp, key + "[1]");
    return items;
  }
  items.items.push_back(it->toString());
  return items;
}

// Leaves the data untouched when it already holds the same items in the same order, so that the
// caller does not take a rewrite for a change.
bool WriteXmpItems(Exiv2::XmpData* xmp, const std::string& key, Exiv2::TypeId type,
                   const std::vector<std::string>& items) {
  if (items.empty()) return EraseXmpProperty(xmp, key);
  const std::optional<XmpItems> now = ReadXmpItems(*xmp, key);
  if (now && now->array && !now->structures && now->items == items) {
    const auto it = xmp->findKey(Exiv2::XmpKey(key));
    // ReadXmpItems does not tell a bag from a sequence, so the type is compared here: equal items
    // in another kind of array are still rewritten.
    if (it != xmp->end() && it->typeId() == type) return false;
  }
  // add does not replace a datum with the same key, so the old property has to go first, along
  // with anything below it.
  EraseXmpProperty(xmp, key);
  Exiv2::XmpArrayValue value(type);
  // Each read appends to the array value instead of replacing it, which keeps the items in order.
  for (const std::string& item : items) value.read(item);
  xmp->add(Exiv2::XmpKey(key), &value);
  return true;
}

}  // namespace concord::store
