// SPDX-License-Identifier: MIT
// HierarchicalKeywords through the concord command: each tree form alone
// reads, and a sync fills the others (lr and mwg-kw always) as ExifTool
// reads them back, with every leaf among the flat keywords; forms that
// disagree are settled by the order of trust; a leaf two paths share and a
// form a program wrote wrongly are reported by check, the second left as it
// is by every change; levels holding a separator are refused where they
// would be split; --add and --remove of one path, its sub-tree and its
// ancestors keep the flat keywords in step. The files come from
// tests/data/tree_files.py.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "host/tool_test_support.h"

namespace {

using namespace concord_tool_test;

std::string WithoutBlanks(const std::string& text) {
  std::string out;
  for (const char c : text) {
    if (c != ' ' && c != '\n' && c != '\t') out.push_back(c);
  }
  return out;
}

// mwg-kw:Keywords as `exiftool -j -struct` shows the tree concord writes
// (Applied on every node, the fields in ExifTool's order), without blanks.
struct Node {
  std::string name;
  bool applied = false;
  std::vector<Node> children;
};

void Insert(std::vector<Node>* level, const std::vector<std::string>& path, size_t depth) {
  Node* node = nullptr;
  for (Node& each : *level) {
    if (each.name == path[depth]) node = &each;
  }
  if (node == nullptr) {
    level->push_back(Node{path[depth], false, {}});
    node = &level->back();
  }
  if (depth + 1 == path.size()) {
    node->applied = true;
  } else {
    Insert(&node->children, path, depth + 1);
  }
}

std::string NodesJson(const std::vector<Node>& nodes) {
  std::string out = "[";
  for (size_t i = 0; i < nodes.size(); ++i) {
    if (i != 0) out += ",";
    out += "{\"Applied\":" + std::string(nodes[i].applied ? "true" : "false");
    if (!nodes[i].children.empty()) out += ",\"Children\":" + NodesJson(nodes[i].children);
    out += ",\"Keyword\":\"" + nodes[i].name + "\"}";
  }
  return out + "]";
}

std::string KeywordInfo(const std::vector<std::vector<std::string>>& paths) {
  std::vector<Node> roots;
  for (const auto& path : paths) Insert(&roots, path, 0);
  return "\"KeywordInfo\":{\"Hierarchy\":" + NodesJson(roots) + "}";
}

class TreeFileTest : public GeneratedFileTest {
 protected:
  TreeFileTest() : GeneratedFileTest("tree_files.py") {}

