#pragma once
// The user's folders for the path commands of the page command channel.

#include <optional>
#include <string>

#include "commands/path_commands.h"

namespace halvora::shell::gtk {

// The user's folders from GLib (XDG base and user directories).
class XdgDirectories final : public commands::UserDirectories {
 public:
  std::optional<std::string> directory(commands::StandardDirectory which) override;
  std::string current_directory() override;
};

}  // namespace halvora::shell::gtk
