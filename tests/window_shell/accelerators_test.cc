// The portable accelerator syntax as the GTK backend reads it.
#include "accelerators.h"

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
      // Control and "Command or Control" are the same key here: one modifier, not two.
      {"Ctrl+CmdOrCtrl+F", "<Control>f"},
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
