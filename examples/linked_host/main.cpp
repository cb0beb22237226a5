// SPDX-License-Identifier: MIT
// A host linked against an installed libconcord: creates a policy, writes
// and reads the rating through it in a store built from the installed header
// alone, and releases everything.
#include <concord/concord.h>

#include <cinttypes>
#include <cstdio>
#include <string>

#include "item_store.h"
#include "text_variant.h"

namespace {

constexpr uint16_t kJpegFormat = 0x0201;
constexpr char16_t kRatingPath[] = u"/$(XMP)/xmp:Rating";

bool Check(const char* step, int32_t result) {
  if (CMX_FAILED(result))
    std::fprintf(stderr, "linked_host: %s failed: 0x%08" PRIx32 "\n", step,
                 static_cast<uint32_t>(result));
  return CMX_SUCCEEDED(result);
}

// The rating written out of range comes back held to 5, and the store holds
// it under the key its path maps to.
bool RatingRoundTrip(CmxConcord_i* policy) {
  ItemStore store(kJpegFormat);
  TextVariant written;
  TextVariant read;
  const char16_t* text = nullptr;
  if (!Check("SetFormatCode", policy->SetFormatCode(store.GetFormatCode())) ||
      !Check("SetText(7)", written.SetText(u"7")) ||
      !Check("WriteText(rating)", policy->WriteText(kRatingPath, &store, &written)) ||
      !Check("ReadText(rating)", policy->ReadText(kRatingPath, &store, &read)) ||
      !Check("GetText", read.GetText(&text)))
    return false;
  const std::u16string* stored = store.Find("XMP xmp:Rating");
  const bool held = stored != nullptr && *stored == u"5" && std::u16string(text) == u"5";
  std::printf("rating stored and read back as 5: %s\n", held ? "yes" : "no");
  return held;
}

}  // namespace

int main() {
  CmxConcordFactory_i* factory = nullptr;
  if (CMX_FAILED(CreateObject(&CLSID_CmxConcordFactory, &IID_CmxConcordFactory_i,
                              reinterpret_cast<void**>(&factory)))) {
    std::fprintf(stderr, "linked_host: no factory\n");
    return 1;
  }
  CmxConcord_i* policy = nullptr;
  const int32_t created = factory->CreatePolicy(nullptr, &policy);
  bool round_trip = false;
  if (CMX_SUCCEEDED(created)) {
    std::printf("policy in mode %u\n", policy->GetMode());
    round_trip = RatingRoundTrip(policy);
    // The table the first request selected keeps its parsed paths until
    // unload; another round trip must leave nothing more behind.
    const uint32_t settled = GetLivingObjectCount();
    round_trip = round_trip && RatingRoundTrip(policy) && GetLivingObjectCount() == settled;
    std::printf("living objects after two round trips: %u, after the first: %u\n",
                GetLivingObjectCount(), settled);
    policy->Release();
  }
  factory->Release();
  return round_trip ? 0 : 1;
}
