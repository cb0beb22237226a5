// SPDX-License-Identifier: MIT
#include "host/store/xmp_region_forms.h"

#include <charconv>
#include <cmath>
#include <map>

#include "host/formats/ascii_case.h"
#include "host/store/xmp_struct_path.h"

namespace concord::store {
namespace {

// Turns image regions kept in XMP metadata into a common list of rectangles and writes such a list
// back, in either of two layouts. Reading runs in two passes: Collect sorts copies of the datums
// by their place below the property, and Convert makes regions, a count of items kept aside and a
// list of faults from them. Writing starts with the same two passes, compares the result with what
// is given, and erases and rebuilds the property when they differ. The copies made before the
// erase supply the fields and items that the given regions do not cover. In memory an area is a
// top-left corner and a size in fractions of the image, whatever the layout stores.
constexpr const char* kMwgRegionsUri = "http://www.metadataworkinggroup.com/schemas/regions/";
constexpr const char* kAreaUri = "http://ns.adobe.com/xmp/sType/Area#";
constexpr const char* kDimensionsUri = "http://ns.adobe.com/xap/1.0/sType/Dimensions#";
constexpr const char* kMpRegionInfoUri = "http://ns.microsoft.com/photo/1.2/t/RegionInfo#";
constexpr const char* kMpRegionUri = "http://ns.microsoft.com/photo/1.2/t/Region#";
constexpr const char* kIptcExtensionUri = "http://iptc.org/std/Iptc4xmpExt/2008-02-29/";

// Where each form keeps its list: the property, and its list field.
struct Shape {
  const char* property;
  const char* list_uri;
  const char* list_name;
  const char* item_uri;  // of the fields of each region
};

Shape ShapeOf(RegionForm form) {
  if (form == RegionForm::kMwg)
    return {"Xmp.mwg-rs.Regions", kMwgRegionsUri, "RegionList", kMwgRegionsUri};
  return {"Xmp.MP.RegionInfo", kMpRegionInfoUri, "Regions", kMpRegionUri};
}

// One datum below the property, copied, with its steps.
struct Held {
  // A copy and not a reference, because WriteRegionForm erases the property and then adds these
  // datums again.
  Exiv2::Xmpdatum datum;
  std::vector<XmpStep> steps;
};

// What the form holds, sorted: the regions' datums by index, the
// AppliedToDimensions datums, and the rest.
struct Collected {
  bool present = false;
  // Both flags start true, so a property whose own datum or list datum is absent is not reported
  // as malformed.
  bool root_is_struct = true;
  bool list_is_array = true;
  // Keyed by the item's index in the array, so a walk over the map follows list order even when
  // the datums come in another order.
  std::map<uint32_t, std::vector<Held>> items;
  std::vector<Held> applied;
  std::vector<Held> others;
};

Collected Collect(const Exiv2::XmpData& xmp, RegionForm form) {
  const Shape shape = ShapeOf(form);
  Collected collected;
  for (const Exiv2::Xmpdatum& datum : xmp) {
    // No value means the key lies outside the property, while an empty vector means the datum is
    // the property itself.
    std::optional<std::vector<XmpStep>> steps = StepsBelow(datum.key(), shape.property);
    if (!steps) continue;
    collected.present = true;
    if (steps->empty()) {
      collected.root_is_struct = IsStructDatum(datum);
      continue;
    }
    const XmpStep& first = steps->front();
    if (IsField(first, shape.list_uri, shape.list_name)) {
      // Index 0 marks a step that names the list and not one of its items. A datum deeper down
      // without an index, such as a plain field below the list, therefore also shows that the list
      // is no array.
      if (first.index == 0) {
        collected.list_is_array =
            collected.list_is_array && steps->size() == 1 && IsArrayDatum(datum);
      } else {
        collected.items[first.index].push_back(Held{datum, std::move(*steps)});
      }
    } else if (form == RegionForm::kMwg && IsField(first, kMwgRegionsUri, "AppliedToDimensions")) {
      collected.applied.push_back(Held{datum, std::move(*steps)});
    } else {
      // Whatever has no meaning here is kept so that a rewrite can put it back under its old key.
      collected.others.push_back(Held{datum, std::move(*steps)});
    }
  }
  return collected;
}

// Parses the whole text or gives nullopt. " +0.25 " gives 0.25, while "0.25px", "0,25" and blank
// text are refused.
std::optional<double> Number(const std::string& text) {
  std::string_view view = text;
  while (!view.empty() && (view.front() == ' ' || view.front() == '\t')) view.remove_prefix(1);
  while (!view.empty() && (view.back() == ' ' || view.back() == '\t')) view.remove_suffix(1);
  // std::from_chars accepts a leading minus but no plus.
  if (!view.empty() && view.front() == '+') view.remove_prefix(1);
  if (view.empty()) return std::nullopt;
  double value = 0;
  const auto done = std::from_chars(view.data(), view.data() + view.size(), value);
  // The end pointer catches trailing characters, and isfinite catches "inf" and "nan", which
  // from_chars parses without an error.
  if (done.ec != std::errc() || done.ptr != view.data() + view.size() || !std::isfinite(value))
    return std::nullopt;
  return value;
}

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

std::string RegionLabel(uint32_t index, const std::string& name) {
  return "region " + std::to_string(index) + (name.empty() ? "" : " (" + Quoted(name) + ")");
}

// The text of the field (namespace uri, name) at the given depth below an
// item (1: the item's own field; 2: a field of its field `outer`).
std::optional<std::string> FieldText(const std::vector<Held>& datums, const char* uri,
                                     const char* name, const char* outer_uri = nullptr,
                                     const char* outer = nullptr) {
  // The first match wins. The step count must match exactly, so a datum nested below the wanted
  // field is not taken for the field itself.
  for (const Held& held : datums) {
    const std::vector<XmpStep>& steps = held.steps;
    if (outer == nullptr) {
      if (steps.size() == 2 && IsField(steps[1], uri, name)) return held.datum.toString();
    } else if (steps.size() == 3 && IsField(steps[1], outer_uri, outer) &&
               IsField(steps[2], uri, name)) {
      return held.datum.toString();
    }
  }
  return std::nullopt;
}

// One region of the list: a rectangle, nullopt for one kept aside, or a
// fault in *fault.
std::optional<ImageRegion> MwgRegion(uint32_t index, const std::vector<Held>& datums,
                                     const std::optional<ImageSize>& applied,
                                     const std::optional<std::string>& applied_unit,
                                     std::string* fault) {
  // A nullopt return has two meanings, told apart by *fault: left empty, the item is kept aside;
  // filled, it is faulty.
  ImageRegion region;
  region.name = FieldText(datums, kMwgRegionsUri, "Name").value_or("");
  region.type = FieldText(datums, kMwgRegionsUri, "Type").value_or("");
  region.description = FieldText(datums, kMwgRegionsUri, "Description").value_or("");
  const std::string label = RegionLabel(index, region.name);
  auto area = [&](const char* field) {
    return FieldText(datums, kAreaUri, field, kMwgRegionsUri, "Area");
  };
  const std::optional<std::string> x = area("x"), y = area("y"), w = area("w"), h = area("h");
  // A "d" field marks an area given by a diameter, even beside a width and height. With x and y
  // present the item is kept aside, so x, y and d alone give no fault; without a centre there is
  // nothing to place, and that is one.
  if (area("d") || !w || !h) {
    if (x && y) return std::nullopt;  // a point or a circle
    *fault = label + " has no area";
    return std::nullopt;
  }
  if (!x || !y) {
    *fault = label + " has an area without its centre (stArea:x, stArea:y)";
    return std::nullopt;
  }
  double numbers[4];
  const std::optional<std::string>* texts[4] = {&x, &y, &w, &h};
  for (size_t i = 0; i < 4; ++i) {
    const std::optional<double> number = Number(**texts[i]);
    if (!number) {
      *fault = label + " has the area value " + Quoted(**texts[i]) + ", which is not a number";
      return std::nullopt;
    }
    numbers[i] = *number;
  }
  // An area that names no unit is read as fractions.
  const std::string unit = area("unit").value_or("normalized");
  if (unit == "pixel") {
    // Pixels of the image the regions were drawn on: its size makes them
    // fractions, whatever the size of the image now.
    if (!applied || applied_unit.value_or("pixel") != "pixel") {
      *fault = label + " has its area in pixels, and AppliedToDimensions gives no size in pixels";
      return std::nullopt;
    }
    // x and w scale by the width, y and h by the height. With a size of 1920 x 1080, x = 960
    // becomes 0.5 and h = 270 becomes 0.25. Convert accepts no size that is zero or negative, so
    // the divisor is above zero.
    numbers[0] /= applied->w, numbers[2] /= applied->w;
    numbers[1] /= applied->h, numbers[3] /= applied->h;
  } else if (unit != "normalized") {
    *fault = label + " has its area in " + Quoted(unit) + ", neither normalized nor pixel";
    return std::nullopt;
  }
  // The stored point is the centre, so half the size comes off: x = 0.5 with w = 0.2 gives a left
  // edge of 0.4.
  region.area =
      RegionArea{numbers[0] - numbers[2] / 2, numbers[1] - numbers[3] / 2, numbers[2], numbers[3]};
  // Checked after the conversion to fractions, so pixel and normalized areas meet the same test.
  // An empty string means the area is good.
  if (const std::string wrong = AreaFault(region.area); !wrong.empty()) {
    *fault = label + " is not inside the image: " + wrong;
    return std::nullopt;
  }
  return region;
}

std::optional<ImageRegion> MpRegion(uint32_t index, const std::vector<Held>& datums,
                                    std::string* fault) {
  ImageRegion region;
  region.name = FieldText(datums, kMpRegionUri, "PersonDisplayName").value_or("");
  region.type = kFaceType;  // the form holds people
  const std::optional<std::string> rectangle = FieldText(datums, kMpRegionUri, "Rectangle");
  if (!rectangle) return std::nullopt;  // a person named without an area
  const std::string label = RegionLabel(index, region.name);
  double numbers[4];
  size_t count = 0;
  size_t start = 0;
  // Splits at the commas. "0.1, 0.2, 0.3, 0.4" gives four numbers, with the blanks dropped by
  // Number; a trailing comma leaves an empty last piece, which fails.
  for (;;) {
    const size_t comma = rectangle->find(',', start);
    // The count is tested before parsing, so a fifth piece becomes a fault and never reaches
    // numbers[4]. For the last piece comma is npos, and substr cuts the overlong length at the end
    // of the text.
    const std::optional<double> number =
        count < 4 ? Number(rectangle->substr(start, comma - start)) : std::nullopt;
    if (!number) {
      *fault = label + " has the rectangle " + Quoted(*rectangle) + ", which is not x, y, w, h";
      return std::nullopt;
    }
    numbers[count++] = *number;
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  // Fewer than four pieces that all parsed.
  if (count != 4) {
    *fault = label + " has the rectangle " + Quoted(*rectangle) + ", which is not x, y, w, h";
    return std::nullopt;
  }
  // Taken over as they stand: this form stores the top-left corner, not the centre.
  region.area = RegionArea{numbers[0], numbers[1], numbers[2], numbers[3]};
  if (const std::string wrong = AreaFault(region.area); !wrong.empty()) {
    *fault = label + " is not inside the image: " + wrong;
    return std::nullopt;
  }
  return region;
}

// The form read, and each item's region (nullopt: kept aside or faulty).
struct Converted {
  RegionFormRead read;
  // Has an entry for each item collected, so a writer can tell the items that became rectangles
  // from those to carry over untouched.
  std::map<uint32_t, std::optional<ImageRegion>> by_index;
};

// Faults gather in read.faults and do not stop the reading, so one bad item leaves the others
// readable.
Converted Convert(const Collected& collected, RegionForm form) {
  Converted out;
  RegionFormRead& read = out.read;
  read.form = form;
  read.present = collected.present;
  const std::string name = RegionFormName(form);
  if (!collected.present) return out;
  if (!collected.root_is_struct) read.faults.push_back(name + " is not a structure");
  if (!collected.list_is_array) {
    read.faults.push_back(name + " holds its " + ShapeOf(form).list_name + " as no list");
  }
  // The size must be settled before the items are walked, since MwgRegion needs it for areas in
  // pixels.
  std::optional<std::string> applied_unit;
  if (form == RegionForm::kMwg && !collected.applied.empty()) {
    // FieldText fits here as well, because a size field lies two steps below the property, just as
    // a field of a list item does.
    const std::optional<std::string> w = FieldText(collected.applied, kDimensionsUri, "w");
    const std::optional<std::string> h = FieldText(collected.applied, kDimensionsUri, "h");
    applied_unit = FieldText(collected.applied, kDimensionsUri, "unit");
    const std::optional<double> wn = w ? Number(*w) : std::nullopt;
    const std::optional<double> hn = h ? Number(*h) : std::nullopt;
    if (wn && hn && *wn > 0 && *hn > 0) {
      read.applied = ImageSize{*wn, *hn};
    } else {
      read.faults.push_back(name + " has AppliedToDimensions " + Quoted(w.value_or("")) + " x " +
                            Quoted(h.value_or("")) + ", which is no image size");
    }
  }
  for (const auto& [index, datums] : collected.items) {
    std::string fault;
    std::optional<ImageRegion> region =
        form == RegionForm::kMwg ? MwgRegion(index, datums, read.applied, applied_unit, &fault)
                                 : MpRegion(index, datums, &fault);
    // The fault is tested first, because a faulty item and one kept aside both come back as
    // nullopt.
    if (!fault.empty()) {
      read.faults.push_back(name + " " + fault);
    } else if (region) {
      read.regions.push_back(*region);
    } else {
      ++read.kept_aside;
    }
    // Moves the region out, so this has to follow the copy into read.regions.
    out.by_index.emplace(index, std::move(region));
  }
  return out;
}

// A region given anew stands for one the form holds: the same, and without
// a description of its own or with the same one (a form without
// descriptions cannot give one, and takes none away).
bool StandsFor(const ImageRegion& given, const ImageRegion& held) {
  return SameRegion(given, held) &&
         (given.description.empty() || given.description == held.description);
}

// Compares by position, so the same regions in another order count as a change. StandsFor is not
// symmetric: the given region goes first.
bool SameRegions(const std::vector<ImageRegion>& held, const std::vector<ImageRegion>& given) {
  if (held.size() != given.size()) return false;
  for (size_t i = 0; i < held.size(); ++i) {
    if (!StandsFor(given[i], held[i])) return false;
  }
  return true;
}

// Two missing sizes are equal; a missing one and a present one are not.
bool SameSize(const std::optional<ImageSize>& a, const std::optional<ImageSize>& b) {
  if (!a || !b) return !a && !b;
  return a->w == b->w && a->h == b->h;
}

// 1920.0 becomes "1920", while 1920.5 goes to FractionText. The bound keeps the cast well inside
// the range of long long.
std::string WholeNumber(double value) {
  if (value == std::floor(value) && std::fabs(value) < 1e15)
    return std::to_string(static_cast<long long>(value));
  return FractionText(value);
}

// Whether the datum is one of the fields the region given makes anew.
bool MadeAfresh(const Held& held, RegionForm form, const ImageRegion& given) {
  // WriteRegion adds the struct datum of the item itself, so the old one must not be copied as
  // well.
  if (held.steps.size() == 1) return true;  // the item's own datum
  const XmpStep& field = held.steps[1];
  if (form == RegionForm::kMwg) {
    // Testing the step just below the item covers whatever lies under Area too. An old description
    // counts as made anew when the given region brings one; otherwise it is copied over.
    return IsField(field, kMwgRegionsUri, "Name") || IsField(field, kMwgRegionsUri, "Type") ||
           (IsField(field, kMwgRegionsUri, "Description") && !given.description.empty()) ||
           IsField(field, kMwgRegionsUri, "Area");
  }
  return IsField(field, kMpRegionUri, "Rectangle") ||
         IsField(field, kMpRegionUri, "PersonDisplayName");
}

// The key below an item from the item's own key: the steps after the item.
std::string Rest(const Held& held, const std::string& property) {
  const std::string key = held.datum.key();
  // The character at property.size() is the slash before the list, so the search starts after it
  // and finds the one behind the item. "Xmp.mwg-rs.Regions/mwg-rs:RegionList[2]/mwg-rs:Name" gives
  // "/mwg-rs:Name", and the item's own key gives an empty string.
  const size_t after_item = key.find('/', property.size() + 1);
  return after_item == std::string::npos ? std::string() : key.substr(after_item);
}

void AddCopy(Exiv2::XmpData* xmp, const std::string& key, const Held& held) {
  xmp->add(Exiv2::XmpKey(key), &held.datum.value());
}

void WriteRegion(Exiv2::XmpData* xmp, RegionForm form, const std::string& key,
                 const ImageRegion& region) {
  AddXmpStruct(xmp, key);
  if (form == RegionForm::kMwg) {
    const std::string rs = PrefixFor(kMwgRegionsUri);
    const std::string area = PrefixFor(kAreaUri);
    // Empty texts are left out instead of being written as empty fields.
    if (!region.name.empty()) AddXmpText(xmp, key + "/" + rs + ":Name", region.name);
    if (!region.type.empty()) AddXmpText(xmp, key + "/" + rs + ":Type", region.type);
    if (!region.description.empty())
      AddXmpText(xmp, key + "/" + rs + ":Description", region.description);
    const std::string at = key + "/" + rs + ":Area";
    AddXmpStruct(xmp, at);
    const RegionArea& a = region.area;
    // Turns the corner back into the centre, the reverse of MwgRegion: 0.4 with a width of 0.2 is
    // written as 0.5.
    AddXmpText(xmp, at + "/" + area + ":x", FractionText(a.x + a.w / 2));
    AddXmpText(xmp, at + "/" + area + ":y", FractionText(a.y + a.h / 2));
    AddXmpText(xmp, at + "/" + area + ":w", FractionText(a.w));
    AddXmpText(xmp, at + "/" + area + ":h", FractionText(a.h));
    // The area is in fractions by now, so a region read in pixels is written back as normalized.
    AddXmpText(xmp, at + "/" + area + ":unit", "normalized");
  } else {
    const std::string reg = PrefixFor(kMpRegionUri);
    const RegionArea& a = region.area;
    AddXmpText(xmp, key + "/" + reg + ":Rectangle",
               FractionText(a.x) + ", " + FractionText(a.y) + ", " + FractionText(a.w) + ", " +
                   FractionText(a.h));
    if (!region.name.empty()) AddXmpText(xmp, key + "/" + reg + ":PersonDisplayName", region.name);
  }
}

}  // namespace

const char* RegionFormKey(RegionForm form) { return ShapeOf(form).property; }

std::string PeopleShownKey() { return "Xmp." + PrefixFor(kIptcExtensionUri) + ".PersonInImage"; }

RegionFormRead ReadRegionForm(const Exiv2::XmpData& xmp, RegionForm form) {
  return Convert(Collect(xmp, form), form).read;
}

// Returns false without touching xmp when the form already says what is given. Otherwise the
// property is erased, or built again from the given regions and the collected copies.
bool WriteRegionForm(Exiv2::XmpData* xmp, RegionForm form, const std::vector<ImageRegion>& regions,
                     const std::optional<ImageSize>& applied) {
  const Shape shape = ShapeOf(form);
  const Collected collected = Collect(*xmp, form);
  const Converted now = Convert(collected, form);
  // Without a given size the stored one is kept, so it cannot be a reason to rewrite.
  const bool same_size =
      form != RegionForm::kMwg || !applied || SameSize(now.read.applied, applied);
  // A fault in the stored form forces a rewrite even if the readable regions match. The last
  // condition sends a present form with no regions and nothing kept aside on to the erase below.
  if (now.read.present && now.read.faults.empty() && SameRegions(now.read.regions, regions) &&
      same_size && (!regions.empty() || now.read.kept_aside != 0))
    return false;
  if (regions.empty() && now.read.kept_aside == 0) return EraseXmpProperty(xmp, shape.property);

  // From here on the old contents exist only in collected and now.
  EraseXmpProperty(xmp, shape.property);
  const std::string property = shape.property;
  AddXmpStruct(xmp, property);
  for (const Held& held : collected.others) AddCopy(xmp, held.datum.key(), held);
  if (form == RegionForm::kMwg) {
    if (applied) {
      const std::string key = property + "/" + PrefixFor(kMwgRegionsUri) + ":AppliedToDimensions";
      const std::string dim = PrefixFor(kDimensionsUri);
      AddXmpStruct(xmp, key);
      AddXmpText(xmp, key + "/" + dim + ":w", WholeNumber(applied->w));
      AddXmpText(xmp, key + "/" + dim + ":h", WholeNumber(applied->h));
      AddXmpText(xmp, key + "/" + dim + ":unit", "pixel");
    } else {
      // No size was given, so the old one goes back with its keys and values unchanged.
      for (const Held& held : collected.applied) AddCopy(xmp, held.datum.key(), held);
    }
  }
  const std::string list = property + "/" + PrefixFor(shape.list_uri) + ":" + shape.list_name;
  // The list becomes a bag whatever kind of array was there before.
  AddXmpArray(xmp, list, Exiv2::xmpBag);
  // The regions the form holds already bring along what else they carry.
  std::map<uint32_t, bool> used;
  // Array items in XMP count from 1. The counter runs on through both loops, so the indexes have
  // no gaps.
  uint32_t next = 1;
  for (const ImageRegion& region : regions) {
    const std::string key = list + "[" + std::to_string(next++) + "]";
    WriteRegion(xmp, form, key, region);
    for (const auto& [index, old] : now.by_index) {
      // Each old region hands its extra fields to at most one given region. With two equal regions
      // given and two equal ones held, the second given takes the second held.
      if (!old || used[index] || !StandsFor(region, *old)) continue;
      used[index] = true;
      for (const Held& held : collected.items.at(index)) {
        // The copies move to the new index: what stood under item [3] goes below [1] if its region
        // is now given first.
        if (!MadeAfresh(held, form, region)) AddCopy(xmp, key + Rest(held, property), held);
      }
      break;
    }
  }
  // Items without a region, whether kept aside or faulty, follow the given ones with all their
  // datums. If [1] was a rectangle and [2] a circle, and two regions are given, the circle moves
  // to [3].
  for (const auto& [index, old] : now.by_index) {
    if (old) continue;  // a rectangle: given anew, or gone
    const std::string key = list + "[" + std::to_string(next++) + "]";
    for (const Held& held : collected.items.at(index))
      AddCopy(xmp, key + Rest(held, property), held);
  }
  return true;
}

// Gives nullopt when ReadXmpItems does, which a caller can tell apart from an empty list.
std::optional<std::vector<std::string>> ReadPeopleShown(const Exiv2::XmpData& xmp) {
  const std::optional<XmpItems> items = ReadXmpItems(xmp, PeopleShownKey());
  if (!items) return std::nullopt;
  return items->items;
}

bool WritePeopleShown(Exiv2::XmpData* xmp, const std::vector<std::string>& names) {
  return WriteXmpItems(xmp, PeopleShownKey(), Exiv2::xmpBag, names);
}

}  // namespace concord::store
