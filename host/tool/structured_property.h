// SPDX-License-Identifier: MIT
// The two properties the host keeps in step in XMP structures of their
// own, HierarchicalKeywords (keyword_tree_io.h) and Regions (region_io.h):
// the command's generic steps (read, the snapshot that check and a change
// compare, the write's edits and its bringing into step, --json, -v) hand
// them here.
#ifndef CONCORD_HOST_TOOL_STRUCTURED_PROPERTY_H_
#define CONCORD_HOST_TOOL_STRUCTURED_PROPERTY_H_

#include <string>

#include "host/store/exiv_store.h"
#include "host/tool/change_request.h"
#include "host/tool/form_snapshot.h"
#include "host/tool/policy_session.h"
#include "host/tool/property_io.h"
#include "host/tool/property_table.h"

namespace concord::tool {

bool IsStructured(const Property& property);

PropertyValue ReadStructured(store::ExivStore& store, const Property& property);
// Fills forms (its property set); false with *why when a read fails. The
// policy is in its read-only mode.
bool SnapshotStructured(PolicySession& policy, store::ExivStore& store, PropertyForms* forms,
                        std::string* why);
bool StructuredFormsAgree(const Property& property, Form a, const PropertyValue& va, Form b,
                          const PropertyValue& vb);
bool BringStructuredIntoStep(PolicySession& policy, store::ExivStore& store,
                             const Property& property, std::string* reason);
bool ApplyStructuredEdit(PolicySession& policy, store::ExivStore& store, const Edit& edit,
                         std::string* reason);
bool RemoveStructured(PolicySession& policy, store::ExivStore& store, const Property& property,
                      std::string* reason);

// A value or an --add item (a path; a region): its normal form, or why it
// is refused. An item of --remove (a path; a region's name).
std::string CheckStructuredValue(const Property& property, std::u16string* value);
std::string CheckStructuredRemoval(const Property& property, std::u16string* value);

// The forms kept in step beside the structures (Keywords, XPKeywords, the
// people shown), whose values are plain lists of texts.
bool HoldsPlainTexts(Form form);

// The value as JSON: the paths as arrays of levels, the regions as objects.
std::string StructuredJson(const Property& property, const PropertyValue& value);
// For -v: which form read takes it from.
std::string ExplainStructuredSource(const PropertyForms& forms);

}  // namespace concord::tool

#endif  // CONCORD_HOST_TOOL_STRUCTURED_PROPERTY_H_
