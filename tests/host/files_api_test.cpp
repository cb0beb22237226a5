// SPDX-License-Identifier: MIT
// libconcord-files through its C interface, against the concord command
// and ExifTool as the readers of what it wrote.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "concord/files.h"
#include "host/file_test_support.h"
#include "host/files_test_support.h"
#include "host/tool_test_support.h"

namespace {

using namespace concord_tool_test;

// Gives the tests short names for the shared helpers OpenFile and GetJson. Open hands back an
// owning FilePtr, so a handle is closed at the end of its scope or by reset(). Several tests
// depend on that moment, because a writable handle holds its claim on the file until then. Sample,
// SyncedSample, Concord and dir_ are not defined here; they come with ToolTest and the support
// headers.
class FilesApiTest : public ToolTest {
 protected:
  // Flags default to 0, which opens for writing and claims the file. A test that only looks, or
  // that needs a second handle on a file already open, passes CONCORD_OPEN_READ_ONLY.
  FilePtr Open(const fs::path& path, unsigned flags = 0) { return OpenFile(path, flags); }
  // Returns the JSON text of a value, not the bare value: a text keeps its quotes ("Lyon" with
  // them), a rating is plain 4, a list is an array, and a property that is absent compares equal
  // to "(null)".
  std::string Get(concord_file* file, const char* name) { return GetJson(file, name); }
};

// Holds the library to the command's output character for character, so a change in spacing or key
// order on either side fails here.
TEST_F(FilesApiTest, ReadAndCheckGiveTheCommandsObjects) {
  const fs::path sample = Sample();
  FilePtr file = Open(sample, CONCORD_OPEN_READ_ONLY);
  ASSERT_NE(file, nullptr);
  concord_error err{};
  for (const char* form : {"xmp", "exif", "iptc"}) {
    // Declared inside the loop so that each form starts from a null pointer and the string of the
    // previous pass cannot be mistaken for this one's.
    char* json = nullptr;
    ASSERT_EQ(concord_read_json(file.get(), form, &json, &err), CONCORD_OK) << err.message;
    // The command prints an array with one object per file and a newline, while the library
    // returns the bare object. Wrapping it in "[" and "]\n" makes the two texts comparable for a
    // single file.
    EXPECT_EQ("[" + Take(json) + "]\n",
              Concord({"read", "--json", "--form", form, sample.string()}).out)
        << form;
  }
  char* json = nullptr;
  // Starts at -1, which is no count, so a call that left it alone would not match the command's
  // exit status.
  int problems = -1;
  ASSERT_EQ(concord_check_json(file.get(), &json, &problems, &err), CONCORD_OK) << err.message;
  const ProcessResult check = Concord({"check", "--json", sample.string()});
  EXPECT_EQ("[" + Take(json) + "]\n", check.out);
  EXPECT_EQ(problems, check.status);  // the sample's forms disagree: 1

  // A list is an array even with one item, where read --json gives a string.
  EXPECT_EQ(Get(file.get(), "creator"), "[\"Ann Example\"]");
  EXPECT_EQ(Get(file.get(), "City"), "\"Lyon\"");
}

// Runs a series of edits through one handle, then reads the saved file back twice: with the
// concord command and with ExifTool, which shares no code with the library and so catches an error
// that writer and reader would both make.
TEST_F(FilesApiTest, ChangesAreSavedAsTheCommandSavesThem) {
  const fs::path photo = Sample("photo.jpg");
  {
    // The inner scope closes the writable handle before the command and ExifTool open the same
    // file.
    FilePtr file = Open(photo);
    ASSERT_NE(file, nullptr);
    concord_error err{};
    const char* keywords[] = {"market", "river"};
    ASSERT_EQ(concord_set(file.get(), "Rating", "4", &err), CONCORD_OK) << err.message;
    // The list goes through three steps: set gives market, river; adding Lyon puts it at the end;
    // removing market leaves river, Lyon. The order of the rest is kept, which the reads below
    // compare.
    ASSERT_EQ(concord_set_list(file.get(), "Keywords", keywords, 2, &err), CONCORD_OK);
    ASSERT_EQ(concord_add_item(file.get(), "Keywords", "Lyon", &err), CONCORD_OK);
    ASSERT_EQ(concord_remove_item(file.get(), "Keywords", "market", &err), CONCORD_OK);
    // One value with a zone is given here, and Exif stores it in two tags: the clock 09:30:15 and
    // the offset +02:00. The checks at the end look at both.
    ASSERT_EQ(concord_set(file.get(), "DateTimeOriginal", "2024-06-12T09:30:15+02:00", &err),
              CONCORD_OK);
    ASSERT_EQ(concord_remove(file.get(), "City", &err), CONCORD_OK);
    // The getters answer from the pending changes: nothing has been saved yet at this point.
    EXPECT_EQ(Get(file.get(), "Rating"), "4");
    EXPECT_EQ(Get(file.get(), "Keywords"), "[\"river\", \"Lyon\"]");
    char* absent = nullptr;
    // Reading a property that is not there succeeds and gives a null pointer. Callers have to look
    // at the pointer as well as the status before they use the text.
    ASSERT_EQ(concord_get(file.get(), "City", &absent, &err), CONCORD_OK);
    EXPECT_EQ(absent, nullptr);
    // The mark is 1 from the edits until the save, and the save clears it while the handle stays
    // open.
    EXPECT_EQ(concord_changed(file.get()), 1);
    ASSERT_EQ(concord_save(file.get(), &err), CONCORD_OK) << err.message;
    EXPECT_EQ(concord_changed(file.get()), 0);
  }
  // ParseRead turns the command's plain output into a map from property name to text. A list
  // arrives there joined with ", ", unlike the JSON array of the library.
  const auto read = ParseRead(Concord({"read", photo.string()}).out);
  EXPECT_EQ(read.at("Rating"), "4");
  EXPECT_EQ(read.at("Keywords"), "river, Lyon");
  EXPECT_EQ(read.count("City"), 0u);
  // Exit status 0 says that the forms agree. The untouched sample gives 1, so the save also
  // settled the disagreement the photo started with.
  EXPECT_EQ(Concord({"check", photo.string()}).status, 0);
  const auto tags = ExifToolTags(photo);
  // ExifTool's keys carry the group, so these checks tell which form holds a value: the rating in
  // XMP, the clock in Exif, the keywords in IPTC.
  EXPECT_EQ(tags.at("XMP-xmp:Rating"), "4");
  // Exif keeps the clock of the value given, with its zone in the offset tag.
  EXPECT_EQ(tags.at("ExifIFD:DateTimeOriginal"), "2024:06:12 09:30:15");
  EXPECT_EQ(tags.at("ExifIFD:OffsetTimeOriginal"), "+02:00");
  EXPECT_EQ(tags.at("IPTC:Keywords"), "river, Lyon");
}

TEST_F(FilesApiTest, NothingIsWrittenWhenNothingChanges) {
  // The synced sample matters here. Its forms agree already, so setting the value it holds leaves
  // no form to correct, and the file has no reason to be written.
  const fs::path photo = SyncedSample();
  const std::string before = ReadBytes(photo);
  FilePtr file = Open(photo);
  ASSERT_NE(file, nullptr);
  concord_error err{};
  const std::string city = Get(file.get(), "City");
  // Lyon is the city the photo already has. A set is compared with what is there, so it succeeds
  // without marking the file as changed.
  ASSERT_EQ(concord_set(file.get(), "City", "Lyon", &err), CONCORD_OK) << err.message;
  EXPECT_EQ(concord_changed(file.get()), 0) << city;
  // Saving with nothing pending is no error. The comparison of the bytes then shows that it did
  // not rewrite the file in some equivalent shape.
  ASSERT_EQ(concord_save(file.get(), &err), CONCORD_OK);
  EXPECT_EQ(ReadBytes(photo), before);
}

// Every refusal has its code and a message, and leaves the file as it was.
TEST_F(FilesApiTest, BadRequestsAreRefusedAndChangeNothing) {
  const fs::path photo = Sample("photo.jpg");
  // The target for the save_to row: it has to exist before the call for CONCORD_ERR_EXISTS to be
  // the answer.
  const fs::path other = Sample("other.jpg");
  const std::string before = ReadBytes(photo);
  FilePtr file = Open(photo);
  // A reader may be opened beside the writer on the same photo. Its handle serves the row that
  // tries to change a read-only file.
  FilePtr read_only = Open(photo.string() + "", CONCORD_OPEN_READ_ONLY);
  ASSERT_NE(file, nullptr);
  struct Case {
    const char* what;
    concord_status expected;
    // The calls capture the handles and paths above by reference, so those must stay alive until
    // the loop below has run.
    std::function<concord_status(concord_error*)> call;
  };
  const std::vector<Case> cases = {
      {"unknown property", CONCORD_ERR_ARGUMENT,
       [&](concord_error* e) { return concord_set(file.get(), "Colour", "red", e); }},
      {"rating out of range", CONCORD_ERR_ARGUMENT,
       [&](concord_error* e) { return concord_set(file.get(), "Rating", "9", e); }},
      {"not a date", CONCORD_ERR_ARGUMENT,
       [&](concord_error* e) { return concord_set(file.get(), "CreateDate", "soon", e); }},
      {"bad UTF-8", CONCORD_ERR_ARGUMENT,
       [&](concord_error* e) { return concord_set(file.get(), "City", "\xC3(", e); }},
      {"two values of a text", CONCORD_ERR_ARGUMENT,
       [&](concord_error* e) {
         // City holds a single text, so a list of two is refused as a whole instead of taking the
         // first item or joining them.
         const char* items[] = {"a", "b"};
         return concord_set_list(file.get(), "City", items, 2, e);
       }},
      {"item of a text", CONCORD_ERR_ARGUMENT,
       [&](concord_error* e) { return concord_add_item(file.get(), "City", "x", e); }},
      {"null value", CONCORD_ERR_ARGUMENT,
       [&](concord_error* e) { return concord_set(file.get(), "City", nullptr, e); }},
      {"null file", CONCORD_ERR_ARGUMENT,
       [&](concord_error* e) { return concord_save(nullptr, e); }},
      {"mode 2", CONCORD_ERR_ARGUMENT,
       [&](concord_error* e) { return concord_sync(file.get(), 2, e); }},
      {"unknown form", CONCORD_ERR_ARGUMENT,
       [&](concord_error* e) {
         // A local pointer is enough: the form is refused, so there is no string to free.
         char* json = nullptr;
         return concord_read_json(file.get(), "gps", &json, e);
       }},
      {"change of a read-only file", CONCORD_ERR_READ_ONLY,
       [&](concord_error* e) { return concord_set(read_only.get(), "Rating", "3", e); }},
      {"save to an existing file", CONCORD_ERR_EXISTS,
       [&](concord_error* e) { return concord_save_to(file.get(), other.c_str(), e); }},
  };
  for (const Case& c : cases) {
    // A fresh zeroed block for each row, so that the code and message of an earlier refusal cannot
    // satisfy the checks of a later one.
    concord_error err{};
    EXPECT_EQ(c.call(&err), c.expected) << c.what;
    EXPECT_EQ(err.code, c.expected) << c.what;
    EXPECT_NE(err.message[0], '\0') << c.what;
  }
  // The save is part of the test. Had a refused change left something pending, this save would
  // write it and the byte comparison after it would fail. It also shows that the error block may
  // be null.
  ASSERT_EQ(concord_save(file.get(), nullptr), CONCORD_OK);
  EXPECT_EQ(ReadBytes(photo), before);
  // The existing target is compared with a newly made sample, which shows that the refused save_to
  // did not truncate or replace it.
  EXPECT_EQ(ReadBytes(other), ReadBytes(Sample("again.jpg")));
}

// Every entry point's null pointers, ranges and handles, as files.h lists
// them: a null required pointer is an argument error, a handle closed
// already (or never made) is CONCORD_ERR_HANDLE, never memory damage, and
// a closed handle does not reach the file opened after it.
TEST_F(FilesApiTest, EveryEntryPointRefusesMisuseWithTheDocumentedCode) {
  const fs::path photo = Sample("photo.jpg");
  const std::string before = ReadBytes(photo);
  concord_error err{};
  // A raw pointer instead of a FilePtr, because the test needs the handle's value after the close,
  // and an owner would close it a second time at the end of the scope.
  concord_file* closed = concord_open(photo.c_str(), 0, &err);
  ASSERT_NE(closed, nullptr) << err.message;
  ASSERT_EQ(concord_close(closed), CONCORD_OK);
  FilePtr file = Open(photo);  // may take the closed one's place
  ASSERT_NE(file, nullptr);
  // A pointer value that no open has returned and that points to no object of this test. Passing
  // it must end in CONCORD_ERR_HANDLE, so the library has to recognise handles without reading
  // through them.
  concord_file* const forged = reinterpret_cast<concord_file*>(uintptr_t{0x5a5a5a5a});
  // json, data and size are shared by the lambdas of both tables, which capture them by reference.
  // They are therefore declared before the tables and stay in scope to the end of the test.
  char* json = nullptr;
  void* data = nullptr;
  size_t size = 0;
  const char* const two[] = {"a", "b"};
  // The array itself is valid and its count of 2 is right. Only the second entry is null, so the
  // refusal has to come from looking at the items.
  const char* const with_null[] = {"a", nullptr};
  // Bytes of a real JPEG, so that the open_memory rows that use them can fail for their flag or
  // their hint and for nothing else.
  const std::string jpeg = ReadBytes(photo);
  // Calls that take a file, each run on the null, closed and forged handles.
  struct FileCall {
    const char* what;
    // The handle is a parameter here, which lets one row run on all three bad handles.
    std::function<concord_status(concord_file*, concord_error*)> call;
  };
  // Apart from the handle, the arguments of these rows are acceptable, so the handle is the one
  // reason to refuse. A null form and a null problems pointer count as acceptable too: rows of the
  // second table expect CONCORD_OK for them.
  const std::vector<FileCall> file_calls = {
      {"read_json",
       [&](concord_file* f, concord_error* e) { return concord_read_json(f, nullptr, &json, e); }},
      {"get", [&](concord_file* f, concord_error* e) { return concord_get(f, "City", &json, e); }},
      {"set", [&](concord_file* f, concord_error* e) { return concord_set(f, "City", "x", e); }},
      {"set_list", [&](concord_file* f,
                       concord_error* e) { return concord_set_list(f, "Keywords", two, 2, e); }},
      {"add_item",
       [&](concord_file* f, concord_error* e) { return concord_add_item(f, "Keywords", "a", e); }},
      {"remove_item", [&](concord_file* f,
                          concord_error* e) { return concord_remove_item(f, "Keywords", "a", e); }},
      {"remove", [&](concord_file* f, concord_error* e) { return concord_remove(f, "City", e); }},
      {"check_json",
       [&](concord_file* f, concord_error* e) { return concord_check_json(f, &json, nullptr, e); }},
      {"sync", [&](concord_file* f, concord_error* e) { return concord_sync(f, 1, e); }},
      {"save", [&](concord_file* f, concord_error* e) { return concord_save(f, e); }},
      {"save_to",
       [&](concord_file* f, concord_error* e) {
         return concord_save_to(f, (dir_ / "to.jpg").c_str(), e);
       }},
      {"save_memory",
       [&](concord_file* f, concord_error* e) { return concord_save_memory(f, &data, &size, e); }},
  };
  for (const FileCall& c : file_calls) {
    // Twelve calls on three handles give 36 combinations, and each runs twice, with and without an
    // error block. Null is an argument error; the closed and the forged handle share
    // CONCORD_ERR_HANDLE.
    for (const auto& [handle, expected] :
         {std::pair{static_cast<concord_file*>(nullptr), CONCORD_ERR_ARGUMENT},
          std::pair{closed, CONCORD_ERR_HANDLE}, std::pair{forged, CONCORD_ERR_HANDLE}}) {
      // Names the call and the kind of handle in a failure's output, because the pointer value
      // alone would tell the reader nothing.
      SCOPED_TRACE(std::string(c.what) + (handle == nullptr  ? ", null"
                                          : handle == closed ? ", closed"
                                                             : ", forged"));
      concord_error e{};
      EXPECT_EQ(c.call(handle, &e), expected);
      EXPECT_EQ(e.code, expected);
      EXPECT_NE(e.message[0], '\0');
      EXPECT_EQ(c.call(handle, nullptr), expected);  // no error block wanted
    }
  }
  // Closing null succeeds, unlike the calls above, so cleanup code may close a handle that was
  // never opened without testing it first. A second close of a real handle is still an error.
  EXPECT_EQ(concord_close(nullptr), CONCORD_OK);
  EXPECT_EQ(concord_close(closed), CONCORD_ERR_HANDLE);  // the second close
  EXPECT_EQ(concord_close(forged), CONCORD_ERR_HANDLE);
  // concord_changed returns the answer itself and has no error block, so a bad handle reads as 0,
  // the same as a file without changes.
  EXPECT_EQ(concord_changed(nullptr), 0);
  EXPECT_EQ(concord_changed(closed), 0);
  EXPECT_EQ(concord_changed(forged), 0);
  // There is nothing to compare: the test passes this line by surviving it.
  concord_free(nullptr);

  // The arguments of an open file.
  struct Case {
    const char* what;
    concord_status expected;
    std::function<concord_status(concord_error*)> call;
  };
  // Rows on a file that is open for writing, each with one argument wrong. Two rows expect
  // CONCORD_OK and mark what is optional: the form of read_json and the problems count of
  // check_json.
  const std::vector<Case> cases = {
      {"read_json: null json", CONCORD_ERR_ARGUMENT,
       [&](concord_error* e) { return concord_read_json(file.get(), "xmp", nullptr, e); }},
      {"read_json: null form reads the reconciled values", CONCORD_OK,
       [&](concord_error* e) { return concord_read_json(file.get(), nullptr, &json, e); }},
      {"read_json: unknown form", CONCORD_ERR_ARGUMENT,
       [&](concord_error* e) { return concord_read_json(file.get(), "gps", &json, e); }},
      {"get: null name", CONCORD_ERR_ARGUMENT,
       [&](concord_error* e) { return concord_get(file.get(), nullptr, &json, e); }},
      {"get: null json", CONCORD_ERR_ARGUMENT,
       [&](concord_error* e) { return concord_get(file.get(), "City", nullptr, e); }},
      {"get: unknown property", CONCORD_ERR_ARGUMENT,
       [&](concord_error* e) { return concord_get(file.get(), "Colour", &json, e); }},
      {"set: null name", CONCORD_ERR_ARGUMENT,
       [&](concord_error* e) { return concord_set(file.get(), nullptr, "x", e); }},
      {"set: null value", CONCORD_ERR_ARGUMENT,
       [&](concord_error* e) { return concord_set(file.get(), "City", nullptr, e); }},
      {"set_list: null name", CONCORD_ERR_ARGUMENT,
       [&](concord_error* e) { return concord_set_list(file.get(), nullptr, two, 2, e); }},
      {"set_list: null items, count 2", CONCORD_ERR_ARGUMENT,
       [&](concord_error* e) { return concord_set_list(file.get(), "Keywords", nullptr, 2, e); }},
      {"set_list: a null item", CONCORD_ERR_ARGUMENT,
       [&](concord_error* e) { return concord_set_list(file.get(), "Keywords", with_null, 2, e); }},
      {"set_list: two items of a rating", CONCORD_ERR_ARGUMENT,
       [&](concord_error* e) { return concord_set_list(file.get(), "Rating", two, 2, e); }},
      {"add_item: null name", CONCORD_ERR_ARGUMENT,
       [&](concord_error* e) { return concord_add_item(file.get(), nullptr, "a", e); }},
      {"add_item: null item", CONCORD_ERR_ARGUMENT,
       [&](concord_error* e) { return concord_add_item(file.get(), "Keywords", nullptr, e); }},
      {"add_item: a rating", CONCORD_ERR_ARGUMENT,
       [&](concord_error* e) { return concord_add_item(file.get(), "Rating", "1", e); }},
      {"remove_item: null item", CONCORD_ERR_ARGUMENT,
       [&](concord_error* e) { return concord_remove_item(file.get(), "Keywords", nullptr, e); }},
      {"remove: null name", CONCORD_ERR_ARGUMENT,
       [&](concord_error* e) { return concord_remove(file.get(), nullptr, e); }},
      {"check_json: null json", CONCORD_ERR_ARGUMENT,
       [&](concord_error* e) { return concord_check_json(file.get(), nullptr, nullptr, e); }},
      {"check_json: null problems", CONCORD_OK,
       [&](concord_error* e) { return concord_check_json(file.get(), &json, nullptr, e); }},
      {"sync: mode 2", CONCORD_ERR_ARGUMENT,
       [&](concord_error* e) { return concord_sync(file.get(), 2, e); }},
      {"save_to: null path", CONCORD_ERR_ARGUMENT,
       [&](concord_error* e) { return concord_save_to(file.get(), nullptr, e); }},
      {"save_memory: null data", CONCORD_ERR_ARGUMENT,
       [&](concord_error* e) { return concord_save_memory(file.get(), nullptr, &size, e); }},
      {"save_memory: null size", CONCORD_ERR_ARGUMENT,
       [&](concord_error* e) { return concord_save_memory(file.get(), &data, nullptr, e); }},
      {"open: null path", CONCORD_ERR_ARGUMENT,
       [&](concord_error* e) {
         // The opens return a handle and not a status, so the row translates: a null handle
         // becomes the code in the error block. These rows read e, so the loop has to pass a real
         // block.
         return concord_open(nullptr, 0, e) ? CONCORD_OK : static_cast<concord_status>(e->code);
       }},
      {"open: an unknown flag", CONCORD_ERR_ARGUMENT,
       [&](concord_error* e) {
         return concord_open(photo.c_str(), 1u << 12, e) ? CONCORD_OK
                                                         : static_cast<concord_status>(e->code);
       }},
      {"open_memory: null data, size 5", CONCORD_ERR_ARGUMENT,
       [&](concord_error* e) {
         // Null data with a size of 5 contradicts itself and is an argument error. The next row's
         // null data with size 0 is a consistent empty buffer, and fails later because it holds no
         // image.
         return concord_open_memory(nullptr, 5, nullptr, 0, e)
                    ? CONCORD_OK
                    : static_cast<concord_status>(e->code);
       }},
      {"open_memory: null data, size 0 is no image", CONCORD_ERR_OPEN,
       [&](concord_error* e) {
         return concord_open_memory(nullptr, 0, nullptr, 0, e)
                    ? CONCORD_OK
                    : static_cast<concord_status>(e->code);
       }},
      {"open_memory: a sidecar flag", CONCORD_ERR_ARGUMENT,
       [&](concord_error* e) {
         // A sidecar is a file beside the photo, as photo.xmp is in a test below. Bytes in memory
         // have no such place, so the flag is refused even though the image is good.
         return concord_open_memory(jpeg.data(), jpeg.size(), "jpg", CONCORD_OPEN_SIDECAR_ALWAYS, e)
                    ? CONCORD_OK
                    : static_cast<concord_status>(e->code);
       }},
      {"open_memory: an unknown hint", CONCORD_ERR_ARGUMENT,
       [&](concord_error* e) {
         // The bytes are a good JPEG, so it is the hint alone that is refused.
         return concord_open_memory(jpeg.data(), jpeg.size(), "gif", 0, e)
                    ? CONCORD_OK
                    : static_cast<concord_status>(e->code);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    concord_error e{};
    EXPECT_EQ(c.call(&e), c.expected) << e.message;
    EXPECT_EQ(e.code, c.expected);
    // Compares two booleans: a message has to be present for a refusal and empty for a success.
    EXPECT_EQ(e.message[0] != '\0', c.expected != CONCORD_OK) << e.message;
    // Frees the string of the rows that produced one; for the others the pointer is null, which
    // concord_free accepts. Setting it to null afterwards keeps the next pass from freeing the
    // same string again.
    concord_free(json);
    json = nullptr;
  }
  // A list of no items removes the property, whatever it is.
  ASSERT_EQ(concord_set(file.get(), "Keywords", "k", &err), CONCORD_OK) << err.message;
  ASSERT_EQ(concord_set(file.get(), "Rating", "3", &err), CONCORD_OK) << err.message;
  EXPECT_EQ(concord_set_list(file.get(), "Keywords", nullptr, 0, &err), CONCORD_OK) << err.message;
  // The count decides, not the pointer: with count 0 the array is not looked at, so "a" and "b" do
  // no harm here, while the same array with count 2 is refused for a rating in the table above.
  EXPECT_EQ(concord_set_list(file.get(), "Rating", two, 0, &err), CONCORD_OK) << err.message;
  EXPECT_EQ(Get(file.get(), "Keywords"), "(null)");
  EXPECT_EQ(Get(file.get(), "Rating"), "(null)");
  EXPECT_EQ(ReadBytes(photo), before);  // nothing saved by any of it
}

// Tells two kinds of failure apart: CONCORD_ERR_OPEN when the file is missing or is no image, and
// CONCORD_ERR_ARGUMENT when the request itself makes no sense.
TEST_F(FilesApiTest, OpenFailuresSayWhy) {
  WriteBytes(dir_ / "notes.txt", "not a picture");
  struct Case {
    // An owned string, not a pointer: the rows are built from temporary paths, whose text would be
    // gone by the time the loop runs.
    std::string path;
    unsigned flags;
    concord_status expected;
  };
  // The last two rows name a good photo, so only their flags can be at fault: one asks for a
  // sidecar both always and never, the other sets a bit that is no flag.
  const Case cases[] = {
      {(dir_ / "missing.jpg").string(), 0, CONCORD_ERR_OPEN},
      {(dir_ / "notes.txt").string(), CONCORD_OPEN_READ_ONLY, CONCORD_ERR_OPEN},
      {Sample().string(), CONCORD_OPEN_SIDECAR_ALWAYS | CONCORD_OPEN_SIDECAR_NEVER,
       CONCORD_ERR_ARGUMENT},
      {Sample().string(), 1u << 9, CONCORD_ERR_ARGUMENT},
  };
  for (const Case& c : cases) {
    concord_error err{};
    EXPECT_EQ(concord_open(c.path.c_str(), c.flags, &err), nullptr) << c.path;
    EXPECT_EQ(err.code, c.expected) << c.path << ": " << err.message;
  }
  concord_error err{};
  EXPECT_EQ(concord_open(nullptr, 0, &err), nullptr);
  EXPECT_EQ(concord_open(nullptr, 0, nullptr), nullptr);  // no error block wanted
  // The signature that opens a GIF file: a known image type, but none that the library takes.
  const std::string bytes = "GIF89a";
  EXPECT_EQ(concord_open_memory(bytes.data(), bytes.size(), nullptr, 0, &err), nullptr);
  EXPECT_EQ(err.code, CONCORD_ERR_OPEN) << err.message;
  // The caller gave bytes and no name, so the message must not speak of a file name starting with
  // "memory." that the caller has never seen.
  EXPECT_EQ(std::string(err.message).find("memory."), std::string::npos) << err.message;
  // The same bytes gave CONCORD_ERR_OPEN without a hint. Getting an argument error now shows that
  // the hint is judged first; text that looks like a path is not taken as a file type.
  EXPECT_EQ(concord_open_memory(bytes.data(), bytes.size(), "../x", 0, &err), nullptr);
  EXPECT_EQ(err.code, CONCORD_ERR_ARGUMENT) << err.message;
}

TEST_F(FilesApiTest, BytesInMemoryComeBackChanged) {
  // The temporary copy goes into a directory of the test's own, which must
  // be empty again once the file is closed.
  const fs::path scratch = dir_ / "tmp";
  fs::create_directory(scratch);
  // Has to be set before the open for the copy to land in scratch. The setting holds for the whole
  // process, so it is removed again before the test goes on to other files.
  setenv("TMPDIR", scratch.c_str(), 1);
  const std::string original = ReadBytes(Sample());
  concord_error err{};
  // The hint is accepted in capitals.
  FilePtr file(concord_open_memory(original.data(), original.size(), "JPG", 0, &err));
  ASSERT_NE(file, nullptr) << err.message;
  ASSERT_EQ(concord_set(file.get(), "Rating", "2", &err), CONCORD_OK) << err.message;
  void* data = nullptr;
  size_t size = 0;
  ASSERT_EQ(concord_save_memory(file.get(), &data, &size, &err), CONCORD_OK) << err.message;
  // Copied with its explicit size, since image bytes contain zeros that would end a C string
  // early. The buffer belongs to the caller and is given back through concord_free.
  const std::string changed(static_cast<const char*>(data), size);
  concord_free(data);
  char* json = nullptr;
  // The handle is still usable after save_memory. With no path to report, the object names its
  // source "(memory)".
  ASSERT_EQ(concord_read_json(file.get(), nullptr, &json, &err), CONCORD_OK);
  EXPECT_NE(Take(json).find("\"SourceFile\": \"(memory)\""), std::string::npos);
  // Closing comes before the check of the directory, because the copy may exist for as long as the
  // handle is open.
  file.reset();
  unsetenv("TMPDIR");
  EXPECT_TRUE(fs::is_empty(scratch));

  WriteBytes(dir_ / "changed.jpg", changed);
  EXPECT_EQ(ParseRead(Concord({"read", (dir_ / "changed.jpg").string()}).out).at("Rating"), "2");
  // The rating changed the metadata; the compressed picture must be the same bytes as before.
  EXPECT_EQ(JpegImageData(changed), JpegImageData(original));

  // A file opened from a path gives its bytes and stays as it is.
  const fs::path photo = Sample("photo.jpg");
  FilePtr from_path = Open(photo);
  ASSERT_NE(from_path, nullptr);
  ASSERT_EQ(concord_set(from_path.get(), "Rating", "1", &err), CONCORD_OK);
  // data and size are used again here. The first buffer was freed above, so overwriting the
  // pointer loses nothing.
  ASSERT_EQ(concord_save_memory(from_path.get(), &data, &size, &err), CONCORD_OK) << err.message;
  WriteBytes(dir_ / "copy.jpg", std::string(static_cast<const char*>(data), size));
  concord_free(data);
  // save_memory delivers the changed bytes to the caller and leaves the photo on disk alone, even
  // when the handle came from a path.
  EXPECT_EQ(ReadBytes(photo), original);
  EXPECT_EQ(ParseRead(Concord({"read", (dir_ / "copy.jpg").string()}).out).at("Rating"), "1");
}

// Writes pending changes to a second path first and to the photo itself afterwards, to show that
// the first does not use them up.
TEST_F(FilesApiTest, SaveToLeavesTheOriginalAndKeepsTheChanges) {
  const fs::path photo = Sample("photo.jpg");
  const std::string original = ReadBytes(photo);
  FilePtr file = Open(photo);
  ASSERT_NE(file, nullptr);
  concord_error err{};
  ASSERT_EQ(concord_set(file.get(), "Creator", "Bea", &err), CONCORD_OK);
  // Mode 0 drops IPTC. Like a set, the sync is only pending until a save, so the photo still has
  // its old bytes after save_to.
  ASSERT_EQ(concord_sync(file.get(), 0, &err), CONCORD_OK) << err.message;
  const fs::path copy = dir_ / "copy.jpg";
  ASSERT_EQ(concord_save_to(file.get(), copy.c_str(), &err), CONCORD_OK) << err.message;
  EXPECT_EQ(ReadBytes(photo), original);
  const auto tags = ExifToolTags(copy);
  EXPECT_EQ(tags.at("XMP-dc:Creator"), "Bea");
  EXPECT_EQ(tags.count("IPTC:By-line"), 0u);  // mode 0 dropped IPTC
  // Saving to another path does not clear the mark, because the photo itself is still behind. That
  // is why the plain save below has something to write.
  EXPECT_EQ(concord_changed(file.get()), 1);
  ASSERT_EQ(concord_save(file.get(), &err), CONCORD_OK);
  EXPECT_EQ(ParseRead(Concord({"read", photo.string()}).out).at("Creator"), "Bea");
}

// A change the file cannot take fails alone: the changes before it are
// still there to save.
TEST_F(FilesApiTest, AFailedChangeKeepsTheEarlierOnes) {
  const fs::path photo = Sample("photo.jpg");
  const std::string original = ReadBytes(photo);
  // With this flag the changes go to photo.xmp beside the photo, and the photo is not written.
  // That limits what a removal can achieve.
  FilePtr file = Open(photo, CONCORD_OPEN_SIDECAR_ALWAYS);
  ASSERT_NE(file, nullptr);
  concord_error err{};
  ASSERT_EQ(concord_set(file.get(), "Rating", "4", &err), CONCORD_OK) << err.message;
  // The copyright lives in the original's forms, which are only read.
  const std::string copyright = Get(file.get(), "Copyright");
  // The request is well formed, so it is not an argument error: this file cannot carry it out. A
  // value still present in the photo would go on being read from there.
  EXPECT_EQ(concord_remove(file.get(), "Copyright", &err), CONCORD_ERR_CHANGE);
  EXPECT_NE(std::string(err.message).find("Copyright"), std::string::npos) << err.message;
  EXPECT_EQ(Get(file.get(), "Rating"), "4");
  // The failed removal must leave no trace, neither on the property it was about nor on the rating
  // set before it.
  EXPECT_EQ(Get(file.get(), "Copyright"), copyright);
  ASSERT_EQ(concord_save(file.get(), &err), CONCORD_OK) << err.message;
  // The save puts the rating in the sidecar, named by replacing the photo's extension, and the
  // photo keeps its bytes.
  EXPECT_EQ(ReadBytes(photo), original);
  EXPECT_EQ(ExifToolTags(dir_ / "photo.xmp").at("XMP-xmp:Rating"), "4");
}

// A change that fails on a file written in place has the file read again,
// under the lock the first read held: that read must not wait for it.
TEST_F(FilesApiTest, AFailedChangeOfAFileWrittenInPlaceKeepsTheEarlierOnes) {
  std::string bytes = ReadBytes(SyncedSample("photo.jpg"));   // the digest matches
  // Both strings are ten characters long, so the packet and the lengths recorded around it stay
  // right. The damage is confined to the XML, whose end tag no longer matches its start tag.
  bytes.replace(bytes.find("</rdf:RDF>"), 10, "</rdf:RDX>");  // XMP no longer parses
  const fs::path photo = dir_ / "photo.jpg";
  WriteBytes(photo, bytes);
  FilePtr file = Open(photo);
  ASSERT_NE(file, nullptr);
  concord_error err{};
  // This change goes through despite the broken packet, which gives the test an earlier change
  // that the failure after it could lose.
  ASSERT_EQ(concord_set(file.get(), "Orientation", "3", &err), CONCORD_OK) << err.message;
  EXPECT_EQ(concord_set(file.get(), "Rating", "4", &err), CONCORD_ERR_CHANGE);
  EXPECT_NE(std::string(err.message).find("XMP packet cannot be read"), std::string::npos)
      << err.message;
  // The orientation was not saved yet when the rating failed, so finding it here shows that it
  // outlived the second reading of the file.
  EXPECT_EQ(Get(file.get(), "Orientation"), "3");
  ASSERT_EQ(concord_save(file.get(), &err), CONCORD_OK) << err.message;
  file.reset();
  // The command adds the meaning in brackets to the number; the library gives the bare 3.
  EXPECT_EQ(ParseRead(Concord({"read", photo.string()}).out).at("Orientation"), "3 (rotate 180)");
}

// A file held for writing is held under its lock: a second writable open
// from the same program would wait for itself, and is refused instead.
TEST_F(FilesApiTest, ASecondWriterInTheSameProgramIsRefused) {
  const fs::path photo = Sample("photo.jpg");
  // A second name for the same photo. The claim has to be on the file itself and not on the
  // spelling of its path.
  fs::create_symlink(photo, dir_ / "link.jpg");
  FilePtr first = Open(photo);
  ASSERT_NE(first, nullptr);
  // The first round tests the claim taken by the open. The second repeats the test after a save
  // has replaced the file, where a claim tied to the old file would no longer be found.
  for (int round = 0; round < 2; ++round) {
    for (const fs::path& path : {photo, dir_ / "link.jpg"}) {
      concord_error err{};
      EXPECT_EQ(concord_open(path.c_str(), 0, &err), nullptr) << path;
      EXPECT_EQ(err.code, CONCORD_ERR_BUSY) << err.message;
      // Readers are let in while the writer holds the file. This handle closes at the end of the
      // pass.
      FilePtr reader = Open(path, CONCORD_OPEN_READ_ONLY);
      EXPECT_NE(reader, nullptr);
    }
    // A save puts a new file in place; the claim goes with it.
    ASSERT_EQ(concord_set(first.get(), "Rating", "1", nullptr), CONCORD_OK);
    ASSERT_EQ(concord_save(first.get(), nullptr), CONCORD_OK);
  }
  first.reset();
  // Closing the first handle gives up the claim, so a writable open works again. The temporary
  // handle is closed at the end of this statement.
  EXPECT_NE(Open(photo), nullptr);
}

// A program that checks again sees the directory as it is now, not as it
// was at its first check.
TEST_F(FilesApiTest, ACheckSeesLeftoversAsTheyAreNow) {
  // A synced photo has no problems of its own, so the count is the number of leftovers: 0, then 1,
  // then 0 again.
  const fs::path photo = SyncedSample("photo.jpg");
  // The name is built from the photo's name, a process number from GonePid() and a suffix. It has
  // to keep this pattern, or the check would take the file for an unrelated one and report
  // nothing.
  const fs::path leftover =
      dir_ / (".photo.jpg.concord-" + std::to_string(file_test::GonePid()) + "-abc123");
  // Opens the photo anew for each check, all within one process, which is where a remembered
  // directory listing would show.
  const auto check = [&] {
    FilePtr file = Open(photo, CONCORD_OPEN_READ_ONLY);
    char* json = nullptr;
    int problems = -1;
    EXPECT_EQ(concord_check_json(file.get(), &json, &problems, nullptr), CONCORD_OK);
    return std::make_pair(Take(json), problems);
  };
  EXPECT_EQ(check().second, 0);
  WriteBytes(leftover, "partial");
  auto [json, problems] = check();
  EXPECT_EQ(problems, 1);
  EXPECT_NE(json.find("left by an interrupted save"), std::string::npos) << json;
  fs::remove(leftover);
  // Assigns to the two names bound above, so that the last check is compared by the same
  // variables.
  std::tie(json, problems) = check();
  EXPECT_EQ(problems, 0) << json;
  // The key is left out when there is nothing to report, instead of holding an empty list.
  EXPECT_EQ(json.find("FileProblems"), std::string::npos) << json;
}

// Different files on different threads at once, the first calls of the
// process among them: the library sets itself up once, for all of them.
TEST_F(FilesApiTest, ThreadsWorkOnDifferentFilesConcurrently) {
  constexpr int kThreads = 6;
  std::vector<fs::path> photos;
  // The photos are made before a thread starts, so the fixture's helpers run on the main thread
  // alone.
  for (int i = 0; i < kThreads; ++i) photos.push_back(Sample("photo" + std::to_string(i) + ".jpg"));
  // Sized in advance, so that each thread writes an element of its own and needs no lock. The
  // assertions on them wait until the threads are joined.
  std::vector<std::string> failures(kThreads);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    // The index is captured by value because the loop goes on changing it while the threads run.
    threads.emplace_back([&, i] {
      concord_error err{};
      for (int round = 0; round < 3 && err.code == 0; ++round) {
        concord_file* file = concord_open(photos[i].c_str(), 0, &err);
        if (file == nullptr) break;
        // Changes from round to round and stays within 0 to 5: thread 4 writes 4, 5, then 0.
        const std::string rating = std::to_string((i + round) % 6);
        char* json = nullptr;
        int problems = 0;
        if (concord_check_json(file, &json, &problems, &err) == CONCORD_OK) concord_free(json);
        json = nullptr;
        // The chain stops at the first call that fails and leaves the reason in err, which also
        // ends the loop. The body is reached only when the calls worked but the rating just saved
        // is not in the text read back.
        if (concord_set(file, "Rating", rating.c_str(), &err) == CONCORD_OK &&
            concord_save(file, &err) == CONCORD_OK &&
            concord_read_json(file, nullptr, &json, &err) == CONCORD_OK &&
            Take(json).find("\"Rating\": " + rating) == std::string::npos) {
          // Any code other than 0 ends the rounds, so the test's own finding travels in the same
          // block as a failure of the library.
          err.code = -1;
          std::snprintf(err.message, sizeof err.message, "rating %s not read back", rating.c_str());
        }
        concord_close(file);
      }
      // Empty if the rounds went well, which is what the main thread compares with after the join.
      failures[i] = err.message;
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int i = 0; i < kThreads; ++i) {
    EXPECT_EQ(failures[i], "") << photos[i];
    // The last round is number 2, so photo i ends with (i + 2) % 6: photo 5 has rating 1.
    EXPECT_EQ(ParseRead(Concord({"read", photos[i].string()}).out).at("Rating"),
              std::to_string((i + 2) % 6));
  }
}

}  // namespace
