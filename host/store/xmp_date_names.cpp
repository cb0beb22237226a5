// SPDX-License-Identifier: MIT
#include "host/store/xmp_date_names.h"

#include <memory>
#include <string>

#include "host/store/xmp_values.h"

namespace concord::store {
namespace {

// exiv2's keys of the three properties involved.
constexpr const char* kPhotoshopCreateDate = "Xmp.photoshop.CreateDate";
// This one name has two meanings: the digitised date in the earlier layout and the taken date in
// the standard one. The order of the moves below depends on it.
constexpr const char* kPhotoshopDateCreated = "Xmp.photoshop.DateCreated";
constexpr const char* kXmpCreateDate = "Xmp.xmp.CreateDate";

// A simple property under its conventional prefix and name.
StoreItem Named(const StoreItem& asked, const char* prefix, const char* name) {
  StoreItem item = asked;
  item.prefix = prefix;
  item.name = name;
  return item;
}

// Empty for an item that is not XMP, is the root or has no key; FileDateItem then hands the item
// back unchanged.
std::string KeyOf(const StoreItem& item) {
  std::string key;
  if (item.form != StoreForm::kXmp || item.root || CMX_FAILED(XmpKeyOf(item, &key))) return {};
  return key;
}

// Every datum of the property: the property and anything below it.
void Erase(Exiv2::XmpData* xmp, const std::string& key) {
  for (auto it = xmp->begin(); it != xmp->end();) {
    const std::string each = it->key();
    // The next character must open a step, so a longer name that merely starts with the key is
    // kept.
    const bool below = each.size() > key.size() && each.compare(0, key.size(), key) == 0 &&
                       (each[key.size()] == '/' || each[key.size()] == '[');
    it = each == key || below ? xmp->erase(it) : std::next(it);
  }
}

// The value of a simple property, or null.
std::unique_ptr<Exiv2::Value> ValueOf(Exiv2::XmpData& xmp, const char* key) {
  const auto it = xmp.findKey(Exiv2::XmpKey(key));
  if (it == xmp.end()) return nullptr;
  // getValue returns a copy, which stays valid after the datum is erased.
  return it->getValue();
}

}  // namespace

bool HoldsEarlierDateNames(const XmpPacket& xmp) {
  return xmp.Find(kPhotoshopCreateDate) != xmp.Data().end();
}

// The names are mapped one step only: photoshop:CreateDate becomes photoshop:DateCreated and is
// not carried on to xmp:CreateDate.
StoreItem FileDateItem(const XmpPacket& xmp, const StoreItem& item) {
  const std::string key = KeyOf(item);
  if (key.empty() || HoldsEarlierDateNames(xmp)) return item;
  if (key == kPhotoshopCreateDate) return Named(item, "photoshop", "DateCreated");
  if (key == kPhotoshopDateCreated) return Named(item, "xmp", "CreateDate");
  return item;
}

bool MoveToStandardDateNames(Exiv2::XmpData* xmp) {
  std::unique_ptr<Exiv2::Value> taken = ValueOf(*xmp, kPhotoshopCreateDate);
  if (taken == nullptr) return false;
  // Both dates are copied out before anything is erased, as photoshop:DateCreated is read and then
  // overwritten. With 2001 taken and 2005 digitised, it ends as 2001 and xmp:CreateDate as 2005.
  std::unique_ptr<Exiv2::Value> digitised = ValueOf(*xmp, kPhotoshopDateCreated);
  Erase(xmp, kXmpCreateDate);
  if (digitised != nullptr) xmp->add(Exiv2::XmpKey(kXmpCreateDate), digitised.get());
  Erase(xmp, kPhotoshopDateCreated);
  xmp->add(Exiv2::XmpKey(kPhotoshopDateCreated), taken.get());
  // Removing this key is what ends the earlier layout, so a second call changes nothing.
  Erase(xmp, kPhotoshopCreateDate);
  return true;
}

}  // namespace concord::store
