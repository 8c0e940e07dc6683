/*
 * Works on paths purely as text and offers the results as page commands. Each handler reads its
 * arguments, calls one of the pure functions and wraps the answer as Json; only resolve and
 * resolve_directory also ask UserDirectories for a folder. Joining and resolving both end in
 * normalize_path, so their results share one form: single separators, no "." segments and no
 * trailing slash except for the root. The handlers share one PathState, which refers to the
 * directories without owning them.
 */
#include "commands/path_commands.h"

#include <utility>

#include "commands/arguments.h"
#include "commands/command_family.h"

namespace halvora::shell::commands {
namespace {

// The path without the separators at its end (the root stays "/").
std::string_view trim_trailing_slashes(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  return path;
}

// The shared body of the handlers that take one path and give one text. `op` must have exactly one
// parameter; path_basename does not fit, since a default argument is not part of a function
// pointer's type.
Result<Json> text_answer(const Json& args, std::string (*op)(std::string_view)) {
  HALVORA_TRY(path, string_arg(args, "path"));
  return Json(op(path));
}

}  // namespace

// Keeps a stack of segments that view into `path`: a name is pushed and ".." pops the name before
// it. "/a/../../b" gives "/b", while the relative "a/../../b" gives "../b", because its second
// ".." finds nothing to pop.
std::string normalize_path(std::string_view path) {
  const bool absolute = !path.empty() && path.front() == '/';
  std::vector<std::string_view> segments;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view segment = path.substr(start, end - start);
    if (segment.empty() || segment == ".") {
      // nothing
    } else if (segment == "..") {
      // A ".." already on the stack is a climb that could not be cancelled, so another one must be
      // added to it, not remove it: "../.." stays as it is.
      if (!segments.empty() && segments.back() != "..") {
        segments.pop_back();
      } else if (!absolute) {
        segments.push_back(segment);  // a relative path may climb; the root may not
      }
    } else {
      segments.push_back(segment);
    }
    start = end + 1;
  }
  std::string out = absolute ? "/" : "";
  for (std::size_t i = 0; i < segments.size(); ++i) {
    if (i > 0) out.push_back('/');
    out.append(segments[i]);
  }
  if (out.empty()) out = ".";
  return out;
}

// Empty parts are skipped, otherwise {"", "a"} would turn into the absolute "/a". An absolute part
// does not start afresh, unlike in resolve_paths: {"a", "/b"} gives "a/b". With no usable part the
// result is ".".
std::string join_paths(const std::vector<std::string>& parts) {
  std::string joined;
  for (const std::string& part : parts) {
    if (part.empty()) continue;
    if (!joined.empty()) joined.push_back('/');
    joined.append(part);
  }
  return normalize_path(joined);
}

std::string resolve_paths(const std::vector<std::string>& parts, std::string_view cwd) {
  // From the right, until a part is absolute; the working folder when none is.
  std::vector<std::string> used;
  bool absolute = false;
  // Walking backwards means the last absolute part wins and whatever stands before it is ignored:
  // {"/a", "/c", "d"} uses "/c" and "d", giving "/c/d".
  for (auto it = parts.rbegin(); it != parts.rend() && !absolute; ++it) {
    if (it->empty()) continue;
    used.insert(used.begin(), *it);
    absolute = it->front() == '/';
  }
  if (!absolute) used.insert(used.begin(), std::string(cwd));
  std::string resolved = join_paths(used);
  // Reached with a relative result only when `cwd` itself is empty or relative. The added "/" can
  // leave "/." or "/../x", which is why the path is normalized once more.
  if (resolved.empty() || resolved.front() != '/') resolved.insert(0, "/");
  return normalize_path(resolved);
}

std::string path_basename(std::string_view path, std::string_view ext) {
  path = trim_trailing_slashes(path);
  if (path == "/") return "";
  const std::size_t slash = path.rfind('/');
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  // The name must be longer than `ext`, so a name is never cut down to nothing: ".txt" with the
  // extension ".txt" stays ".txt".
  if (!ext.empty() && name.size() > ext.size() && name.ends_with(ext)) {
    name.remove_suffix(ext.size());
  }
  return std::string(name);
}

std::string path_dirname(std::string_view path) {
  path = trim_trailing_slashes(path);
  const std::size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return ".";
  // Trimming again handles doubled separators: "a//b" is cut to "a/" and then to "a". For "/a"
  // nothing is left before the slash, and the answer is the root.
  std::string_view dir = trim_trailing_slashes(path.substr(0, slash));
  return dir.empty() ? "/" : std::string(dir);
}

std::string path_extname(std::string_view path) {
  const std::string name = path_basename(path);
  // The dots a name starts with name a hidden file (or are "." and ".."), never an
  // extension: "...a" has none, "..a.b" has "b".
  const std::size_t first = name.find_first_not_of('.');
  const std::size_t dot = name.rfind('.');
  if (first == std::string::npos || dot == std::string::npos || dot < first) return "";
  // Only the text after the last dot counts: "a.tar.gz" gives "gz", and "a." gives "".
  return name.substr(dot + 1);
}

