// SPDX-License-Identifier: MIT
#include "host/store/xmp_tree_repair.h"

#include <string>
#include <string_view>
#include <utility>

#include "host/store/xmp_alt_text.h"
#include "host/store/xmp_date_value.h"
#include "host/store/xmp_namespaces.h"

namespace concord::store {
namespace {

constexpr std::string_view kDcNamespace = "http://purl.org/dc/elements/1.1/";
constexpr std::string_view kExifNamespace = "http://ns.adobe.com/exif/1.0/";
constexpr std::string_view kRightsNamespace = "http://ns.adobe.com/xap/1.0/rights/";
constexpr std::string_view kMediaNamespace = "http://ns.adobe.com/xmp/1.0/DynamicMedia/";
constexpr std::string_view kMediaManagementNamespace = "http://ns.adobe.com/xap/1.0/mm/";

constexpr uint32_t kOrdered = kXmpArray | kXmpOrdered;
// A language alternative carries the flags of the plainer arrays too, so a test for kXmpArray
// alone also finds it.
constexpr uint32_t kAltText = kXmpArray | kXmpOrdered | kXmpAlternate | kXmpAltText;

// The array form Dublin Core gives each of its properties. The readers
// look the properties up by their names as written, "dc:" included.
uint32_t DcArrayForm(std::string_view name) {
  if (name == "dc:creator" || name == "dc:date") return kOrdered;
  if (name == "dc:description" || name == "dc:rights" || name == "dc:title") return kAltText;
  if (name == "dc:contributor" || name == "dc:language" || name == "dc:publisher" ||
      name == "dc:relation" || name == "dc:subject" || name == "dc:type")
    return kXmpArray;
  return 0;
}

void AddLanguage(XmpTree* tree, XmpNode* item, std::string language) {
  item->AddQualifier("xml:lang", tree->Intern(kXmlNamespace), std::move(language));
}

// Wraps a simple value in the array its property calls for: dc:creator with the text "Ann" becomes
// an ordered array whose one item is "Ann". Values that are already arrays or structures are left
// alone, even when their form is another one.
void NormalizeDcArrays(XmpTree* tree) {
  XmpNode* dc = tree->Schema(kDcNamespace);
  if (dc == nullptr) return;
  for (XmpNode& property : dc->children) {
    const uint32_t form = DcArrayForm(property.name);
    if (form == 0 || !property.IsSimple()) continue;
    XmpNode array;
    // Name and namespace are copied before the node is moved into the item, which takes over the
    // value, flags and qualifiers.
    array.name = property.name;
    array.ns = property.ns;
    array.flags = form;
    XmpNode item = std::move(property);
    item.name = kXmpItemName;
    if ((form & kXmpAltText) != 0 && (item.flags & kXmpHasLang) == 0)
      AddLanguage(tree, &item, std::string(kDefaultLanguage));
    array.children.push_back(std::move(item));
    property = std::move(array);
  }
}

// A GPS time stamp written as a time alone gets the date of the picture.
void FixGpsTimeStamp(XmpNode* exif, XmpNode* stamp) {
  XmpDateTime gps;
  if (!ParseXmpDateTime(stamp->value, &gps)) return;
  if (gps.year != 0 || gps.month != 0 || gps.day != 0) return;
  const XmpNode* other = exif->Child("exif:DateTimeOriginal");
  // The digitized date stands in only when the original one is missing. One that is present but
  // does not parse ends the attempt.
  if (other == nullptr) other = exif->Child("exif:DateTimeDigitized");
  if (other == nullptr) return;
  XmpDateTime taken;
  if (!ParseXmpDateTime(other->value, &taken)) return;
  // Only the date is taken over; the time of day stays that of the GPS stamp.
  gps.year = taken.year;
  gps.month = taken.month;
  gps.day = taken.day;
  stamp->value = FormatXmpDateTime(gps);
}

// Turns the node into the array in place and moves its old content into a single item. The comment
// must be simple, which the caller checks, as children would not be carried over. The flags are
// copied to the item before they are overwritten, since the language test below needs the old
// ones.
void UserCommentAsAltText(XmpTree* tree, XmpNode* comment) {
  XmpNode item;
  item.name = kXmpItemName;
  item.ns = comment->ns;
  item.value = std::move(comment->value);
  item.flags = comment->flags;
  item.qualifiers = std::move(comment->qualifiers);
  if ((item.flags & kXmpHasLang) == 0) AddLanguage(tree, &item, std::string(kDefaultLanguage));
  comment->value.clear();
  comment->qualifiers.clear();
  comment->flags = kAltText;
  comment->children.push_back(std::move(item));
}

void AppendLanguageItem(XmpTree* tree, XmpNode* array, std::string language, std::string text) {
  XmpNode item;
  item.name = kXmpItemName;
  item.value = std::move(text);
  // Compared before the language is moved into the qualifier, after which the string can no longer
  // be relied on.
  const bool is_default = language == kDefaultLanguage;
  AddLanguage(tree, &item, std::move(language));
  // The default text belongs at the front of a language alternative; other languages go to the
  // end.
  if (array->children.empty() || !is_default) {
    array->children.push_back(std::move(item));
  } else {
    array->children.insert(array->children.begin(), std::move(item));
  }
}

// Gives dc:rights (the one given, else the one the readers' path names) a
// default text where it has none, as the readers do; false where they
// would give up on its form.
bool SetDefaultRights(XmpTree* tree, XmpNode* rights, std::string text) {
  if (rights == nullptr) {
    XmpNode& dc = tree->SchemaMade(kDcNamespace);
    const std::string name = tree->PrefixFor(kDcNamespace) + ":rights";
    rights = dc.Child(name);
    if (rights == nullptr) {
      XmpNode made;
      made.name = name;
      made.ns = tree->Intern(kDcNamespace);
      // The alt-text flag is left out on purpose of the form check below, which accepts an empty
      // alternative and adds it.
      made.flags = kXmpArray | kXmpOrdered | kXmpAlternate;
      dc.children.push_back(std::move(made));
      rights = &dc.children.back();
    }
  }
  if ((rights->flags & kXmpAltText) == 0) {
    // An array not yet marked as alt text is taken only when it is an alternative without items;
    // anything else keeps its form and the caller is told.
    if (!rights->children.empty() || (rights->flags & kXmpAlternate) == 0) return false;
    rights->flags |= kXmpAltText;
  }
  long existing = -1;
  for (size_t i = 0; i < rights->children.size(); ++i) {
    const XmpNode& item = rights->children[i];
    if (item.qualifiers.empty() || item.qualifiers[0].name != "xml:lang") return false;
    if (item.qualifiers[0].value == kDefaultLanguage) {
      existing = static_cast<long>(i);
      break;
    }
  }
  // Brings the default item to the front by trading places with the first one; the rest keep their
  // order.
  if (existing > 0) std::swap(rights->children[0], rights->children[static_cast<size_t>(existing)]);
  // The search above stops at the default item, so the items after it have not been looked at
  // until here.
  for (const XmpNode& item : rights->children) {
    if ((item.flags & kXmpComposite) != 0 || item.qualifiers.empty() ||
        item.qualifiers[0].name != "xml:lang")
      return false;
  }
  if (existing >= 0) {
    XmpNode& default_item = rights->children[0];
    const std::string old = default_item.value;
    // Items that repeat the old default text follow the new one, while real translations stay.
    // With a default "A", an English "A" and a French "B", the new text "C" gives "C", "C" and
    // "B".
    for (size_t i = 1; i < rights->children.size(); ++i) {
      if (rights->children[i].value == old) rights->children[i].value = text;
    }
    default_item.value = std::move(text);
    return true;
  }
  AppendLanguageItem(tree, rights, std::string(kDefaultLanguage), std::move(text));
  return true;
}

// xmpDM:copyright, an audio copyright, is carried into the default text
// of dc:rights (after a blank line) and removed.
void MigrateMediaCopyright(XmpTree* tree) {
  XmpNode* media = tree->Schema(kMediaNamespace);
  if (media == nullptr) return;
  XmpNode* copyright = media->Child("xmpDM:copyright");
  if (copyright == nullptr) return;
  // A copy, because the branch below puts a blank line in front of the stored value.
  const std::string notice = copyright->value;
  XmpNode& dc = tree->SchemaMade(kDcNamespace);
  XmpNode* rights = dc.Child("dc:rights");
  bool moved = false;
  if (rights == nullptr || rights->children.empty()) {
    // The readers put the blank line before the notice itself, where it
    // stays if dc:rights turns out to have a form no text can be added to.
    copyright->value.insert(0, "\n\n");
    moved = SetDefaultRights(tree, nullptr, copyright->value);
  } else if ((rights->flags & kXmpArray) != 0) {
    long at = FindLanguageItem(*rights, kDefaultLanguage);
    moved = true;
    // Without a default item the first item's text becomes the default, and the notice is then
    // added to that. The position is looked up again because the new item was put in front.
    if (at < 0) {
      moved = SetDefaultRights(tree, rights, rights->children[0].value);
      at = FindLanguageItem(*rights, kDefaultLanguage);
    }
    if (moved) {
      std::string& text = rights->children[static_cast<size_t>(at)].value;
      // What follows the first blank line is taken as the audio notice, what precedes it as the
      // text of dc:rights. With the notice "Audio", "Mine" becomes "Mine", a blank line and
      // "Audio"; "Mine", a blank line and "Old" has "Old" replaced. A text that already ends in
      // the notice this way is not changed, so repairing twice does not add it twice.
      const size_t blank = text.find("\n\n");
      if (blank == std::string::npos) {
        if (notice != text) text += "\n\n" + notice;
      } else if (text.compare(blank + 2, std::string::npos, notice) != 0) {
        text.replace(blank + 2, std::string::npos, notice);
      }
    }
  }
  if (!moved) return;
  media = tree->Schema(kMediaNamespace);
  std::erase_if(media->children,
                [](const XmpNode& property) { return property.name == "xmpDM:copyright"; });
}

// A language alternative some writer got wrong: its items without a
// language get "x-repair" (empty ones are dropped), anything but a simple
// item is dropped.
void RepairAltText(XmpTree* tree, std::string_view schema_uri, std::string_view name) {
  XmpNode* schema = tree->Schema(schema_uri);
  if (schema == nullptr) return;
  XmpNode* array = schema->Child(name);
  // Works only on arrays not yet marked as alt text; simple values and structures are left as they
  // are.
  if (array == nullptr || (array->flags & kXmpAltText) != 0 || (array->flags & kXmpArray) == 0)
    return;
  array->flags |= kXmpOrdered | kXmpAlternate | kXmpAltText;
  // Runs from the back so that an erased item does not shift those still to be visited.
  for (size_t i = array->children.size(); i-- > 0;) {
    XmpNode& item = array->children[i];
    if (!item.IsSimple()) {
      array->children.erase(array->children.begin() + static_cast<std::ptrdiff_t>(i));
    } else if ((item.flags & kXmpHasLang) == 0) {
      if (item.value.empty()) {
        array->children.erase(array->children.begin() + static_cast<std::ptrdiff_t>(i));
      } else {
        AddLanguage(tree, &item, "x-repair");
      }
    }
  }
}

// Anything that starts with "uuid:" passes. A bare name must have 36 characters, digits and
// lowercase letters, with hyphens only at offsets 8, 13, 18 and 23; capitals are refused.
bool LooksLikeUuid(const std::string& name) {
  if (name.compare(0, 5, "uuid:") == 0) return true;
  if (name.size() != 36) return false;
  for (size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    if (c == '-') {
      if (i == 8 || i == 13 || i == 18 || i == 23) continue;
      return false;
    }
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z'))) return false;
  }
  return true;
}

// Old writers named the instance by rdf:about; it becomes
// xmpMM:InstanceID, replacing any there is.
void InstanceFromAbout(XmpTree* tree) {
  if (tree->about.empty() || !LooksLikeUuid(tree->about)) return;
  XmpNode& schema = tree->SchemaMade(kMediaManagementNamespace);
  const std::string name = tree->PrefixFor(kMediaManagementNamespace) + ":InstanceID";
  XmpNode* id = schema.Child(name);
  if (id == nullptr) {
    XmpNode made;
    made.name = name;
    made.ns = tree->Intern(kMediaManagementNamespace);
    schema.children.push_back(std::move(made));
    id = &schema.children.back();
  }
  // An InstanceID that was there may have been an array or carried qualifiers, so everything is
  // reset to leave a plain text.
  id->flags = 0;
  id->value = std::move(tree->about);
  id->children.clear();
  id->qualifiers.clear();
  // The identifier now lives in InstanceID alone, and a moved-from string is not sure to be empty.
  tree->about.clear();
}

}  // namespace

void RepairXmpTree(XmpTree* tree) {
  NormalizeDcArrays(tree);
  if (XmpNode* exif = tree->Schema(kExifNamespace)) {
    if (XmpNode* stamp = exif->Child("exif:GPSTimeStamp")) FixGpsTimeStamp(exif, stamp);
    XmpNode* comment = exif->Child("exif:UserComment");
    if (comment != nullptr && comment->IsSimple()) UserCommentAsAltText(tree, comment);
  }
  MigrateMediaCopyright(tree);
  if (XmpNode* dc = tree->Schema(kDcNamespace)) {
    // Keywords have no order, so whatever kind of array they were written as becomes a plain bag.
    if (XmpNode* subject = dc->Child("dc:subject"))
      subject->flags &= ~(kXmpOrdered | kXmpAlternate | kXmpAltText);
  }
  RepairAltText(tree, kDcNamespace, "dc:description");
  RepairAltText(tree, kDcNamespace, "dc:rights");
  RepairAltText(tree, kDcNamespace, "dc:title");
  RepairAltText(tree, kRightsNamespace, "xmpRights:UsageTerms");
  RepairAltText(tree, kExifNamespace, "exif:UserComment");
  InstanceFromAbout(tree);
  tree->RemoveEmptySchemas();
}

}  // namespace concord::store
