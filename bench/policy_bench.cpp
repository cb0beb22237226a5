// SPDX-License-Identifier: MIT
// The policy as a host uses it, on a JPEG file in which every property has
// all the forms it can have and the IPTC-IIM block serialises to 1 KiB:
// ReadText and WriteText of every property through each of its forms, with
// the IPTC digest stored (so every read that weighs IPTC against another
// form digests the block) and without it, and Synchronize with and without
// a digest to refresh.
//
// Each runs on two hosts. The lean store keys its items by the path text of
// the list it is handed and does nothing else, so its times are the
// library's own plus a map lookup per store call; these carry the plain
// names (ReadText/..., WriteText/..., Synchronize/...). The test host's
// MemoryStore walks every list's blocks, records every call and can inject
// failures, which costs about as much as the library itself; its runs are
// named .../test_store, and StoreOnly measures the test store alone.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "alloc_counter.h"
#include "concord/concord.h"
#include "query/query_parser.h"
#include "runtime/com_ptr.h"
#include "support/host_iim_block.h"
#include "support/host_variant.h"
#include "support/iim_digest_item.h"
#include "support/memory_store.h"

namespace {

using concord_bench::AllocationCount;
using concord_test::HostIimBlock;
using concord_test::HostVariant;
using concord_test::MemoryStore;
using mxCOMNs::CmxPtr;

// One query of a property: the path and the text a write sends through it.
struct Query {
  const char* property;
  const char* form;
  const char16_t* path;
  const char16_t* written;            // a text, or null: the texts below
  std::vector<std::u16string> texts;  // a list of texts when written is null
};

const std::vector<Query>& Queries() {
  static const std::vector<Query> queries = {
      {"rating", "xmp", u"/$(XMP)/xmp:Rating", u"4", {}},
      {"description", "exif", u"/$(IFD)/{ushort=270}", u"A quiet harbour", {}},
      {"description", "iptc", u"/$(IPTC)/{int=120}", u"A quiet harbour", {}},
      {"description",
       "xmp",
       u"/$(XMP)/<xmpalt>dc:description['x-default']",
       u"A quiet harbour",
       {}},
      {"keywords", "iptc", u"/$(IPTC)/{int=25}", u"harbour", {}},
      {"keywords", "xmp", u"/$(XMP)/<xmpbag>dc:subject", nullptr, {u"harbour", u"boats"}},
      {"orientation", "exif", u"/$(IFD)/{uint=0x0112}", u"1", {}},
      {"creator", "exif", u"/$(IFD)/{uint=0x013b}", u"Ann;Bo", {}},
      {"creator", "iptc", u"/$(IPTC)/{int=80}", u"Ann", {}},
      {"creator", "xmp", u"/$(XMP)/<xmpseq>dc:creator", nullptr, {u"Ann", u"Bo"}},
      {"copyright", "exif", u"/$(EXIF)/{uint=0x8298}", u"(c) 2024 Ann", {}},
      {"copyright", "iptc", u"/$(IPTC)/{int=116}", u"(c) 2024 Ann", {}},
      {"copyright", "xmp", u"/$(XMP)/<xmpalt>dc:rights['x-default']", u"(c) 2024 Ann", {}},
      {"date_time", "exif", u"/$(EXIF)/{uint=0x9003}", u"2011:02:03 04:05:06", {}},
      {"date_time", "exif_subsec", u"/$(EXIF)/{uint=0x9291}", u"125", {}},
      {"date_time", "iptc_date", u"/$(IPTC)/{int=55}", u"20110203", {}},
      {"date_time", "iptc_time", u"/$(IPTC)/{int=60}", u"040506+0100", {}},
      {"date_time", "xmp", u"/$(XMP)/photoshop:CreateDate", u"2011-02-03T04:05:06.125+01:00", {}},
      {"date_digitized", "exif", u"/$(EXIF)/{uint=0x9004}", u"2011:02:03 04:05:06", {}},
      {"date_digitized", "iptc_date", u"/$(IPTC)/{int=62}", u"20110203", {}},
      {"date_digitized", "xmp", u"/$(XMP)/photoshop:DateCreated", u"2011-02-03T04:05:06+01:00", {}},
      {"mod_date", "exif", u"/$(IFD)/{uint=0x0132}", u"2011:02:03 04:05:06", {}},
      {"mod_date", "xmp", u"/$(XMP)/xmp:ModifyDate", u"2011-02-03T04:05:06+01:00", {}},
      {"location_created", "exif", u"/$(GPS)/{uint=0x8825}", u"0", {}},
      {"city", "iptc", u"/$(IPTC)/{int=90}", u"Kiel", {}},
      {"city", "xmp", u"/$(XMP)/photoshop:City", u"Kiel", {}},
      {"state", "iptc", u"/$(IPTC)/{int=95}", u"Schleswig-Holstein", {}},
      {"state", "xmp", u"/$(XMP)/photoshop:State", u"Schleswig-Holstein", {}},
      {"country", "iptc", u"/$(IPTC)/{int=101}", u"Germany", {}},
      {"country", "xmp", u"/$(XMP)/photoshop:Country", u"Germany", {}},
      {"sublocation", "iptc", u"/$(IPTC)/{int=92}", u"Harbour", {}},
      {"sublocation", "xmp", u"/$(XMP)/Iptc4xmpCore:Location", u"Harbour", {}},
  };
  return queries;
}

// 1 KiB of IIM datasets: record 2, dataset 120, texts of 1020 bytes in all.
std::vector<uint8_t> IimBlockBytes() {
  std::vector<uint8_t> bytes;
  while (bytes.size() + 5 + 64 <= 1024) {
    const uint8_t header[] = {0x1c, 0x02, 0x78, 0x00, 64};
    bytes.insert(bytes.end(), header, header + sizeof header);
    for (int i = 0; i < 64; ++i) bytes.push_back(static_cast<uint8_t>('a' + (bytes.size() % 26)));
  }
  bytes.resize(1024, ' ');
  return bytes;
}

// A host store for the benchmarks: items keyed by the text of the list
// handed in, which is the text the list was parsed from, so a path reaches
// the same item whether it came from the caller's query or from a
// condition's own paths. A root path ("/$(XMP)") exists when an item under
// it does; "/$(IPTC)" also gives the IIM block as an object.
class LeanStore final : public CmxMetadataStore_i {
 public:
  explicit LeanStore(uint16_t format_code) : format_code_(format_code) {}
  ~LeanStore() { SetIimBlock(nullptr); }
  LeanStore(const LeanStore&) = delete;
  LeanStore& operator=(const LeanStore&) = delete;