// Names match exactly, case included. "data" and "local_data" share one base, as do their app
// forms, and "app_log" is the folder "logs" beneath the application's data folder. The table is
// built on each call because its rows hold the identifier.
std::optional<DirectoryName> parse_directory_name(std::string_view name,
                                                  std::string_view app_identifier) {
  struct Entry {
    std::string_view name;
    StandardDirectory base;
    std::vector<std::string> beneath;
  };
  const std::string app(app_identifier);
  const Entry table[] = {
      {"home", StandardDirectory::home, {}},
      {"desktop", StandardDirectory::desktop, {}},
      {"document", StandardDirectory::document, {}},
      {"download", StandardDirectory::download, {}},
      {"music", StandardDirectory::music, {}},
      {"picture", StandardDirectory::picture, {}},
      {"public", StandardDirectory::public_share, {}},
      {"template", StandardDirectory::templates, {}},
      {"video", StandardDirectory::video, {}},
      {"config", StandardDirectory::config, {}},
      {"data", StandardDirectory::data, {}},
      {"local_data", StandardDirectory::data, {}},
      {"cache", StandardDirectory::cache, {}},
      {"runtime", StandardDirectory::runtime, {}},
      {"temp", StandardDirectory::temp, {}},
      {"app_config", StandardDirectory::config, {app}},
      {"app_data", StandardDirectory::data, {app}},
      {"app_local_data", StandardDirectory::data, {app}},
      {"app_cache", StandardDirectory::cache, {app}},
      {"app_log", StandardDirectory::data, {app, "logs"}},
  };
  for (const Entry& entry : table) {
    if (entry.name == name) return DirectoryName{entry.base, entry.beneath};
  }
  return std::nullopt;
}

namespace {

// What the handlers share. The directories are held by reference and must outlive every call of
// these commands.
struct PathState {
  UserDirectories& directories;
  const std::string app_identifier;
};

Result<Json> normalize(PathState&, const CallContext&, const Json& args) {
  return text_answer(args, normalize_path);
}

Result<Json> dirname(PathState&, const CallContext&, const Json& args) {
  return text_answer(args, path_dirname);
}

Result<Json> extname(PathState&, const CallContext&, const Json& args) {
  return text_answer(args, path_extname);
}

Result<Json> is_absolute(PathState&, const CallContext&, const Json& args) {
  HALVORA_TRY(path, string_arg(args, "path"));
  return Json(!path.empty() && path.front() == '/');
}

Result<Json> basename(PathState&, const CallContext&, const Json& args) {
  HALVORA_TRY(path, string_arg(args, "path"));
  HALVORA_TRY(ext, optional_string_arg(args, "ext"));
  return Json(path_basename(path, ext.value_or("")));
}

Result<Json> join(PathState&, const CallContext&, const Json& args) {
  HALVORA_TRY(parts, string_list_arg(args, "paths"));
  return Json(join_paths(parts));
}

Result<Json> resolve(PathState& s, const CallContext&, const Json& args) {
  HALVORA_TRY(parts, string_list_arg(args, "paths"));
  return Json(resolve_paths(parts, s.directories.current_directory()));
}

Result<Json> resolve_directory(PathState& s, const CallContext&, const Json& args) {
  HALVORA_TRY(name, string_arg(args, "directory"));
  HALVORA_TRY(relative, optional_string_arg(args, "path"));
  auto parsed = parse_directory_name(name, s.app_identifier);
  if (!parsed) return fail("unknown directory: " + name);
  auto base = s.directories.directory(parsed->base);
  // An empty base is refused as well, because join_paths would skip it and answer with a relative
  // path.
  if (!base || base->empty()) return fail("no " + name + " directory here");
  std::vector<std::string> parts{*base};
  for (std::string& part : parsed->beneath) parts.push_back(std::move(part));
  if (relative) {
    // Joined beneath: a path that climbs out of the folder is refused.
    const std::string inside = normalize_path(*relative);
    // Normalizing gathers uncancelled climbs at the front, so looking at the start is enough:
    // "a/../../b" has become "../b" and is refused, while a folder named "..x" passes.
    if (inside == ".." || inside.starts_with("../")) {
      return fail("the path leaves the " + name + " directory");
    }
    // An absolute "path" does not replace the base, since join_paths only appends: "/x" ends up as
    // "x" beneath the folder.
    parts.push_back(inside);
  }
  return Json(join_paths(parts));
}

constexpr CommandRow<PathState> PATH_COMMANDS[] = {
    {"normalize", normalize}, {"dirname", dirname},
    {"extname", extname},     {"is_absolute", is_absolute},
    {"basename", basename},   {"join", join},
    {"resolve", resolve},     {"resolve_directory", resolve_directory},
};

}  // namespace

void add_path_commands(CommandTable& table, UserDirectories& directories,
                       std::string app_identifier) {
  auto state = std::make_shared<PathState>(directories, std::move(app_identifier));
  CommandFamily(table, "path").add_rows<PathState>(state, PATH_COMMANDS);
}

}  // namespace halvora::shell::commands
