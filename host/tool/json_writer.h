// SPDX-License-Identifier: MIT
// JSON output in the shape of ExifTool's -j: an array of objects, one per
// file, each beginning with "SourceFile", members on their own lines.
#ifndef CONCORD_HOST_TOOL_JSON_WRITER_H_
#define CONCORD_HOST_TOOL_JSON_WRITER_H_

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace concord::tool {

// A JSON string literal for UTF-8 text: quotes, backslashes and control
// characters escaped, everything else passed through.
std::string JsonQuote(std::string_view text);

// One object whose members keep the order they were added in.
class JsonObject {
 public:
  void AddText(std::string_view key, std::string_view value);
  // value must already be a JSON number.
  void AddNumber(std::string_view key, std::string_view value);
  void AddTexts(std::string_view key, const std::vector<std::string>& values);
  void AddNull(std::string_view key);
  // literal must already be a JSON value (an array, an object, ...).
  void AddLiteral(std::string_view key, std::string literal);
  void AddObject(std::string_view key, const JsonObject& value);
  bool Empty() const { return members_.empty(); }

  // Members indented by depth * 2 spaces, the closing brace by depth - 1.
  std::string Render(int depth = 1) const;

 private:
  struct Member {
    std::string key;
    std::string literal;  // rendered value, unless nested is set
    bool is_object = false;
    std::vector<JsonObject> nested;  // one element when is_object
  };
  std::vector<Member> members_;
};

}  // namespace concord::tool

#endif  // CONCORD_HOST_TOOL_JSON_WRITER_H_
