// SPDX-License-Identifier: MIT
#include "host/store/xmp_namespaces.h"

#include <exiv2/exiv2.hpp>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>

namespace concord::store {
namespace {

// Hands out prefixes for XMP namespace URIs and resolves them back, from a fixed table, exiv2's
// own registrations and the prefixes packets declare. One process-wide Registry, guarded by a
// shared mutex, records what was given. Thread-local memos in front of it answer repeated key and
// path questions without the lock. A prefix needed in a key is registered with exiv2, while one
// used only in paths stays in the registry's maps. Once the registry is constructed its entries
// are only added, never replaced, and the memos rely on that.
struct KnownNamespace {
  const char* prefix;
  const char* uri;
};

// Namespaces other programs write under a prefix exiv2 does not give them
// (it names the two IPTC ones "iptc" and "iptcExt") or that exiv2 does not
// know at all. Fields and qualifiers keep these prefixes in keys.
constexpr KnownNamespace kConventional[] = {
    {"Iptc4xmpCore", "http://iptc.org/std/Iptc4xmpCore/1.0/xmlns/"},
    {"Iptc4xmpExt", "http://iptc.org/std/Iptc4xmpExt/2008-02-29/"},
    {"DICOM", "http://ns.adobe.com/DICOM/"},
    {"album", "http://ns.adobe.com/album/1.0/"},
    {"asf", "http://ns.adobe.com/asf/1.0/"},
    {"bmsp", "http://ns.adobe.com/StockPhoto/1.0/"},
    {"creatorAtom", "http://ns.adobe.com/creatorAtom/1.0/"},
    {"iX", "http://ns.adobe.com/iX/1.0/"},
    {"jp2k", "http://ns.adobe.com/jp2k/1.0/"},
    {"jpeg", "http://ns.adobe.com/jpeg/1.0/"},
    {"pdfaExtension", "http://www.aiim.org/pdfa/ns/extension/"},
    {"pdfaField", "http://www.aiim.org/pdfa/ns/field#"},
    {"pdfaProperty", "http://www.aiim.org/pdfa/ns/property#"},
    {"pdfaSchema", "http://www.aiim.org/pdfa/ns/schema#"},
    {"pdfaType", "http://www.aiim.org/pdfa/ns/type#"},
    {"pdfaid", "http://www.aiim.org/pdfa/ns/id/"},
    {"pdfx", "http://ns.adobe.com/pdfx/1.3/"},
    {"pdfxid", "http://www.npes.org/pdfx/ns/id/"},
    {"png", "http://ns.adobe.com/png/1.0/"},
    {"rdf", "http://www.w3.org/1999/02/22-rdf-syntax-ns#"},
    {"stMfs", "http://ns.adobe.com/xap/1.0/sType/ManifestItem#"},
    {"wav", "http://ns.adobe.com/xmp/wav/1.0/"},
    {"xml", "http://www.w3.org/XML/1998/namespace"},
    {"xmpNote", "http://ns.adobe.com/xmp/note/"},
    {"xmpT", "http://ns.adobe.com/xap/1.0/t/"},
};

// Compares the whole URI, so one that lacks the table's trailing slash is not found. The pointer
// returned is to a literal and stays good for the life of the process.
const char* ConventionalOf(std::string_view uri) {
  for (const KnownNamespace& known : kConventional) {
    if (uri == known.uri) return known.prefix;
  }
  return nullptr;
}

// exiv2 throws for a prefix it does not know. The empty string returned instead is what the
// callers read as "this prefix is free".
std::string ExivNamespaceOf(const std::string& prefix) {
  try {
    return Exiv2::XmpProperties::ns(prefix);
  } catch (const std::exception&) {
    return {};
  }
}

std::string ExivPrefixOf(const std::string& uri) {
  try {
    return Exiv2::XmpProperties::prefix(uri);
  } catch (const std::exception&) {
    return {};
  }
}

// exiv2 keeps a namespace it registers with a slash added when it ends in
// neither "/" nor "#".
bool SameNamespace(std::string_view uri, std::string_view held) {
  return held == uri ||
         (held.size() == uri.size() + 1 && held.back() == '/' && held.substr(0, uri.size()) == uri);
}

// A prefix exiv2 can put in a key: letters, digits, "_" and "-", not
// starting with a digit or "-" (a dot would split the key).
std::string UsablePrefix(std::string_view declared) {
  std::string prefix;
  for (char c : declared) {
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                       c == '_' || c == '-';
    prefix += plain ? c : '_';
  }
  // "1.x" has become "1_x" by now and ends as "ns1_x"; an empty prefix ends as "ns".
  if (prefix.empty() || (prefix[0] >= '0' && prefix[0] <= '9') || prefix[0] == '-')
    prefix.insert(0, "ns");
  return prefix;
}

class Registry {
 public:
  Registry() {
    // Reserves the conventional prefixes from the start: a packet that binds "png" to a namespace
    // of its own gets "png_1_" for its keys.
    for (const KnownNamespace& known : kConventional) uri_of_prefix_[known.prefix] = known.uri;
  }

