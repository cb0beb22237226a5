// SPDX-License-Identifier: MIT
// The keyword tree and the regions through libconcord-files: the JSON
// values, one path or region at a time with the flat keywords and the
// people shown kept in step, the item flags and renaming, a sync of a file
// with one form only, check's report of a form written wrongly, and misuse
// of the calls that came with them refused with the documented codes. The
// files come from tests/data/tree_files.py.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "concord/files.h"
#include "host/files_test_support.h"
#include "host/tool_test_support.h"

namespace {

using namespace concord_tool_test;

// Edits photos through the library's C calls and checks the result on two levels: the JSON an open
// handle gives, and what is on disk after a save. The fixture finds the files made by
// tree_files.py and wraps opening and reading so that the tests deal in FilePtr and std::string.
// The editing tests go from open to edits in memory, save and closed handle, and then have the
// separate tool read the file again. The refusal test runs its bad calls on one handle and
// compares the file's bytes before and after.
class FilesTreeTest : public GeneratedFileTest {
 protected:
  FilesTreeTest() : GeneratedFileTest("tree_files.py") {}
  // One case name gives both arguments, so "lightroom" asks for "lightroom" and "lightroom.jpg".
  // The base must be named in the call, since this one-argument Made hides the inherited one.
  fs::path Made(const std::string& kase) { return GeneratedFileTest::Made(kase, kase + ".jpg"); }
  FilePtr Open(const fs::path& path) { return OpenFile(path); }
  std::string Get(concord_file* file, const char* name) { return GetJson(file, name); }
};

TEST_F(FilesTreeTest, PathsOneAtATimeKeepTheFlatKeywordsInStep) {
  const fs::path photo = Made("lightroom");
  {
    FilePtr file = Open(photo);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(Get(file.get(), "HierarchicalKeywords"),
              "[[\"Places\", \"France\", \"Paris\"], [\"People\", \"Ann\"]]");
    concord_error err{};
    // The new leaf Lyon joins the flat list first, then its ancestors Places and France; Paris and
    // Ann keep their places in front.
    ASSERT_EQ(concord_add_item_with(file.get(), "HierarchicalKeywords", "Places|France|Lyon",
                                    CONCORD_ITEM_WITH_ANCESTORS, &err),
              CONCORD_OK)
        << err.message;
    EXPECT_EQ(Get(file.get(), "Keywords"),
              "[\"Paris\", \"Ann\", \"Lyon\", \"Places\", \"France\"]");
    // Both paths under Places go, and their leaves Paris and Lyon leave the flat list with them.
    // Places and France stay there, as the earlier add put them in as keywords of their own.
    ASSERT_EQ(concord_remove_item_with(file.get(), "HierarchicalKeywords", "Places",
                                       CONCORD_ITEM_WITH_SUBTREE, &err),
              CONCORD_OK)
        << err.message;
    EXPECT_EQ(Get(file.get(), "HierarchicalKeywords"), "[[\"People\", \"Ann\"]]");
    EXPECT_EQ(Get(file.get(), "Keywords"), "[\"Ann\", \"Places\", \"France\"]");
    ASSERT_EQ(concord_remove_item(file.get(), "HierarchicalKeywords", "People|Ann", &err),
              CONCORD_OK);
    // With its last path gone the property is absent, not an empty list: the library hands back
    // null, which Take turns into "(null)".
    EXPECT_EQ(Get(file.get(), "HierarchicalKeywords"), "(null)");
    const char* paths[] = {"Animals|Jaguar", "Cars|Jaguar"};
    ASSERT_EQ(concord_set_list(file.get(), "HierarchicalKeywords", paths, 2, &err), CONCORD_OK)
        << err.message;
    ASSERT_EQ(concord_save(file.get(), &err), CONCORD_OK) << err.message;
  }
  // The inner block has closed the handle by now, so this reads the saved file and not the
  // handle's state.
  EXPECT_EQ(ParseRead(Concord({"read", photo.string()}).out).at("HierarchicalKeywords"),
            "Animals|Jaguar, Cars|Jaguar");
  // The leaf the two paths share is reported, and counts as a problem.
  FilePtr file = Open(photo);
  char* json = nullptr;
  // Starts at -1 so that a count the call never wrote cannot pass for a real one.
  int problems = -1;
  concord_error err{};
  ASSERT_EQ(concord_check_json(file.get(), &json, &problems, &err), CONCORD_OK);
  EXPECT_NE(Take(json).find("\"PropertyProblems\""), std::string::npos);
  EXPECT_EQ(problems, 1);
}

TEST_F(FilesTreeTest, RegionsByNameAndASyncOfOneForm) {
  const fs::path photo = Made("mp_rotated6");
  FilePtr file = Open(photo);
  ASSERT_NE(file, nullptr);
  concord_error err{};
  ASSERT_EQ(concord_sync(file.get(), 1, &err), CONCORD_OK) << err.message;
  EXPECT_EQ(Get(file.get(), "Regions"),
            "[{\"Name\": \"Cy\", \"Type\": \"Face\", \"X\": 0.4, \"Y\": 0.1, \"W\": 0.4, \"H\": "
            "0.3, \"Convention\": \"top-left corner, fractions of the image as shown\"}]");
  // An item reads name@X,Y,W,H,type, so Rex covers a fifth of the width and height from the
  // top-left corner.
  ASSERT_EQ(concord_add_item(file.get(), "Regions", "Rex@0,0,0.2,0.2,Pet", &err), CONCORD_OK)
      << err.message;
  // Only the name changes: the read after the save still shows 0.4,0.1,0.4,0.3 and Face.
  ASSERT_EQ(concord_rename_item(file.get(), "Regions", "Cy", "Cyd", &err), CONCORD_OK)
      << err.message;
  ASSERT_EQ(concord_remove_item(file.get(), "Regions", "Rex", &err), CONCORD_OK) << err.message;
  ASSERT_EQ(concord_save(file.get(), &err), CONCORD_OK) << err.message;
  file.reset();
  EXPECT_EQ(ParseRead(Concord({"read", photo.string()}).out).at("Regions"),
            "Cyd@0.4,0.1,0.4,0.3,Face");
  EXPECT_EQ(Concord({"check", photo.string()}).status, 0);
  const auto tags = ExifToolTags(photo);
  // An empty map skips these comparisons. Otherwise the person list must be exactly "Cyd", which
  // shows that the rename reached it and that neither Cy nor Rex was left behind.
  if (!tags.empty()) {
    EXPECT_EQ(tags.at("XMP-MP:RegionPersonDisplayName"), "Cyd");
    EXPECT_EQ(tags.at("XMP-iptcExt:PersonInImage"), "Cyd");
  }
}

TEST_F(FilesTreeTest, WrongValuesAndFlagsAreRefusedAndChangeNothing) {
  const fs::path photo = Made("lightroom");
  const std::string before = ReadBytes(photo);
  FilePtr file = Open(photo);
  ASSERT_NE(file, nullptr);
  const char* const none[] = {nullptr};
  struct Case {
    const char* what;
    concord_status expected;
    // Takes the error pointer as a parameter so that the loop can run the same call twice, with an
    // error to fill and with null.
    std::function<concord_status(concord_error*)> call;
  };
  const std::vector<Case> cases = {
      {"an empty level", CONCORD_ERR_ARGUMENT,
       [&](concord_error* e) {
         return concord_add_item(file.get(), "HierarchicalKeywords", "Places||Paris", e);
       }},
      {"a region outside the image", CONCORD_ERR_ARGUMENT,
       [&](concord_error* e) {
         // The left edge 0.9 plus the width 0.2 ends at 1.1, past the right edge at 1.
         return concord_add_item(file.get(), "Regions", "A@0.9,0,0.2,0.2", e);
       }},
      {"an unknown flag", CONCORD_ERR_ARGUMENT,
       [&](concord_error* e) {
         // The bare 4 has to stay a value that no item flag uses, or this case stops testing an
         // unknown flag.
         return concord_add_item_with(file.get(), "HierarchicalKeywords", "A", 4, e);
       }},
      {"a flag for another list", CONCORD_ERR_ARGUMENT,
       [&](concord_error* e) {
         // The same flag is accepted for HierarchicalKeywords in the first test; the flat list has
         // no subtree to remove.
         return concord_remove_item_with(file.get(), "Keywords", "A", CONCORD_ITEM_WITH_SUBTREE, e);
       }},
      {"a rename outside Regions", CONCORD_ERR_ARGUMENT,
       [&](concord_error* e) { return concord_rename_item(file.get(), "Keywords", "a", "b", e); }},
      {"a rename to no name", CONCORD_ERR_ARGUMENT,
       [&](concord_error* e) { return concord_rename_item(file.get(), "Regions", "a", " ", e); }},
      {"a null item", CONCORD_ERR_ARGUMENT,
       [&](concord_error* e) {
         return concord_add_item_with(file.get(), "HierarchicalKeywords", none[0], 0, e);
       }},
      {"a null name to rename to", CONCORD_ERR_ARGUMENT,
       [&](concord_error* e) {
         return concord_rename_item(file.get(), "Regions", "a", none[0], e);
       }},
      {"a null file", CONCORD_ERR_ARGUMENT,
       [&](concord_error* e) { return concord_rename_item(nullptr, "Regions", "a", "b", e); }},
      {"a forged handle", CONCORD_ERR_HANDLE,
       [&](concord_error* e) {
         // An address concord_open never returned gets the handle code, while the null file above
         // gets the argument code.
         return concord_add_item_with(reinterpret_cast<concord_file*>(uintptr_t{0x5a5a5a5a}),
                                      "HierarchicalKeywords", "A", 0, e);
       }},
  };
  for (const Case& c : cases) {
    // A fresh error for each case keeps the code and message of the one before from satisfying the
    // checks.
    concord_error err{};
    EXPECT_EQ(c.call(&err), c.expected) << c.what;
    EXPECT_EQ(err.code, c.expected) << c.what;
    EXPECT_NE(err.message[0], '\0') << c.what;
    EXPECT_EQ(c.call(nullptr), c.expected) << c.what << " (without err)";
  }
  EXPECT_EQ(concord_changed(file.get()), 0);
  concord_error err{};
  // Saving with nothing changed must succeed and leave the file byte for byte as it was.
  ASSERT_EQ(concord_save(file.get(), &err), CONCORD_OK);
  EXPECT_EQ(ReadBytes(photo), before);
}

}  // namespace
