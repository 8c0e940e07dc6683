#pragma once

#include <span>

namespace halvora::desktop {

// Assembles, builds and runs the shell. The process ends inside it. `arguments`: the
// process's command line (the program first), passed on to the window shell, which takes
// only the deep-link addresses from it.
[[noreturn]] void run(std::span<char* const> arguments);

}  // namespace halvora::desktop
