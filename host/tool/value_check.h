// SPDX-License-Identifier: MIT
// The values a user gives on the command line, checked and put in their
// normal form before any file is touched: a refusal names what the
// property accepts, so no file is left half-written by a value that could
// never have been stored.
#ifndef CONCORD_HOST_TOOL_VALUE_CHECK_H_
#define CONCORD_HOST_TOOL_VALUE_CHECK_H_

#include <optional>
#include <string>

#include "host/store/exiv_store.h"
#include "host/tool/property_table.h"

namespace concord::tool {

// Checks a value of the property (an item, for a list) and replaces *value
// by its normal form: blanks (spaces and tabs) around it dropped, a rating
// or orientation as a plain number, an IPTC date and time given side by
// side as one ISO text. Returns an empty string when the value is good,
// else one line saying what is accepted; *value is then unspecified.
std::string CheckValue(const Property& property, std::u16string* value);

// Latitude and longitude in degrees and an optional altitude in metres,
// separated by commas (blanks allowed around them) or by blanks alone:
// "45.764, 4.8357, 170". Nullopt for anything else, including empty items
// ("45,,4"), a trailing separator and values outside the ranges of the
// globe (altitude from kLowestAltitude to kHighestAltitude).
std::optional<store::GpsPosition> ParsePosition(std::u16string_view text);
inline constexpr double kLowestAltitude = -12000;
inline constexpr double kHighestAltitude = 100000;

// "45.764000, 4.835722" and, with altitude, ", 170.5".
std::u16string FormatPosition(const store::GpsPosition& position);

}  // namespace concord::tool

#endif  // CONCORD_HOST_TOOL_VALUE_CHECK_H_
