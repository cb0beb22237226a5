// SPDX-License-Identifier: MIT
// A file holding every property in every form with its IIM block and
// digest, a store whose own work is never failed by the allocation hook,
// and text descriptions of values and of the whole file, so that one run
// of a request can be compared with another (with an allocation refused,
// or on another thread). Needs the policy subsystem (the digest's MD5).
#ifndef CONCORD_TESTS_SUPPORT_FULL_FILE_H_
#define CONCORD_TESTS_SUPPORT_FULL_FILE_H_

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "concord/concord.h"
#include "support/host_iim_block.h"
#include "support/host_ref_count.h"
#include "support/memory_store.h"

namespace concord_test {

// The library's allocations are the ones under test. The store's own
// bookkeeping runs with failures paused; the values it hands out are copied
// into the library's variant afterwards, outside the pause, so the
// library's side of every exchange can still fail.
class PausingStore final : public CmxMetadataStore_i, public HostRefCount {
 public:
  explicit PausingStore(MemoryStore& inner) : inner_(inner) {}

  int32_t QueryInterface(const CmxIID* iid, void** out) override;
  uint32_t AddRef() override { return AddReference(); }
  uint32_t Release() override { return DropReference(); }
  int32_t GetValue(CmxPathBlockList_i* path, CmxVariant_i* out) override;
  int32_t SetValue(CmxPathBlockList_i* path, CmxVariant_i* in) override;
  int32_t RemoveValue(CmxPathBlockList_i* path) override;
  int32_t Exists(CmxPathBlockList_i* path, bool* out) override;
  uint16_t GetFormatCode() override;
  int32_t PrepareRatingWrite() override;

 private:
  MemoryStore& inner_;
};

// "type 0x2 \"text\"", "type 0x1002 [\"a\", \"b\"]", "type 0x3 6", "empty".
std::string Describe(CmxVariant_i* value);

// What the digest item says about the IIM block.
enum class FileDigest { kMatches, kDiffers };

// A file of the format with every property in every form it has, an IIM
// block (1 KiB, its change flag set so that the digest upkeep recomputes
// it) and a digest item.
class FullFile {
 public:
  // Items of the paths in `omit` are left out.
  FullFile(uint16_t format, FileDigest digest, const std::vector<const char16_t*>& omit = {});
  ~FullFile();
  FullFile(const FullFile&) = delete;
  FullFile& operator=(const FullFile&) = delete;

  MemoryStore& store() { return store_; }
  CmxMetadataStore_i* host() { return &pausing_; }

  // Every item the properties, the digest and the IIM block occupy, one
  // line each. With skip_clock the items the modification date stamps
  // with the current time are shown as absent, as stored or stamped.
  std::string Snapshot(bool skip_clock = false);
  // The snapshot's line for one path, or an empty text.
  static std::string LineOf(const std::string& snapshot, const char16_t* path);

 private:
  HostIimBlock block_;  // first: the store gives its reference back first
  MemoryStore store_;
  // The helpers parse their paths with this code: a family without Exif,
  // IPTC and XMP macros (BMP) is filled and inspected as JPEG.
  uint16_t fill_format_;
  uint16_t format_;
  PausingStore pausing_;
  std::map<const char16_t*, std::string> stored_;  // by path, as filled
};

// One query of one property: what the full file holds there and another
// value of the same kind for a write.
struct PropertyQuery {
  const char* property;
  const char16_t* path;
  enum Kind { kText, kTexts, kUInt16 } kind;
  // A text, texts separated by '|', or a number.
  const char16_t* stored;
  const char16_t* written;
};

// Every query path of the fourteen properties, each form and part of them.
const std::vector<PropertyQuery>& AllPropertyQueries();

// Sets value to the query's stored or written value.
int32_t AssignValue(const PropertyQuery& query, const char16_t* text, CmxVariant_i* value);

std::string Narrow(const char16_t* text);

}  // namespace concord_test

#endif  // CONCORD_TESTS_SUPPORT_FULL_FILE_H_
