// SPDX-License-Identifier: MIT
// Where the forms of a file disagree: the forms of a snapshot compared by
// what they mean, not by how each form spells them.
#ifndef CONCORD_HOST_TOOL_FORM_COMPARE_H_
#define CONCORD_HOST_TOOL_FORM_COMPARE_H_

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "host/store/exiv_store.h"
#include "host/tool/form_snapshot.h"
#include "host/tool/policy_session.h"
#include "host/tool/property_io.h"
#include "host/tool/property_table.h"

namespace concord::tool {

using Disagreement = PropertyForms;

struct Comparison {
  int32_t code = 0;  // negative when a read failed
  std::string why;   // then: what failed
  std::vector<Disagreement> disagreements;
  // What else check reports of a property (PropertyForms::problems), each
  // with its property; a faulty property is reported here alone, never as
  // a disagreement, so that no change brings it into step.
  std::vector<std::pair<const Property*, std::string>> problems;
  // The XMP form is there but cannot be read: what it lacks is unknown.
  bool xmp_unreadable = false;
};

// Looks at every property of the snapshot that has more than one form, and
// gathers every property's problems.
Comparison CompareSnapshot(const FileSnapshot& snapshot);

// Whether the forms of one property say the same: each pair agrees, and no
// form the file has lacks the property while another holds it. For a file
// whose changes go to a sidecar: the sidecar's XMP holds it whenever
// another form does.
bool AllFormsAgree(const PropertyForms& forms);

// Whether two forms' values of the property say the same, by the rules the
// policy writes with: dates name the same instant (to the second when IPTC,
// which has no fractions, is one of them); IPTC may hold a text, or each
// item of a list, cut at its length limit.
bool FormsAgree(const Property& property, Form a, const PropertyValue& va, Form b,
                const PropertyValue& vb);

}  // namespace concord::tool

#endif  // CONCORD_HOST_TOOL_FORM_COMPARE_H_
