// SPDX-License-Identifier: MIT
// What read and check print: ExifTool-like "Name : value" lines and the
// JSON objects of --json.
#ifndef CONCORD_HOST_TOOL_REPORT_H_
#define CONCORD_HOST_TOOL_REPORT_H_

#include <string>
#include <utility>
#include <vector>

#include "host/store/exiv_store.h"
#include "host/tool/form_compare.h"
#include "host/tool/json_writer.h"
#include "host/tool/property_io.h"
#include "host/tool/property_table.h"

namespace concord::tool {

using PropertyValues = std::vector<std::pair<const Property*, PropertyValue>>;

// "Copyright        : (c) Ann" lines for the properties present; lists as
// "a, b", orientation with its meaning.
std::string ReadReportText(const PropertyValues& values);
// With a warning (what of the file could not be read), as "Warning".
JsonObject ReadReportJson(const std::string& file, const PropertyValues& values,
                          const std::string& warning = "");

// One value as a JSON literal: a list as an array (also of one item), a
// rating or orientation as a number.
std::string JsonValueOf(const Property& property, const PropertyValue& value);

// One line per problem ("FILE: Copyright: forms disagree: ..."), or one line
// saying that all is well; file as plain text shows it (ShownName).
std::vector<std::string> CheckReportLines(const std::string& file, const Comparison& comparison,
                                          store::DigestState digest, bool has_iptc);
JsonObject CheckReportJson(const std::string& file, const Comparison& comparison,
                           store::DigestState digest, bool has_iptc);

// Whether the check found anything to report.
bool CheckFoundProblems(const Comparison& comparison, store::DigestState digest);

}  // namespace concord::tool

#endif  // CONCORD_HOST_TOOL_REPORT_H_