  // What ExifTool reads of the tree: lr, mwg-kw's structure, the flat
  // keywords in XMP and IPTC and as its MWG module reconciles them.
  void ExpectExifToolReads(const fs::path& file, const std::string& lr,
                           const std::vector<std::vector<std::string>>& paths,
                           const std::string& flat) {
    if (!ExifToolInstalled()) return;
    const auto tags = ExifToolTags(file);
    EXPECT_EQ(TagOrNone(tags, "XMP-lr:HierarchicalSubject"), lr);
    EXPECT_EQ(TagOrNone(tags, "XMP-dc:Subject"), flat);
    EXPECT_EQ(TagOrNone(tags, "IPTC:Keywords"), flat);
    if (!paths.empty()) {
      const ProcessResult mwg = ExifTool({"-j", "-struct", "-XMP-mwg-kw:all", file.string()});
      EXPECT_NE(WithoutBlanks(mwg.out).find(KeywordInfo(paths)), std::string::npos) << mwg.out;
    }
    const ProcessResult composite =
        ExifTool({"-use", "MWG", "-s3", "-MWG:Keywords", file.string()});
    EXPECT_EQ(composite.out, flat + "\n");
    // The IPTC digest describes the IIM block the change wrote.
    const ProcessResult digest =
        ExifTool({"-s3", "-Photoshop:IPTCDigest", "-File:CurrentIPTCDigest", file.string()});
    const std::vector<std::string> digests = Lines(digest.out);
    ASSERT_EQ(digests.size(), 2u) << digest.out;
    EXPECT_EQ(digests[0], digests[1]);
  }
};

const std::vector<std::vector<std::string>> kParisAndAnn = {{"Places", "France", "Paris"},
                                                            {"People", "Ann"}};

// --- each form alone --------------------------------------------------------

struct FormAlone {
  const char* kase;
  const char* keeps;  // the ExifTool tag of the form, which a sync keeps
  const char* kept;   // and its value after it
};

class TreeFormAloneTest : public TreeFileTest, public ::testing::WithParamInterface<FormAlone> {};

TEST_P(TreeFormAloneTest, ReadsAndSyncsIntoTheOtherForms) {
  const FormAlone& c = GetParam();
  // A structure concord did not write keeps its own (a sync leaves a form
  // that agrees as it is).
  const bool written_here = std::string(c.kase) != "mwg";
  const fs::path file = Made(c.kase);
  EXPECT_EQ(Read(file)["HierarchicalKeywords"], "Places|France|Paris, People|Ann");
  const ProcessResult before = Concord({"check", file.string()});
  EXPECT_EQ(before.status, 1) << before.out;
  EXPECT_NE(before.out.find("(none)"), std::string::npos) << before.out;

  const ProcessResult sync = Concord({"sync", file.string()});
  ASSERT_EQ(sync.status, 0) << sync.err;
  EXPECT_NE(sync.out.find("HierarchicalKeywords"), std::string::npos) << sync.out;
  const ProcessResult after = Concord({"check", file.string()});
  EXPECT_EQ(after.status, 0) << after.out;
  EXPECT_EQ(Read(file)["HierarchicalKeywords"], "Places|France|Paris, People|Ann");
  EXPECT_NE(Concord({"sync", file.string()}).out.find("unchanged"), std::string::npos);

  ExpectExifToolReads(file, "Places|France|Paris, People|Ann",
                      written_here ? kParisAndAnn : std::vector<std::vector<std::string>>(),
                      "Paris, Ann");
  if (ExifToolInstalled() && c.keeps != nullptr) {
    EXPECT_EQ(TagOrNone(ExifToolTags(file), c.keeps), c.kept);
  }
}

const FormAlone kFormsAlone[] = {
    {"lightroom", nullptr, nullptr},
    {"digikam", "XMP-digiKam:TagsList", "Places/France/Paris, People/Ann"},
    {"microsoft", "XMP-microsoft:LastKeywordXMP", "Places/France/Paris, People/Ann"},
    {"mwg", nullptr, nullptr},
};

INSTANTIATE_TEST_SUITE_P(Forms, TreeFormAloneTest, ::testing::ValuesIn(kFormsAlone),
                         [](const auto& info) { return std::string(info.param.kase); });

// --- disagreements, shared leaves, faults -----------------------------------

TEST_F(TreeFileTest, FormsThatDisagreeAreSettledByTheOrderOfTrust) {
  const fs::path file = Made("disagree");
  const ProcessResult check = Concord({"check", file.string()});
  EXPECT_EQ(check.status, 1);
  EXPECT_NE(check.out.find("lr:hierarchicalSubject [\"Places|France|Paris\"], digiKam:TagsList "
                           "[\"Places|France|Lyon\"]"),
            std::string::npos)
      << check.out;
  const ProcessResult verbose = Concord({"read", "-v", file.string()});
  EXPECT_NE(verbose.err.find("HierarchicalKeywords from lr:hierarchicalSubject"), std::string::npos)
      << verbose.err;
  ASSERT_EQ(Concord({"sync", file.string()}).status, 0);
  EXPECT_EQ(Concord({"check", file.string()}).status, 0);
  ExpectExifToolReads(file, "Places|France|Paris", {{"Places", "France", "Paris"}}, "Paris");
  if (ExifToolInstalled()) {
    EXPECT_EQ(TagOrNone(ExifToolTags(file), "XMP-digiKam:TagsList"), "Places/France/Paris");
  }
}

TEST_F(TreeFileTest, ALeafOfTwoPathsIsReportedAndNeverGuessed) {
  const fs::path file = Made("shared_leaf");
  ASSERT_EQ(Concord({"sync", file.string()}).status, 0);
  const ProcessResult check = Concord({"check", file.string()});
  EXPECT_EQ(check.status, 1);
  EXPECT_NE(check.out.find("the keyword \"Jaguar\" is the leaf of 2 paths (Animals|Jaguar, "
                           "Cars|Jaguar)"),
            std::string::npos)
      << check.out;
  EXPECT_EQ(check.out.find("forms disagree"), std::string::npos) << check.out;
  const ProcessResult json = Concord({"check", "--json", file.string()});
  EXPECT_NE(json.out.find("\"PropertyProblems\""), std::string::npos) << json.out;
  // Taking one path away keeps the leaf: the other still ends in it.
  ASSERT_EQ(
      Concord({"write", "--remove", "HierarchicalKeywords=Cars|Jaguar", file.string()}).status, 0);
  EXPECT_EQ(Read(file)["Keywords"], "Jaguar");
  EXPECT_EQ(Concord({"check", file.string()}).status, 0);
}

// Another program took keywords out of IPTC: the path a leaf alone ends
// goes with it, a leaf two paths share comes back (which path was meant
// cannot be told), and check says so.
TEST_F(TreeFileTest, KeywordsAnotherProgramTookOutOfIptcTakeTheirPathWhenTheyCanTell) {
  const fs::path file = Made("iptc_edited");
  EXPECT_EQ(Read(file)["Keywords"], "Ann");
  const ProcessResult sync = Concord({"sync", file.string()});
  ASSERT_EQ(sync.status, 0) << sync.err;
  const auto read = Read(file);
  EXPECT_EQ(read.at("HierarchicalKeywords"), "People|Ann, Animals|Jaguar, Cars|Jaguar");
  EXPECT_EQ(read.at("Keywords"), "Ann, Jaguar");
  const ProcessResult check = Concord({"check", file.string()});
  EXPECT_EQ(check.status, 1);
  EXPECT_NE(check.out.find("\"Jaguar\" is the leaf of 2 paths"), std::string::npos) << check.out;
  EXPECT_EQ(check.out.find("forms disagree"), std::string::npos) << check.out;
  ExpectExifToolReads(file, "People|Ann, Animals|Jaguar, Cars|Jaguar",
                      {{"People", "Ann"}, {"Animals", "Jaguar"}, {"Cars", "Jaguar"}},
                      "Ann, Jaguar");
}

TEST_F(TreeFileTest, AFormWrittenWronglyIsReportedAndLeftAsItIs) {
  const fs::path file = Made("faulty");
  const ProcessResult check = Concord({"check", file.string()});
  EXPECT_EQ(check.status, 1);
  EXPECT_NE(check.out.find("lr:hierarchicalSubject item \"Places||Paris\" has an empty level; the "
                           "tree is left as it is"),
            std::string::npos)
      << check.out;
  const std::string bytes = ReadBytes(file);
  const ProcessResult sync = Concord({"sync", file.string()});
  EXPECT_EQ(sync.status, 0) << sync.err;
  EXPECT_NE(sync.err.find("warning: HierarchicalKeywords: lr:hierarchicalSubject item"),
            std::string::npos)
      << sync.err;
  EXPECT_EQ(ReadBytes(file), bytes);
  const ProcessResult write =
      Concord({"write", "--add", "HierarchicalKeywords=Places|Lyon", file.string()});
  EXPECT_EQ(write.status, 1);
  EXPECT_NE(write.err.find("empty level"), std::string::npos) << write.err;
  EXPECT_EQ(ReadBytes(file), bytes);
  // Nothing else in the file is held back, and the faulty form stays.
  ASSERT_EQ(Concord({"write", "Rating=2", file.string()}).status, 0);
  if (ExifToolInstalled()) {
    EXPECT_EQ(TagOrNone(ExifToolTags(file), "XMP-lr:HierarchicalSubject"),
              "Places||Paris, People|Ann");
  }
}

TEST_F(TreeFileTest, AMissingLeafJoinsTheFlatKeywordsInEveryForm) {
  const fs::path file = Made("leaf_missing");
  const ProcessResult check = Concord({"check", file.string()});
  EXPECT_EQ(check.status, 1);
  EXPECT_NE(check.out.find("Keywords [\"Places\"]"), std::string::npos) << check.out;
  ASSERT_EQ(Concord({"sync", file.string()}).status, 0);
  EXPECT_EQ(Concord({"check", file.string()}).status, 0);
  ExpectExifToolReads(file, "Places|Paris", {{"Places", "Paris"}}, "Places, Paris");
}

// --- separators inside level names -----------------------------------------

TEST_F(TreeFileTest, ALevelHoldingAnotherFormsSeparatorIsKeptWhereItFits) {
  // digiKam spells Music|AC/DC as Music/AC/DC already: the forms agree, and
  // a sync adds mwg-kw without touching the digiKam form.
  const fs::path spelled = Made("slash_level", "spelled.jpg");
  ASSERT_EQ(Concord({"sync", spelled.string()}).status, 0);
  EXPECT_EQ(Concord({"check", spelled.string()}).status, 0);
  EXPECT_EQ(Read(spelled)["HierarchicalKeywords"], "Music|AC/DC");
  if (ExifToolInstalled()) {
    const auto tags = ExifToolTags(spelled);
    EXPECT_EQ(TagOrNone(tags, "XMP-digiKam:TagsList"), "Music/AC/DC");
    EXPECT_EQ(TagOrNone(tags, "XMP-mwg-kw:HierarchicalKeywords2"), "AC/DC");
  }
  // A file without a "/" form takes it; one with a digiKam list refuses it,
  // which would split the level, and is left as it is.
  const fs::path lightroom = Made("lightroom", "lightroom.jpg");
  ASSERT_EQ(
      Concord({"write", "--add", "HierarchicalKeywords=Music|AC/DC", lightroom.string()}).status,
      0);
  ExpectExifToolReads(lightroom, "Places|France|Paris, People|Ann, Music|AC/DC",
                      {{"Places", "France", "Paris"}, {"People", "Ann"}, {"Music", "AC/DC"}},
                      "Paris, Ann, AC/DC");
  const fs::path digikam = Made("digikam", "digikam.jpg");
  const std::string bytes = ReadBytes(digikam);
  const ProcessResult refused =
      Concord({"write", "--add", "HierarchicalKeywords=Music|AC/DC", digikam.string()});
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find("cannot be written to digiKam:TagsList, which puts \"/\" between "
                             "levels: its level \"AC/DC\" holds one"),
            std::string::npos)
      << refused.err;
  EXPECT_EQ(ReadBytes(digikam), bytes);
}

