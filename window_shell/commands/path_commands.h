#pragma once
// "plugin:path|...": text operations on POSIX paths (no file is touched), and the user's
// standard folders by name.
//
//   basename {"path", "ext"?}  dirname {"path"}  extname {"path"}  is_absolute {"path"}
//   normalize {"path"}  join {"paths": [...]}  resolve {"paths": [...]}
//   resolve_directory {"directory": name, "path"?: relative}

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <halvora/window_shell/commands.h>

namespace halvora::shell::commands {

enum class StandardDirectory {
  home,
  desktop,
  document,
  download,
  music,
  picture,
  public_share,
  templates,
  video,
  config,
  data,
  cache,
  runtime,
  temp,
};

// Where the user's folders are: the backend reads them from the platform (XDG on Linux).
class UserDirectories {
 public:
  virtual ~UserDirectories() = default;
  // The folder, or nullopt when the platform has none of that kind.
  virtual std::optional<std::string> directory(StandardDirectory which) = 0;
  // The process's working folder (what relative paths resolve against).
  virtual std::string current_directory() = 0;
};

// A directory name as pages write it: the folder and, for the application's own folders
// ("app_config", "app_data", "app_local_data", "app_cache", "app_log"), the part to add
// beneath it.
struct DirectoryName {
  StandardDirectory base;
  std::vector<std::string> beneath;  // appended in order; the application identifier for app_*
};
std::optional<DirectoryName> parse_directory_name(std::string_view name,
                                                  std::string_view app_identifier);

// The operations, as pure functions of text.
std::string normalize_path(std::string_view path);  // "" -> "."; no trailing '/' but root
std::string join_paths(const std::vector<std::string>& parts);
std::string resolve_paths(const std::vector<std::string>& parts, std::string_view cwd);
std::string path_basename(std::string_view path, std::string_view ext = {});
std::string path_dirname(std::string_view path);
std::string path_extname(std::string_view path);  // without the dot; "" when none

void add_path_commands(CommandTable& table, UserDirectories& directories,
                       std::string app_identifier);

}  // namespace halvora::shell::commands
