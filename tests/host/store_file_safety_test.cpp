// SPDX-License-Identifier: MIT
// What a save keeps beyond the metadata, and the files a store must not
// trip over: extended attributes and ACLs carried over (or the save fails),
// hard links that all see the change, a second writer that waits for the
// first and reads what it saved, temporary files of interrupted saves,
// FIFOs, malformed ICC profiles, and IPTC resources stored twice.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <thread>

#include "file_test_support.h"
#include "host/formats/md5_digest.h"
#include "store_test_support.h"
#include "xattr_fault.h"

namespace store_test {
namespace {

using concord::store::OpenFor;

concord::store::ExivStorePtr OpenForWriting(const std::string& file) {
  std::string reason;
  concord::store::ExivStorePtr store =
      concord::store::OpenExivStore(file, &reason, OpenFor::kWriting);
  EXPECT_TRUE(store) << reason;
  return store;
}

void SetCity(concord::store::ExivStore& store, const std::u16string& city) {
  TestPath path = XmpPath(store.GetFormatCode(), kXmpSimple, u"photoshop:City");
  ASSERT_EQ(store.SetValue(&path, Text(city).get()), 0);
}

std::u16string CityOf(const std::string& file) {
  concord::store::ExivStorePtr store = Open(file);
  if (!store) return u"(cannot open)";
  TestPath path = XmpPath(store->GetFormatCode(), kXmpSimple, u"photoshop:City");
  auto value = concord::store::HostVariant::Create();
  return store->GetValue(&path, value.get()) == 0 ? value->AsText() : u"(none)";
}

std::vector<uint8_t> Attribute(const std::string& file, const char* name) {
  std::vector<uint8_t> value(4096);
  const ssize_t size = getxattr(file.c_str(), name, value.data(), value.size());
  if (size < 0) return {};
  value.resize(static_cast<size_t>(size));
  return value;
}

// A POSIX ACL as the kernel stores it: owner rw, user 65534 read, owning
// group read but masked to nothing, others nothing.
std::vector<uint8_t> DenyingAcl() {
  std::vector<uint8_t> acl = {2, 0, 0, 0};  // version 2
  const auto entry = [&](uint16_t tag, uint16_t perm, uint32_t id) {
    for (int i = 0; i < 2; ++i) acl.push_back(static_cast<uint8_t>(tag >> (8 * i)));
    for (int i = 0; i < 2; ++i) acl.push_back(static_cast<uint8_t>(perm >> (8 * i)));
    for (int i = 0; i < 4; ++i) acl.push_back(static_cast<uint8_t>(id >> (8 * i)));
  };
  constexpr uint32_t kNone = 0xFFFFFFFF;
  entry(0x01, 6, kNone);  // owner
  entry(0x02, 4, 65534);  // a named user
  entry(0x04, 4, kNone);  // owning group
  entry(0x10, 0, kNone);  // mask
  entry(0x20, 0, kNone);  // others
  return acl;
}

class StoreAttributes : public ::testing::Test {
 protected:
  void SetUp() override {
    file_ = dir_.Copy("host_full.jpg");
    const std::vector<uint8_t> acl = DenyingAcl();
    if (setxattr(file_.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) != 0 ||
        setxattr(file_.c_str(), "user.concord.note", "kept", 4, 0) != 0)
      GTEST_SKIP() << "no ACLs or user attributes here: " << std::strerror(errno);
    ASSERT_EQ(stat(file_.c_str(), &before_), 0);
  }
  ScratchDir dir_;
  std::string file_;
  struct stat before_ {};
};

TEST_F(StoreAttributes, AclsAndAttributesAreCarriedOver) {
  concord::store::ExivStorePtr store = Open(file_);
  ASSERT_TRUE(store);
  SetCity(*store, u"Paris");
  std::string reason;
  ASSERT_TRUE(store->Save(&reason)) << reason;
  struct stat after {};
  ASSERT_EQ(stat(file_.c_str(), &after), 0);
  EXPECT_NE(after.st_ino, before_.st_ino) << "a new file took the old one's place";
  EXPECT_EQ(after.st_mode, before_.st_mode) << "the mask still takes the group's access";
  EXPECT_EQ(Attribute(file_, "system.posix_acl_access"), DenyingAcl());
  EXPECT_EQ(Attribute(file_, "user.concord.note"), (std::vector<uint8_t>{'k', 'e', 'p', 't'}));
}

// Leaving an ACL behind could widen access, and a user attribute would be
// lost: the save fails and the file stays as it was. A security attribute
// the process may not set is the system's to give.
TEST_F(StoreAttributes, AnAttributeThatCannotComeOverFailsTheSave) {
  const bool labelled = setxattr(file_.c_str(), "security.concord", "x", 1, 0) == 0;
  struct {
    const char* name;
    int error;
    bool saves;
    const char* reason;
  } rows[] = {
      {"system.posix_acl_access", EOPNOTSUPP, false, "the file's access control list"},
      {"user.concord.note", ENOSPC, false, "user.concord.note"},
      {"security.concord", EPERM, true, ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    if (!labelled && row.saves) continue;
    const std::vector<uint8_t> original = ReadFile(file_);
    concord::store::ExivStorePtr store = Open(file_);
    ASSERT_TRUE(store);
    SetCity(*store, u"Paris " + Utf16(row.name));
    const xattr_fault::Refusal refusal(row.name, row.error);
    std::string reason;
    EXPECT_EQ(store->Save(&reason), row.saves) << reason;
    if (!row.saves) {
      EXPECT_NE(reason.find(row.reason), std::string::npos) << reason;
      EXPECT_EQ(ReadFile(file_), original);
      EXPECT_EQ(Attribute(file_, "system.posix_acl_access"), DenyingAcl());
    }
    EXPECT_EQ(dir_.Entries(), std::vector<std::string>{"host_full.jpg"});
  }
}

// A file of each format a store writes in place: the host fixtures, then
// the PNG and WebP files.
std::vector<std::string> InPlaceFiles() {
  std::vector<std::string> files(std::begin(kFullFixtures), std::end(kFullFixtures));
  files.insert(files.end(), {"full.png", "full.webp"});
  return files;
}

std::string CopyOf(ScratchDir& dir, const std::string& fixture, const std::string& as = "") {
  return fixture.rfind("full.", 0) == 0 ? dir.CopyFormat(fixture, as) : dir.Copy(fixture, as);
}

// Every name of a file with several links sees the change: the new bytes
// go through the file's own inode.
TEST(StoreLinks, EveryNameOfAHardLinkedFileSeesTheChange) {
  for (const std::string& fixture : InPlaceFiles()) {
    SCOPED_TRACE(fixture);
    ScratchDir dir;
    const std::string a = CopyOf(dir, fixture, "a");
    const std::string b = dir.path() + "/b";
    ASSERT_EQ(link(a.c_str(), b.c_str()), 0);
    struct stat before {};
    ASSERT_EQ(stat(a.c_str(), &before), 0);
    concord::store::ExivStorePtr store = OpenForWriting(b);
    ASSERT_TRUE(store);
    SetCity(*store, u"Paris");
    std::string reason;
    ASSERT_TRUE(store->Save(&reason)) << reason;
    SetCity(*store, u"Lille");  // the store holds the file written through its inode
    ASSERT_TRUE(store->Save(&reason)) << reason;
    store.reset();
    struct stat after {};
    ASSERT_EQ(stat(a.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_nlink, 2u);
    EXPECT_EQ(CityOf(a), u"Lille");
    EXPECT_EQ(ReadFile(a), ReadFile(b));
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"a", "b"}));
  }
}

// The modification time is the save's, unless the caller asks to keep it;
// whether the file is replaced or written through its inode, in every
// format written in place.
TEST(StoreSaveOptions, TheModificationTimeIsKeptOnlyWhenAsked) {
  for (const std::string& fixture : InPlaceFiles()) {
    for (const bool linked : {false, true}) {
      for (const bool preserve : {false, true}) {
        SCOPED_TRACE(fixture + (linked ? ", two links" : ", one link") +
                     (preserve ? ", kept" : ", not kept"));
        ScratchDir dir;
        const std::string file = CopyOf(dir, fixture);
        if (linked) {
          ASSERT_EQ(link(file.c_str(), (dir.path() + "/other").c_str()), 0);
        }
        const struct timespec old_times[2] = {{1000000000, 5}, {1000000000, 7}};
        ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), old_times, 0), 0);
        concord::store::ExivStorePtr store = OpenForWriting(file);
        ASSERT_TRUE(store);
        SetCity(*store, u"Paris");
        concord::store::ExivStore::SaveOptions options;
        options.preserve_modification_time = preserve;
        std::string reason;
        ASSERT_TRUE(store->Save(&reason, options)) << reason;
        struct stat after {};
        ASSERT_EQ(stat(file.c_str(), &after), 0);
        EXPECT_EQ(after.st_mtim.tv_sec == old_times[1].tv_sec &&
                      after.st_mtim.tv_nsec == old_times[1].tv_nsec,
                  preserve);
      }
    }
  }
}

