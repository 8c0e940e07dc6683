#pragma once
#include <halvora/window_shell/window_shell.h>

namespace halvora::desktop {

// The start-up hook: creates the main window with its web view, the page bridge script
// and the four handlers, installs the application menu and its handler, and hooks up
// deep links. Runs once, on the main thread; an error is fatal.
shell::Result<> startup_hook(shell::App& app);

}  // namespace halvora::desktop