  std::string NamespaceOf(const std::string& prefix) {
    {
      std::shared_lock lock(mutex_);
      const auto found = uri_of_prefix_.find(prefix);
      // The registry's map goes before exiv2, so the URI comes back as the packet wrote it, not
      // with the slash exiv2 adds.
      if (found != uri_of_prefix_.end()) return found->second;
    }
    return ExivNamespaceOf(prefix);
  }

  std::string KeyPrefixOf(const std::string& uri, std::string_view declared) {
    {
      std::shared_lock lock(mutex_);
      const auto found = key_prefix_of_uri_.find(uri);
      if (found != key_prefix_of_uri_.end()) return found->second;
    }
    std::unique_lock lock(mutex_);
    // Looked up again because another thread may have given this URI a prefix between the release
    // of the shared lock and this exclusive one.
    const auto found = key_prefix_of_uri_.find(uri);
    if (found != key_prefix_of_uri_.end()) return found->second;
    // A prefix exiv2 already has for the namespace wins, and declared is then ignored.
    std::string prefix = ExivPrefixOf(uri);
    if (prefix.empty()) {
      const std::string base = UsablePrefix(declared);
      prefix = base;
      // Every try is built from base, not from the last try: "dc", "dc_1_", "dc_2_". The loop also
      // ends at a prefix that already stands for this same namespace, such as one a path took
      // earlier.
      for (int n = 1;; ++n) {
        const std::string held = NamespaceOfLocked(prefix);
        if (held.empty() || SameNamespace(uri, held)) break;
        prefix = base + "_" + std::to_string(n) + "_";
      }
      // A prefix exiv2 knows at this point already means this namespace, since the loop passed
      // over those of others, so registering again is needless.
      if (ExivNamespaceOf(prefix).empty()) {
        try {
          Exiv2::XmpProperties::registerNs(uri, prefix);
        } catch (const std::exception&) {
          // Leaves before either map is written, so the registry holds no entry for a refused
          // namespace.
          return {};
        }
      }
      uri_of_prefix_.emplace(prefix, uri);
    }
    key_prefix_of_uri_.emplace(uri, prefix);
    return prefix;
  }

  // Tries the common case under a shared lock and takes the exclusive one only to record a prefix
  // nobody holds. Unlike a key prefix, declared is used as it stands, without UsablePrefix.
  std::string PathPrefixOf(const std::string& uri, const std::string& declared) {
    std::string held;
    {
      std::shared_lock lock(mutex_);
      held = NamespaceOfLocked(declared);
    }
    if (SameNamespace(uri, held)) return declared;
    // KeyPrefixOf locks mutex_ itself and a shared_mutex is not recursive, so no lock may be held
    // here; the unlock further down is there for the same reason.
    if (!held.empty()) return KeyPrefixOf(uri, declared);
    std::unique_lock lock(mutex_);
    // Another thread may have taken the prefix while no lock was held.
    held = NamespaceOfLocked(declared);
    if (held.empty()) {
      uri_of_prefix_.emplace(declared, uri);
      // The first alias of a URI stays; a later one still resolves through uri_of_prefix_ but is
      // not the one written.
      alias_of_uri_.emplace(uri, declared);
      return declared;
    }
    lock.unlock();
    return SameNamespace(uri, held) ? declared : KeyPrefixOf(uri, declared);
  }

