#pragma once
// Backends for the families a test builds beside the one it is about: menus that show
// nothing and accept every change, an image decoder that decodes nothing.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

#include "commands/image_model.h"
#include "commands/menu_backend.h"

namespace halvora::shell::commands::testing {

struct NoMenus final : MenuBackend {
  void on_activate(Activate) override {}
  Result<> popup(std::shared_ptr<MenuNode>, std::string_view, std::optional<PagePoint>) override {
    return {};
  }
  Result<> show_menu_bars(std::shared_ptr<const MenuBars>,
                          std::optional<std::string_view>) override {
    return {};
  }
  void run_predefined(StandardItem) override {}
};

struct NoDecoder final : ImageBackend {
  Result<ImageData> decode(std::span<const std::uint8_t>) override { return fail("none"); }
};

}  // namespace halvora::shell::commands::testing
