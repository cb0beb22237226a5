// SPDX-License-Identifier: MIT
// XMP packets for the tests of the store's XMP decoder and encoder, made
// here character by character: a table of named shapes (every form RDF
// gives a property, the repairs XMP readers make, the layouts other programs
// write, and packets no reader may accept), packets drawn at random from
// the same grammar, and a text of exiv2's XMP data that shows each datum's
// key, type, value and form, for comparing two decodings line by line.
#ifndef CONCORD_TESTS_HOST_XMP_TEST_PACKETS_H_
#define CONCORD_TESTS_HOST_XMP_TEST_PACKETS_H_

#include <cstdint>
#include <exiv2/exiv2.hpp>
#include <string>
#include <vector>

namespace xmp_test {

struct NamedPacket {
  const char* name;
  std::string packet;
  // Where the store's decoder knowingly differs from exiv2's, what it
  // gives instead (DescribeXmp's text); empty when the two agree.
  std::string ours_instead;
};

// The shapes, each decoded alike by exiv2 and the store (or refused by
// both), but for the few marked.
const std::vector<NamedPacket>& XmpShapes();

// A packet drawn from the shapes' grammar: valid ones mostly, with the odd
// construct RDF does not allow. The same seed gives the same packet.
std::string RandomXmpPacket(uint32_t seed);

// One line a datum: "Xmp.dc.subject\tXmpBag\t[a, b]\tarray=2 struct=0".
std::string DescribeXmp(const Exiv2::XmpData& xmp);

// exiv2's own decoding, or "refused".
std::string Exiv2Decoding(const std::string& packet);

// The store's decoding, or "refused".
std::string StoreDecoding(const std::string& packet);

// An XML declaration and a DOCTYPE of entities nested ten deep ("&e9;"
// would expand to ten billion characters); a reader must refuse it.
std::string EntityBombPrologue();

}  // namespace xmp_test

#endif  // CONCORD_TESTS_HOST_XMP_TEST_PACKETS_H_
