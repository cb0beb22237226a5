// SPDX-License-Identifier: MIT
#include "host/tool/structured_property.h"

#include "host/tool/keyword_tree_io.h"
#include "host/tool/region_io.h"

namespace concord::tool {
namespace {

// Routes each generic step on a structured property to the keyword tree's function or to the
// regions' one. IsTree makes that choice, and whatever is not a keyword tree is handled as
// regions, so callers have to ask IsStructured first. Nothing is kept between calls; results and
// reasons come back as the chosen function gave them.
bool IsTree(const Property& property) { return property.kind == ValueKind::kKeywordTree; }

}  // namespace

// A new structured kind needs more than an entry here: the two-way choices below would send it to
// the regions' functions.
bool IsStructured(const Property& property) {
  return property.kind == ValueKind::kKeywordTree || property.kind == ValueKind::kRegions;
}

PropertyValue ReadStructured(store::ExivStore& store, const Property& property) {
  return IsTree(property) ? ReadKeywordTree(store) : ReadRegions(store);
}

bool SnapshotStructured(PolicySession& policy, store::ExivStore& store, PropertyForms* forms,
                        std::string* why) {
  // Every form is XMP, the sidecar's over the original's: none is only read.
  forms->only_xmp_changes = false;
  // The property in forms has to be set already, since it picks the branch. Only the keyword
  // tree's snapshot can fail and use *why; the regions' one returns nothing to test.
  if (IsTree(*forms->property)) return SnapshotKeywordTree(policy, store, forms, why);
  SnapshotRegions(store, forms);
  return true;
}

bool StructuredFormsAgree(const Property& property, Form a, const PropertyValue& va, Form b,
                          const PropertyValue& vb) {
  return IsTree(property) ? KeywordTreeFormsAgree(a, va, b, vb) : RegionFormsAgree(a, va, b, vb);
}

bool BringStructuredIntoStep(PolicySession& policy, store::ExivStore& store,
                             const Property& property, std::string* reason) {
  return IsTree(property) ? BringKeywordTreeIntoStep(policy, store, reason)
                          : BringRegionsIntoStep(store, reason);
}

// The edit carries its own property, which must not be null. Only the keyword tree's side needs
// the policy session.
bool ApplyStructuredEdit(PolicySession& policy, store::ExivStore& store, const Edit& edit,
                         std::string* reason) {
  return IsTree(*edit.property) ? ApplyKeywordTreeEdit(policy, store, edit, reason)
                                : ApplyRegionEdit(store, edit, reason);
}

bool RemoveStructured(PolicySession& policy, store::ExivStore& store, const Property& property,
                      std::string* reason) {
  return IsTree(property) ? RemoveKeywordTree(policy, store, reason) : RemoveRegions(store, reason);
}

std::string CheckStructuredValue(const Property& property, std::u16string* value) {
  return IsTree(property) ? CheckKeywordPath(value) : CheckRegion(value);
}

// A keyword path is checked the same way for removal as for adding, while a region is removed by
// its name alone and so gets a different check from the one in CheckStructuredValue.
std::string CheckStructuredRemoval(const Property& property, std::u16string* value) {
  return IsTree(property) ? CheckKeywordPath(value) : CheckRegionName(value);
}

// Goes by the form, not the property. A form not named here counts as holding structures.
bool HoldsPlainTexts(Form form) {
  return form == Form::kFlatKeywords || form == Form::kXpKeywords || form == Form::kPeopleShown;
}

std::string StructuredJson(const Property& property, const PropertyValue& value) {
  return IsTree(property) ? KeywordTreeJson(value) : RegionsJson(value);
}

std::string ExplainStructuredSource(const PropertyForms& forms) {
  return IsTree(*forms.property) ? ExplainKeywordTreeSource(forms) : ExplainRegionsSource(forms);
}

}  // namespace concord::tool
