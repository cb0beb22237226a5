// SPDX-License-Identifier: MIT
#include "policy/parsed_query_cache.h"

#include <utility>

namespace ConcordNs {

// Keeps parsed lists by format code and text in one map that a single mutex guards. Find and Add
// refuse over-long texts before locking, so such a text always misses.
mxCOMNs::CmxPtr<CmxPathBlockList_i> ParsedQueryCache::Find(std::u16string_view text,
                                                           uint32_t format_code) noexcept {
  if (text.size() > kMaxTextLength) return {};
  std::lock_guard hold(mutex_);
  const auto found = lists_.find(KeyView{format_code, text});
  return found != lists_.end() ? found->second : mxCOMNs::CmxPtr<CmxPathBlockList_i>();
}

void ParsedQueryCache::Add(std::u16string_view text, uint32_t format_code,
                           CmxPathBlockList_i* list) noexcept {
  if (list == nullptr || text.size() > kMaxTextLength) return;
  try {
    Key key{format_code, std::u16string(text)};
    std::lock_guard hold(mutex_);
    if (lists_.size() >= kMaxEntries) return;
    // If two threads parsed the same text, emplace keeps the entry already there.
    lists_.emplace(std::move(key), mxCOMNs::CmxPtr<CmxPathBlockList_i>::Share(list));
  } catch (...) {
    // Out of memory: the text is parsed again next time.
  }
}

void ParsedQueryCache::Clear() noexcept {
  // Declared outside the locked block, so the old entries are destroyed after the mutex is
  // released.
  decltype(lists_) gone;
  {
    std::lock_guard hold(mutex_);
    gone.swap(lists_);
  }
}

}  // namespace ConcordNs
