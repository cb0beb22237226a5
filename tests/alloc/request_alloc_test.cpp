// SPDX-License-Identifier: MIT
// Requests on a selected table with each of their allocations refused in
// turn: ReadText, WriteText and RemoveText of every query path of every
// property, and Synchronize in both modes that change the file, on a file
// that holds every property in every form with its IIM block and digest.
// Each outcome is held against a run without failures on the same file: a
// request either fails with the out-of-memory code (a form lost for want of
// memory is no partial success), or reports the same result with the same
// value and the same file afterwards. The tables and
// the vocabulary are made in a forked child before its loops, so this
// process never touches the library.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "alloc/alloc_steps.h"
#include "concord/concord.h"
#include "runtime/com_ptr.h"
#include "runtime/living_objects.h"
#include "support/allocation_failure.h"
#include "support/forked_child.h"
#include "support/full_file.h"
#include "support/host_variant.h"
#include "support/result_assert.h"
#include "values/variant.h"

namespace concord_test {
namespace {

using mxCOMNs::CmxPtr;

const uint16_t kFormats[] = {kJpegFormat, kTiffFormat};
const FileDigest kDigests[] = {FileDigest::kMatches, FileDigest::kDiffers};

const char* DigestName(FileDigest digest) {
  return digest == FileDigest::kMatches ? "digest matches" : "digest differs";
}

bool IsOutOfMemory(int32_t result) {
  return result == MX_E_OUTOFMEMORY || result == CONCORD_E_OUTOFMEMORY;
}

// Runs body in a forked child and expects it to end cleanly.
void InChild(const std::function<void()>& body) {
  const ChildEnd end = RunInChild([&] {
    body();
    return 0;
  });
  EXPECT_TRUE(end.ExitedWith(0)) << "the child ended with " << end.Describe();
}

CmxPtr<CmxConcord_i> SelectedPolicy(uint16_t format, uint32_t mode) {
  CmxPtr<CmxConcordFactory_i> factory;
  CmxPtr<CmxConcord_i> policy;
  EXPECT_HR(MX_S_OK,
            CreateObject(&CLSID_CmxConcordFactory, &IID_CmxConcordFactory_i, factory.PutVoid()));
  EXPECT_HR(MX_S_OK, factory->CreatePolicy(nullptr, policy.Put()));
  EXPECT_HR(MX_S_OK, policy->SetMode(mode));
  EXPECT_HR(MX_S_OK, policy->SetFormatCode(format));
  return policy;
}

// What one request did: its result, the value it handed back and the file
// afterwards.
struct Outcome {
  int32_t result = 0;
  std::string value;
  std::string file;
};

// The lines of `got` that differ from those of `expected`, both shown.
std::string Differences(const std::string& got, const std::string& expected) {
  std::vector<std::string> a, b;
  for (const auto& [text, lines] : {std::pair{&got, &a}, std::pair{&expected, &b}}) {
    for (size_t at = 0; at < text->size();) {
      const size_t end = text->find('\n', at);
      lines->push_back(text->substr(at, end - at));
      if (end == std::string::npos) break;
      at = end + 1;
    }
  }
  std::string out;
  for (size_t i = 0; i < a.size() || i < b.size(); ++i) {
    const std::string left = i < a.size() ? a[i] : "(none)";
    const std::string right = i < b.size() ? b[i] : "(none)";
    if (left != right) out += "\n  got      " + left + "\n  expected " + right;
  }
  return out;
}

// The checks every armed run passes.
StepEnd Judge(bool refused, const Outcome& got, const Outcome& expected) {
  if (!refused) {
    EXPECT_HR(expected.result, got.result);
    EXPECT_EQ(got.value, expected.value);
    EXPECT_TRUE(got.file == expected.file) << Differences(got.file, expected.file);
    return StepEnd::kCompleted;
  }
  if (CMX_FAILED(got.result)) {
    // The refusal, or the failure the request meets anyway.
    EXPECT_TRUE(IsOutOfMemory(got.result) || got.result == expected.result)
        << "failed with " << DescribeResult(got.result) << " instead of the out-of-memory code";
  } else {
    // A success despite the refusal must be the whole success.
    EXPECT_HR(expected.result, got.result) << "reported with an allocation refused";
    EXPECT_EQ(got.value, expected.value) << "reported with an allocation refused";
    EXPECT_TRUE(got.file == expected.file)
        << "reported with an allocation refused, but the file differs:"
        << Differences(got.file, expected.file);
  }
  return StepEnd::kRefused;
}

using Request = std::function<int32_t(CmxConcord_i*, FullFile&)>;
// Runs before each request, outside the failing stretch.
using Prepare = std::function<void()>;

struct RequestCase {
  std::string what;
  uint16_t format;
  uint32_t mode;
  FileDigest digest;
  std::vector<const char16_t*> omit;  // items the file lacks
  bool clock = false;                 // the request stamps the current time
  // The request must not change the file: every run uses the same one, and
  // instead of comparing the whole file it must never have set or removed
  // anything.
  bool read_only = false;
};

// What a read-only request did to the file.
std::string Changes(FullFile& file) {
  const size_t changes = file.store().CountCalls(StoreOp::kSetValue) +
                         file.store().CountCalls(StoreOp::kRemoveValue) +
                         file.store().CountCalls(StoreOp::kPrepareRatingWrite);
  file.store().ClearCalls();
  return changes == 0 ? "unchanged" : std::to_string(changes) + " changes";
}

// One request, run once without failures and then with each allocation
// refused; every run on a fresh file unless the request only reads.
void CheckRequest(const RequestCase& c, const Prepare& prepare, const Request& request,
                  const std::function<std::string()>& value_text) {
  SCOPED_TRACE(c.what);
  CmxPtr<CmxConcord_i> policy = SelectedPolicy(c.format, c.mode);
  if (!policy) return;
  std::unique_ptr<FullFile> shared;
  const auto file_for_run = [&](std::unique_ptr<FullFile>& own) -> FullFile& {
    if (!c.read_only) {
      own = std::make_unique<FullFile>(c.format, c.digest, c.omit);
      return *own;
    }
    if (!shared) shared = std::make_unique<FullFile>(c.format, c.digest, c.omit);
    shared->store().ClearCalls();
    return *shared;
  };
  const auto file_after = [&](FullFile& file) {
    return c.read_only ? Changes(file) : file.Snapshot(c.clock);
  };
  Outcome expected;
  {
    std::unique_ptr<FullFile> own;
    FullFile& file = file_for_run(own);
    prepare();
    expected.result = request(policy.get(), file);
    expected.value = value_text();
    expected.file = file_after(file);
  }
  ForEachAllocation(c.what.c_str(), [&](long successes, FailureMode failure) {
    std::unique_ptr<FullFile> own;
    FullFile& file = file_for_run(own);
    const uint32_t living = mxCOMNs::LivingObjectCount();
    prepare();
    Outcome got;
    bool refused;
    {
      FailAllocationsAfter fail(successes, failure);
      got.result = request(policy.get(), file);
      refused = fail.Refused();
    }
    got.value = value_text();
    got.file = file_after(file);
    EXPECT_EQ(mxCOMNs::LivingObjectCount(), living);
    return Judge(refused, got, expected);
  });
}

std::string Describe(const PropertyQuery& query, uint16_t format, FileDigest digest) {
  char code[16];
  std::snprintf(code, sizeof code, "0x%04x", format);
  return std::string(query.property) + " " + Narrow(query.path) + ", format " + code + ", " +
         DigestName(digest);
}

TEST(RequestAllocationTest, ReadTextOfEveryProperty) {
  InChild([] {
    for (uint16_t format : kFormats) {
      for (FileDigest digest : kDigests) {
        for (const PropertyQuery& query : AllPropertyQueries()) {
          // The host's variant is one of the library's, made before each
          // run, so its own storage can fail too.
          CmxPtr<CmxVariant_i> value;
          const Prepare make = [&] {
            value.Reset();
            EXPECT_HR(MX_S_OK, mxCOMNs::CreateVariant(value.Put()));
          };
          const Request read = [&](CmxConcord_i* policy, FullFile& file) {
            return policy->ReadText(query.path, file.host(), value.get());
          };
          const auto text = [&] {
            const std::string held = concord_test::Describe(value.get());
            value.Reset();
            return held;
          };
          CheckRequest({"ReadText " + Describe(query, format, digest),
                        format,
                        CMX_MODE_KEEP_IIM,
                        digest,
                        {},
                        false,
                        /*read_only=*/true},
                       make, read, text);
        }
      }
    }
  });
}

TEST(RequestAllocationTest, WriteTextOfEveryProperty) {
  InChild([] {
    for (uint16_t format : kFormats) {
      for (const PropertyQuery& query : AllPropertyQueries()) {
        HostVariant value;
        EXPECT_HR(MX_S_OK, AssignValue(query, query.written, &value));
        const std::string handed = concord_test::Describe(&value);
        const Request write = [&](CmxConcord_i* policy, FullFile& file) {
          return policy->WriteText(query.path, file.host(), &value);
        };
        // The caller's value is only read.
        const auto text = [&] { return concord_test::Describe(&value); };
        CheckRequest(
            {"WriteText " + Describe(query, format, FileDigest::kMatches),
             format,
             CMX_MODE_KEEP_IIM,
             FileDigest::kMatches,
             {}},
            [] {}, write, text);
        EXPECT_EQ(text(), handed);
      }
    }
  });
}

TEST(RequestAllocationTest, RemoveTextOfEveryProperty) {
  InChild([] {
    for (uint16_t format : kFormats) {
      for (const PropertyQuery& query : AllPropertyQueries()) {
        const Request remove = [&](CmxConcord_i* policy, FullFile& file) {
          return policy->RemoveText(query.path, file.host());
        };
        CheckRequest(
            {"RemoveText " + Describe(query, format, FileDigest::kMatches),
             format,
             CMX_MODE_KEEP_IIM,
             FileDigest::kMatches,
             {}},
            [] {}, remove, [] { return std::string(); });
      }
    }
  });
}

// Files on which each condition's synchronisation has something to do.
struct SyncFile {
  const char* name;
  std::vector<const char16_t*> omit;
};

const SyncFile kSyncFiles[] = {
    {"every form", {}},
    // The creation date is copied into XMP from the other forms.
    {"no XMP creation date", {u"/$(XMP)/photoshop:CreateDate"}},
    // The digitising date stands in for the creation date.
    {"no creation date",
     {u"/$(EXIF)/{uint=0x9003}", u"/$(EXIF)/{uint=0x9291}", u"/$(IPTC)/{int=55}",
      u"/$(IPTC)/{int=60}", u"/$(XMP)/photoshop:CreateDate"}},
};

TEST(RequestAllocationTest, SynchronizeInEveryModeThatChangesTheFile) {
  InChild([] {
    for (uint16_t format : {kJpegFormat, kTiffFormat, kBmpFormat}) {
      for (uint32_t mode : {CMX_MODE_DROP_IIM, CMX_MODE_KEEP_IIM}) {
        for (FileDigest digest : kDigests) {
          for (const SyncFile& sync : kSyncFiles) {
            char what[128];
            std::snprintf(what, sizeof what, "Synchronize, format 0x%04x, mode %u, %s, %s", format,
                          mode, DigestName(digest), sync.name);
            const Request synchronize = [](CmxConcord_i* policy, FullFile& file) {
              return policy->Synchronize(file.host());
            };
            // The modification date is stamped with the clock's time, which
            // differs between runs: only whether it was stamped is compared.
            CheckRequest(
                {what, format, mode, digest, sync.omit, true}, [] {}, synchronize,
                [] { return std::string(); });
          }
        }
      }
    }
  });
}

}  // namespace
}  // namespace concord_test
