// SPDX-License-Identifier: MIT
// File names with control characters, backslashes and bytes that are not
// UTF-8, and file lists with a NUL byte: plain output shows each name on
// one line, escaped as `ls -b` does (JSON carries it as it is), and a list
// line with a NUL is refused before any file is touched.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "host/tool_test_support.h"

namespace {

using namespace concord_tool_test;

// Whether text holds a control character other than the line feeds that
// end its lines.
bool HasControlCharacters(const std::string& text) {
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte < 0x20 && c != '\n') || byte == 0x7F) return true;
  }
  return false;
}

struct NameCase {
  const char* label;
  std::string name;   // as on the disk
  std::string shown;  // as plain text shows it
};

const NameCase kNames[] = {
    {"LineFeed", "new\nline.jpg", "new\\nline.jpg"},
    {"CarriageReturn", "cr\r.jpg", "cr\\r.jpg"},
    {"Tab", "a\tb.jpg", "a\\tb.jpg"},
    {"Escape", "red\x1b[31m.jpg", "red\\033[31m.jpg"},
    {"Delete", "del\x7f.jpg", "del\\177.jpg"},
    {"C1Control", "next\xc2\x85line.jpg", "next\\302\\205line.jpg"},
    {"Backslash", "back\\slash.jpg", "back\\\\slash.jpg"},
    {"NotUtf8", "caf\xe9.jpg", "caf\\351.jpg"},
    {"PlainUtf8", "caf\xc3\xa9.jpg", "caf\xc3\xa9.jpg"},
};

class OddNames : public ToolTest, public ::testing::WithParamInterface<NameCase> {};

TEST_P(OddNames, PlainOutputShowsTheNameEscapedOnOneLine) {
  const NameCase& row = GetParam();
  const fs::path file = Sample(row.name);
  const fs::path other = Sample("other.jpg");
  const std::string shown = (dir_ / row.shown).string();
  const fs::path missing = dir_ / ("gone-" + row.name);
  struct Run {
    std::vector<std::string> args;
    std::string expected;  // a line of standard output or error
  };
  const Run runs[] = {
      {{"read", file.string(), other.string()}, "======== " + shown},
      {{"check", file.string()}, shown + ": "},
      {{"write", "City=Nice", file.string()}, shown + ": written"},
      {{"sync", "--dry-run", "-v", other.string(), file.string()}, shown + ": IPTC digest"},
      {{"read", missing.string()}, (dir_ / ("gone-" + row.shown)).string() + ": "},
      {{"write", "-o", (dir_ / "out").string() + "/", "Rating=2", file.string()},
       shown + ": written to " + (dir_ / "out" / row.shown).string()},
  };
  for (const Run& run : runs) {
    const ProcessResult result = Concord(run.args);
    SCOPED_TRACE(run.args.front());
    EXPECT_FALSE(HasControlCharacters(result.out)) << result.out;
    EXPECT_FALSE(HasControlCharacters(result.err)) << result.err;
    bool found = false;
    for (const std::string& line : Lines(result.out + result.err))
      found = found || line.rfind(run.expected, 0) == 0 ||
              line.rfind("concord: " + run.expected, 0) == 0;
    EXPECT_TRUE(found) << run.expected << "\n" << result.out << result.err;
  }
  // JSON carries the name itself (escaped as JSON escapes it).
  const ProcessResult json = Concord({"read", "--json", file.string()});
  EXPECT_EQ(json.status, 0) << json.err;
  EXPECT_FALSE(HasControlCharacters(json.out)) << json.out;
}

INSTANTIATE_TEST_SUITE_P(Names, OddNames, ::testing::ValuesIn(kNames),
                         [](const auto& info) { return std::string(info.param.label); });

// A NUL in a -@ list would cut the path there and reach another file: the
// line is refused with exit status 2, and no file is touched.
TEST_F(ToolTest, AFileListLineWithANulIsRefusedBeforeAnyFileIsTouched) {
  const fs::path c = Sample("c.jpg");
  const fs::path first = Sample("first.jpg");
  const std::string before = ReadBytes(c);
  const std::string first_before = ReadBytes(first);
  struct Case {
    const char* label;
    std::string list;
    std::string line;  // the line the message names
  };
  const Case cases[] = {
      {"InTheMiddle", first.string() + "\n" + c.string() + std::string("\0zzz.jpg", 8) + "\n", "2"},
      {"AtTheEnd", c.string() + std::string("\0", 1), "1"},
      {"AfterAComment", "# list\n\n" + std::string("\0", 1) + c.string() + "\n", "3"},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.label);
    WriteBytes(dir_ / "list.txt", row.list);
    for (const bool piped : {false, true}) {
      SpawnOptions options;
      std::vector<std::string> args = {"write", "Rating=4", "-@"};
      if (piped) {
        options.input = row.list;
        args.push_back("-");
      } else {
        args.push_back((dir_ / "list.txt").string());
      }
      const ProcessResult run = Concord(args, options);
      EXPECT_EQ(run.status, 2) << run.err;
      EXPECT_NE(run.err.find(", line " + row.line + ", holds a NUL byte"), std::string::npos)
          << run.err;
      EXPECT_FALSE(HasControlCharacters(run.err)) << run.err;
      EXPECT_EQ(run.out, "");
      EXPECT_EQ(ReadBytes(c), before);
      EXPECT_EQ(ReadBytes(first), first_before);
    }
  }
}

}  // namespace
