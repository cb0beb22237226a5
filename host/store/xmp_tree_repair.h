// SPDX-License-Identifier: MIT
// The repairs XMP readers make to a packet's tree once it is read, which
// exiv2's reader makes too and so every program built on it shows: Dublin
// Core properties given as simple values become the arrays they are
// (dc:creator a Seq, dc:subject a Bag, dc:title a language alternative,
// ...), broken language alternatives are mended, exif:UserComment becomes a
// language alternative, a GPS time without a date takes the date of the
// picture, xmpDM:copyright moves into dc:rights, and a UUID given as
// rdf:about becomes xmpMM:InstanceID. Schemas left empty are dropped.
#ifndef CONCORD_HOST_STORE_XMP_TREE_REPAIR_H_
#define CONCORD_HOST_STORE_XMP_TREE_REPAIR_H_

#include "host/store/xmp_node.h"

namespace concord::store {

void RepairXmpTree(XmpTree* tree);

}  // namespace concord::store

#endif  // CONCORD_HOST_STORE_XMP_TREE_REPAIR_H_
