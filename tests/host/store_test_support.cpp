// SPDX-License-Identifier: MIT
#include "store_test_support.h"

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "host/disk/new_file_source.h"
#include "host/formats/utf16.h"

// Helpers the store tests share: they copy fixtures into throwaway directories, build metadata
// paths by hand, wrap and print variants, and run ExifTool as an outside reader of the files a
// store has saved. A path is built from the root downwards: Begin sets the format and root block,
// an Add helper appends the container blocks and sets the root kind, and the leaf comes last.
// Trouble is mostly reported as a non-fatal test failure together with an empty or null result, so
// a caller that depends on the result still has to check it.
extern char** environ;

namespace store_test {
namespace {

// Block identifiers and codes of the path vocabulary, as the parser gives
// them for the macros of the JPEG and TIFF families.
constexpr int32_t kRoot = 120;
// Codes such as 0x10200 lie above 16 bits, so they cannot collide with the real 16-bit markers and
// tags used below, such as 0xFFE1 or 0x8769.
constexpr uint32_t kRootCode = 0x10200;
constexpr int32_t kApp1 = 81;
constexpr int32_t kTiffHeader = 121;
constexpr int32_t kApp13 = 93;
constexpr int32_t kIrb = 148;
constexpr int32_t kIim = 200;
constexpr int32_t kIfd = 140;
constexpr int32_t kExif = 141;
constexpr int32_t kGps = 142;
constexpr int32_t kXmp = 145;
constexpr int32_t kIptc = 146;
constexpr int32_t kPsir = 147;

// Only the high byte decides: 0x0201 is JPEG, 0x0301 is not. The builders below give every format
// that is not JPEG the TIFF layout, the sidecar format included if its high byte differs from
// 0x02.
bool IsJpeg(uint16_t format) { return (format & 0xFF00) == 0x0200; }

TestPath Begin(uint16_t format) {
  TestPath path;
  path.SetFormat(format);
  path.Add(kRoot, kRootCode);
  return path;
}

// "$(IFD)": app1/tiff/ifd in JPEG, ifd in TIFF.
void AddIfd(TestPath* path, uint16_t format) {
  // A JPEG holds its TIFF structure inside an APP1 segment, so two more blocks come before the
  // IFD.
  if (IsJpeg(format)) {
    path->Add(kApp1, 0xFFE1);
    path->Add(kTiffHeader, 0x10201);
  }
  path->Add(kIfd, 0x10206);
  path->SetRoot(CMX_ROOT_IFD);
}

// The Exif and GPS directories hang off the IFD through pointer tags 0x8769 and 0x8825, so the IFD
// blocks come first and the root kind is then set again. Any other directory stays at the IFD.
void AddDir(TestPath* path, uint16_t format, Dir dir) {
  AddIfd(path, format);
  if (dir == Dir::kExif) {
    path->Add(kExif, 0x8769);
    path->SetRoot(CMX_ROOT_EXIF);
  } else if (dir == Dir::kGps) {
    path->Add(kGps, 0x8825);
    path->SetRoot(CMX_ROOT_GPS);
  }
}

// JPEG carries IPTC in an APP13 resource block, TIFF in tag 0x83BB of the IFD. The root kind is
// set last because AddIfd has already set it to the IFD.
void AddIptc(TestPath* path, uint16_t format) {
  if (IsJpeg(format)) {
    path->Add(kApp13, 0xFFED);
    path->Add(kIrb, 0x10400);
    path->Add(kIim, 0x404);
  } else {
    AddIfd(path, format);
    path->Add(kIptc, 0x83BB);
  }
  path->SetRoot(CMX_ROOT_IPTC);
}

// In JPEG the XMP block follows APP1 directly, with no TIFF header between. The TIFF branch adds
// the IFD block itself, so the root kind is set just once.
void AddXmpRoot(TestPath* path, uint16_t format) {
  if (IsJpeg(format)) {
    path->Add(kApp1, 0xFFE1);
  } else {
    path->Add(kIfd, 0x10206);
  }
  path->Add(kXmp, 0x2BC);
  path->SetRoot(CMX_ROOT_XMP);
}

std::string Quote(const std::vector<std::string>& argv) {
  std::string text;
  for (const std::string& a : argv) text += (text.empty() ? "" : " ") + a;
  return text;
}

// Runs a program with fixed arguments (no shell) and returns its standard
// output.
std::string Run(const std::vector<std::string>& argv) {
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) {
    ADD_FAILURE() << "pipe: " << std::strerror(errno);
    return {};
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The actions run in the child in the order they are added: the pipe's write end must become
  // standard output before the original descriptors are closed.
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, pipe_fds[0]);
  posix_spawn_file_actions_addclose(&actions, pipe_fds[1]);
  // The pointers refer to the strings in argv, which outlives the call. The list must end with a
  // null pointer.
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  // There is no PATH search, so argv[0] has to be a path to the program. The error comes back as
  // the return value, which is why the message below uses spawned and not errno.
  const int spawned = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent has to give up its write end before reading. While it stayed open, read would never
  // report the end of the output and the loop would hang.
  close(pipe_fds[1]);
  std::string output;
  if (spawned == 0) {
    char buffer[4096];
    ssize_t n = 0;
    // The output is drained before waitpid: a child that fills the pipe blocks until someone
    // reads, so waiting first could deadlock.
    while ((n = read(pipe_fds[0], buffer, sizeof buffer)) > 0)
      output.append(buffer, static_cast<size_t>(n));
    int status = 0;
    waitpid(pid, &status, 0);
    // A signal or a non-zero exit code fails the test, but whatever was printed until then is
    // still returned.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
      ADD_FAILURE() << Quote(argv) << " failed with status " << status;
  } else {
    ADD_FAILURE() << "cannot run " << argv[0] << ": " << std::strerror(spawned);
  }
  close(pipe_fds[0]);
  return output;
}

}  // namespace