TEST_F(TreeFileTest, ValuesThatAreNoPathAreRefusedBeforeAnyFileIsTouched) {
  const fs::path file = Made("lightroom");
  ExpectWritesRefused(
      file,
      {
          {{"HierarchicalKeywords=Places||Paris"}, "empty level"},
          {{"HierarchicalKeywords=|Places"}, "empty level"},
          {{"--add", "HierarchicalKeywords=Places| |Paris"}, "empty level"},
          {{"HierarchicalKeywords=a\\|b|c"}, "holds \"|\", which lr:hierarchicalSubject puts"},
          {{"HierarchicalKeywords=Places|x;y"}, "cannot contain \";\""},
          {{"HierarchicalKeywords=Places|" + std::string(65, 'x')}, "at most 64 bytes"},
          {{"--with-ancestors", "Rating=3"}, "goes with a change of HierarchicalKeywords"},
          {{"--add", "Rating=3"}, "works on lists"},
      });
}

// --- one path at a time ------------------------------------------------------

struct PathEdit {
  const char* label;
  std::vector<std::string> args;
  const char* tree;      // HierarchicalKeywords after it
  const char* keywords;  // Keywords after it
};

class TreeEditTest : public TreeFileTest, public ::testing::WithParamInterface<PathEdit> {};

