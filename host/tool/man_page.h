// SPDX-License-Identifier: MIT
// The manual page concord.1 and the bash completion script, made from the
// same tables as the help screens. The build runs `concord --generate man`
// and `concord --generate bash-completion` and installs what they print.
#ifndef CONCORD_HOST_TOOL_MAN_PAGE_H_
#define CONCORD_HOST_TOOL_MAN_PAGE_H_

#include <string>

namespace concord::tool {

std::string ManPage(const std::string& version);
std::string BashCompletion();

}  // namespace concord::tool

#endif  // CONCORD_HOST_TOOL_MAN_PAGE_H_
