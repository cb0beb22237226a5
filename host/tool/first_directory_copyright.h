// SPDX-License-Identifier: MIT
// The copyright tag of the first image directory (IFD0). Cameras and most
// programs keep the copyright there, while the policy reconciles the one in
// the Exif sub-directory and never looks at the first directory's. So that
// no other program reads a copyright concord did not show or left behind:
//  - a file whose only copyright is the first directory's shows that one;
//  - a write or removal of the copyright, and bringing it into step, change
//    the first directory's copy too, when the file has one (a copy is never
//    made up: the policy's own forms carry the copyright).
#ifndef CONCORD_HOST_TOOL_FIRST_DIRECTORY_COPYRIGHT_H_
#define CONCORD_HOST_TOOL_FIRST_DIRECTORY_COPYRIGHT_H_

#include <string>

#include "host/store/exiv_store.h"
#include "host/tool/property_io.h"
#include "host/tool/property_table.h"

namespace concord::tool {

// The first directory's copyright; not present when the file has none.
PropertyValue ReadFirstDirectoryCopyright(const store::ExivStore& store);

// After the policy wrote the copyright: the first directory's copy, when
// the file has one, made what the policy reads now. Nothing happens when
// the policy reads none. False with *reason on failure.
bool FollowWithFirstDirectory(PolicySession& policy, store::ExivStore& store, std::string* reason);

// The first directory's copy removed, when the file has one.
bool RemoveFirstDirectoryCopyright(store::ExivStore& store, std::string* reason);

}  // namespace concord::tool

#endif  // CONCORD_HOST_TOOL_FIRST_DIRECTORY_COPYRIGHT_H_
