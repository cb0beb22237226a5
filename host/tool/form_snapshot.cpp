// SPDX-License-Identifier: MIT
#include "host/tool/form_snapshot.h"

#include "host/tool/form_view_store.h"
#include "host/tool/messages.h"
#include "host/tool/structured_property.h"

namespace concord::tool {
namespace {

// The forms read through the policy, and every place a value is compared.
constexpr Form kPolicyForms[] = {Form::kXmp, Form::kExif, Form::kIptc};
// Differences looks at these forms alone and in this order, so a form left out would never be
// reported as changed, and the order here is the order within a line of DescribeChanges.
constexpr Form kForms[] = {Form::kXmp,           Form::kExif,         Form::kIptc,
                           Form::kLrHierarchy,   Form::kMwgKeywords,  Form::kDigiKamTags,
                           Form::kMicrosoftTags, Form::kFlatKeywords, Form::kXpKeywords,
                           Form::kMwgRegions,    Form::kMpRegions,    Form::kPeopleShown};

bool FileHas(const store::ExivStore& store, Form form) {
  switch (form) {
    case Form::kXmp:
      return store.HasXmp();
    case Form::kExif:
      return store.HasExif();
    case Form::kIptc:
      return store.HasIptc();
    default:
      return false;  // the host's own forms: no query path reaches them
  }
}

std::optional<PropertyValue> ValueIn(const PropertyForms& forms, Form form) {
  if (const PropertyValue* value = forms.In(form)) return *value;
  return std::nullopt;
}

std::string Shown(const std::optional<PropertyValue>& value) {
  return value ? QuotedValue(*value) : "(none)";
}

}  // namespace

// The pointer leads into values, so it holds only until that vector changes; null means the form
// does not hold the property.
const PropertyValue* PropertyForms::In(Form form) const {
  for (const auto& [each, value] : values) {
    if (each == form) return &value;
  }
  return nullptr;
}

// The property's place in the table is its index here: the third row gives 2. The argument must
// therefore be an element of Properties() itself, not a copy, and the snapshot must be complete,
// which one from a failed TakeSnapshot need not be.
const PropertyForms& FileSnapshot::Of(const Property& property) const {
  return properties[static_cast<size_t>(&property - Properties().data())];
}

// Each property takes one of three paths: structured ones go to SnapshotStructured, those the
// policy does not reconcile are read from the store, and the rest are read form by form through a
// view. The first failed read ends the snapshot, leaving it partial with a code set. Each return
// after the mode is switched has to restore it by hand.
SnapshotResult TakeSnapshot(PolicySession& policy, store::ExivStore& store,
                            const FileSnapshot* earlier_snapshot) {
  SnapshotResult result;
  FileSnapshot& snapshot = result.snapshot;
  snapshot.change_mark = store.ChangeMark();
  snapshot.digest = store.GetDigestState();
  snapshot.has_iptc = store.HasIptc();
  snapshot.earlier_xmp_date_names = store.HoldsEarlierXmpDateNames();
  snapshot.xmp_unreadable = store.XmpUnreadable();
  const uint32_t mode = policy.Mode();
  policy.SetMode(CMX_MODE_READ_ONLY);
  for (const Property& property : Properties()) {
    // The entry is added before any path can skip ahead, which keeps one entry per table row as
    // FileSnapshot::Of needs. The reference is good for this round only, since the next
    // emplace_back may move the entries.
    PropertyForms& forms = snapshot.properties.emplace_back();
    forms.property = &property;
    forms.only_xmp_changes = store.WritesSidecar();
    if (IsStructured(property)) {
      if (!SnapshotStructured(policy, store, &forms, &result.why)) {
        result.code = MX_E_FAIL;
        policy.SetMode(mode);
        return result;
      }
      continue;
    }
    // These properties record no read keys and no missing forms: they are read afresh for every
    // snapshot, and a lacking XMP copy alone is no disagreement.
    if (!ReconciledByPolicy(property)) {
      PropertyValue value = ReadHostProperty(store, property);
      if (value.present) forms.values.emplace_back(Form::kExif, std::move(value));
      PropertyValue copy = ReadHostXmpCopy(store, property);
      if (copy.present) forms.values.emplace_back(Form::kXmp, std::move(copy));
      continue;
    }
    // Slot f belongs to kPolicyForms[f]; a form the property does not map to leaves its slot
    // empty.
    forms.read_keys.resize(std::size(kPolicyForms));
    const PropertyForms* earlier = earlier_snapshot ? &earlier_snapshot->Of(property) : nullptr;
    for (size_t f = 0; f < std::size(kPolicyForms); ++f) {
      const Form form = kPolicyForms[f];
      if (!HasForm(property, form)) continue;
      // Empty keys say nothing about what the earlier read depended on, so that form is read
      // again. When a form is taken over, its keys come along so that a later snapshot can reuse
      // it too, and an earlier absence is carried over as absence.
      if (earlier != nullptr && earlier->read_keys.size() > f && !earlier->read_keys[f].empty() &&
          !store.ChangedSince(earlier_snapshot->change_mark, earlier->read_keys[f])) {
        forms.read_keys[f] = earlier->read_keys[f];
        if (const PropertyValue* value = earlier->In(form)) forms.values.emplace_back(form, *value);
        continue;
      }
      // The view decides which form is read, since the call below passes Form::kXmp for all three,
      // and it is given this form's slot for the read keys.
      FormViewStore view(&store, form, &forms.read_keys[f]);
      ReadResult read = ReadReconciled(policy, &view, property, Form::kXmp);
      if (CMX_FAILED(read.code)) {
        result.code = read.code;
        result.why = "cannot read the " + std::string(FormName(form)) + " form of " +
                     property.name + ": " + DescribeFailure(read.code, &property, form);
        policy.SetMode(mode);
        return result;
      }
      if (read.value.present) forms.values.emplace_back(form, std::move(read.value));
    }
    // Runs once all the values are in. In a file with XMP and Exif but no IPTC, a property that
    // maps to all three and is held by XMP alone lacks only Exif, because a block the file does
    // not have is not counted.
    for (const Form form : kPolicyForms) {
      const bool held = forms.In(form) != nullptr;
      if (HasForm(property, form) && !held && FileHas(store, form)) forms.missing.push_back(form);
    }
  }
  policy.SetMode(mode);
  return result;
}

SnapshotChanges Differences(const FileSnapshot& before, const FileSnapshot& after,
                            bool compare_modify_date) {
  SnapshotChanges changes;
  const Property* modify_date = FindProperty("ModifyDate");
  for (const Property& property : Properties()) {
    if (&property == modify_date && !compare_modify_date) continue;
    const PropertyForms& was = before.Of(property);
    const PropertyForms& now = after.Of(property);
    PropertyChange change{&property, {}};
    for (const Form form : kForms) {
      // Compared where they lie: only a value that changed is copied (a
      // long description that did not would cost its size twice over).
      const PropertyValue* old_value = was.In(form);
      const PropertyValue* new_value = now.In(form);
      // With at least one side absent the pointers themselves are compared: two nulls are the
      // same, one null is a change. The values are looked at only when both exist.
      const bool same = old_value == nullptr || new_value == nullptr ? old_value == new_value
                                                                     : *old_value == *new_value;
      if (!same) change.forms.push_back(FormChange{form, ValueIn(was, form), ValueIn(now, form)});
    }
    if (!change.forms.empty()) changes.properties.push_back(std::move(change));
  }
  changes.digest_changed = before.digest != after.digest;
  // Only the loss of the block is flagged; a block gained shows through its properties and the
  // digest.
  changes.iptc_removed = before.has_iptc && !after.has_iptc;
  changes.xmp_dates_moved = before.earlier_xmp_date_names && !after.earlier_xmp_date_names;
  return changes;
}

std::vector<std::string> DescribeChanges(const SnapshotChanges& changes, const FileSnapshot& before,
                                         const FileSnapshot& after) {
  std::vector<std::string> lines;
  for (const PropertyChange& change : changes.properties) {
    std::string line = std::string(change.property->name) + ":";
    for (size_t i = 0; i < change.forms.size(); ++i) {
      const FormChange& form = change.forms[i];
      line += std::string(i == 0 ? " " : "; ") + FormName(form.form) + " " + Shown(form.before) +
              " -> " + Shown(form.after);
    }
    lines.push_back(line);
  }
  if (changes.iptc_removed) lines.push_back("IPTC: the block and its digest removed");
  if (changes.xmp_dates_moved) lines.push_back(std::string("XMP: ") + kXmpDatesMoved);
  // The line for the removed block already names the digest, so a second one would repeat it.
  if (changes.digest_changed && !changes.iptc_removed) {
    lines.push_back(std::string("IPTC digest: ") + store::DigestStateName(before.digest) + " -> " +
                    store::DigestStateName(after.digest));
  }
  return lines;
}

}  // namespace concord::tool
