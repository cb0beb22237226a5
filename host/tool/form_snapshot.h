// SPDX-License-Identifier: MIT
// Every property as each form of a file holds it, the forms that lack it,
// and the state of the IPTC digest. Each reconciled property is read once per form through a
// view that shows the policy that form alone, in the read-only mode so
// that every date keeps the zone it was written with; orientation and the
// GPS position come from the store. check compares the forms of one
// snapshot; a change compares the snapshots before and after it, to tell
// whether saving would change anything and to say what.
#ifndef CONCORD_HOST_TOOL_FORM_SNAPSHOT_H_
#define CONCORD_HOST_TOOL_FORM_SNAPSHOT_H_

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/store/exiv_store.h"
#include "host/tool/policy_session.h"
#include "host/tool/property_io.h"
#include "host/tool/property_table.h"

namespace concord::tool {

struct PropertyForms {
  const Property* property = nullptr;
  // Every form that holds the property, in the order XMP, Exif, IPTC, then
  // the first image directory's copy of the copyright.
  std::vector<std::pair<Form, PropertyValue>> values;
  // The forms the file has and the property maps to that hold nothing: a
  // write of the property fills them.
  std::vector<Form> missing;
  // A file whose changes go to its XMP sidecar: the original's own Exif and
  // IPTC are only read, so only what XMP lacks is out of step.
  bool only_xmp_changes = false;
  // What each form's read depended on (the store's change keys), in the
  // order XMP, Exif, IPTC; empty for a property the store reads itself.
  std::vector<std::vector<std::string>> read_keys;
  // What check reports beyond a disagreement, each a sentence: a form that
  // holds what is no value of the property (then faulty is set, and no
  // change touches the property: it is never repaired on a guess), a flat
  // keyword that ends several paths of the tree.
  std::vector<std::string> problems;
  bool faulty = false;

  const PropertyValue* In(Form form) const;
};

struct FileSnapshot {
  std::vector<PropertyForms> properties;  // every property, in table order
  store::DigestState digest = store::DigestState::kNone;
  bool has_iptc = false;
  // The XMP keeps the creation dates under the names earlier versions of
  // concord wrote.
  bool earlier_xmp_date_names = false;
  bool xmp_unreadable = false;  // the file's XMP packet cannot be parsed
  uint64_t change_mark = 0;     // the store's change mark when it was taken

  const PropertyForms& Of(const Property& property) const;
};

struct SnapshotResult {
  int32_t code = 0;  // negative when a read failed
  std::string why;   // then: what failed
  FileSnapshot snapshot;
};

// The policy's mode is restored before returning. With an earlier snapshot
// of the same store, a form of a property whose reads depended on nothing
// that changed since is taken over from it instead of read again.
SnapshotResult TakeSnapshot(PolicySession& policy, store::ExivStore& store,
                            const FileSnapshot* earlier = nullptr);

// One form of one property before and after; nullopt where the form does
// not hold it.
struct FormChange {
  Form form;
  std::optional<PropertyValue> before;
  std::optional<PropertyValue> after;
};
struct PropertyChange {
  const Property* property = nullptr;
  std::vector<FormChange> forms;
};

// What moving the XMP dates to the standard names did, in words.
inline constexpr const char* kXmpDatesMoved =
    "the dates taken and digitised moved from the names earlier versions of concord wrote "
    "(photoshop:CreateDate, photoshop:DateCreated) to those other programs read "
    "(photoshop:DateCreated, xmp:CreateDate)";

struct SnapshotChanges {
  std::vector<PropertyChange> properties;
  bool digest_changed = false;
  bool iptc_removed = false;
  // The XMP dates moved from the earlier names to the standard ones.
  bool xmp_dates_moved = false;

  bool Empty() const {
    return properties.empty() && !digest_changed && !iptc_removed && !xmp_dates_moved;
  }
};

// What differs between the two snapshots. ModifyDate is compared only when
// compare_modify_date is set: every save stamps it, so a change of the
// stamp alone is no reason to save.
SnapshotChanges Differences(const FileSnapshot& before, const FileSnapshot& after,
                            bool compare_modify_date);

// One line per changed property, "Rating: XMP "3" -> "5"", then the digest,
// the IPTC block and the XMP dates' names.
std::vector<std::string> DescribeChanges(const SnapshotChanges& changes, const FileSnapshot& before,
                                         const FileSnapshot& after);

}  // namespace concord::tool

#endif  // CONCORD_HOST_TOOL_FORM_SNAPSHOT_H_
