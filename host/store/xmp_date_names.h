// SPDX-License-Identifier: MIT
// Where a file's XMP keeps the two creation dates. The policy asks for the
// date a picture was taken at photoshop:CreateDate and for the date it was
// digitised at photoshop:DateCreated; every other program (and the Metadata
// Working Group's guidelines) reads the first from photoshop:DateCreated and
// the second from xmp:CreateDate, so this store keeps them there, whatever
// names the policy asks for. The modification date is xmp:ModifyDate either
// way.
//
// Earlier versions of this program wrote the dates under the policy's own
// names. A packet that holds photoshop:CreateDate (a property no other
// program writes) is one of theirs: its dates are read where they lie, and
// moved to the standard names before the packet is next changed.
#ifndef CONCORD_HOST_STORE_XMP_DATE_NAMES_H_
#define CONCORD_HOST_STORE_XMP_DATE_NAMES_H_

#include <exiv2/exiv2.hpp>

#include "host/store/store_path.h"
#include "host/store/xmp_packet.h"

namespace concord::store {

// The packet keeps its dates under the earlier names.
bool HoldsEarlierDateNames(const XmpPacket& xmp);

// The item of the property the packet keeps the asked date in: the
// standard name for either creation date, or the earlier name while the
// packet holds the earlier layout. Any other item is returned as it is.
StoreItem FileDateItem(const XmpPacket& xmp, const StoreItem& item);

// Moves the dates of a packet in the earlier layout to the standard names,
// so that each reads as before: the taken date from photoshop:CreateDate to
// photoshop:DateCreated, the digitised date from photoshop:DateCreated to
// xmp:CreateDate (an xmp:CreateDate that the earlier layout did not read is
// dropped with it when there was no digitised date), and
// photoshop:CreateDate removed. Nothing happens to a packet in the standard
// layout. Returns whether the properties changed.
bool MoveToStandardDateNames(Exiv2::XmpData* xmp);

}  // namespace concord::store

#endif  // CONCORD_HOST_STORE_XMP_DATE_NAMES_H_