// Whether /proc/locks shows pid waiting for a lock.
bool WaitsForALock(pid_t pid) {
  std::ifstream locks("/proc/locks");
  const std::string needle = " " + std::to_string(pid) + " ";
  for (std::string line; std::getline(locks, line);) {
    if (line.find("->") != std::string::npos && line.find(needle) != std::string::npos) return true;
  }
  return false;
}

// A second writer waits for the first, then reads the file the first put
// in place (a new inode, after the rename), not the one it waited on.
TEST(StoreLock, ASecondWriterWaitsAndReadsWhatTheFirstSaved) {
  ScratchDir dir;
  const std::string file = dir.Copy("host_full.jpg");
  int go[2];
  int report[2];
  ASSERT_EQ(pipe(go), 0);
  ASSERT_EQ(pipe(report), 0);
  // Forked before the first writer opens the file: a child holding the
  // first's descriptor would hold its lock too.
  const pid_t second = fork();
  ASSERT_GE(second, 0);
  if (second == 0) {
    close(go[1]);
    close(report[0]);
    char start = 0;
    if (read(go[0], &start, 1) != 1) _exit(1);
    std::string reason;
    concord::store::ExivStorePtr store =
        concord::store::OpenExivStore(file, &reason, OpenFor::kWriting);
    TestPath path = XmpPath(concord::store::kJpegFormatCode, kXmpSimple, u"photoshop:City");
    auto value = concord::store::HostVariant::Create();
    const std::string seen =
        store && store->GetValue(&path, value.get()) == 0 ? Utf8(value->AsText()) : reason;
    [[maybe_unused]] const ssize_t n = write(report[1], seen.data(), seen.size());
    _exit(0);
  }
  close(go[0]);
  close(report[1]);
  concord::store::ExivStorePtr first = OpenForWriting(file);
  ASSERT_TRUE(first);
  ASSERT_EQ(write(go[1], "g", 1), 1);
  close(go[1]);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!WaitsForALock(second) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  EXPECT_TRUE(WaitsForALock(second)) << "the second writer did not wait for the lock";
  SetCity(*first, u"First");
  std::string reason;
  EXPECT_TRUE(first->Save(&reason)) << reason;
  first.reset();
  std::string seen;
  char buffer[256];
  for (ssize_t n; (n = read(report[0], buffer, sizeof buffer)) > 0;) seen.append(buffer, n);
  close(report[0]);
  EXPECT_EQ(file_test::WaitFor(second), 0);
  EXPECT_EQ(seen, "First");
}

