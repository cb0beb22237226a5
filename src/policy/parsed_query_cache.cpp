// SPDX-License-Identifier: MIT
#include "policy/parsed_query_cache.h"

#include <utility>

namespace ConcordNs {

std::u16string ParsedQueryCache::KeyOf(std::u16string_view text, uint32_t format_code) {
  // The format code leads the key as two characters; texts never hold a
  // zero character, so no two keys can meet.
  std::u16string key;
  key.reserve(text.size() + 2);
  key.push_back(static_cast<char16_t>(format_code >> 16));
  key.push_back(static_cast<char16_t>(format_code & 0xffffu));
  key.append(text);
  return key;
}

mxCOMNs::CmxPtr<CmxPathBlockList_i> ParsedQueryCache::Find(std::u16string_view text,
                                                           uint32_t format_code) noexcept {
  if (text.size() > kMaxTextLength) return {};
  try {
    const std::u16string key = KeyOf(text, format_code);
    std::lock_guard hold(mutex_);
    const auto found = lists_.find(key);
    if (found != lists_.end()) return found->second;
  } catch (...) {
    // Out of memory: the caller parses the text itself.
  }
  return {};
}

void ParsedQueryCache::Add(std::u16string_view text, uint32_t format_code,
                           CmxPathBlockList_i* list) noexcept {
  if (list == nullptr || text.size() > kMaxTextLength) return;
  try {
    std::u16string key = KeyOf(text, format_code);
    std::lock_guard hold(mutex_);
    if (lists_.size() >= kMaxEntries) return;
    lists_.emplace(std::move(key), mxCOMNs::CmxPtr<CmxPathBlockList_i>::Share(list));
  } catch (...) {
    // Out of memory: the text is parsed again next time.
  }
}

void ParsedQueryCache::Clear() noexcept {
  std::unordered_map<std::u16string, mxCOMNs::CmxPtr<CmxPathBlockList_i>> gone;
  {
    std::lock_guard hold(mutex_);
    gone.swap(lists_);
  }
}

}  // namespace ConcordNs