// A file that cannot be opened fails the test and gives an empty vector, so comparing two
// unreadable files would still find them equal.
std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in.good()) << "cannot read " << path;
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  EXPECT_TRUE(out.good()) << "cannot write " << path;
}

std::string FixturePath(const std::string& name) {
  return std::string(CONCORD_HOST_TEST_DATA) + "/" + name;
}

std::string FormatFixturePath(const std::string& name) {
  return std::string(CONCORD_HOST_TEST_DATA) + "/../formats/" + name;
}

// Produces the planned file in memory, reading from offset 0 with the old bytes as the source for
// what the plan takes over. The output is resized first because ReadAt is given no separate
// length.
bool NewFileBytes(const concord::disk::NewFileLayout& planned, const std::vector<uint8_t>& old,
                  std::vector<uint8_t>* out, std::string* error) {
  const concord::disk::NewFileContent content = planned.Content();
  const concord::disk::MemoryByteSource old_source(old);
  out->resize(static_cast<size_t>(content.size));
  return concord::disk::NewFileSource(content, old_source).ReadAt(0, *out, error);
}

ScratchDir::ScratchDir() {
  // mkdtemp replaces the six X characters in place, so the string must be writable and afterwards
  // holds the real directory name.
  std::string pattern = (std::filesystem::temp_directory_path() / "concord-store-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "mkdtemp: " << std::strerror(errno);
  path_ = pattern;
}

ScratchDir::~ScratchDir() {
  std::error_code ignored;
  // A test may have taken away write permission on the directory, and its entries could not be
  // deleted then. The error_code overloads keep the destructor from throwing.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ignored);
  std::filesystem::remove_all(path_, ignored);
}

// Writes the bytes into a new file, so the fixture's own permissions are not carried over. An
// empty second argument keeps the fixture's name.
std::string ScratchDir::Copy(const std::string& fixture, const std::string& as) {
  const std::string target = path_ + "/" + (as.empty() ? fixture : as);
  WriteFile(target, ReadFile(FixturePath(fixture)));
  return target;
}

std::string ScratchDir::CopyFormat(const std::string& fixture, const std::string& as) {
  const std::string target = path_ + "/" + (as.empty() ? fixture : as);
  WriteFile(target, ReadFile(FormatFixturePath(fixture)));
  return target;
}

// Directory iteration has no defined order, so the names are sorted to compare with a literal
// list. Hidden and temporary files are listed too, which lets a test prove that none was left
// behind.
std::vector<std::string> ScratchDir::Entries() const {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(path_))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

int32_t TestPath::QueryInterface(const CmxIID* iid, void** out) {
  if (*iid == IID_CmxPathBlockList_i || *iid == IID_CmxUnknown_i) {
    *out = static_cast<CmxPathBlockList_i*>(this);
    // The caller receives its own reference and has to release it.
    AddRef();
    return MX_S_OK;
  }
  *out = nullptr;
  return MX_E_NOINTERFACE;
}

// The position just past the last block is allowed: with 3 blocks, 0 to 3 succeed, while 4 fails
// and leaves the cursor where it was. An empty path refuses even 0.
bool TestPath::MoveTo(uint32_t position) {
  if (blocks_.empty() || position > blocks_.size()) return false;
  cursor_ = position;
  return true;
}

TestBlock& TestPath::Add(int32_t id, uint32_t code) {
  auto block = std::make_unique<TestBlock>();
  block->id = id;
  block->code = code;
  blocks_.push_back(std::move(block));
  // Each block is a separate heap object, so the returned reference stays valid when later blocks
  // make the vector grow.
  return *blocks_.back();
}

TestBlock& TestPath::AddXmp(int32_t id, const std::u16string& prefix, const std::u16string& name) {
  auto block = std::make_unique<TestBlock>();
  block->kind = CMX_BLOCK_XMP;
  block->id = id;
  block->prefix = prefix;
  block->name = name;
  blocks_.push_back(std::move(block));
  return *blocks_.back();
}

// For format 0x0200, the Exif directory and tag 0x8298 the blocks are root, APP1, TIFF header,
// IFD, Exif, 0x8298. The leaf has id 0 and is known by its code alone.
TestPath TagPath(uint16_t format, Dir dir, uint32_t tag) {
  TestPath path = Begin(format);
  AddDir(&path, format, dir);
  path.Add(0, tag);
  return path;
}

TestPath DirPath(uint16_t format, Dir dir) {
  TestPath path = Begin(format);
  AddDir(&path, format, dir);
  return path;
}

TestPath IptcPath(uint16_t format, uint32_t dataset) {
  TestPath path = Begin(format);
  AddIptc(&path, format);
  path.Add(0, dataset);
  return path;
}

TestPath IptcRoot(uint16_t format) {
  TestPath path = Begin(format);
  AddIptc(&path, format);
  return path;
}

TestPath XmpRoot(uint16_t format) {
  TestPath path = Begin(format);
  AddXmpRoot(&path, format);
  return path;
}

TestPath DigestPath(uint16_t format) {
  TestPath path = Begin(format);
  if (IsJpeg(format)) {
    path.Add(kApp13, 0xFFED);  // no block of this path sets a root kind
  } else {
    path.Add(kIfd, 0x10206);
    path.Add(kPsir, 0x8649);
    path.SetRoot(CMX_ROOT_PSIR);
  }
  // The JPEG path is thus root, APP13, 1061, without the resource and IIM blocks that AddIptc
  // adds; the TIFF path is root, IFD, 0x8649, 1061.
  path.Add(0, 1061);
  return path;
}

TestPath XmpPath(uint16_t format, int32_t keyword, const std::u16string& property,
                 const std::u16string& qualifier, const std::vector<uint32_t>& indexes) {
  TestPath path = Begin(format);
  AddXmpRoot(&path, format);
  // Splits at the first colon: "dc:rights" gives prefix "dc" and name "rights". The colon is
  // required, since without one both parts would be the whole string.
  const size_t colon = property.find(u':');
  TestBlock& block = path.AddXmp(keyword, property.substr(0, colon), property.substr(colon + 1));
  block.qualifier = qualifier;
  block.indexes = indexes;
  return path;
}

// A failed read and an empty value both give an empty string; pass result to tell them apart. The
// path is taken by value because GetValue wants a mutable one.
std::u16string Read(concord::store::ExivStore& store, TestPath path, int32_t* result) {
  auto value = concord::store::HostVariant::Create();
  const int32_t read = store.GetValue(&path, value.get());
  if (result != nullptr) *result = read;
  return CMX_SUCCEEDED(read) ? value->AsText() : u"";
}

concord::store::HostVariantPtr Text(const std::u16string& text) {
  auto v = concord::store::HostVariant::Create();
  v->SetText(text.c_str());
  return v;
}

concord::store::HostVariantPtr Texts(const std::vector<std::u16string>& texts) {
  auto v = concord::store::HostVariant::Create();
  v->SetTexts(texts);
  return v;
}

concord::store::HostVariantPtr Bytes(const std::vector<uint8_t>& bytes, uint16_t type) {
  auto v = concord::store::HostVariant::Create();
  // data() of an empty vector may be null, so an empty array is passed as a valid pointer with
  // count 0.
  static const uint8_t kNone = 0;
  const uint8_t* data = bytes.empty() ? &kNone : bytes.data();
  if (type == (CMX_VT_UINT8 | CMX_VT_ARRAY)) {
    v->SetUInt8Array(data, static_cast<uint32_t>(bytes.size()));
  } else {
    v->SetUndefinedArray(data, static_cast<uint32_t>(bytes.size()));
  }
  return v;
}

std::string Utf8(const std::u16string& text) {
  std::string out;
  EXPECT_TRUE(concord::formats::Utf16ToUtf8(text, &out));
  return out;
}

std::u16string Utf16(const std::string& text) {
  std::u16string out;
  EXPECT_TRUE(concord::formats::Utf8ToUtf16(text, &out)) << text;
  return out;
}

std::string Hex(const std::vector<uint8_t>& bytes) {
  std::string text;
  char two[3];
  for (uint8_t b : bytes) {
    std::snprintf(two, sizeof two, "%02x", b);
    text += two;
  }
  return text;
}

// Puts type and value into one string, so a single comparison checks both. Scalar bytes are
// printed in decimal and byte arrays in hex: 255 gives "uint8:255", the array {1, 255} gives
// "uint8:01ff".
std::string Describe(CmxVariant_i* value) {
  uint16_t type = 0;
  value->GetType(&type);
  const bool array = (type & CMX_VT_ARRAY) != 0;
  const uint16_t element = type & 0xFF;
  auto join = [](const auto& items, const char* separator, auto show) {
    std::string text;
    for (size_t i = 0; i < items.size(); ++i) text += (i ? separator : "") + show(items[i]);
    return text;
  };
  // The numerator is in the low 32 bits and the denominator in the high 32: 0x0000000A00000001
  // prints as "1/10".
  auto rational = [](uint64_t word) {
    return std::to_string(static_cast<uint32_t>(word)) + "/" + std::to_string(word >> 32);
  };
  switch (element) {
    case CMX_VT_EMPTY:
      return "empty";
    case CMX_VT_OBJECT:
      return "object";
    case CMX_VT_TEXT: {
      if (!array) {
        const char16_t* text = nullptr;
        value->GetText(&text);
        return "text:" + Utf8(text);
      }
      const char16_t* const* texts = nullptr;
      uint32_t count = 0;
      value->GetTextArray(&texts, &count);
      std::vector<std::string> items;
      for (uint32_t i = 0; i < count; ++i) items.push_back(Utf8(texts[i]));
      return "texts:" + join(items, "|", [](const std::string& s) { return s; });
    }
    case CMX_VT_UINT8:
    case CMX_VT_UNDEFINED: {
      const char* name = element == CMX_VT_UINT8 ? "uint8" : "undefined";
      if (!array) {
        uint8_t b = 0;
        element == CMX_VT_UINT8 ? value->GetUInt8(&b) : value->GetUndefined(&b);
        return std::string(name) + ":" + std::to_string(b);
      }
      const uint8_t* bytes = nullptr;
      uint32_t count = 0;
      element == CMX_VT_UINT8 ? value->GetUInt8Array(&bytes, &count)
                              : value->GetUndefinedArray(&bytes, &count);
      return std::string(name) + ":" + Hex(std::vector<uint8_t>(bytes, bytes + count));
    }
    case CMX_VT_UINT16: {
      if (!array) {
        uint16_t v = 0;
        value->GetUInt16(&v);
        return "uint16:" + std::to_string(v);
      }
      const uint16_t* e = nullptr;
      uint32_t count = 0;
      value->GetUInt16Array(&e, &count);
      return "uint16[]:" + join(std::vector<uint16_t>(e, e + count), ",",
                                [](uint16_t v) { return std::to_string(v); });
    }
    case CMX_VT_RATIONAL: {
      if (!array) {
        uint64_t v = 0;
        value->GetRational(&v);
        return "rational:" + rational(v);
      }
      const uint64_t* e = nullptr;
      uint32_t count = 0;
      value->GetRationalArray(&e, &count);
      return "rational[]:" + join(std::vector<uint64_t>(e, e + count), ",", rational);
    }
    case CMX_VT_UINT32: {
      uint32_t v = 0;
      value->GetUInt32(&v);
      return "uint32:" + std::to_string(v);
    }
    default:
      // Prints the whole type, array flag included, so an unexpected type shows up in the failed
      // comparison.
      return "type:" + std::to_string(type);
  }
}

// The path is fixed when the tests are configured, and an empty one means ExifTool was not found.
// Tests ask this first, because ExifToolTags fails the test without it.
bool HaveExifTool() { return std::string(CONCORD_EXIFTOOL).size() > 0; }

std::map<std::string, std::vector<std::string>> ExifToolTags(
    const std::string& file, const std::vector<std::string>& extra) {
  std::map<std::string, std::vector<std::string>> tags;
  if (!HaveExifTool()) {
    ADD_FAILURE() << "exiftool was not found when the tests were configured";
    return tags;
  }
  // With -args each tag is printed as "-Group:Tag=value"; -G1 gives the specific group, such as
  // XMP-dc, -a keeps duplicate tags, and -sep joins list items with a bar.
  std::vector<std::string> argv = {CONCORD_EXIFTOOL, "-args", "-G1", "-a", "-sep", "|"};
  argv.insert(argv.end(), extra.begin(), extra.end());
  argv.push_back(file);
  const std::string output = Run(argv);
  size_t at = 0;
  while (at < output.size()) {
    size_t end = output.find('\n', at);
    if (end == std::string::npos) end = output.size();
    const std::string line = output.substr(at, end - at);
    at = end + 1;
    if (line.size() < 2 || line[0] != '-') continue;
    // The first equals sign ends the tag name, so a value may contain more of them.
    const size_t equals = line.find('=');
    if (equals == std::string::npos) continue;
    // Values are appended, so a tag printed twice keeps both in order of output.
    std::vector<std::string>& values = tags[line.substr(1, equals - 1)];
    const std::string value = line.substr(equals + 1);
    // Splits the list again: "lake|boat" gives two values, and an empty value gives one empty
    // string. A bar inside a plain value splits it as well.
    for (size_t from = 0;;) {
      const size_t bar = value.find('|', from);
      values.push_back(
          value.substr(from, bar == std::string::npos ? std::string::npos : bar - from));
      if (bar == std::string::npos) break;
      from = bar + 1;
    }
  }
  return tags;
}

// A missing tag and an empty value look the same here; search the map itself where the difference
// matters.
std::string FirstValue(const std::map<std::string, std::vector<std::string>>& tags,
                       const std::string& tag) {
  const auto it = tags.find(tag);
  return it == tags.end() || it->second.empty() ? std::string() : it->second.front();
}

// Starts ExifTool anew on each call, so a test that checks several tags does better to keep one
// ExifToolTags result.
std::string ExifToolTag(const std::string& file, const std::string& tag,
                        const std::vector<std::string>& extra) {
  return FirstValue(ExifToolTags(file, extra), tag);
}

int32_t TestStream::Read(void* buffer, uint64_t count, uint64_t* read) {
  // The comparison keeps the unsigned subtraction from wrapping when the position is past the end.
  // A short read still succeeds: with 10 bytes, position 8 and count 4, it returns 2.
  const uint64_t available = position < bytes.size() ? bytes.size() - position : 0;
  const uint64_t n = std::min(count, available);
  std::memcpy(buffer, bytes.data() + position, n);
  position += n;
  if (read != nullptr) *read = n;
  return MX_S_OK;
}

int32_t TestStream::Write(const void* data, uint64_t count, uint64_t* written) {
  // Writing overwrites in place and only grows the buffer: 4 bytes at position 8 of 10 make it 12
  // long. A gap left by a position past the end is filled with zeros.
  if (position + count > bytes.size()) bytes.resize(position + count);
  std::memcpy(bytes.data() + position, data, count);
  position += count;
  if (written != nullptr) *written = count;
  return MX_S_OK;
}

PolicyPtr MakePolicy(concord::store::ExivStore& store, uint32_t mode) {
  CmxConcordFactory_i* factory = nullptr;
  EXPECT_EQ(CreateObject(&CLSID_CmxConcordFactory, &IID_CmxConcordFactory_i,
                         reinterpret_cast<void**>(&factory)),
            MX_S_OK);
  if (factory == nullptr) return nullptr;
  CmxConcord_i* policy = nullptr;
  EXPECT_EQ(factory->CreatePolicy(nullptr, &policy), MX_S_OK);
  // The factory is needed only to create the policy, and is released before the null check so that
  // both ways out let go of it.
  factory->Release();
  if (policy == nullptr) return nullptr;
  EXPECT_TRUE(CMX_SUCCEEDED(policy->SetMode(mode)));
  // The policy must use the store's own format, since the same property has different paths in
  // JPEG and TIFF.
  EXPECT_TRUE(CMX_SUCCEEDED(policy->SetFormatCode(store.GetFormatCode())));
  return PolicyPtr(policy);
}

concord::store::ExivStorePtr Open(const std::string& path) {
  std::string reason;
  concord::store::ExivStorePtr store = concord::store::OpenExivStore(path, &reason);
  // Does not stop the test: on failure the caller gets a null pointer, so it asserts on the store
  // before using it.
  EXPECT_TRUE(store) << path << ": " << reason;
  return store;
}

// GoogleTest needs unique names within a suite, so one suite can hold at most one .jpg fixture and
// one other.
std::string FixtureFormatName(const ::testing::TestParamInfo<const char*>& info) {
  return std::string(info.param).find(".jpg") != std::string::npos ? "Jpeg" : "Tiff";
}

}  // namespace store_test