TEST(StoreOpen, AFifoIsNotWaitedOn) {
  ScratchDir dir;
  const std::string fifo = dir.path() + "/f.jpg";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  for (OpenFor purpose : {OpenFor::kReading, OpenFor::kWriting}) {
    std::string reason;
    EXPECT_FALSE(concord::store::OpenExivStore(fifo, &reason, purpose));
    EXPECT_EQ(reason, "not a regular file");
  }
}

// Temporary files of interrupted saves, named as a save names them: the
// next open for writing removes those whose writer is gone, keeps the rest,
// and keeps a complete new copy (saying so) unless the file already holds
// the same bytes.
TEST(StoreLeftovers, TheNextWriterCleansUpAfterAnInterruptedSave) {
  const pid_t gone = file_test::GonePid();
  const std::string mine = std::to_string(getpid());
  struct {
    const char* what;
    std::string name;
    bool same_as_file;
    bool lock_it;
    bool removed;
    const char* warning;
  } rows[] = {
      {"partial, writer gone", ".host_full.jpg.concord-" + std::to_string(gone) + "-abc123", false,
       false, true, nullptr},
      {"partial, writer running", ".host_full.jpg.concord-" + mine + "-abc123", false, false, false,
       nullptr},
      {"partial, locked", ".host_full.jpg.concord-" + std::to_string(gone) + "-abc123", false, true,
       false, nullptr},
      {"complete, differs", ".host_full.jpg.concord-new-" + std::to_string(gone) + "-Zz09ab", false,
       false, false, "left its complete new content in"},
      {"complete, same bytes", ".host_full.jpg.concord-new-" + std::to_string(gone) + "-Zz09ab",
       true, false, true, nullptr},
      {"another program's file", ".host_full.jpg.concord-backup", false, false, false, nullptr},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    ScratchDir dir;
    const std::string file = dir.Copy("host_full.jpg");
    const std::string leftover = dir.path() + "/" + row.name;
    std::vector<uint8_t> bytes = ReadFile(file);
    if (!row.same_as_file) bytes.resize(100);
    WriteFile(leftover, bytes);
    const int held = row.lock_it ? open(leftover.c_str(), O_RDONLY) : -1;
    if (row.lock_it) {
      ASSERT_EQ(flock(held, LOCK_EX), 0);
    }
    concord::store::ExivStorePtr store = OpenForWriting(file);
    ASSERT_TRUE(store);
    std::string warnings;
    for (const std::string& warning : store->Warnings()) warnings += warning + "\n";
    if (row.warning != nullptr) {
      EXPECT_NE(warnings.find(row.warning), std::string::npos) << warnings;
    } else {
      EXPECT_EQ(warnings, "");
    }
    EXPECT_EQ(access(leftover.c_str(), F_OK) != 0, row.removed);
    if (held >= 0) close(held);
  }
}

