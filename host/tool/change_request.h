// SPDX-License-Identifier: MIT
// What a change of a photo asks for, the same whether it comes from the
// command line (concord write, remove and sync) or from the files library:
// the kind of change, the policy's mode, the form a write or removal goes
// through, and the edits or removals, every value checked and in its
// normal form.
#ifndef CONCORD_HOST_TOOL_CHANGE_REQUEST_H_
#define CONCORD_HOST_TOOL_CHANGE_REQUEST_H_

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "concord/concord.h"
#include "host/tool/option_table.h"
#include "host/tool/property_table.h"

namespace concord::tool {

// What the user asked for one property in a write; every value is checked
// and in its normal form.
struct Edit {
  const Property* property = nullptr;
  std::vector<std::u16string> values;  // NAME=VALUE, in order (several only for lists)
  std::vector<std::u16string> add;     // --add NAME=ITEM
  std::vector<std::u16string> remove;  // --remove NAME=ITEM
  // --rename NAME=OLD=NEW: the regions named OLD are named NEW.
  std::vector<std::pair<std::u16string, std::u16string>> rename = {};
  // --with-ancestors: a path's ancestors go to the flat keywords with its
  // leaf (and leave them with it).
  bool with_ancestors = false;
  // --with-subtree: --remove of a path takes the paths below it too.
  bool with_subtree = false;
};

struct ChangeRequest {
  CommandKind kind = CommandKind::kSync;  // kWrite, kRemove or kSync
  uint32_t mode = CMX_MODE_KEEP_IIM;
  Form form = Form::kXmp;
  std::vector<Edit> edits;                // kWrite
  std::vector<const Property*> removals;  // kRemove
};

}  // namespace concord::tool

#endif  // CONCORD_HOST_TOOL_CHANGE_REQUEST_H_
