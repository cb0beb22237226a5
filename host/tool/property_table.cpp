// SPDX-License-Identifier: MIT
#include "host/tool/property_table.h"

#include <array>

#include "host/formats/ascii_case.h"

namespace concord::tool {
namespace {

// Holds one constant row per metadata property and answers questions about it: look-up by name,
// which form has a query path, which path to use and what a form is called in messages. Rows are
// filled by position, so each must follow the field order of Property, with nullptr where a form
// has no path. Callers share this one array, and reconcile.cpp compares properties by address, so
// a copied row would not count as the same property. The size must change with the rows: one too
// many does not compile, one too few leaves a zeroed row with a null name.
constexpr std::array<Property, 16> kProperties = {{
    {"Copyright", nullptr, ValueKind::kText, u"/$(XMP)/<xmpalt>dc:rights['x-default']",
     u"/$(EXIF)/{uint=0x8298}", u"/$(IPTC)/{int=116}", nullptr, 128, "the copyright notice",
     "Copyright 0x8298, Exif sub-directory (a copy in the first directory is kept in step)",
     "2:116 Copyright Notice", "dc:rights, x-default"},
    {"Creator", "Artist", ValueKind::kList, u"/$(XMP)/<xmpseq>dc:creator", u"/$(IFD)/{uint=0x013b}",
     u"/$(IPTC)/{int=80}", nullptr, 32, "the creators, a list (Exif joins them with \";\")",
     "Artist 0x013B, first directory, items joined by \"; \"", "2:80 By-line, one per item",
     "dc:creator (Seq)"},
    {"Description", "Caption", ValueKind::kText, u"/$(XMP)/<xmpalt>dc:description['x-default']",
     u"/$(IFD)/{ushort=270}", u"/$(IPTC)/{int=120}", nullptr, 2000, "the description or caption",
     "ImageDescription 0x010E, first directory", "2:120 Caption/Abstract",
     "dc:description, x-default"},
    {"Keywords", "Subject", ValueKind::kList, u"/$(XMP)/<xmpbag>dc:subject", nullptr,
     u"/$(IPTC)/{int=25}", nullptr, 64, "the keywords, a list (no Exif form)", "-",
     "2:25 Keywords, one per item", "dc:subject (Bag)"},
    {"DateTimeOriginal", nullptr, ValueKind::kDate, u"/$(XMP)/photoshop:CreateDate",
     u"/$(EXIF)/{uint=0x9003}", u"/$(IPTC)/{int=55}", u"/$(IPTC)/{int=60}", 0,
     "when the picture was taken",
     "DateTimeOriginal 0x9003, its zone in OffsetTimeOriginal 0x9011 (none without it), and "
     "SubSecTimeOriginal 0x9291",
     "2:55 Date Created and 2:60 Time Created", "photoshop:DateCreated"},
    {"CreateDate", "DateTimeDigitized", ValueKind::kDate, u"/$(XMP)/photoshop:DateCreated",
     u"/$(EXIF)/{uint=0x9004}", u"/$(IPTC)/{int=62}", u"/$(IPTC)/{int=63}", 0,
     "when the picture was digitised",
     "DateTimeDigitized 0x9004, its zone in OffsetTimeDigitized 0x9012 (none without it), and "
     "SubSecTimeDigitized 0x9292",
     "2:62 Digital Creation Date and 2:63 Digital Creation Time", "xmp:CreateDate"},
    {"ModifyDate", nullptr, ValueKind::kDate, u"/$(XMP)/xmp:ModifyDate", u"/$(IFD)/{uint=0x0132}",
     nullptr, nullptr, 0, "when the file was last changed (stamped by every save)",
     "DateTime 0x0132, first directory, its zone in OffsetTime 0x9010 (none without it), and "
     "SubSecTime 0x9290",
     "-", "xmp:ModifyDate"},
    {"Orientation", nullptr, ValueKind::kOrientation, nullptr, u"/$(IFD)/{uint=0x0112}", nullptr,
     nullptr, 0, "the Exif orientation, 1 to 8", "Orientation 0x0112, first directory", "-", "-"},
    {"Rating", nullptr, ValueKind::kRating, u"/$(XMP)/xmp:Rating", nullptr, nullptr, nullptr, 0,
     "the rating, -1 or 0 to 5 (XMP only)", "-", "-", "xmp:Rating"},
    {"City", nullptr, ValueKind::kText, u"/$(XMP)/photoshop:City", nullptr, u"/$(IPTC)/{int=90}",
     nullptr, 32, "the city shown", "-", "2:90 City", "photoshop:City"},
    {"State", "Province", ValueKind::kText, u"/$(XMP)/photoshop:State", nullptr,
     u"/$(IPTC)/{int=95}", nullptr, 32, "the state or province", "-", "2:95 Province/State",
     "photoshop:State"},
    {"Country", nullptr, ValueKind::kText, u"/$(XMP)/photoshop:Country", nullptr,
     u"/$(IPTC)/{int=101}", nullptr, 64, "the country", "-", "2:101 Country/Primary Location Name",
     "photoshop:Country"},
    {"Location", "Sublocation", ValueKind::kText, u"/$(XMP)/Iptc4xmpCore:Location", nullptr,
     u"/$(IPTC)/{int=92}", nullptr, 32, "the sublocation", "-", "2:92 Sub-location",
     "Iptc4xmpCore:Location"},
    {"LocationCreated", "GPSPosition", ValueKind::kLocationCreated, nullptr,
     u"/$(GPS)/{uint=0x8825}", nullptr, nullptr, 0,
     "the Exif GPS position: LATITUDE, LONGITUDE[, ALTITUDE]",
     "GPSLatitude, GPSLongitude, GPSAltitude and their Ref tags, GPS directory", "-", "-"},
    {"HierarchicalKeywords", "HierarchicalSubject", ValueKind::kKeywordTree, nullptr, nullptr,
     nullptr, nullptr, 0,
     "the keyword tree, a list of paths with \"|\" between levels (Places|France|Paris); each "
     "path's leaf is among the Keywords",
     "-", "-",
     "lr:hierarchicalSubject (Bag, levels joined by \"|\") and mwg-kw:Keywords (the tree) always, "
     "digiKam:TagsList (Seq) and MicrosoftPhoto:LastKeywordXMP (Bag, levels joined by \"/\") "
     "where the file has them; the leaves in dc:subject and IPTC 2:25 (Keywords), and in Exif "
     "XPKeywords where the file has it"},
    {"Regions", "RegionInfo", ValueKind::kRegions, nullptr, nullptr, nullptr, nullptr, 0,
     "the named areas (faces, pets, focus, bar codes), a list of NAME@X,Y,W,H[,TYPE]: the "
     "top-left corner and the size as fractions of the image as shown",
     "-", "-",
     "mwg-rs:Regions (centre and size of the image as stored, with AppliedToDimensions) always, "
     "MP:RegionInfo (top-left corner and size, faces only) where the file has it; the faces' "
     "names in Iptc4xmpExt:PersonInImage"},
}};

// A row without an alias has nullptr in b. Testing that first keeps the null pointer out of the
// comparison and makes a missing alias match nothing, not even an empty name.
bool SameName(std::string_view a, const char* b) {
  return b != nullptr && formats::EqualsIgnoringAsciiCase(a, b);
}

}  // namespace

// The span is a view of the constant array, so it and the addresses of its elements stay valid for
// the life of the program.
std::span<const Property> Properties() { return kProperties; }

// Scans the rows in table order and stops at the first whose name or alias matches, so "caption"
// gives the Description row through its alias. A name or alias used in two rows would always
// resolve to the earlier one, so new ones must be unique across both columns, whatever their case.
const Property* FindProperty(std::string_view name) {
  for (const Property& property : kProperties) {
    if (SameName(name, property.name) || SameName(name, property.alias)) return &property;
  }
  return nullptr;
}

// Only the kinds the host handles itself are listed. A new ValueKind therefore counts as
// reconciled until it is added here, and reconcile.cpp would then read it and write it back
// through the policy, which needs an XMP path in its row.
bool ReconciledByPolicy(const Property& property) {
  switch (property.kind) {
    case ValueKind::kOrientation:
    case ValueKind::kLocationCreated:
    case ValueKind::kKeywordTree:
    case ValueKind::kRegions:
      return false;
    default:
      return true;
  }
}

// Decided by kind alone, independently of who reconciles the property: Creator takes items and
// goes through the policy, while the keyword tree takes items and does not.
bool TakesItems(const Property& property) {
  return property.kind == ValueKind::kList || property.kind == ValueKind::kKeywordTree ||
         property.kind == ValueKind::kRegions;
}

// Looks at the property's own path without the fallback to XMP that PathFor makes: Keywords has no
// Exif path, so kExif gives false here although PathFor still returns its dc:subject path.
bool HasForm(const Property& property, Form form) {
  switch (form) {
    case Form::kXmp:
      return property.xmp != nullptr;
    case Form::kExif:
      return property.exif != nullptr;
    case Form::kIptc:
      return property.iptc != nullptr;
    default:
      return false;  // the host's own forms, which no query path reaches
  }
}

// A form without a path of its own falls through to the XMP path: City asked for in Exif gives
// photoshop:City. The result is nullptr when the row has no XMP path either, as for the keyword
// tree in every form, so only reconciled properties can be used unchecked.
const char16_t* PathFor(const Property& property, Form form) {
  switch (form) {
    case Form::kExif:
      if (property.exif != nullptr) return property.exif;
      break;
    case Form::kIptc:
      if (property.iptc != nullptr) return property.iptc;
      break;
    default:
      break;
  }
  return property.xmp;
}

// For a reconciled property this must make the same choice as PathFor, so that a form named beside
// a path is the one the path leads to: Rating asked for in IPTC gives kXmp, matching its
// xmp:Rating path. A change to the fallback in one belongs in the other too.
Form PathForm(const Property& property, Form form) {
  if (HasForm(property, form)) return form;
  return property.xmp != nullptr ? Form::kXmp : Form::kExif;
}

// The switch has no default, so a compiler that warns about unhandled enumerators can point out a
// form added without a name.
const char* FormName(Form form) {
  switch (form) {
    case Form::kXmp:
      return "XMP";
    case Form::kExif:
      return "Exif";
    case Form::kIptc:
      return "IPTC";
    case Form::kLrHierarchy:
      return "lr:hierarchicalSubject";
    case Form::kMwgKeywords:
      return "mwg-kw:Keywords";
    case Form::kDigiKamTags:
      return "digiKam:TagsList";
    case Form::kMicrosoftTags:
      return "MicrosoftPhoto:LastKeywordXMP";
    case Form::kFlatKeywords:
      return "Keywords";
    case Form::kXpKeywords:
      return "XPKeywords";
    case Form::kMwgRegions:
      return "mwg-rs:Regions";
    case Form::kMpRegions:
      return "MP:RegionInfo";
    case Form::kPeopleShown:
      return "Iptc4xmpExt:PersonInImage";
  }
  // Reached only with a value that is none of the enumerators above; callers build strings from
  // the result, so it must not be null.
  return "?";
}

}  // namespace concord::tool