TEST_P(TreeEditTest, KeepsTheFlatKeywordsInStep) {
  const PathEdit& c = GetParam();
  const fs::path file = Made("lightroom");
  // A keyword no path ends in, which no change of the tree touches.
  ASSERT_EQ(Concord({"write", "--add", "Keywords=river", file.string()}).status, 0);
  std::vector<std::string> args = {"write"};
  args.insert(args.end(), c.args.begin(), c.args.end());
  args.push_back(file.string());
  const ProcessResult run = Concord(args);
  ASSERT_EQ(run.status, 0) << run.err;
  const auto read = Read(file);
  EXPECT_EQ(TagOrNone(read, "HierarchicalKeywords"), c.tree);
  EXPECT_EQ(read.at("Keywords"), c.keywords);
  const ProcessResult check = Concord({"check", file.string()});
  EXPECT_EQ(check.status, 0) << check.out;
}

const PathEdit kPathEdits[] = {
    {"add",
     {"--add", "HierarchicalKeywords=Places|France|Lyon"},
     "Places|France|Paris, People|Ann, Places|France|Lyon",
     "Paris, Ann, river, Lyon"},
    {"add_with_ancestors",
     {"--add", "HierarchicalKeywords=Places | France | Lyon", "--with-ancestors"},
     "Places|France|Paris, People|Ann, Places|France|Lyon",
     "Paris, Ann, river, Lyon, Places, France"},
    {"remove",
     {"--remove", "HierarchicalKeywords=People|Ann"},
     "Places|France|Paris",
     "Paris, river"},
    {"remove_what_is_no_path",
     {"--remove", "HierarchicalKeywords=Places"},
     "Places|France|Paris, People|Ann",
     "Paris, Ann, river"},
    {"remove_a_subtree",
     {"--remove", "HierarchicalKeywords=Places", "--with-subtree"},
     "People|Ann",
     "Ann, river"},
    {"remove_the_last_path",
     {"--remove", "HierarchicalKeywords=Places|France|Paris", "--remove",
      "HierarchicalKeywords=People|Ann"},
     "(none)",
     "river"},
    {"set_the_whole_tree",
     {"HierarchicalKeywords=Animals|Jaguar", "HierarchicalKeywords=Cars"},
     "Animals|Jaguar, Cars",
     "river, Jaguar, Cars"},
    {"keywords_and_tree_together",
     {"Keywords=lake", "--add", "HierarchicalKeywords=Places|Lake|Annecy"},
     "Places|France|Paris, People|Ann, Places|Lake|Annecy",
     "lake, Paris, Ann, Annecy"},
};

