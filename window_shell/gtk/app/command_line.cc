/*
 * Picks out of the command line the entries that GioDeepLinks::is_deep_link accepts, in their
 * order, starting at index 1 to pass over the program.
 */
#include "app/command_line.h"

namespace halvora::shell::gtk {

std::vector<std::string> deep_link_arguments(const std::vector<std::string>& command_line,
                                             const GioDeepLinks& links) {
  std::vector<std::string> args;
  for (std::size_t i = 1; i < command_line.size(); ++i) {
    if (links.is_deep_link(command_line[i])) args.push_back(command_line[i]);
  }
  return args;
}

}  // namespace halvora::shell::gtk
