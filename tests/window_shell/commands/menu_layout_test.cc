// How the GTK backend lays out a submenu of the shell's description: the standard items it
// cannot show are left out, and separators become section breaks between what remains.
#include "commands/menu_layout.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace halvora::shell::commands {
namespace {

// A submenu written as text: "|" a separator, "-x" an item that is not shown, else an item.
std::vector<MenuItem> items_of(const std::vector<std::string>& names) {
  std::vector<MenuItem> items;
  for (const std::string& name : names) {
    items.push_back(name == "|" ? MenuItem::separator() : MenuItem::custom(name, name));
  }
  return items;
}

bool shown(const MenuItem& item) { return !item.id.starts_with("-"); }

std::vector<std::vector<std::string>> layout(const std::vector<std::string>& names) {
  const std::vector<MenuItem> items = items_of(names);
  std::vector<std::vector<std::string>> out;
  for (const MenuSection& section : menu_sections(items, shown)) {
    out.emplace_back();
    for (const MenuItem* item : section) out.back().push_back(item->id);
  }
  return out;
}

using Layout = std::vector<std::vector<std::string>>;

TEST(MenuSections, SeparatorsBreakSectionsBetweenTheItemsThatAreShown) {
  struct Row {
    std::string name;
    std::vector<std::string> items;
    Layout sections;
  };
  const Row rows[] = {
      {"all_shown", {"a", "|", "b", "c", "|", "d"}, {{"a"}, {"b", "c"}, {"d"}}},
      // The application submenu of a desktop without Services, Hide Others, Show All.
      {"application_submenu",
       {"about", "|", "-services", "|", "hide", "-hide_others", "-show_all", "|", "quit"},
       {{"about"}, {"hide"}, {"quit"}}},
      {"first_item_left_out", {"-a", "|", "b"}, {{"b"}}},
      {"last_item_left_out", {"a", "|", "-b"}, {{"a"}}},
      {"whole_middle_group_left_out", {"a", "|", "-b", "-c", "|", "d"}, {{"a"}, {"d"}}},
      {"leading_and_trailing_separators", {"|", "a", "|"}, {{"a"}}},
      {"separators_in_a_row", {"a", "|", "|", "b"}, {{"a"}, {"b"}}},
      {"everything_left_out", {"-a", "|", "-b"}, {}},
      {"empty", {}, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(layout(row.items), row.sections);
  }
}

}  // namespace
}  // namespace halvora::shell::commands