  int32_t QueryInterface(const CmxIID* iid, void** out) override {
    if (out == nullptr) return MX_E_POINTER;
    *out = nullptr;
    if (iid == nullptr || *iid != IID_CmxUnknown_i) return MX_E_NOINTERFACE;
    *out = static_cast<CmxMetadataStore_i*>(this);
    return MX_S_OK;
  }
  // Owned by its scope; references are not counted.
  uint32_t AddRef() override { return 2; }
  uint32_t Release() override { return 1; }

  int32_t GetValue(CmxPathBlockList_i* path, CmxVariant_i* out) override {
    if (path == nullptr || out == nullptr) return MX_E_POINTER;
    const std::u16string_view key = path->GetText();
    if (key == u"/$(IPTC)" && iim_block_ != nullptr) {
      out->Clear();
      return out->SetObject(iim_block_);
    }
    const auto found = items_.find(key);
    if (found == items_.end()) return concord_test::kStoreItemMissing;
    out->Clear();
    return found->second->CopyTo(out);
  }
  int32_t SetValue(CmxPathBlockList_i* path, CmxVariant_i* in) override {
    if (path == nullptr || in == nullptr) return MX_E_POINTER;
    return Store(path->GetText(), *in);
  }
  int32_t RemoveValue(CmxPathBlockList_i* path) override {
    if (path == nullptr) return MX_E_POINTER;
    const std::u16string_view key = path->GetText();
    if (key == u"/$(IPTC)") SetIimBlock(nullptr);
    const auto found = items_.find(key);
    if (found != items_.end()) {
      --items_under_[std::u16string(RootOf(key))];
      items_.erase(found);
    }
    return MX_S_OK;
  }
  int32_t Exists(CmxPathBlockList_i* path, bool* out) override {
    if (path == nullptr || out == nullptr) return MX_E_POINTER;
    const std::u16string_view key = path->GetText();
    if (key == u"/$(IPTC)" && iim_block_ != nullptr) {
      *out = true;
    } else if (RootOf(key).size() == key.size()) {
      *out = HasItemUnder(key) || (key == u"/$(IFD)" && HasItemUnder(u"/$(EXIF)"));
    } else {
      *out = items_.find(key) != items_.end();
    }
    return MX_S_OK;
  }
  uint16_t GetFormatCode() override { return format_code_; }
  int32_t PrepareRatingWrite() override { return MX_S_OK; }