  std::string WrittenPrefixOf(const std::string& uri) {
    if (const char* conventional = ConventionalOf(uri)) return conventional;
    {
      std::shared_lock lock(mutex_);
      const auto key = key_prefix_of_uri_.find(uri);
      if (key != key_prefix_of_uri_.end()) return key->second;
      const auto alias = alias_of_uri_.find(uri);
      if (alias != alias_of_uri_.end()) return alias->second;
    }
    return ExivPrefixOf(uri);
  }

 private:
  // The caller holds mutex_, shared or exclusive.
  std::string NamespaceOfLocked(const std::string& prefix) const {
    const auto found = uri_of_prefix_.find(prefix);
    return found != uri_of_prefix_.end() ? found->second : ExivNamespaceOf(prefix);
  }

  std::shared_mutex mutex_;
  // Prefixes of this file's own: the conventional ones, those registered
  // with exiv2 (with their namespaces as written), and those only fields
  // and qualifiers use.
  std::unordered_map<std::string, std::string> uri_of_prefix_;
  std::unordered_map<std::string, std::string> key_prefix_of_uri_;
  // Read only by WrittenPrefixOf, for namespaces that never needed a key prefix.
  std::unordered_map<std::string, std::string> alias_of_uri_;
};

Registry& TheRegistry() {
  static Registry registry;
  return registry;
}

// Answers once given never change, so each thread keeps those it asked for
// and asks the shared registry (behind its lock) only for new ones.
class Memo {
 public:
  // The reference lasts until a later Get clears the map, so callers copy it at once. make must
  // not call Get on the same memo, because key_ is used again after it.
  template <typename Make>
  const std::string& Get(std::string_view a, std::string_view b, Make&& make) {
    key_.assign(a);
    // The separator keeps the pairs "ab", "c" and "a", "bc" apart.
    key_ += '\n';
    key_.append(b);
    const auto found = answers_.find(key_);
    if (found != answers_.end()) return found->second;
    std::string answer = make();
    // Bounds the memory of a thread that meets endless new namespaces; a dropped answer is simply
    // asked for again.
    if (answers_.size() >= kMostAnswers) answers_.clear();
    return answers_.emplace(key_, std::move(answer)).first->second;
  }

 private:
  static constexpr size_t kMostAnswers = 4096;
  std::string key_;
  std::unordered_map<std::string, std::string> answers_;
};

// Two memos, because one pair can have two answers: the IPTC extension declared as "Iptc4xmpExt"
// is "iptcExt" in a key but "Iptc4xmpExt" in a path.
thread_local Memo key_prefixes;
thread_local Memo path_prefixes;

}  // namespace

std::string KeyPrefixOf(std::string_view uri, std::string_view declared) {
  return key_prefixes.Get(uri, declared,
                          [&] { return TheRegistry().KeyPrefixOf(std::string(uri), declared); });
}

std::string PathPrefixOf(std::string_view uri, std::string_view declared) {
  return path_prefixes.Get(uri, declared, [&] {
    return TheRegistry().PathPrefixOf(std::string(uri), std::string(declared));
  });
}

std::string NamespaceOfPrefix(std::string_view prefix) {
  return TheRegistry().NamespaceOf(std::string(prefix));
}

std::string WrittenPrefixOf(std::string_view uri) {
  return TheRegistry().WrittenPrefixOf(std::string(uri));
}

// Leaves out the registry's maps, so prefixes learned only for paths play no part in the answer.
std::string ConventionalPrefixOf(std::string_view uri) {
  if (const char* conventional = ConventionalOf(uri)) return conventional;
  return ExivPrefixOf(std::string(uri));
}

}  // namespace concord::store
