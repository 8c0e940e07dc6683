// Menu texts as every menu reads them: the portable accelerator syntax (and its dbusmenu
// form) and mnemonic marks.

#include "commands/menu_text.h"

#include <gtest/gtest.h>

#include "commands/dbusmenu_layout.h"

namespace halvora::shell::commands {
namespace {

// Checks how menu texts are converted: an accelerator into a set of modifiers and a key name, the
// same syntax into dbusmenu's list of keys, and underscores into their escaped form. A text that
// cannot be read gives nullopt in the first form and an empty list in the second, so a bad
// shortcut is dropped, not reported as an error.
TEST(Accelerator, ReadsThePortableSyntax) {
  using enum Modifier;
  struct Row {
    const char* text;
    std::optional<Accelerator> accelerator;
  };
  // Modifiers are read in any case, and keys get one fixed name: "Z" becomes "z", "Enter" becomes
  // "Return". In "Ctrl++" the first plus separates and the second is the key.
  const Row rows[] = {
      {"CmdOrCtrl+Q", Accelerator{{control}, "q"}},
      {"cmdorctrl+shift+Z", Accelerator{{control, shift}, "z"}},
      {"Ctrl+Alt+Delete", Accelerator{{control, alt}, "Delete"}},
      {"Super+Shift+F5", Accelerator{{super, shift}, "F5"}},
      {"Option+Enter", Accelerator{{alt}, "Return"}},
      {"Meta+PageUp", Accelerator{{super}, "Page_Up"}},
      {"Ctrl++", Accelerator{{control}, "plus"}},
      {"Ctrl+Plus", Accelerator{{control}, "plus"}},
      {"Ctrl+,", Accelerator{{control}, "comma"}},
      {"F11", Accelerator{{}, "F11"}},
      {"7", Accelerator{{}, "7"}},
      // A modifier written twice is one modifier.
      {"Ctrl+Ctrl+F", Accelerator{{control}, "f"}},
      {"CmdOrCtrl+Cmd+F", Accelerator{{control, super}, "f"}},
      // Control and "Command or Control" are one key here: no shortcut.
      {"Ctrl+CmdOrCtrl+F", std::nullopt},
      {"Control+CommandOrControl+F", std::nullopt},
      // Unreadable texts.
      {"", std::nullopt},
      {"+", std::nullopt},
      {"+X", std::nullopt},
      {"Ctrl+", std::nullopt},
      {"Hyper+X", std::nullopt},
      {"Ctrl+NoSuchKey", std::nullopt},
      {"Ctrl+ä", std::nullopt},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(parse_accelerator(row.text), row.accelerator);
  }
}

TEST(Accelerator, DbusMenuWritesItsKeysInOneList) {
  using Keys = std::vector<std::vector<std::string>>;
  // The outer list holds one entry per shortcut, the inner one its keys, modifiers first.
  EXPECT_EQ(dbusmenu_shortcut("CmdOrCtrl+Shift+Q"), (Keys{{"Control", "Shift", "q"}}));
  EXPECT_EQ(dbusmenu_shortcut("Alt+F4"), (Keys{{"Alt", "F4"}}));
  EXPECT_EQ(dbusmenu_shortcut("Ctrl++"), (Keys{{"Control", "plus"}}));
  EXPECT_EQ(dbusmenu_shortcut("Hyper+X"), Keys{});
  EXPECT_EQ(dbusmenu_shortcut("Ctrl+CmdOrCtrl+F"), Keys{});
}

TEST(EscapeMnemonics, DoublesUnderscores) {
  // Each underscore is doubled by itself, so a pair becomes four.
  EXPECT_EQ(escape_mnemonics("a_b__c"), "a__b____c");
  EXPECT_EQ(escape_mnemonics("plain"), "plain");
}

}  // namespace
}  // namespace halvora::shell::commands
