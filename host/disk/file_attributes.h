// SPDX-License-Identifier: MIT
// A file's extended attributes carried over to the file that replaces it:
// user attributes, POSIX ACLs (system.posix_acl_access), security labels and
// trusted attributes. A save that lost an ACL could widen who may read the
// photo, and one that lost a user attribute would lose what another program
// stored there, so those must come over or the save fails; security and
// trusted attributes come over where the process may set them (a label the
// system gives the new file itself is the system's to choose).
#ifndef CONCORD_HOST_FILE_ATTRIBUTES_H_
#define CONCORD_HOST_FILE_ATTRIBUTES_H_

#include <string>

namespace concord::disk {

// Copies every extended attribute of from onto to. False, with a reason,
// when one that must come over cannot be set.
bool CopyExtendedAttributes(int from, int to, std::string* reason);

}  // namespace concord::disk

#endif  // CONCORD_HOST_FILE_ATTRIBUTES_H_
