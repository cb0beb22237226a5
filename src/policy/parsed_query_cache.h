// SPDX-License-Identifier: MIT
// The query texts a policy has parsed, with their lists. A host asks for
// the same few paths file after file, and parsing one costs as much as the
// rest of a read; a list is never changed after its parse (conditions read
// queries, stores get views of them), so one list serves every
// later request for the same text and format, from any thread.
#ifndef CONCORD_POLICY_PARSED_QUERY_CACHE_H_
#define CONCORD_POLICY_PARSED_QUERY_CACHE_H_

#include <cstddef>
#include <cstdint>
#include <functional>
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
  struct Key {
    uint32_t format_code;
    std::u16string text;
  };
  // What a lookup is made of: no key is built to look one up.
  struct KeyView {
    uint32_t format_code;
    std::u16string_view text;
  };
  struct KeyHash {
    using is_transparent = void;
    size_t operator()(const KeyView& key) const noexcept {
      return std::hash<std::u16string_view>()(key.text) ^ (size_t{key.format_code} * 0x9e3779b1u);
    }
    size_t operator()(const Key& key) const noexcept {
      return (*this)(KeyView{key.format_code, key.text});
    }
  };
  struct KeyEqual {
    using is_transparent = void;
    static KeyView View(const Key& key) { return {key.format_code, key.text}; }
    static KeyView View(const KeyView& key) { return key; }
    template <typename A, typename B>
    bool operator()(const A& a, const B& b) const noexcept {
      return View(a).format_code == View(b).format_code && View(a).text == View(b).text;
    }
  };

  std::mutex mutex_;
  std::unordered_map<Key, mxCOMNs::CmxPtr<CmxPathBlockList_i>, KeyHash, KeyEqual> lists_;
};

}  // namespace ConcordNs

#endif  // CONCORD_POLICY_PARSED_QUERY_CACHE_H_
