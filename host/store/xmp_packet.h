// SPDX-License-Identifier: MIT
// A file's XMP in a store: the properties exiv2 decoded from the packet,
// whether the file holds a packet at all, whether it is one exiv2 cannot
// parse (kept byte for byte then, and never rewritten), and whether a
// property changed since the file was read.
//
// Lookups go through an index: exiv2's findKey builds the key text of every
// datum to compare it, and a read through the policy asks for the same few
// properties again and again; the index builds those texts once. Every
// change goes through Change, which keeps the index in step, so that no
// caller has to remember to.
#ifndef CONCORD_HOST_XMP_PACKET_H_
#define CONCORD_HOST_XMP_PACKET_H_

#include <cstddef>
#include <cstdint>
#include <exiv2/exiv2.hpp>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace concord::store {

// The largest XMP packet (or sidecar) concord reads or writes: 64 MiB. exiv2
// holds a packet several times over while it parses or writes one, so a
// larger one is refused, with the words of XmpTooLarge, before it is parsed
// where it can be measured first.
inline constexpr size_t kMaxXmpPacketBytes = size_t{64} << 20;
// The limit in force: kMaxXmpPacketBytes, unless a test set a smaller one.
size_t XmpPacketLimit();
void SetXmpPacketLimitForTesting(size_t bytes);  // 0: back to the default
// "the file's XMP packet is 70000000 bytes, more than the 64 MB of XMP
// concord reads or writes" (what: "the file's XMP packet", "the sidecar
// IMG_1.xmp", ...).
std::string XmpTooLarge(const std::string& what, uint64_t bytes);

class XmpPacket {
 public:
  bool present = false;     // the file holds a packet, even one without properties
  bool unreadable = false;  // a packet exiv2 cannot parse: kept as read, never rewritten
  bool changed = false;     // a property was set or removed since the file was read

  const Exiv2::XmpData& Data() const { return data_; }
  bool Empty() const { return data_.empty(); }

  // The first datum with the key, as findKey finds it.
  Exiv2::XmpData::const_iterator Find(const std::string& key) const;
  // Whether a property of the group (exiv2's prefix, "mwg-rs" in
  // "Xmp.mwg-rs.Regions") is held, anything below it included.
  bool HoldsGroup(const std::string& group) const;

  // The properties as a file holds them (not a change).
  void Load(Exiv2::XmpData data) {
    data_ = std::move(data);
    index_.built = false;
  }

  // Runs edit(Exiv2::XmpData&) on the properties and returns what it
  // returns; the index follows whatever it did. Marking the change is the
  // caller's: an edit may find nothing to do.
  template <typename Edit>
  decltype(auto) Change(Edit&& edit) {
    struct Rebuild {
      Index& index;
      ~Rebuild() { index.built = false; }
    } rebuild{index_};
    return std::forward<Edit>(edit)(data_);
  }

 private:
  struct Index {
    bool built = false;
    std::unordered_map<std::string, size_t> positions;
    std::unordered_set<std::string> groups;
  };
  void Build() const;

  Exiv2::XmpData data_;
  mutable Index index_;
};

}  // namespace concord::store

#endif  // CONCORD_HOST_XMP_PACKET_H_