  // Filling the file.
  int32_t Put(const char16_t* path, CmxVariant_i& value) { return Store(path, value); }
  int32_t PutText(const char16_t* path, const char16_t* text) {
    HostVariant value(text);
    return Store(path, value);
  }
  int32_t PutTexts(const char16_t* path, const std::vector<std::u16string>& texts) {
    HostVariant value;
    value.SetTexts(texts);
    return Store(path, value);
  }
  void SetIimBlock(CmxIimBlock_i* block) {
    if (block != nullptr) block->AddRef();
    if (iim_block_ != nullptr) iim_block_->Release();
    iim_block_ = block;
  }
  void StoreDigestOf(const std::vector<uint8_t>& bytes) {
    const concord_test::Digest digest = concord_test::DigestOf(bytes);
    HostVariant value;
    value.SetUndefinedArray(digest.data(), static_cast<uint32_t>(digest.size()));
    Store(u"/$(IIM-HASH)", value);
  }
  void ClearCalls() {}

 private:
  // Texts hashed as views, so a lookup needs no copy of the key.
  struct TextHash {
    using is_transparent = void;
    size_t operator()(std::u16string_view text) const {
      return std::hash<std::u16string_view>{}(text);
    }
  };

  // "/$(XMP)" of "/$(XMP)/dc:title".
  static std::u16string_view RootOf(std::u16string_view key) {
    return key.substr(0, key.find(u'/', 1));
  }
  bool HasItemUnder(std::u16string_view root) const {
    const auto found = items_under_.find(root);
    return found != items_under_.end() && found->second > 0;
  }
  int32_t Store(std::u16string_view key, CmxVariant_i& value) {
    auto copy = std::make_unique<HostVariant>();
    const int32_t copied = value.CopyTo(copy.get());
    if (CMX_FAILED(copied)) return copied;
    // Image resources are opaque bytes, read back as Undefined.
    if (key == u"/$(IIM-HASH)" && copy->Type() == (CMX_VT_UINT8 | CMX_VT_ARRAY)) {
      copy->SetBytes(copy->AsBytes(), CMX_VT_UNDEFINED | CMX_VT_ARRAY);
    }
    const auto found = items_.find(key);
    if (found != items_.end()) {
      found->second = std::move(copy);
    } else {
      items_.emplace(std::u16string(key), std::move(copy));
      ++items_under_[std::u16string(RootOf(key))];
    }
    return MX_S_OK;
  }

