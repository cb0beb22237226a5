// SPDX-License-Identifier: MIT
#include "host/tool/json_writer.h"

namespace concord::tool {

// Builds JSON text by hand: JsonQuote escapes strings, and JsonObject collects members as already
// rendered text, so that Render only has to join them with indentation. Nested objects are the
// exception: they stay objects until Render calls itself on them one level deeper, since their
// indent depends on where they stand. Keys are not compared as members are added, so one added
// twice is written twice.
std::string JsonQuote(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size() + 2);
  out.push_back('"');
  for (const char c : text) {
    // Unsigned, as a plain char may be negative from 0x80 up: the bytes of non-ASCII UTF-8 text
    // would then count as below 0x20 and be escaped.
    const auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (byte < 0x20 || byte == 0x7F) {
          out += "\\u00";
          out.push_back(kHex[byte >> 4]);
          out.push_back(kHex[byte & 0xF]);
        } else {
          out.push_back(c);
        }
    }
  }
  out.push_back('"');
  return out;
}

void JsonObject::AddText(std::string_view key, std::string_view value) {
  members_.push_back({std::string(key), JsonQuote(value), false, {}});
}

void JsonObject::AddNumber(std::string_view key, std::string_view value) {
  members_.push_back({std::string(key), std::string(value), false, {}});
}

void JsonObject::AddLiteral(std::string_view key, std::string literal) {
  members_.push_back({std::string(key), std::move(literal), false, {}});
}

void JsonObject::AddNull(std::string_view key) {
  members_.push_back({std::string(key), "null", false, {}});
}

void JsonObject::AddTexts(std::string_view key, const std::vector<std::string>& values) {
  std::string literal = "[";
  for (size_t i = 0; i < values.size(); ++i) {
    if (i != 0) literal.push_back(',');
    literal += JsonQuote(values[i]);
  }
  literal.push_back(']');
  members_.push_back({std::string(key), std::move(literal), false, {}});
}

void JsonObject::AddObject(std::string_view key, const JsonObject& value) {
  // Holds a copy: changes made to value afterwards do not show in the output.
  members_.push_back({std::string(key), {}, true, {value}});
}

std::string JsonObject::Render(int depth) const {
  const std::string indent(static_cast<size_t>(depth) * 2, ' ');
  // depth must be at least 1: at 0 the -1 would convert to a huge count.
  const std::string closing(static_cast<size_t>(depth - 1) * 2, ' ');
  // Reserved whole for the members' texts: a value can be tens of
  // megabytes, and growing by doubling would take twice its size.
  size_t size = 2 + closing.size();
  // The 8 covers two quotes, ": " and ",\n" (6 characters) with 2 to spare. Nested objects and
  // escapes in keys are not counted, so out may still grow.
  for (const Member& member : members_)
    size += indent.size() + member.key.size() + member.literal.size() + 8;
  std::string out;
  out.reserve(size);
  out += "{";
  for (size_t i = 0; i < members_.size(); ++i) {
    out += i == 0 ? "\n" : ",\n";
    out += indent;
    out += JsonQuote(members_[i].key);
    out += ": ";
    out +=
        members_[i].is_object ? members_[i].nested.front().Render(depth + 1) : members_[i].literal;
  }
  out += members_.empty() ? "}" : "\n" + closing + "}";
  return out;
}

}  // namespace concord::tool
