// SPDX-License-Identifier: MIT
// XMP properties addressed by a store item: simple texts, the items of a
// language alternative, and bags and sequences, read and written as texts
// or text arrays through exiv2's XMP data. Array items are reached through
// the array value itself: exiv2 accepts a key with an index but never
// matches it.
#ifndef CONCORD_HOST_XMP_VALUES_H_
#define CONCORD_HOST_XMP_VALUES_H_

#include <cstdint>
#include <exiv2/exiv2.hpp>
#include <string>

#include "concord/concord.h"
#include "host/store/store_path.h"
#include "host/store/xmp_packet.h"

namespace concord::store {

// Registers the namespaces of the conventional prefixes the query paths use
// ("dc", "xmp", "photoshop", "Iptc4xmpCore", ...) that exiv2 does not know
// under any prefix. Called once, before any thread uses XMP.
void RegisterXmpNamespaces();

// The exiv2 key ("Xmp.iptc.Location" for "Iptc4xmpCore:Location"), or
// STORE_E_BADPATH for a prefix of no known namespace.
int32_t XmpKeyOf(const StoreItem& item, std::string* key);

// Reads find their datum through the packet's index.
int32_t GetXmpValue(const XmpPacket& xmp, const StoreItem& item, CmxVariant_i* out);
// *changed tells whether the data now differs.
int32_t SetXmpValue(Exiv2::XmpData* xmp, const StoreItem& item, CmxVariant_i* in, bool* changed);
int32_t RemoveXmpValue(Exiv2::XmpData* xmp, const StoreItem& item, bool* changed);
bool XmpValueExists(const XmpPacket& xmp, const StoreItem& item);

}  // namespace concord::store

#endif  // CONCORD_HOST_XMP_VALUES_H_