  uint16_t format_code_;
  std::unordered_map<std::u16string, std::unique_ptr<HostVariant>, TextHash, std::equal_to<>>
      items_;
  std::map<std::u16string, int, std::less<>> items_under_;  // items per root
  CmxIimBlock_i* iim_block_ = nullptr;                      // one reference
};

void StoreDigest(MemoryStore& store, const std::vector<uint8_t>& bytes) {
  concord_test::StoreIimDigestOf(store, bytes);
}
void StoreDigest(LeanStore& store, const std::vector<uint8_t>& bytes) {
  store.StoreDigestOf(bytes);
}

// A JPEG file with every form of every property, an IIM block and, when
// asked, the IPTC digest of that block.
template <class Store>
class File {
 public:
  explicit File(bool with_digest) : block_(IimBlockBytes()), store_(concord_test::kJpegFormat) {
    for (const char16_t* path :
         {u"/$(IFD)/{ushort=270}", u"/$(IPTC)/{int=120}", u"/$(IPTC)/{int=25}",
          u"/$(EXIF)/{uint=0x8298}", u"/$(IPTC)/{int=116}", u"/$(IPTC)/{int=80}",
          u"/$(IPTC)/{int=90}", u"/$(XMP)/photoshop:City", u"/$(IPTC)/{int=95}",
          u"/$(XMP)/photoshop:State", u"/$(IPTC)/{int=101}", u"/$(XMP)/photoshop:Country",
          u"/$(IPTC)/{int=92}", u"/$(XMP)/Iptc4xmpCore:Location"}) {
      store_.PutText(path, u"Harbour at dawn");
    }
    store_.PutText(u"/$(XMP)/<xmpalt>dc:description['x-default']", u"Harbour at dawn");
    store_.PutText(u"/$(XMP)/<xmpalt>dc:rights['x-default']", u"Harbour at dawn");
    store_.PutTexts(u"/$(XMP)/<xmpbag>dc:subject", {u"Harbour at dawn", u"boats"});
    store_.PutText(u"/$(IFD)/{uint=0x013b}", u"Ann;Bo");
    store_.PutTexts(u"/$(XMP)/<xmpseq>dc:creator", {u"Ann", u"Bo"});
    store_.PutText(u"/$(XMP)/xmp:Rating", u"3");
    HostVariant orientation;
    orientation.SetUInt16(1);
    store_.Put(u"/$(IFD)/{uint=0x0112}", orientation);
    // The three dates in every form they have.
    store_.PutText(u"/$(EXIF)/{uint=0x9003}", u"2010:01:31 08:15:30");
    store_.PutText(u"/$(EXIF)/{uint=0x9291}", u"250");
    store_.PutText(u"/$(IPTC)/{int=55}", u"20100131");
    store_.PutText(u"/$(IPTC)/{int=60}", u"101530+0200");
    store_.PutText(u"/$(XMP)/photoshop:CreateDate", u"2010-01-31T10:15:30.250+02:00");
    store_.PutText(u"/$(EXIF)/{uint=0x9004}", u"2010:01:31 08:15:30");
    store_.PutText(u"/$(EXIF)/{uint=0x9292}", u"250");
    store_.PutText(u"/$(IPTC)/{int=62}", u"20100131");
    store_.PutText(u"/$(IPTC)/{int=63}", u"101530+0200");
    store_.PutText(u"/$(XMP)/photoshop:DateCreated", u"2010-01-31T10:15:30+02:00");
    store_.PutText(u"/$(IFD)/{uint=0x0132}", u"2010:01:31 08:15:30");
    store_.PutText(u"/$(EXIF)/{uint=0x9290}", u"250");
    store_.PutText(u"/$(XMP)/xmp:ModifyDate", u"2010-01-31T10:15:30+02:00");

    store_.SetIimBlock(&block_);
    if (with_digest) StoreDigest(store_, block_.Serialisation());

    CreateObject(&CLSID_CmxConcordFactory, &IID_CmxConcordFactory_i, factory_.PutVoid());
    if (factory_) factory_->CreatePolicy(nullptr, policy_.Put());
    if (policy_) policy_->SetFormatCode(concord_test::kJpegFormat);
  }
  ~File() {
    policy_.Reset();
    factory_.Reset();
    store_.SetIimBlock(nullptr);
  }

  bool Ready() const { return policy_ && policy_->GetFormatCode() == concord_test::kJpegFormat; }
  CmxConcord_i* policy() const { return policy_.get(); }
  Store& store() { return store_; }
  HostIimBlock& block() { return block_; }

