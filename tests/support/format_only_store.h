// SPDX-License-Identifier: MIT
// A store that tells its format code and answers nothing else, counting
// every call: for tests of what the policy decides before, or instead of,
// asking the store.
#ifndef CONCORD_TESTS_SUPPORT_FORMAT_ONLY_STORE_H_
#define CONCORD_TESTS_SUPPORT_FORMAT_ONLY_STORE_H_

#include <cstdint>

#include "concord/concord.h"

namespace concord_test {

class FormatOnlyStore final : public CmxMetadataStore_i {
 public:
  explicit FormatOnlyStore(uint16_t format) : format_(format) {}
  int32_t QueryInterface(const CmxIID*, void** out) override {
    if (out != nullptr) *out = nullptr;
    return MX_E_NOINTERFACE;
  }
  // Lives on the test's stack.
  uint32_t AddRef() override { return 1; }
  uint32_t Release() override { return 1; }
  int32_t GetValue(CmxPathBlockList_i*, CmxVariant_i*) override { return ++other_calls, MX_E_FAIL; }
  int32_t SetValue(CmxPathBlockList_i*, CmxVariant_i*) override { return ++other_calls, MX_E_FAIL; }
  int32_t RemoveValue(CmxPathBlockList_i*) override { return ++other_calls, MX_E_FAIL; }
  int32_t Exists(CmxPathBlockList_i*, bool* out) override {
    *out = false;
    return ++other_calls, MX_S_OK;
  }
  uint16_t GetFormatCode() override { return ++format_calls, format_; }
  int32_t PrepareRatingWrite() override { return ++other_calls, MX_S_OK; }

  int format_calls = 0;
  int other_calls = 0;  // every call but GetFormatCode

 private:
  uint16_t format_;
};

}  // namespace concord_test

#endif  // CONCORD_TESTS_SUPPORT_FORMAT_ONLY_STORE_H_
