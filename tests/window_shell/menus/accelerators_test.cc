// The portable accelerator syntax as the GTK backend reads it.
#include "menus/accelerators.h"

#include <gtest/gtest.h>

namespace halvora::shell::gtk {
namespace {

TEST(Accelerators, PortableTextBecomesGtkSyntax) {
  struct Row {
    const char* portable;
    std::optional<std::string> gtk;
  };
  const Row rows[] = {
      {"CmdOrCtrl+P", "<Control>p"},
      {"CmdOrCtrl+Z", "<Control>z"},
      {"CmdOrCtrl+Shift+Z", "<Control><Shift>z"},
      {"CmdOrCtrl+R", "<Control>r"},
      // Control and "Command or Control" are one key here: bound as Control+F, the
      // shortcut would take the page's find key instead of meaning Control+Command+F.
      {"Ctrl+CmdOrCtrl+F", std::nullopt},
      {"Control+CommandOrControl+F", std::nullopt},
      {"Ctrl+Ctrl+F", "<Control>f"},
      {"CmdOrCtrl+Cmd+F", "<Control><Super>f"},
      {"Alt+F4", "<Alt>F4"},
      {"F11", "F11"},
      {"cmdorctrl+shift+z", "<Control><Shift>z"},
      // Unreadable texts give no shortcut.
      {"", std::nullopt},
      {"CmdOrCtrl+", std::nullopt},
      {"Hyper+P", std::nullopt},
      {"CmdOrCtrl+NoSuchKey", std::nullopt},
      {"+", std::nullopt},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.portable);
    EXPECT_EQ(to_gtk_accelerator(row.portable), row.gtk);
  }
}

}  // namespace
}  // namespace halvora::shell::gtk
