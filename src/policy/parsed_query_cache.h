// SPDX-License-Identifier: MIT
// The query texts a policy has parsed, with their lists. A host asks for
// the same few paths file after file, and parsing one costs as much as the
// rest of a read; a list is never changed after its parse (conditions read
// queries, stores get iterator views of them), so one list serves every
// later request for the same text and format, from any thread.
#ifndef CONCORD_POLICY_PARSED_QUERY_CACHE_H_
#define CONCORD_POLICY_PARSED_QUERY_CACHE_H_

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

#include "concord/concord.h"
#include "runtime/com_ptr.h"

namespace ConcordNs {

class ParsedQueryCache {
 public:
  // Bounds on what is kept, so a host sending ever new texts costs a parse
  // per request and no memory.
  static constexpr size_t kMaxEntries = 64;
  static constexpr size_t kMaxTextLength = 256;

  // The list parsed for the text and format, or null.
  mxCOMNs::CmxPtr<CmxPathBlockList_i> Find(std::u16string_view text, uint32_t format_code) noexcept;

  // Keeps list for later requests when there is room. Never fails: a list
  // that cannot be kept (for want of memory, too) is parsed again next time.
  void Add(std::u16string_view text, uint32_t format_code, CmxPathBlockList_i* list) noexcept;

  void Clear() noexcept;

 private:
  static std::u16string KeyOf(std::u16string_view text, uint32_t format_code);

  std::mutex mutex_;
  std::unordered_map<std::u16string, mxCOMNs::CmxPtr<CmxPathBlockList_i>> lists_;
};

}  // namespace ConcordNs

#endif  // CONCORD_POLICY_PARSED_QUERY_CACHE_H_
