// SPDX-License-Identifier: MIT
// A compact, stable one-line text of a block list for tests and debugging:
// parser tests compare it with an expected text row by row.
//
// Format (single spaces, fields in this order, optional fields only when set):
//
//   root=0x<root kind> fmt=0x<format code>[ opts={k:v,...}][ text="<path>"]
//     followed by " | <block>" for every block in list order.
//
//   <block> = <kind>#<id>[ lead=<n>][ code=0x<code>][ idx=[i,...]]
//             [ name=<prefix>:<name>][ qual='<qualifier>'][ macro=<name>]
//             [ pairs={key:value,...}][ text="<component>"]
//
//   - numbers in hex are lowercase without leading zeros (0x0, 0x8298,
//     0x10200); ids, leading indexes, indexes and options are decimal; the
//     every-item index 0xFFFFFFFF is written "*";
//   - <kind> is ifd (1), xmp (2), macro (3), ilst (4), or kind<N> otherwise;
//   - lead: kinds ifd and ilst, when not -1; code: kinds ifd and ilst, when
//     not 0 (an XMP block's code is its first index, shown under idx);
//   - name: xmp blocks with a prefix or a name; "<prefix>:" is left out when
//     the prefix is empty ("name=rights"); qual: xmp blocks, when not empty;
//     macro: macro blocks, when the name is not empty;
//   - pairs: ilst blocks that have pairs, in key order;
//   - opts: the options in ascending key order; for a list of another
//     implementation only their count is known: "opts=#<count>";
//   - text fields appear only with kDumpTexts: the list's text after the
//     options, each block's component text last in its token;
//   - texts are written as ASCII; "\" becomes "\\" and a code unit outside
//     0x20-0x7e becomes "\u{<hex>}".
//
// Examples:
//   root=0x102 fmt=0x301 | ifd#120 code=0x10200 | ifd#140 code=0x10206 |
//     ifd#141 code=0x8769 | ifd#0 code=0x8298                  (one line)
//   root=0x201 fmt=0x201 | ... | xmp#5502 name=dc:rights qual='x-default'
//   root=0x0 fmt=0x0 opts={2:1}                                (no blocks)
//
// A view dumps as its list does, options included. A null list
// gives "null". The dump moves no cursor.
#ifndef CONCORD_QUERY_PATH_BLOCK_DUMP_H_
#define CONCORD_QUERY_PATH_BLOCK_DUMP_H_

#include <cstdint>
#include <string>

#include "concord/concord.h"

namespace mxCOMNs {

enum PathBlockDumpFlags : uint32_t {
  kDumpDefault = 0,
  kDumpTexts = 1,  // add the list's and the blocks' texts
};

std::string DumpBlockList(CmxPathBlockList_i* list, uint32_t flags = kDumpDefault);

// One block's token, as it appears in DumpBlockList; "null" for null.
std::string DumpBlock(BlockInfo_i* block, uint32_t flags = kDumpDefault);

}  // namespace mxCOMNs

#endif  // CONCORD_QUERY_PATH_BLOCK_DUMP_H_