// An ICC profile exiv2 would reject: the file reads and writes with a
// warning, the profile's segments kept byte for byte.
TEST(StoreIcc, AMalformedProfileIsKeptWithAWarning) {
  const auto icc = [](uint8_t chunk, uint8_t chunks, const std::vector<uint8_t>& data) {
    const char signature[] = "ICC_PROFILE";  // with its NUL
    std::vector<uint8_t> payload(signature, signature + sizeof signature);
    payload.push_back(chunk);
    payload.push_back(chunks);
    for (uint8_t b : data) payload.push_back(b);
    return file_test::MakeSegment(0xE2, payload);
  };
  std::vector<uint8_t> header_of(20, 0);
  header_of[2] = 0x03;  // declares 768 bytes
  struct {
    const char* what;
    std::vector<uint8_t> segments;
    const char* warning;
  } rows[] = {
      {"a profile of zero bytes", icc(1, 1, {0, 0, 0, 0}), "declares 0 bytes"},
      {"no room for a profile", icc(1, 1, {}), "too short"},
      {"fewer bytes than declared", icc(1, 1, header_of), "declares 768 bytes"},
      {"chunks that do not add up",
       [&] {
         std::vector<uint8_t> two = icc(1, 2, header_of);
         const std::vector<uint8_t> second = icc(2, 2, std::vector<uint8_t>(100, 7));
         two.insert(two.end(), second.begin(), second.end());
         return two;
       }(),
       "declares 768 bytes"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    ScratchDir dir;
    const std::string file = dir.path() + "/icc.jpg";
    // Before Exif and XMP, which exiv2 stopped reading at a short profile.
    WriteFile(file,
              file_test::InsertBefore(ReadFile(FixturePath("host_full.jpg")), 1, row.segments));
    std::string reason;
    concord::store::ExivStorePtr store = concord::store::OpenExivStore(file, &reason);
    ASSERT_TRUE(store) << reason;
    ASSERT_EQ(store->Warnings().size(), 1u);
    EXPECT_NE(store->Warnings()[0].find("the ICC profile is malformed"), std::string::npos);
    EXPECT_NE(store->Warnings()[0].find(row.warning), std::string::npos) << store->Warnings()[0];
    EXPECT_TRUE(store->HasExif() && store->HasXmp()) << "the segments after the profile are read";
    SetCity(*store, u"Paris");
    ASSERT_TRUE(store->Save(&reason)) << reason;
    const std::vector<uint8_t> saved = ReadFile(file);
    const auto at =
        std::search(saved.begin(), saved.end(), row.segments.begin(), row.segments.end());
    EXPECT_NE(at, saved.end()) << "the profile's segments are in the new file as they were";
    EXPECT_EQ(CityOf(file), u"Paris");
  }
}

std::vector<uint8_t> Digest(const std::vector<uint8_t>& iim) {
  const concord::formats::Md5Digest digest = concord::formats::Md5Of(iim);
  return {digest.begin(), digest.end()};
}

// IPTC stored twice: the first copy is read (and check reports the rest);
// a save writes one block, which ExifTool reads, with its digest current.
TEST(StoreDuplicates, ASaveFoldsDuplicateIptcResourcesIntoOne) {
  const std::vector<uint8_t> original = ReadFile(FixturePath("host_full.jpg"));
  const std::vector<uint8_t> stale = file_test::IimDatasets({{90, "Old"}});
  const std::vector<file_test::Segment> segments = file_test::JpegSegments(original);
  const size_t app13 = 3;
  ASSERT_EQ(segments[app13].marker, 0xED);
  // The fixture's block with a second digest resource at its end.
  std::vector<uint8_t> two_digests(
      original.begin() + segments[app13].offset + 4,
      original.begin() + segments[app13].offset + segments[app13].size);
  const std::vector<uint8_t> extra = file_test::PhotoshopPayload({{0x0425, Digest(stale)}});
  two_digests.insert(two_digests.end(), extra.begin() + 14, extra.end());
  std::vector<uint8_t> one_block = original;
  one_block.erase(one_block.begin() + segments[app13].offset,
                  one_block.begin() + segments[app13].offset + segments[app13].size);
  one_block = file_test::InsertBefore(one_block, app13, file_test::MakeSegment(0xED, two_digests));
  struct {
    const char* what;
    std::vector<uint8_t> file;
    size_t duplicates;
  } rows[] = {
      {"two APP13 blocks",
       file_test::InsertBefore(
           original, app13 + 1,
           file_test::MakeSegment(
               0xED, file_test::PhotoshopPayload({{0x0404, stale}, {0x0425, Digest(stale)}}))),
       2},
      {"two digests in one block", one_block, 1},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    ScratchDir dir;
    const std::string file = dir.path() + "/twice.jpg";
    WriteFile(file, row.file);
    concord::store::ExivStorePtr store = Open(file);
    ASSERT_TRUE(store);
    EXPECT_EQ(store->Duplicates().size(), row.duplicates);
    TestPath city = IptcPath(store->GetFormatCode(), 90);
    auto value = concord::store::HostVariant::Create();
    ASSERT_EQ(store->GetValue(&city, value.get()), 0);
    EXPECT_EQ(value->AsText(), u"Lyon") << "the first block is read";
    ASSERT_EQ(store->SetValue(&city, Text(u"Paris").get()), 0);
    std::string reason;
    ASSERT_TRUE(store->Save(&reason)) << reason;
    EXPECT_TRUE(store->Duplicates().empty());
    const std::vector<uint8_t> saved = ReadFile(file);
    size_t blocks = 0;
    for (const file_test::Segment& segment : file_test::JpegSegments(saved))
      blocks += segment.marker == 0xED;
    EXPECT_EQ(blocks, 1u);
    EXPECT_EQ(concord::store::OpenExivStore(file, &reason)->Duplicates().size(), 0u);
    if (HaveExifTool()) {
      const auto tags = ExifToolTags(file, {"-IPTC:City", "-IPTCDigest", "-CurrentIPTCDigest"});
      EXPECT_EQ(tags.at("IPTC:City"), std::vector<std::string>{"Paris"});
      EXPECT_EQ(tags.at("Photoshop:IPTCDigest"), tags.at("File:CurrentIPTCDigest"));
    }
  }
}

TEST(StoreDigest, ADigestWithoutIimDataIsRemovedOnRequest) {
  ScratchDir dir;
  const std::string file = dir.path() + "/orphan.jpg";
  const std::vector<uint8_t> bare = ReadFile(FixturePath("host_bare.jpg"));
  WriteFile(file, file_test::InsertBefore(
                      bare, 1,
                      file_test::MakeSegment(
                          0xED, file_test::PhotoshopPayload(
                                    {{0x0425, Digest(file_test::IimDatasets({{90, "Gone"}}))}}))));
  concord::store::ExivStorePtr store = Open(file);
  ASSERT_TRUE(store);
  EXPECT_EQ(store->GetDigestState(), concord::store::DigestState::kDiffers);
  EXPECT_TRUE(store->RemoveDigestWithoutIim());
  EXPECT_FALSE(store->RemoveDigestWithoutIim());
  std::string reason;
  ASSERT_TRUE(store->Save(&reason)) << reason;
  EXPECT_EQ(Open(file)->GetDigestState(), concord::store::DigestState::kNone);
  ScratchDir other;
  concord::store::ExivStorePtr full = Open(other.Copy("host_full.jpg"));
  EXPECT_FALSE(full->RemoveDigestWithoutIim()) << "a digest with its IIM block stays";
}

}  // namespace
}  // namespace store_test
