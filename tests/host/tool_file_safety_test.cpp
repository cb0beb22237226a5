// SPDX-License-Identifier: MIT
// The concord command where the file system or the output fights back: a
// walk that meets a directory it may not read, files that are not regular
// files, an output that cannot be written, links that go nowhere, and an
// XMP packet that cannot be parsed.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "host/tool_test_support.h"

namespace {

using namespace concord_tool_test;

// Runs the real tool as a child process against hostile files and outputs, then compares exit
// status, standard error and, where it matters, the bytes left on disk. Each test builds its own
// files under dir_, loops over a table of commands, and labels each round with Shown so that a
// failure names its command line. The unreadable-directory test also needs a user bound by file
// modes, so under root its fixture hands the tree to the id below and starts the tool as that
// user.
constexpr unsigned kNobody = 65534;

// Joins the arguments with spaces and no quoting, so the result is for failure messages and not
// for pasting into a shell.
std::string Shown(const std::vector<std::string>& args) {
  std::string out = "concord";
  for (const std::string& arg : args) out += " " + arg;
  return out;
}

// The search resumes one character after each match, so overlapping matches count too: "aa" is
// found twice in "aaa".
size_t Count(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

// Root reads every directory whatever its mode: the walk then runs as an
// unprivileged user, who must be able to reach the tree.
class UnreadableDirectoryTest : public ToolTest {
 protected:
  // The order matters: the samples are made while d5 is still open, then ownership changes, then
  // the tool is tried as the other user, and d5 is locked last.
  void SetUp() override {
    ToolTest::SetUp();
    // A skip in the base SetUp only returns from that function, so it has to be checked here
    // before going on.
    if (IsSkipped()) return;
    if (geteuid() == 0 && Spawn({"setpriv", "--version"}, OnPath()).status != 0) {
      GTEST_SKIP() << "root without setpriv cannot test an unreadable directory";
    }
    for (const char* name : {"tree/d1/x.jpg", "tree/d5/y.jpg", "tree/z.jpg"}) SyncedSample(name);
    if (geteuid() == 0) {
      // The iterator yields what lies below dir_ but not dir_ itself, which keeps its owner; hence
      // the read and enter permission added for others afterwards. The files must change owner
      // too, since the write case modifies them as that user.
      for (const auto& entry : fs::recursive_directory_iterator(dir_)) {
        ASSERT_EQ(chown(entry.path().c_str(), kNobody, kNobody), 0) << std::strerror(errno);
      }
      fs::permissions(dir_, fs::perms::others_read | fs::perms::others_exec, fs::perm_options::add);
      // A build tree in a directory that user cannot enter (a home of mode
      // 0700) hides the tool and its libraries from it.
      const ProcessResult reach = Run({"--version"});
      if (reach.status != 0) {
        GTEST_SKIP() << "the tool in the build tree cannot be run as user " << kNobody
                     << ", who cannot reach it (" << reach.err.substr(0, reach.err.find('\n'))
                     << "): build where that user can read to run this test";
      }
    }
    fs::permissions(dir_ / "tree" / "d5", fs::perms::none);
  }

  // Takes the arguments by value because it puts the tool's path in front of them. Without root no
  // switch of user is needed: the mode of d5 already binds the current user.
  ProcessResult Run(std::vector<std::string> args) {
    SpawnOptions options;
    if (geteuid() == 0) options.as_user = kNobody;
    args.insert(args.begin(), kTool);
    return Spawn(args, options);
  }
};

TEST_F(UnreadableDirectoryTest, EveryReadableFileIsProcessedAndTheDirectoryNamed) {
  const std::string tree = (dir_ / "tree").string();
  struct Case {
    std::vector<std::string> args;
    const char* per_file;  // in the output of each readable file
    const char* summary;
  };
  // SetUp makes three photos, and y.jpg sits in the locked d5, so each summary counts 2 files. The
  // write comes last, which lets read and check see the samples as SetUp left them.
  const Case cases[] = {
      {{"read"}, "Rating", "2 files: 2 read; 1 directory could not be read"},
      {{"check"}, "all forms agree", "2 files: 2 in step; 1 directory could not be read"},
      {{"write", "Rating=1"}, ": written", "2 files: 2 changed; 1 directory could not be read"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = c.args;
    args.push_back(tree);
    SCOPED_TRACE(Shown(args));
    const ProcessResult run = Run(args);
    // One unreadable directory makes the whole run exit with 1, even though each file that could
    // be reached was processed.
    EXPECT_EQ(run.status, 1);
    const std::vector<std::string> errors = Lines(run.err);
    // Stops the test here on a mismatch, as both elements are indexed below.
    ASSERT_EQ(errors.size(), 2u) << run.err;
    EXPECT_EQ(errors[0], tree +
                             "/d5: cannot read the directory: permission denied; the files in "
                             "it were not processed");
    EXPECT_EQ(errors[1], std::string("concord: ") + c.summary);
    EXPECT_NE(run.out.find("x.jpg"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("z.jpg"), std::string::npos) << run.out;
    EXPECT_EQ(Count(run.out, c.per_file), 2u) << run.out;
  }
}

TEST_F(ToolTest, ANamedFileThatIsNotRegularIsRefusedWithoutBlocking) {
  const fs::path fifo = dir_ / "fifo.jpg";
  // Opening a named pipe for reading normally waits until some process opens it for writing, and
  // none does here. A tool that opened it without looking at its type first would hang.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  const fs::path socket_path = dir_ / "socket.jpg";
  const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(listener, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The strict comparison leaves room for the terminating null that strcpy writes after the path.
  ASSERT_LT(socket_path.string().size(), sizeof address.sun_path);
  std::strcpy(address.sun_path, socket_path.c_str());
  // Binding is what creates the socket's entry in the file system; nothing needs to listen or
  // connect for the test.
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  struct Case {
    std::string file;
    const char* kind;
  };
  const Case files[] = {
      {fifo.string(), "a named pipe"},
      {socket_path.string(), "a socket"},
      {"/dev/null", "a character device"},
  };
  for (const Case& file : files) {
    for (const std::vector<std::string>& command : std::vector<std::vector<std::string>>{
             {"read"}, {"check"}, {"write", "Rating=1"}, {"sync"}}) {
      std::vector<std::string> args = command;
      args.push_back(file.file);
      SCOPED_TRACE(Shown(args));
      SpawnOptions options;
      // Turns a hang into a reported timeout, so that a blocked command fails its own round
      // instead of stalling the suite.
      options.timeout_seconds = 20;
      const ProcessResult run = Concord(args, options);
      EXPECT_FALSE(run.timed_out) << "the command blocked";
      EXPECT_EQ(run.status, 1);
      // The whole of standard error is compared, so a summary line or a second message would fail
      // as well.
      EXPECT_EQ(run.err, file.file + ": not a regular file (" + file.kind + ")\n");
    }
  }
  close(listener);
}

TEST_F(ToolTest, AnOutputThatCannotBeWrittenExitsOneWithOneMessage) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  Sample("tree/a.jpg");
  Sample("tree/b.jpg");
  const std::string tree = (dir_ / "tree").string();
  // The cases range from a walk's listing to a single line of version text. Short output can sit
  // in a buffer until it is flushed, so the error may first appear at the very end of a run and
  // must still reach the exit status.
  const std::vector<std::vector<std::string>> cases = {
      {"read", "--json", tree},
      {"read", tree + "/a.jpg"},
      {"check", tree + "/a.jpg"},
      {"sync", tree},
      {"--help"},
      {"write", "--help"},
      {"--version"},
  };
  for (const std::vector<std::string>& args : cases) {
    SCOPED_TRACE(Shown(args));
    SpawnOptions options;
    // Each write to this Linux device fails with "No space left on device", the reason the message
    // must quote.
    options.stdout_path = "/dev/full";
    const ProcessResult run = Concord(args, options);
    EXPECT_EQ(run.status, 1);
    const std::vector<std::string> errors = Lines(run.err);
    ASSERT_FALSE(errors.empty());
    // Other lines may stand beside the message, but it must appear exactly once, however many
    // writes failed.
    EXPECT_EQ(Count(run.err, "cannot write the output"), 1u) << run.err;
    EXPECT_NE(run.err.find("concord: cannot write the output: No space left on device\n"),
              std::string::npos)
        << run.err;
  }
}

TEST_F(ToolTest, ErrorsNameTheirRealCause) {
  const fs::path loop_a = dir_ / "loop-a.jpg";
  const fs::path loop_b = dir_ / "loop-b.jpg";
  // The first argument is the target and the second the link, so loop-a points to loop-b and the
  // next line points back.
  fs::create_symlink(loop_b, loop_a);
  fs::create_symlink(loop_a, loop_b);
  const fs::path dangling = dir_ / "dangling.jpg";
  fs::create_symlink(dir_ / "gone.jpg", dangling);
  // The XMP packet of the sample, made unparseable without changing its size.
  std::string bad = ReadBytes(kSample);
  const size_t end_tag = bad.find("</rdf:RDF>");
  ASSERT_NE(end_tag, std::string::npos);
  // Both tags are 10 characters long, so lengths and offsets stored in the JPEG still hold. Only
  // the XML breaks, as the end tag no longer matches its start tag.
  bad.replace(end_tag, 10, "</rdf:RDX>");
  const fs::path unreadable_xmp = dir_ / "bad-xmp.jpg";
  WriteBytes(unreadable_xmp, bad);

  struct Case {
    std::vector<std::string> args;
    std::string says;
  };
  const Case cases[] = {
      {{"read", loop_a.string()},
       loop_a.string() + ": a loop of symbolic links (too many levels to reach a file)"},
      {{"write", "Rating=1", loop_b.string()},
       loop_b.string() + ": a loop of symbolic links (too many levels to reach a file)"},
      {{"check", dangling.string()},
       dangling.string() + ": a symbolic link to nothing (its target does not exist)"},
      {{"write", "Copyright=Bo", unreadable_xmp.string()},
       "the file's XMP packet cannot be read, so it is kept as it is"},
      {{"remove", "--form", "xmp", "City", unreadable_xmp.string()},
       "the file's XMP packet cannot be read, so it is kept as it is"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Shown(c.args));
    const ProcessResult run = Concord(c.args);
    EXPECT_EQ(run.status, 1);
    ASSERT_EQ(Lines(run.err).size(), 1u) << run.err;
    EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
    // These two phrases would blame the wrong thing: the picture is intact, and the links
    // themselves do exist.
    EXPECT_EQ(run.err.find("image data"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("no such file"), std::string::npos) << run.err;
  }
  // Compares the entire file after both the refused write and the refused remove, so a partial
  // save to another form would show up too.
  EXPECT_EQ(ReadBytes(unreadable_xmp), bad) << "the XMP packet was not kept";
  // A read still gives what the other forms hold.
  const ProcessResult read = Concord({"read", unreadable_xmp.string()});
  EXPECT_EQ(read.status, 0) << read.err;
  EXPECT_EQ(ParseRead(read.out).at("City"), "Lyon");
}

}  // namespace
