#include "command_line.h"

#include <fstream>
#include <iterator>

namespace halvora::shell::gtk {

// Command-line arguments of the process that are addresses of the shell's own schemes;
// every other argument is ignored (the shell reads no option of its own).
std::vector<std::string> deep_link_arguments(const GioDeepLinks& links) {
  std::ifstream cmdline("/proc/self/cmdline", std::ios::binary);
  std::string all((std::istreambuf_iterator<char>(cmdline)), std::istreambuf_iterator<char>());
  std::vector<std::string> args;
  std::size_t start = 0;
  bool first = true;
  while (start < all.size()) {
    std::size_t end = all.find('\0', start);
    if (end == std::string::npos) end = all.size();
    std::string arg = all.substr(start, end - start);
    if (!first && links.is_deep_link(arg)) args.push_back(std::move(arg));
    first = false;
    start = end + 1;
  }
  return args;
}

}  // namespace halvora::shell::gtk
