// SPDX-License-Identifier: MIT
// Helpers of the store tests: scratch directories with copies of the
// fixtures, block lists built the way the library's parser builds them,
// ExifTool as an independent reader, a byte stream for the IIM block, and a
// policy made through the library's exports.
#ifndef CONCORD_TESTS_HOST_STORE_TEST_SUPPORT_H_
#define CONCORD_TESTS_HOST_STORE_TEST_SUPPORT_H_

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "concord/concord.h"
#include "host/disk/new_file.h"
#include "host/store/exiv_store.h"
#include "host/store/host_variant.h"

namespace store_test {

// --- Files ---

std::vector<uint8_t> ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes);
std::string FixturePath(const std::string& name);  // in tests/data/host
// The files of make_format_fixtures.py, in tests/data/formats.
std::string FormatFixturePath(const std::string& name);
// The new file a save has planned, as it would write it over old: the
// planned bytes from memory, the copies from old.
bool NewFileBytes(const concord::disk::NewFileLayout& planned, const std::vector<uint8_t>& old,
                  std::vector<uint8_t>* out, std::string* error);

// A fresh directory, removed with everything in it at the end of the scope.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::string& path() const { return path_; }
  // Copies a fixture in; returns the copy's path.
  std::string Copy(const std::string& fixture, const std::string& as = "");
  std::string CopyFormat(const std::string& fixture, const std::string& as = "");
  std::vector<std::string> Entries() const;  // file names, sorted

 private:
  std::string path_;
};

// --- Block lists as the parser makes them ---

// One block: kind 1 (tag directory) or 2 (XMP).
class TestBlock final : public BlockInfo_i {
 public:
  int32_t kind = CMX_BLOCK_IFD;
  int32_t id = 0;
  uint32_t code = 0;
  int32_t leading = -1;
  std::vector<uint32_t> indexes;
  std::u16string name, prefix, qualifier, text;

  int32_t GetKind() override { return kind; }
  int32_t GetId() override { return id; }
  uint32_t GetIndexCount() override { return static_cast<uint32_t>(indexes.size()); }
  uint32_t GetIndex(uint32_t position) override {
    return position < indexes.size() ? indexes[position] : 0xFFFFFFFFu;
  }
  int32_t GetLeadingIndex() override { return kind == CMX_BLOCK_XMP ? 0 : leading; }
  uint32_t GetCode() override {
    return kind == CMX_BLOCK_XMP ? (indexes.empty() ? 0xFFFFFFFFu : indexes.front()) : code;
  }
  const char16_t* GetText() override { return text.c_str(); }
  const char16_t* GetName() override { return name.c_str(); }
  const char16_t* GetPrefix() override { return prefix.c_str(); }
  const char16_t* GetQualifier() override { return qualifier.c_str(); }
  MetaILstBlockInfo_i* GetExtension(uint32_t) override { return nullptr; }
  void Release() override {}  // owned by the list
  int32_t SetId(int32_t v) override { return id = v, 0; }
  int32_t AddIndex(uint32_t v) override { return indexes.push_back(v), 0; }
  int32_t SetLeadingIndex(int32_t v) override { return leading = v, 0; }
  int32_t SetCode(uint32_t v) override { return code = v, 0; }
  int32_t SetName(const char16_t* v) override { return name = v, 0; }
  int32_t SetPrefix(const char16_t* v) override { return prefix = v, 0; }
  int32_t SetQualifier(const char16_t* v) override { return qualifier = v, 0; }
  int32_t Validate() override { return 0; }
  MetaILstBlockInfo_i* GetPrivateExtension(uint32_t) override { return nullptr; }
  int32_t SetText(const char16_t* v) override { return text = v, 0; }
  virtual ~TestBlock() = default;
};

// A read-only list of blocks with the root kind and format the parser
// would give; scope-owned (Release never deletes it).
class TestPath final : public CmxPathBlockList_i {
 public:
  TestPath() = default;
  TestPath(TestPath&&) = default;