 private:
  HostIimBlock block_;  // before the store: the store gives its reference back first
  Store store_;
  CmxPtr<CmxConcordFactory_i> factory_;
  CmxPtr<CmxConcord_i> policy_;
};

void ReportAllocations(benchmark::State& state, uint64_t allocations) {
  state.counters["allocs/op"] =
      static_cast<double>(allocations) / static_cast<double>(state.iterations());
}

template <class Store>
void ReadText(benchmark::State& state, const Query& query, bool with_digest) {
  File<Store> file(with_digest);
  if (!file.Ready()) {
    state.SkipWithError("no policy");
    return;
  }
  HostVariant value;
  const int32_t first = file.policy()->ReadText(query.path, &file.store(), &value);
  if (first == CONCORD_E_NOTMINE) {
    state.SetLabel("left to the host");
  } else if (CMX_FAILED(first) || value.Type() == CMX_VT_EMPTY) {
    state.SkipWithError("the read found nothing");
    return;
  }
  const uint32_t serialisations = file.block().SerializeCalls();
  const uint64_t before = AllocationCount();
  for (auto _ : state) {
    file.store().ClearCalls();
    value.Clear();
    const int32_t result = file.policy()->ReadText(query.path, &file.store(), &value);
    benchmark::DoNotOptimize(result);
  }
  ReportAllocations(state, AllocationCount() - before);
  state.counters["digests/op"] =
      static_cast<double>(file.block().SerializeCalls() - serialisations) /
      static_cast<double>(state.iterations());
}

template <class Store>
void WriteText(benchmark::State& state, const Query& query) {
  File<Store> file(true);
  if (!file.Ready()) {
    state.SkipWithError("no policy");
    return;
  }
  HostVariant value;
  if (query.written != nullptr) {
    value.SetText(query.written);
  } else {
    value.SetTexts(query.texts);
  }
  const int32_t first = file.policy()->WriteText(query.path, &file.store(), &value);
  if (first == CONCORD_E_NOTMINE) {
    state.SetLabel("left to the host");
  } else if (CMX_FAILED(first)) {
    state.SkipWithError("the write failed");
    return;
  }
  const uint64_t before = AllocationCount();
  for (auto _ : state) {
    file.store().ClearCalls();
    const int32_t result = file.policy()->WriteText(query.path, &file.store(), &value);
    benchmark::DoNotOptimize(result);
  }
  ReportAllocations(state, AllocationCount() - before);
}

// Synchronize in mode 1: every condition, then the digest refreshed when
// the IIM block reports a change.
template <class Store>
void Synchronize(benchmark::State& state, bool block_changed) {
  File<Store> file(true);
  if (!file.Ready()) {
    state.SkipWithError("no policy");
    return;
  }
  file.block().SetChangeFlags(block_changed, false, false);
  if (CMX_FAILED(file.policy()->Synchronize(&file.store()))) {
    state.SkipWithError("the synchronisation failed");
    return;
  }
  const uint64_t before = AllocationCount();
  for (auto _ : state) {
    file.store().ClearCalls();
    const int32_t result = file.policy()->Synchronize(&file.store());
    benchmark::DoNotOptimize(result);
  }
  ReportAllocations(state, AllocationCount() - before);
}

// The test store alone: the gets a three-form read with a digest check
// makes of it (the three forms, the digest item, the IIM block), so its
// share of the test-store times can be told apart.
void StoreOnly(benchmark::State& state) {
  File<MemoryStore> file(true);
  mxCOMNs::CmxQueryParser parser;
  std::vector<CmxPtr<CmxPathBlockList_i>> lists;
  for (const char16_t* path :
       {u"/$(EXIF)/{uint=0x8298}", u"/$(IPTC)/{int=116}", u"/$(XMP)/<xmpalt>dc:rights['x-default']",
        u"/$(IIM-HASH)", u"/$(IPTC)"}) {
    CmxPtr<CmxPathBlockList_i> list;
    if (CMX_FAILED(parser.Parse(path, list.Put(), concord_test::kJpegFormat))) {
      state.SkipWithError("parse failed");
      return;
    }
    lists.push_back(std::move(list));
  }
  HostVariant value;
  const uint64_t before = AllocationCount();
  for (auto _ : state) {
    file.store().ClearCalls();
    for (const CmxPtr<CmxPathBlockList_i>& list : lists) {
      value.Clear();
      benchmark::DoNotOptimize(file.store().GetValue(list.get(), &value));
    }
  }
  ReportAllocations(state, AllocationCount() - before);
}

template <class Store>
void RegisterFor(const std::string& suffix) {
  for (const Query& query : Queries()) {
    const std::string name = std::string(query.property) + "/" + query.form;
    benchmark::RegisterBenchmark(("ReadText/" + name + "/digest" + suffix).c_str(),
                                 [&query](benchmark::State& s) { ReadText<Store>(s, query, true); })
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(
        ("ReadText/" + name + "/no_digest" + suffix).c_str(),
        [&query](benchmark::State& s) { ReadText<Store>(s, query, false); })
        ->Unit(benchmark::kMicrosecond);
  }
  for (const Query& query : Queries()) {
    const std::string name = std::string(query.property) + "/" + query.form;
    benchmark::RegisterBenchmark(("WriteText/" + name + suffix).c_str(), [&query](
                                                                             benchmark::State& s) {
      WriteText<Store>(s, query);
    })->Unit(benchmark::kMicrosecond);
  }
  benchmark::RegisterBenchmark(("Synchronize/jpeg/digest_refreshed" + suffix).c_str(),
                               [](benchmark::State& s) { Synchronize<Store>(s, true); })
      ->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark(("Synchronize/jpeg/digest_kept" + suffix).c_str(),
                               [](benchmark::State& s) { Synchronize<Store>(s, false); })
      ->Unit(benchmark::kMicrosecond);
}

void RegisterAll() {
  RegisterFor<LeanStore>("");
  RegisterFor<MemoryStore>("/test_store");
  benchmark::RegisterBenchmark("StoreOnly/three_forms_and_digest/test_store", StoreOnly)
      ->Unit(benchmark::kMicrosecond);
}

const bool kRegistered = (RegisterAll(), true);

}  // namespace
