#pragma once
// The process's own command line, as far as the shell reads it.

#include <string>
#include <vector>

#include "app/services.h"

namespace halvora::shell::gtk {

// The arguments of `command_line` (the program first, which is skipped) that are addresses
// of the shell's own schemes; every other argument is ignored (the shell reads no option
// of its own).
std::vector<std::string> deep_link_arguments(const std::vector<std::string>& command_line,
                                             const GioDeepLinks& links);

}  // namespace halvora::shell::gtk