  int32_t QueryInterface(const CmxIID* iid, void** out) override;
  uint32_t AddRef() override { return ++references_; }
  uint32_t Release() override { return --references_; }
  int32_t Reserve(uint32_t) override { return MX_E_NOTSUPPORTED; }
  int32_t Compact() override { return MX_E_NOTSUPPORTED; }
  int32_t Clear() override { return MX_E_NOTSUPPORTED; }
  int32_t CopyFrom(CmxPathBlockList_i*) override { return MX_E_NOTSUPPORTED; }
  int32_t Clone(CmxPathBlockList_i**, bool) override { return MX_E_NOTSUPPORTED; }
  int32_t CreateIterator(CmxPathBlockList_i**) override { return MX_E_NOTSUPPORTED; }
  bool MoveFirst() override { return cursor_ = 0, true; }
  bool MoveEnd() override { return cursor_ = blocks_.size(), true; }
  BlockInfo_i* Next() override {
    return cursor_ < blocks_.size() ? blocks_[cursor_++].get() : nullptr;
  }
  BlockInfo_i* Current() override {
    return cursor_ < blocks_.size() ? blocks_[cursor_].get() : nullptr;
  }
  BlockInfo_i* Previous() override { return cursor_ == 0 ? nullptr : blocks_[--cursor_].get(); }
  uint32_t GetCount() override { return static_cast<uint32_t>(blocks_.size()); }
  bool HasBlocks() override { return !blocks_.empty(); }
  bool MoveTo(uint32_t position) override;
  uint32_t GetPosition() override { return static_cast<uint32_t>(cursor_); }
  BlockInfo_i* GetAt(uint32_t position) override {
    return position < blocks_.size() ? blocks_[position].get() : nullptr;
  }
  int32_t GetRootKind() override { return root_kind_; }
  int32_t GetOption(uint32_t, uint32_t*) override { return MX_E_QUERY_NOOPTION; }
  const char16_t* GetText() override { return text_.c_str(); }
  uint32_t GetFormat() override { return format_; }

  // Building.
  TestBlock& Add(int32_t id, uint32_t code);  // a tag-directory block
  TestBlock& AddXmp(int32_t id, const std::u16string& prefix, const std::u16string& name);
  void SetRoot(int32_t root_kind) { root_kind_ = root_kind; }
  void SetFormat(uint32_t format) { format_ = format; }
  void SetDescription(std::u16string text) { text_ = std::move(text); }

 private:
  std::vector<std::unique_ptr<TestBlock>> blocks_;
  size_t cursor_ = 0;
  int32_t root_kind_ = 0;
  uint32_t format_ = 0;
  std::u16string text_;
  uint32_t references_ = 1;
};

// The paths of every shape the store maps, for a format code.
enum class Dir { kIfd, kExif, kGps };
TestPath TagPath(uint16_t format, Dir dir, uint32_t tag);  // "/$(IFD)/{uint=tag}" ...
TestPath DirPath(uint16_t format, Dir dir);                // "/$(IFD)", "/$(EXIF)", "/$(GPS)"
TestPath IptcPath(uint16_t format, uint32_t dataset);      // "/$(IPTC)/{int=dataset}"
TestPath IptcRoot(uint16_t format);                        // "/$(IPTC)"
TestPath XmpRoot(uint16_t format);                         // "/$(XMP)"
TestPath DigestPath(uint16_t format);                      // "/$(IIM-HASH)"
// "/$(XMP)/<keyword>prefix:name['qualifier'][i][j]"; keyword 5501 (none),
// 5502 xmpalt, 5503 xmpbag, 5504 xmpseq, 5505 xmpstruct.
TestPath XmpPath(uint16_t format, int32_t keyword, const std::u16string& property,
                 const std::u16string& qualifier = u"", const std::vector<uint32_t>& indexes = {});

inline constexpr int32_t kXmpSimple = 5501;
inline constexpr int32_t kXmpAlt = 5502;
inline constexpr int32_t kXmpBag = 5503;
inline constexpr int32_t kXmpSeq = 5504;
inline constexpr int32_t kXmpStruct = 5505;

// --- Values ---

