#pragma once

namespace halvora::desktop {

// Assembles, builds and runs the shell. The process ends inside it.
[[noreturn]] void run();

}  // namespace halvora::desktop
