// SPDX-License-Identifier: MIT
#include "host/tool/report.h"

#include <charconv>

#include "host/tool/structured_property.h"
#include "host/tool/text.h"

namespace concord::tool {
namespace {

constexpr size_t kLabelWidth = 17;

// Gives the wording for exactly one digit from 1 to 8, the digit less one being the index: "6"
// picks entry 5, "rotate 90 CW". Anything else, such as "9" or "06", gives nullptr, and PlainValue
// then prints the value alone.
const char* OrientationMeaning(const std::u16string& text) {
  static constexpr const char* kMeanings[] = {
      "horizontal (normal)",
      "mirror horizontal",
      "rotate 180",
      "mirror vertical",
      "mirror horizontal and rotate 270 CW",
      "rotate 90 CW",
      "mirror horizontal and rotate 90 CW",
      "rotate 270 CW",
  };
  if (text.size() == 1 && text[0] >= u'1' && text[0] <= u'8') return kMeanings[text[0] - u'1'];
  return nullptr;
}

// Decides whether a rating or orientation may go into the JSON unquoted. The text itself is
// output, not the parsed number, so its spelling matters: "0", "-1" and "0.5" pass, while "+3",
// "05", "-07", exponents, infinities and not-a-number are refused and end up quoted.
bool IsJsonNumber(const std::string& text) {
  if (text.empty() || text[0] == '+' || text.find_first_of("eEinfINF") != std::string::npos) {
    return false;
  }
  double value = 0;
  const auto done = std::from_chars(text.data(), text.data() + text.size(), value);
  // The parse must also use up the whole text, so "4 stars" is refused although it begins with a
  // number, as is a number too large for a double.
  return done.ec == std::errc() && done.ptr == text.data() + text.size() &&
         !(text.size() > 1 && text[0] == '0' && text[1] != '.') &&
         !(text.size() > 2 && text[0] == '-' && text[1] == '0' && text[2] != '.');
}

// A single text becomes a list of one, so callers can treat both shapes alike.
std::vector<std::string> Utf8Items(const PropertyValue& value) {
  std::vector<std::string> items;
  if (value.is_list) {
    for (const std::u16string& item : value.items) items.push_back(ToUtf8(item));
  } else {
    items.push_back(ToUtf8(value.text));
  }
  return items;
}

std::string PlainValue(const Property& property, const PropertyValue& value) {
  if (value.is_list) {
    // A region's text holds commas of its own.
    const char* between = property.kind == ValueKind::kRegions ? "; " : ", ";
    std::string out;
    for (const std::u16string& item : value.items) {
      if (!out.empty()) out += between;
      out += ToUtf8(item);
    }
    return out;
  }
  std::string out = ToUtf8(value.text);
  if (property.kind == ValueKind::kOrientation) {
    // The meaning is added only in the text report; the JSON functions give the bare value.
    if (const char* meaning = OrientationMeaning(value.text))
      out += std::string(" (") + meaning + ")";
  }
  return out;
}

// The ExifTool -j way: a list of one is a plain string, numbers are numbers.
void AddJsonValue(JsonObject* object, const std::string& key, const Property& property,
                  const PropertyValue& value) {
  // Comes first because structured properties, whose items are more than plain texts, have a JSON
  // shape of their own that the list rules below would flatten.
  if (IsStructured(property)) {
    object->AddLiteral(key, StructuredJson(property, value));
    return;
  }
  // Lists of none or of several become arrays. Past this point a list has exactly one item, which
  // is what makes front() valid below.
  if (value.is_list && value.items.size() != 1) {
    object->AddTexts(key, Utf8Items(value));
    return;
  }
  const std::string text = value.is_list ? ToUtf8(value.items.front()) : ToUtf8(value.text);
  // Only these two kinds are tried as numbers. A title such as "2024" stays a string, so a key
  // does not change its type with its content.
  if ((property.kind == ValueKind::kRating || property.kind == ValueKind::kOrientation) &&
      IsJsonNumber(text)) {
    object->AddNumber(key, text);
  } else {
    object->AddText(key, text);
  }
}

// An empty result means there is nothing to report. The text and JSON reports both take their
// sentence from here, so they say the same thing.
std::string DigestProblem(store::DigestState digest, bool has_iptc) {
  if (digest != store::DigestState::kDiffers) return {};
  return has_iptc ? "IPTC digest differs: the IPTC data was changed by another program since the "
                    "digest was written"
                  : "IPTC digest differs: a digest is stored but the file has no IPTC data";
}

// JSON is UTF-8, file names are bytes: a name that is not UTF-8 is given
// with its bad bytes replaced, and once more as its bytes, percent-encoded.
void AddSourceFile(JsonObject* object, const std::string& file) {
  const std::string shown = RepairUtf8(file);
  object->AddText("SourceFile", shown);
  if (shown != file) object->AddText("SourceFileRaw", PercentEncode(file));
}

}  // namespace

std::string ReadReportText(const PropertyValues& values) {
  std::string out;
  for (const auto& [property, value] : values) {
    // Absent properties get no line, whereas one that is present but empty still shows its label.
    if (!value.present) continue;
    std::string label = property->name;
    // A name as long as the column still keeps its blank before the colon.
    label.resize(std::max(label.size() + 1, kLabelWidth), ' ');
    out += label + ": " + PlainValue(*property, value) + "\n";
  }
  return out;
}

JsonObject ReadReportJson(const std::string& file, const PropertyValues& values,
                          const std::string& warning) {
  JsonObject object;
  AddSourceFile(&object, file);
  for (const auto& [property, value] : values) {
    if (value.present) AddJsonValue(&object, property->name, *property, value);
  }
  // The key appears only when there is something to warn of.
  if (!warning.empty()) object.AddText("Warning", warning);
  return object;
}

// Differs from AddJsonValue in one point: a list keeps its array even with a single item, so {"a"}
// gives ["a"] here and "a" there. Ratings and orientations follow the same number rule in both.
std::string JsonValueOf(const Property& property, const PropertyValue& value) {
  if (IsStructured(property)) return StructuredJson(property, value);
  if (value.is_list) {
    std::string out = "[";
    for (const std::string& item : Utf8Items(value)) {
      if (out.size() > 1) out += ", ";
      out += JsonQuote(item);
    }
    return out + "]";
  }
  const std::string text = ToUtf8(value.text);
  if ((property.kind == ValueKind::kRating || property.kind == ValueKind::kOrientation) &&
      IsJsonNumber(text))
    return text;
  return JsonQuote(text);
}

// True exactly when CheckReportLines has something other than its one line of agreement to say. A
// new sort of problem has to be added in both places, and to the count in CheckReportJson.
bool CheckFoundProblems(const Comparison& comparison, store::DigestState digest) {
  return !comparison.disagreements.empty() || !comparison.problems.empty() ||
         digest == store::DigestState::kDiffers;
}

std::vector<std::string> CheckReportLines(const std::string& file, const Comparison& comparison,
                                          store::DigestState digest, bool has_iptc) {
  std::vector<std::string> lines;
  for (const Disagreement& disagreement : comparison.disagreements) {
    std::string line = file + ": " + disagreement.property->name + ": forms disagree:";
    for (size_t i = 0; i < disagreement.values.size(); ++i) {
      const auto& [form, value] = disagreement.values[i];
      line += std::string(i == 0 ? " " : ", ") + FormName(form) + " " + QuotedValue(value);
    }
    // Missing forms follow the ones with values, hence the comma each time.
    for (const Form form : disagreement.missing) {
      // An XMP block that could not be read is told apart from one that is not there, since
      // "(none)" would wrongly say the file has no XMP.
      line += std::string(", ") + FormName(form) +
              (form == Form::kXmp && comparison.xmp_unreadable ? " unreadable" : " (none)");
    }
    lines.push_back(line);
  }
  for (const auto& [property, problem] : comparison.problems)
    lines.push_back(file + ": " + property->name + ": " + problem);
  if (const std::string problem = DigestProblem(digest, has_iptc); !problem.empty()) {
    lines.push_back(file + ": " + problem);
  }
  // A differing digest has already added a line above, so only a matching digest, or one that is
  // neither, reaches this point.
  if (lines.empty()) {
    lines.push_back(file + ": all forms agree; IPTC digest " +
                    (digest == store::DigestState::kMatches ? "matches" : "none"));
  }
  return lines;
}

JsonObject CheckReportJson(const std::string& file, const Comparison& comparison,
                           store::DigestState digest, bool has_iptc) {
  JsonObject object;
  AddSourceFile(&object, file);
  object.AddText("IPTCDigest", store::DigestStateName(digest));
  // The digest comparison is a bool that adds 0 or 1: two disagreements, one problem and a
  // differing digest give 4.
  object.AddNumber("Problems",
                   std::to_string(comparison.disagreements.size() + comparison.problems.size() +
                                  (digest == store::DigestState::kDiffers)));
  JsonObject disagreements;
  for (const Disagreement& disagreement : comparison.disagreements) {
    JsonObject forms;
    for (const auto& [form, value] : disagreement.values) {
      // Such a form is given as an array of its texts, whatever the property's kind. The others go
      // through the property's own JSON rules, as in the read report.
      if (HoldsPlainTexts(form)) {
        forms.AddTexts(FormName(form), Utf8Items(value));
      } else {
        AddJsonValue(&forms, FormName(form), *disagreement.property, value);
      }
    }
    // A missing form appears as null, so a reader of the JSON can tell it from a form holding an
    // empty text.
    for (const Form form : disagreement.missing) forms.AddNull(FormName(form));
    disagreements.AddObject(disagreement.property->name, forms);
  }
  // Written even when empty, unlike PropertyProblems below, so a consumer finds this key in each
  // object.
  object.AddObject("Disagreements", disagreements);
  if (!comparison.problems.empty()) {
    // Each property's sentences, in the order check prints them.
    JsonObject problems;
    // A vector and not a map, because a map keyed by pointer would lose the order of the problems.
    // Neighbouring sentences of one property are gathered under one key.
    std::vector<std::pair<const Property*, std::vector<std::string>>> by_property;
    for (const auto& [property, problem] : comparison.problems) {
      if (by_property.empty() || by_property.back().first != property)
        by_property.emplace_back(property, std::vector<std::string>());
      by_property.back().second.push_back(problem);
    }
    for (const auto& [property, texts] : by_property) problems.AddTexts(property->name, texts);
    object.AddObject("PropertyProblems", problems);
  }
  if (const std::string problem = DigestProblem(digest, has_iptc); !problem.empty()) {
    object.AddText("Warning", problem);
  }
  return object;
}

}  // namespace concord::tool
