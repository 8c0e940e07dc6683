// Path operations (pure text) and the user's folders by name.

#include "commands/path_commands.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "command_test_util.h"

namespace halvora::shell::commands {
namespace {

using testing::call;
using testing::outcome;

// Tests path handling in two layers: the functions that work on the text of a path, and the
// plugin:path commands built over them. The first part compares four results for each path in a
// table, then joins and resolves lists of paths. The second part sends requests through a command
// table whose folders come from a fake, so the answers do not depend on the machine or its user.
struct PathCase {
  const char* path;
  const char* normalized;
  const char* basename;
  const char* dirname;
  const char* extname;
};

class PathTest : public ::testing::TestWithParam<PathCase> {};

// The last three functions get the path as written, not the normalized one. For "a//b/./c/.." the
// normalized path is "a/b", yet the basename is ".." and the dirname "a//b/./c".
TEST_P(PathTest, Operations) {
  const PathCase& c = GetParam();
  SCOPED_TRACE(c.path);
  EXPECT_EQ(normalize_path(c.path), c.normalized);
  EXPECT_EQ(path_basename(c.path), c.basename);
  EXPECT_EQ(path_dirname(c.path), c.dirname);
  EXPECT_EQ(path_extname(c.path), c.extname);
}

// Climbing stops at the root, so "/../x" becomes "/x", while a relative "../../x" has to keep its
// dots. The empty path normalizes to ".". A leading dot, as in ".bashrc", starts a name and not an
// extension, and a dot at the end gives none either.
INSTANTIATE_TEST_SUITE_P(
    Paths, PathTest,
    ::testing::Values(PathCase{"/a/b/c.txt", "/a/b/c.txt", "c.txt", "/a/b", "txt"},
                      PathCase{"/a/b/", "/a/b", "b", "/a", ""}, PathCase{"/", "/", "", "/", ""},
                      PathCase{"", ".", "", ".", ""}, PathCase{"a", "a", "a", ".", ""},
                      PathCase{"a//b/./c/..", "a/b", "..", "a//b/./c", ""},
                      PathCase{"/../x", "/x", "x", "/..", ""},
                      PathCase{"../../x", "../../x", "x", "../..", ""},
                      PathCase{"a/../..", "..", "..", "a/..", ""},
                      PathCase{"/x/.bashrc", "/x/.bashrc", ".bashrc", "/x", ""},
                      PathCase{"/x/arsiv.tar.gz", "/x/arsiv.tar.gz", "arsiv.tar.gz", "/x", "gz"},
                      PathCase{"/x/nokta.", "/x/nokta.", "nokta.", "/x", ""},
                      PathCase{"//a//", "/a", "a", "/", ""},
                      // Names made of dots before their last one have no extension.
                      PathCase{"...a", "...a", "...a", ".", ""},
                      PathCase{"/x/..a.b", "/x/..a.b", "..a.b", "/x", "b"},
                      PathCase{"/x/...", "/x/...", "...", "/x", ""}));

TEST(Paths, BasenameDropsAMatchingExtension) {
  // The extension is passed with its dot here, although path_extname answers without one.
  EXPECT_EQ(path_basename("/a/rapor.txt", ".txt"), "rapor");
  EXPECT_EQ(path_basename("/a/rapor.txt", ".md"), "rapor.txt");
  EXPECT_EQ(path_basename("/a/.txt", ".txt"), ".txt");  // nothing would be left
}

TEST(Paths, JoinAndResolve) {
  EXPECT_EQ(join_paths({}), ".");
  EXPECT_EQ(join_paths({"", "a", "", "b"}), "a/b");
  // The first ".." cancels "a" and the second has nothing left to climb from, so the result stays
  // at the root.
  EXPECT_EQ(join_paths({"/a", "../../b"}), "/b");
  // Joining treats a later absolute path as one more part.
  EXPECT_EQ(join_paths({"a", "/b"}), "a/b");
  EXPECT_EQ(resolve_paths({"x", "y"}, "/home/u"), "/home/u/x/y");
  // Resolving starts over at each absolute path: "/b" discards "/a" and the base folder.
  EXPECT_EQ(resolve_paths({"/a", "/b", "c"}, "/home/u"), "/b/c");
  EXPECT_EQ(resolve_paths({}, "/home/u"), "/home/u");
  EXPECT_EQ(resolve_paths({"../../../.."}, "/home/u"), "/");
}

class FakeDirectories final : public UserDirectories {
 public:
  // Only these three folders exist. A known name without an entry, such as music, gives nullopt
  // and so the error "no music directory here".
  std::map<StandardDirectory, std::string> folders = {
      {StandardDirectory::home, "/home/u"},
      {StandardDirectory::config, "/home/u/.config"},
      {StandardDirectory::data, "/home/u/.local/share"}};
  std::optional<std::string> directory(StandardDirectory which) override {
    auto it = folders.find(which);
    return it == folders.end() ? std::nullopt : std::optional<std::string>(it->second);
  }
  // The base for resolving relative paths: "a", "..", "b" becomes "/srv/proje/b".
  std::string current_directory() override { return "/srv/proje"; }
};

struct CommandCase {
  const char* name;
  const char* command;
  Json args;
  // The text outcome() makes of an answer: the JSON for a success, so strings keep their quotes,
  // or "error: " and the message.
  std::string expected;
};

class PathCommandTest : public ::testing::TestWithParam<CommandCase> {};

TEST_P(PathCommandTest, Answers) {
  // Declared before the table, so the folders outlive the commands registered with them.
  FakeDirectories directories;
  CommandTable table;
  // The identifier becomes a folder name below the user's own folders: app_config is the config
  // folder followed by it.
  add_path_commands(table, directories, "app.halvora.desktop");
  EXPECT_EQ(outcome(call(table, GetParam().command, GetParam().args)), GetParam().expected);
}

// A path below a named directory may not leave it. An absolute "/etc/passwd" is taken as a part
// and lands below home, and "a/../b" is fine because it ends inside. "a/../../u2" would end at
// "/home/u2", which must be refused although its text begins with "/home/u", so comparing plain
// prefixes would not be enough. The last argument names each test after its row, so names must be
// unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    PathCommands, PathCommandTest,
    ::testing::Values(
        CommandCase{
            "Basename", "plugin:path|basename", {{"path", "/a/b.txt"}, {"ext", ".txt"}}, "\"b\""},
        CommandCase{"BasenameNullExt",
                    "plugin:path|basename",
                    {{"path", "/a/b"}, {"ext", nullptr}},
                    "\"b\""},
        CommandCase{"BasenameBadExt",
                    "plugin:path|basename",
                    {{"path", "/a"}, {"ext", 1}},
                    "error: argument \"ext\" must be a string"},
        CommandCase{"Dirname", "plugin:path|dirname", {{"path", "/a/b"}}, "\"/a\""},
        CommandCase{"Extname", "plugin:path|extname", {{"path", "a.md"}}, "\"md\""},
        CommandCase{"Absolute", "plugin:path|is_absolute", {{"path", "/a"}}, "true"},
        CommandCase{"Relative", "plugin:path|is_absolute", {{"path", "a"}}, "false"},
        CommandCase{"NoPath", "plugin:path|normalize", Json::object(),
                    "error: missing argument \"path\""},
        CommandCase{"Join", "plugin:path|join", {{"paths", {"/a", "b"}}}, "\"/a/b\""},
        CommandCase{"JoinNotList",
                    "plugin:path|join",
                    {{"paths", "/a"}},
                    "error: argument \"paths\" must be an array of strings"},
        CommandCase{
            "Resolve", "plugin:path|resolve", {{"paths", {"a", "..", "b"}}}, "\"/srv/proje/b\""},
        CommandCase{
            "Home", "plugin:path|resolve_directory", {{"directory", "home"}}, "\"/home/u\""},
        CommandCase{"HomeBelow",
                    "plugin:path|resolve_directory",
                    {{"directory", "home"}, {"path", "a/../b"}},
                    "\"/home/u/b\""},
        CommandCase{"AbsolutePathStaysBelow",
                    "plugin:path|resolve_directory",
                    {{"directory", "home"}, {"path", "/etc/passwd"}},
                    "\"/home/u/etc/passwd\""},
        CommandCase{"ClimbingOut",
                    "plugin:path|resolve_directory",
                    {{"directory", "app_data"}, {"path", "../../../etc/passwd"}},
                    "error: the path leaves the app_data directory"},
        CommandCase{"ClimbingOutThroughAFolder",
                    "plugin:path|resolve_directory",
                    {{"directory", "home"}, {"path", "a/../../u2"}},
                    "error: the path leaves the home directory"},
        CommandCase{"JustTheParent",
                    "plugin:path|resolve_directory",
                    {{"directory", "home"}, {"path", ".."}},
                    "error: the path leaves the home directory"},
        CommandCase{"AppConfig",
                    "plugin:path|resolve_directory",
                    {{"directory", "app_config"}},
                    "\"/home/u/.config/app.halvora.desktop\""},
        CommandCase{"AppLog",
                    "plugin:path|resolve_directory",
                    {{"directory", "app_log"}},
                    "\"/home/u/.local/share/app.halvora.desktop/logs\""},
        CommandCase{"NotHere",
                    "plugin:path|resolve_directory",
                    {{"directory", "music"}},
                    "error: no music directory here"},
        CommandCase{"Unknown",
                    "plugin:path|resolve_directory",
                    {{"directory", "etc"}},
                    "error: unknown directory: etc"},
        CommandCase{"NoName", "plugin:path|resolve_directory", Json::object(),
                    "error: missing argument \"directory\""}),
    [](const auto& info) { return std::string(info.param.name); });

// Knowing a name is separate from having the folder: "music" is accepted here, though the fake
// above has no such folder.
TEST(PathCommands, EveryDirectoryNameIsKnown) {
  for (const char* name :
       {"home",     "desktop",    "document", "download",       "music",      "picture", "public",
        "template", "video",      "config",   "data",           "local_data", "cache",   "runtime",
        "temp",     "app_config", "app_data", "app_local_data", "app_cache",  "app_log"}) {
    EXPECT_TRUE(parse_directory_name(name, "id")) << name;
  }
  // Names are matched with their case, and an empty one is no directory.
  EXPECT_FALSE(parse_directory_name("Home", "id"));
  EXPECT_FALSE(parse_directory_name("", "id"));
}

}  // namespace
}  // namespace halvora::shell::commands