concord::store::HostVariantPtr Text(const std::u16string& text);
concord::store::HostVariantPtr Texts(const std::vector<std::u16string>& texts);
concord::store::HostVariantPtr Bytes(const std::vector<uint8_t>& bytes, uint16_t type);
std::string Utf8(const std::u16string& text);
std::u16string Utf16(const std::string& text);
// The store's value at path as text; empty when it cannot be read (its
// result in *result when given).
std::u16string Read(concord::store::ExivStore& store, TestPath path, int32_t* result = nullptr);
std::string Hex(const std::vector<uint8_t>& bytes);
// A compact text of a value for comparing with a table: "text:Lyon",
// "texts:Ann|Bo", "uint16:6", "rational:72/1", "rational[]:45/1,4/1",
// "undefined:30323330", "object", "empty".
std::string Describe(CmxVariant_i* value);

// --- ExifTool ---

bool HaveExifTool();
// "-args -G1 -a" output of the file: "Group:Tag" to its values in order
// (a list gives one value per item; values must not hold "|"). extra adds
// options such as "-n".
std::map<std::string, std::vector<std::string>> ExifToolTags(
    const std::string& file, const std::vector<std::string>& extra = {});
// The first value of a tag among tags, or "" when there is none.
std::string FirstValue(const std::map<std::string, std::vector<std::string>>& tags,
                       const std::string& tag);
// The first value of a tag, or "" when ExifTool shows none.
std::string ExifToolTag(const std::string& file, const std::string& tag,
                        const std::vector<std::string>& extra = {});

// --- A byte stream for CmxIimBlock_i::Serialize ---

class TestStream final : public CmxStream_i {
 public:
  std::vector<uint8_t> bytes;
  uint64_t position = 0;

  int32_t QueryInterface(const CmxIID*, void**) override { return MX_E_NOINTERFACE; }
  uint32_t AddRef() override { return 2; }
  uint32_t Release() override { return 1; }
  int32_t Read(void* buffer, uint64_t count, uint64_t* read) override;
  int32_t Write(const void* data, uint64_t count, uint64_t* written) override;
  int32_t GetPosition(uint64_t* out) override { return *out = position, 0; }
  int32_t SetPosition(uint64_t p) override { return position = p, 0; }
  int32_t Seek(int64_t, uint32_t) override { return MX_E_NOTSUPPORTED; }
  int32_t SetSize(uint64_t) override { return MX_E_NOTSUPPORTED; }
  int32_t GetSize(uint64_t* out) override { return *out = bytes.size(), 0; }
  int32_t CopyTo(CmxStream_i*, uint64_t, uint64_t*, uint64_t*) override {
    return MX_E_NOTSUPPORTED;
  }
  int32_t Clone(CmxStream_i**) override { return MX_E_NOTSUPPORTED; }
  int32_t ReservedA() override { return 0; }
  int32_t ReservedB() override { return 0; }
  bool ReservedC() override { return false; }
  int32_t GetStreamKind(uint32_t* out) override { return *out = 0, 0; }
};

// --- The policy, as a host makes it ---

struct PolicyRelease {
  void operator()(CmxConcord_i* policy) const {
    if (policy != nullptr) policy->Release();
  }
};
using PolicyPtr = std::unique_ptr<CmxConcord_i, PolicyRelease>;
// A policy in the mode, set to the store's format.
PolicyPtr MakePolicy(concord::store::ExivStore& store, uint32_t mode = CMX_MODE_KEEP_IIM);

concord::store::ExivStorePtr Open(const std::string& path);  // fails the test when it cannot

// --- Suites over the full fixtures ---

// The two fixtures with every property in every form, which most store
// suites run on; FixtureFormatName names their instances "Jpeg" and "Tiff".
inline const char* const kFullFixtures[] = {"host_full.jpg", "host_full.tif"};
std::string FixtureFormatName(const ::testing::TestParamInfo<const char*>& info);

// A fresh copy of the parameter's fixture in a scratch directory, opened.
class OpenedFixtureTest : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    file_ = dir_.Copy(GetParam());
    store_ = Open(file_);
    ASSERT_TRUE(store_);
  }
  ScratchDir dir_;
  std::string file_;
  concord::store::ExivStorePtr store_;
};

}  // namespace store_test

#endif  // CONCORD_TESTS_HOST_STORE_TEST_SUPPORT_H_
