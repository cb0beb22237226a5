// SPDX-License-Identifier: MIT
// Reading, writing and removing one property of one file: the twelve the
// policy reconciles through its query paths, orientation and location
// created through the store's own operations, the keyword tree and the
// regions through structured_property.h.
#ifndef CONCORD_HOST_TOOL_PROPERTY_IO_H_
#define CONCORD_HOST_TOOL_PROPERTY_IO_H_

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "concord/concord.h"
#include "host/store/exiv_store.h"
#include "host/tool/command_line.h"
#include "host/tool/policy_session.h"
#include "host/tool/property_table.h"

namespace concord::tool {

// A text kept once however often the value holding it is copied: the
// snapshots before and after a change, and a check's comparisons, share a
// long description instead of each holding its own (a 50 MB one is 100 MB
// as UTF-16).
class SharedText {
 public:
  SharedText() = default;
  SharedText(std::u16string text)  // NOLINT: stands in for a std::u16string
      : text_(text.empty() ? nullptr : std::make_shared<const std::u16string>(std::move(text))) {}
  SharedText(const char16_t* text) : SharedText(std::u16string(text)) {}  // NOLINT

  const std::u16string& str() const { return text_ ? *text_ : Empty(); }
  operator const std::u16string&() const { return str(); }  // NOLINT
  operator std::u16string_view() const { return str(); }    // NOLINT
  bool empty() const { return str().empty(); }
  size_t size() const { return str().size(); }
  const char16_t* c_str() const { return str().c_str(); }

  SharedText& operator+=(std::u16string_view more) {
    std::u16string joined = str();
    joined += more;
    return *this = SharedText(std::move(joined));
  }
  SharedText& operator+=(char16_t more) { return *this += std::u16string_view(&more, 1); }

  friend bool operator==(const SharedText& a, const SharedText& b) {
    return a.text_ == b.text_ || a.str() == b.str();
  }
  friend bool operator==(const SharedText& a, std::u16string_view b) { return a.str() == b; }

 private:
  static const std::u16string& Empty() {
    static const std::u16string empty;
    return empty;
  }
  std::shared_ptr<const std::u16string> text_;
};

struct PropertyValue {
  bool present = false;
  bool is_list = false;  // items holds the value
  SharedText text;       // everything else, as text
  std::vector<std::u16string> items;

  bool operator==(const PropertyValue&) const = default;
};

// The value in double quotes, a list as ["a", "b"]: as check and --dry-run
// print values.
std::string QuotedValue(const PropertyValue& value);

// A read whose code is negative failed; an absent property is not a
// failure (present is false).
struct ReadResult {
  int32_t code = MX_S_OK;
  PropertyValue value;
};

// The policy's read through the form's path (its XMP path when the
// property has none in that form). A date read through IPTC gives the date
// and time datasets side by side: "20100131 101530+0100".
ReadResult ReadReconciled(PolicySession& policy, CmxMetadataStore_i* store,
                          const Property& property, Form form);

// Orientation and location created, from the file's Exif (from the sidecar
// first, for a file whose changes go to one); the keyword tree and the
// regions from their trusted form.
PropertyValue ReadHostProperty(store::ExivStore& store, const Property& property);
// The copy of one the file's own XMP keeps (the orientation's
// tiff:Orientation), or a sidecar keeps (its orientation and position);
// nothing for the others.
PropertyValue ReadHostXmpCopy(store::ExivStore& store, const Property& property);
// Brings that copy into step with the Exif value; false with *reason set when
// the store refuses.
bool FollowHostCopies(store::ExivStore& store, const Property& property, std::string* reason);

// Any property; the copyright of the first image directory when no form
// the policy reads holds one.
ReadResult ReadProperty(PolicySession& policy, store::ExivStore& store, const Property& property,
                        Form form);

// True for the codes with which a read reports an absent property.
bool IsAbsent(int32_t code);

// Writes the user's edit of one property (the copyright also to the first
// image directory's copy, when the file has one); false with *reason set on
// failure.
bool ApplyEdit(PolicySession& policy, store::ExivStore& store, const Edit& edit, Form form,
               std::string* reason);

// Writes a value read from the file back through the property's XMP path,
// so that the policy spreads it to every form (and the copyright to the
// first image directory's copy).
bool WriteBack(PolicySession& policy, store::ExivStore& store, const Property& property,
               const PropertyValue& value, std::string* reason);

// Removes the property from every form that holds it (the copyright also
// from the first image directory); nothing to remove is not a failure.
bool RemoveProperty(PolicySession& policy, store::ExivStore& store, const Property& property,
                    Form form, std::string* reason);

}  // namespace concord::tool

#endif  // CONCORD_HOST_TOOL_PROPERTY_IO_H_