INSTANTIATE_TEST_SUITE_P(Paths, TreeEditTest, ::testing::ValuesIn(kPathEdits),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(TreeFileTest, RemovingTheTreeTakesItsLeavesAndEveryForm) {
  const fs::path file = Made("digikam");
  ASSERT_EQ(Concord({"sync", file.string()}).status, 0);
  ASSERT_EQ(Concord({"write", "--add", "Keywords=river", file.string()}).status, 0);
  const ProcessResult removed = Concord({"remove", "HierarchicalKeywords", file.string()});
  ASSERT_EQ(removed.status, 0) << removed.err;
  const auto read = Read(file);
  EXPECT_EQ(read.count("HierarchicalKeywords"), 0u);
  EXPECT_EQ(read.at("Keywords"), "river");
  EXPECT_EQ(Concord({"check", file.string()}).status, 0);
  if (ExifToolInstalled()) {
    const auto tags = ExifToolTags(file);
    for (const char* tag :
         {"XMP-lr:HierarchicalSubject", "XMP-digiKam:TagsList", "XMP-mwg-kw:HierarchicalKeywords1"})
      EXPECT_EQ(TagOrNone(tags, tag), "(none)") << tag;
  }
}

// --- a tree written by concord, read by ExifTool ------------------------------

TEST_F(TreeFileTest, ATreeWrittenReadsTheSameInExifTool) {
  const fs::path file = Made("plain");
  const ProcessResult run =
      Concord({"write", "HierarchicalKeywords=Places|France|Paris", "HierarchicalKeywords=Places",
               "HierarchicalKeywords=Ölfarbe", file.string()});
  ASSERT_EQ(run.status, 0) << run.err;
  const ProcessResult json = Concord({"read", "--json", file.string()});
  EXPECT_NE(json.out.find("\"HierarchicalKeywords\": [[\"Places\", \"France\", \"Paris\"], "
                          "[\"Places\"], [\"Ölfarbe\"]]"),
            std::string::npos)
      << json.out;
  ExpectExifToolReads(file, "Places|France|Paris, Places, Ölfarbe",
                      {{"Places", "France", "Paris"}, {"Places"}, {"Ölfarbe"}},
                      "river, Paris, Places, Ölfarbe");
}

// A camera raw file is never written: the tree and the regions go to its
// sidecar, with the flat keywords and the people shown.
TEST_F(TreeFileTest, ARawFileKeepsTheTreeAndTheRegionsInItsSidecar) {
  const fs::path raw = Copy(fs::path(kDataDir) / "formats" / "full.nef", "photo.nef");
  const std::string bytes = ReadBytes(raw);
  const ProcessResult run = Concord({"write", "--add", "HierarchicalKeywords=Places|Lyon", "--add",
                                     "Regions=Ann@0.1,0.1,0.2,0.2", raw.string()});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(ReadBytes(raw), bytes);
  const auto read = Read(raw);
  EXPECT_EQ(read.at("HierarchicalKeywords"), "Places|Lyon");
  EXPECT_EQ(read.at("Regions"), "Ann@0.1,0.1,0.2,0.2,Face");
  EXPECT_EQ(Concord({"check", raw.string()}).status, 0);
  if (ExifToolInstalled()) {
    const auto tags = ExifToolTags(dir_ / "photo.xmp");
    EXPECT_EQ(TagOrNone(tags, "XMP-lr:HierarchicalSubject"), "Places|Lyon");
    EXPECT_EQ(TagOrNone(tags, "XMP-mwg-kw:HierarchicalKeywords2"), "Lyon");
    EXPECT_EQ(TagOrNone(tags, "XMP-mwg-rs:RegionName"), "Ann");
    EXPECT_EQ(TagOrNone(tags, "XMP-iptcExt:PersonInImage"), "Ann");
    EXPECT_NE(TagOrNone(tags, "XMP-dc:Subject").find("Lyon"), std::string::npos);
  }
  ASSERT_EQ(Concord({"remove", "HierarchicalKeywords", "Regions", raw.string()}).status, 0);
  const auto after = Read(raw);
  EXPECT_EQ(after.count("HierarchicalKeywords") + after.count("Regions"), 0u);
}

}  // namespace
