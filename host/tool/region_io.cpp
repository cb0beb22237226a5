// SPDX-License-Identifier: MIT
#include "host/tool/region_io.h"

#include <algorithm>
#include <set>

#include "host/store/region_list.h"
#include "host/tool/json_writer.h"
#include "host/tool/messages.h"
#include "host/tool/text.h"

namespace concord::tool {
namespace {

using store::ImageRegion;
using store::RegionForm;
using store::RegionFormRead;
using Regions = std::vector<ImageRegion>;

// Property name used in the messages built here, and also the key passed to FindProperty, so it
// has to be the name the property table knows.
constexpr const char* kName = "Regions";
// Appended by CheckRegion to the reason for a refusal, so whoever typed a bad region sees the
// accepted form.
constexpr const char* kGive =
    "give NAME@X,Y,W,H[,TYPE]: the top-left corner and the size as fractions of the image as "
    "shown (0 to 1), and Face (the default), Pet, Focus or BarCode, as in Ann@0.1,0.2,0.3,0.4";

// Bad bytes are repaired before the conversion, so a name that is not valid UTF-8 still yields a
// text to show. Should the conversion fail all the same, the result is empty.
std::u16string Wide(const std::string& utf8) { return FromUtf8(RepairUtf8(utf8)).value_or(u""); }

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// Reads the orientation used to turn rectangles between stored and shown. An absent tag, or one
// outside 1 to 8 such as 0 or 9, counts as 1, the upright image.
uint16_t OrientationOf(store::ExivStore& store) {
  const std::optional<uint16_t> orientation = store.GetOrientation();
  return orientation && *orientation >= 1 && *orientation <= 8 ? *orientation : 1;
}

// The regions as shown, in the notation.
PropertyValue ShownValue(const Regions& regions, uint16_t orientation) {
  PropertyValue value;
  value.present = true;
  value.is_list = true;
  // Each region is taken by copy, because its area is overwritten with the turned one while the
  // caller's regions must stay as stored.
  for (ImageRegion region : regions) {
    region.area = store::ShownArea(region.area, orientation);
    value.items.push_back(Wide(store::FormatRegion(region)));
  }
  return value;
}

// Parses a value's items back into regions. The areas stay as shown, since nothing here turns them
// back, so the result may be compared with other shown regions but not handed to the store. An
// item that does not parse is dropped.
Regions RegionsOf(const PropertyValue& value) {
  Regions regions;
  for (const std::u16string& item : value.items) {
    std::string why;
    // Any area: one another program wrote at the image's very edge may
    // round a hair past it.
    if (std::optional<ImageRegion> region = store::ParseRegion(ToUtf8(item), &why, true))
      regions.push_back(std::move(*region));
  }
  return regions;
}

// Collects the names of the regions of type Face in order of first appearance, each name once.
// Faces without a name and regions of other types add nothing. The plain search keeps that order,
// which later decides where new names land among the people shown.
std::vector<std::string> FaceNames(const Regions& regions) {
  std::vector<std::string> names;
  for (const ImageRegion& region : regions) {
    if (region.type == store::kFaceType && !region.name.empty() &&
        std::find(names.begin(), names.end(), region.name) == names.end())
      names.push_back(region.name);
  }
  return names;
}

Regions Faces(const Regions& regions) {
  Regions faces;
  for (const ImageRegion& region : regions) {
    if (region.type == store::kFaceType) faces.push_back(region);
  }
  return faces;
}

// Both hold the same regions, in any order.
bool SameRegions(const Regions& a, const Regions& b) {
  if (a.size() != b.size()) return false;
  // Marks the regions of b already paired off, so duplicates have to match in number. With a = {R,
  // R} and b = {R, S}, the first R takes b's only R, the second finds nothing and the answer is
  // false.
  std::vector<bool> used(b.size(), false);
  for (const ImageRegion& region : a) {
    bool found = false;
    for (size_t i = 0; i < b.size() && !found; ++i) {
      if (!used[i] && store::SameRegion(region, b[i])) used[i] = found = true;
    }
    if (!found) return false;
  }
  return true;
}

// The state of both region forms at one moment. The functions that read or change regions start
// from it: they take rectangles from the trusted form, and the writing ones look at the fault
// before they touch the store.
struct Held {
  RegionFormRead mwg;
  RegionFormRead mp;
  const RegionFormRead* trusted = nullptr;  // the first that holds a rectangle
  std::string fault;                        // the first one either form holds
};

Held Read(store::ExivStore& store) {
  Held held;
  held.mwg = store.GetRegionForm(RegionForm::kMwg);
  held.mp = store.GetRegionForm(RegionForm::kMicrosoft);
  // The test is for rectangles, not for presence: an mwg form that is there but holds none gives
  // way to MP. ExplainRegionsSource follows the same order and has to change with this one.
  if (!held.mwg.regions.empty()) {
    held.trusted = &held.mwg;
  } else if (!held.mp.regions.empty()) {
    held.trusted = &held.mp;
  }
  for (const RegionFormRead* form : {&held.mwg, &held.mp}) {
    // Only the first fault is kept, mwg's before MP's. That is enough to refuse an edit;
    // SnapshotRegions goes through the complete lists.
    if (held.fault.empty() && !form->faults.empty()) held.fault = form->faults.front();
  }
  return held;
}

// Builds the sentence for a failed region write or removal. The what argument is a verb phrase
// that fits after "cannot", as in "cannot write Regions: ...". A read-only refusal gets its own
// explanation, and other codes go through DescribeFailure.
std::string StoreRefusal(const char* what, int32_t hr) {
  return std::string("cannot ") + what + " " + kName + ": " +
         (hr == store::STORE_E_READONLY
              ? "the original holds regions, and the original is never written (a sidecar only "
                "adds to it or overrides it)"
              : DescribeFailure(hr, FindProperty(kName), Form::kXmp));
}

// The people shown made to follow the faces' names: those gone leave it,
// those new join it, every other name stays.
bool FollowPeople(store::ExivStore& store, const std::vector<std::string>& before,
                  const std::vector<std::string>& after, const char* what, std::string* reason) {
  // With {Ann, Bob, Cy} held, {Ann, Bob} before and {Bob, Dee} after, the result is {Bob, Cy,
  // Dee}. Ann lost her face and goes, Cy never came from a face and stays, and Dee is appended.
  const std::vector<std::string> held = store.GetPeopleShown().value_or(std::vector<std::string>());
  std::vector<std::string> people;
  for (const std::string& name : held) {
    const bool gone = std::find(before.begin(), before.end(), name) != before.end() &&
                      std::find(after.begin(), after.end(), name) == after.end();
    if (!gone) people.push_back(name);
  }
  for (const std::string& name : after) {
    if (std::find(people.begin(), people.end(), name) == people.end()) people.push_back(name);
  }
  // Nothing is written when the list comes out unchanged. That includes a file without the
  // property and without named faces, which would otherwise be given an empty list.
  if (people == held) return true;
  const int32_t hr = store.SetPeopleShown(people);
  if (CMX_FAILED(hr)) {
    *reason = std::string("cannot ") + what + " " + kName + ": " + store::kPersonInImageName +
              ": " + DescribeFailure(hr, FindProperty(kName), Form::kXmp);
    return false;
  }
  return true;
}

std::string Trim(const std::string& text) {
  // Strips spaces and tabs only. For "  Ann " the first kept index is 2 and the last is 4, so
  // three characters remain. A text of nothing but blanks gives an empty string.
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  const size_t last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

}  // namespace

PropertyValue ReadRegions(store::ExivStore& store) {
  const Held held = Read(store);
  // Without a rectangle in either form the value is returned as constructed, with present not set
  // here, even if a form exists but is empty.
  if (held.trusted == nullptr) return PropertyValue();
  return ShownValue(held.trusted->regions, OrientationOf(store));
}

void SnapshotRegions(store::ExivStore& store, PropertyForms* forms) {
  const Held held = Read(store);
  // A file with neither region form adds nothing at all, not even a missing form, so having no
  // regions does not count as a disagreement.
  if (!held.mwg.present && !held.mp.present) return;
  const uint16_t orientation = OrientationOf(store);
  for (const RegionFormRead* form : {&held.mwg, &held.mp}) {
    if (!form->present) continue;
    forms->values.emplace_back(
        form->form == RegionForm::kMwg ? Form::kMwgRegions : Form::kMpRegions,
        ShownValue(form->regions, orientation));
    // One bad entry marks the whole snapshot faulty, while the rectangles that could be read were
    // still added above.
    for (const std::string& fault : form->faults) {
      forms->faulty = true;
      forms->problems.push_back(fault + "; the regions are left as they are");
    }
  }
  if (held.trusted == nullptr) return;
  // Reached only when some form holds a rectangle. If mwg is absent, the rectangles came from MP
  // and mwg is listed as lacking them. An absent MP is not listed, as it is written only where the
  // file has it.
  if (!held.mwg.present) forms->missing.push_back(Form::kMwgRegions);
  // The people shown matter here only once a face has a name. Without this return, a file with
  // unnamed faces or only pets would be said to lack them.
  if (FaceNames(held.trusted->regions).empty()) return;
  if (std::optional<std::vector<std::string>> people = store.GetPeopleShown()) {
    PropertyValue value;
    value.present = value.is_list = true;
    for (const std::string& name : *people) value.items.push_back(Wide(name));
    forms->values.emplace_back(Form::kPeopleShown, std::move(value));
  } else {
    forms->missing.push_back(Form::kPeopleShown);
  }
}

bool RegionFormsAgree(Form a, const PropertyValue& va, Form b, const PropertyValue& vb) {
  // Two lists of people are compared item by item, so order counts here, unlike for regions.
  if (a == Form::kPeopleShown && b == Form::kPeopleShown) return va.items == vb.items;
  if (a == Form::kPeopleShown || b == Form::kPeopleShown) {
    const PropertyValue& people = a == Form::kPeopleShown ? va : vb;
    const Regions regions = RegionsOf(a == Form::kPeopleShown ? vb : va);
    // The check runs one way: every face name must be among the people, but people without a face
    // are fine. Names pass through Wide because the snapshot's people were made by it too, so
    // repaired names still match.
    for (const std::string& name : FaceNames(regions)) {
      if (std::find(people.items.begin(), people.items.end(), Wide(name)) == people.items.end())
        return false;
    }
    return true;
  }
  const Regions ra = RegionsOf(va);
  const Regions rb = RegionsOf(vb);
  // The same form on both sides is compared whole, pets and bar codes included. Across forms only
  // mwg is cut down to its faces: mwg with Ann's face and a pet agrees with an MP that holds Ann's
  // face alone.
  if (a == b) return SameRegions(ra, rb);
  // MP holds people only: mwg-rs's faces.
  return SameRegions(a == Form::kMwgRegions ? Faces(ra) : ra,
                     b == Form::kMwgRegions ? Faces(rb) : rb);
}

bool BringRegionsIntoStep(store::ExivStore& store, std::string* reason) {
  const Held held = Read(store);
  // Nothing to do counts as success: with a fault or without a rectangle the store is left
  // untouched and true is returned with no reason set.
  if (!held.fault.empty() || held.trusted == nullptr) return true;
  const Regions regions = held.trusted->regions;
  const int32_t hr = store.SetRegions(regions);
  if (CMX_FAILED(hr)) {
    *reason = StoreRefusal("bring into step", hr);
    return false;
  }
  // The list of names before is empty, so no name can count as gone. This step adds people and
  // removes none.
  return FollowPeople(store, {}, FaceNames(regions), "bring into step", reason);
}

bool ApplyRegionEdit(store::ExivStore& store, const Edit& edit, std::string* reason) {
  const Held held = Read(store);
  // The fault check comes before any change, because a write would replace the forms and lose the
  // entries that could not be read as regions.
  if (!held.fault.empty()) {
    *reason = "cannot write " + std::string(kName) + ": " + held.fault +
              "; the regions are left as they are (check lists what is wrong)";
    return false;
  }
  const uint16_t orientation = OrientationOf(store);
  const Regions current = held.trusted != nullptr ? held.trusted->regions : Regions();
  // Turns the user's texts, given as shown, into regions as stored, which is how current holds
  // them. Both must be in the same frame before SameRegion compares them or SetRegions writes
  // them. The parse is the strict one, without the any-area flag used for reading.
  auto stored = [&](const std::vector<std::u16string>& texts) {
    Regions regions;
    for (const std::u16string& text : texts) {
      std::string why;
      if (std::optional<ImageRegion> region = store::ParseRegion(ToUtf8(text), &why)) {
        region->area = store::StoredArea(region->area, orientation);
        regions.push_back(std::move(*region));
      }
    }
    return regions;
  };
  Regions next;
  // Given values replace the whole set, and the edit's remove, rename and add lists are then not
  // looked at.
  if (!edit.values.empty()) {
    next = stored(edit.values);
  } else {
    std::set<std::string> removed;
    for (const std::u16string& name : edit.remove) removed.insert(ToUtf8(name));
    for (ImageRegion region : current) {
      // Removal is tested against the name before any rename, and additions come after this loop.
      // An edit may therefore remove Ann's old region and add a new one for her.
      if (removed.count(region.name) != 0) continue;
      for (const auto& [from, to] : edit.rename) {
        if (region.name == ToUtf8(from)) region.name = ToUtf8(to);
      }
      next.push_back(std::move(region));
    }
    for (const ImageRegion& region : stored(edit.add)) {
      // An added region equal to one already in the list is skipped, so repeating the same
      // addition, even within one edit, does not pile up copies.
      const bool there = std::any_of(next.begin(), next.end(), [&](const ImageRegion& each) {
        return store::SameRegion(each, region);
      });
      if (!there) next.push_back(region);
    }
  }
  // An edit that leaves no region removes the forms instead of writing empty ones.
  const int32_t hr = next.empty() ? store.RemoveRegions() : store.SetRegions(next);
  if (CMX_FAILED(hr)) {
    *reason = StoreRefusal("write", hr);
    return false;
  }
  // The people follow only after the region write succeeded, so a refused write leaves them
  // untouched. A renamed face shows up here as its old name gone and its new name added.
  return FollowPeople(store, FaceNames(current), FaceNames(next), "write", reason);
}

bool RemoveRegions(store::ExivStore& store, std::string* reason) {
  const Held held = Read(store);
  if (!held.fault.empty()) {
    *reason = "cannot remove " + std::string(kName) + ": " + held.fault +
              "; the regions are left as they are (check lists what is wrong)";
    return false;
  }
  // Taken before the removal, since the names are needed afterwards to know which people to drop.
  const Regions current = held.trusted != nullptr ? held.trusted->regions : Regions();
  const int32_t hr = store.RemoveRegions();
  if (CMX_FAILED(hr)) {
    *reason = StoreRefusal("remove", hr);
    return false;
  }
  // With no names after, each person who had a named face leaves the people shown; those never
  // tied to a face stay.
  return FollowPeople(store, FaceNames(current), {}, "remove", reason);
}

// Returns an empty string when the region is accepted and rewrites the value in the form
// FormatRegion gives. On refusal the value keeps the user's text, which the message quotes.
std::string CheckRegion(std::u16string* value) {
  std::string why;
  const std::optional<ImageRegion> region = store::ParseRegion(ToUtf8(*value), &why);
  if (!region) return std::string(kName) + ": " + Quoted(ToUtf8(*value)) + " " + why + "; " + kGive;
  *value = Wide(store::FormatRegion(*region));
  return {};
}

// Trimming matters because ApplyRegionEdit compares names exactly: " Ann" would match no region
// called Ann. A blank name is refused, so it cannot select the unnamed regions.
std::string CheckRegionName(std::u16string* value) {
  const std::string name = Trim(ToUtf8(*value));
  if (name.empty()) return std::string(kName) + ": give the name of a region";
  *value = Wide(name);
  return {};
}

std::string RegionsJson(const PropertyValue& value) {
  std::string out = "[";
  for (const std::u16string& item : value.items) {
    std::string why;
    const std::string text = ToUtf8(item);
    const std::optional<ImageRegion> region = store::ParseRegion(text, &why, true);
    // The opening bracket is one character, so a longer text means an element precedes this one.
    // An empty value ends up as [].
    if (out.size() > 1) out += ", ";
    // An item that does not parse is still output, as a plain string among the objects, so nothing
    // held is silently dropped.
    if (!region) {
      out += JsonQuote(text);
      continue;
    }
    const store::RegionArea& a = region->area;
    out += "{\"Name\": " + JsonQuote(region->name) + ", \"Type\": " + JsonQuote(region->type) +
           ", \"X\": " + store::FractionText(a.x) + ", \"Y\": " + store::FractionText(a.y) +
           ", \"W\": " + store::FractionText(a.w) + ", \"H\": " + store::FractionText(a.h) +
           ", \"Convention\": " + JsonQuote(kRegionConvention) + "}";
  }
  return out + "]";
}

std::string ExplainRegionsSource(const PropertyForms& forms) {
  for (const Form form : {Form::kMwgRegions, Form::kMpRegions}) {
    const PropertyValue* value = forms.In(form);
    // A form present without rectangles is passed over, as in Read. When neither has one, the
    // result is empty.
    if (value == nullptr || value->items.empty()) continue;
    return std::string("from ") + FormName(form) +
           ": the first form that holds a rectangle, mwg-rs:Regions before MP:RegionInfo";
  }
  return {};
}

}  // namespace concord::tool
