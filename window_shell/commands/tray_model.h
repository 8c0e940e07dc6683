#pragma once
// Tray items as the page made them, and what a backend needs to show one: the item's
// state, the events it reports, its icon's pixels. Its menu's dbusmenu layout is in
// dbusmenu_layout.h.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <halvora/window_shell/commands.h>

#include "image_model.h"
#include "menu_model.h"

namespace halvora::shell::commands {

struct TrayState {
  std::string id;  // the page's identifier, unique among live tray items
  std::shared_ptr<Image> icon;
  bool icon_as_template = false;  // macOS only; kept and reported
  std::shared_ptr<MenuNode> menu;
  bool menu_on_left_click = true;
  std::string title;
  std::string tooltip;
  bool visible = true;
  std::optional<std::string> temp_dir_path;  // where a backend may write icon files
};

// What the user did to the item itself (not to its menu).
struct TrayClick {
  std::string button;  // "Left", "Middle", "Right"
  std::int32_t x = 0;  // screen position, as the desktop reports it
  std::int32_t y = 0;
};

struct TrayEvents {
  std::function<void(const TrayClick&)> click;
  // An item of the tray's menu was chosen (the dbusmenu item id is the node's rid).
  std::function<void(const std::shared_ptr<MenuNode>& item)> menu_item;
};

// One tray item shown by the desktop. Destroying it takes it away (and tells the desktop).
class TrayIcon {
 public:
  virtual ~TrayIcon() = default;
  // Shows `state` (call after any change; the icon sends only what changed).
  virtual void update(const TrayState& state) = 0;
  // The tray's menu changed inside (texts, items, checks).
  virtual void menu_changed() = 0;
};

class TrayBackend {
 public:
  using Created = std::function<void(Result<std::unique_ptr<TrayIcon>>)>;
  virtual ~TrayBackend() = default;
  // Shows a new tray item; `done` gets the icon, or an error when the desktop has no tray
  // (then nothing has changed). `done` runs exactly once, in this call or later from the
  // event loop.
  virtual void create(const TrayState& state, TrayEvents events, Created done) = 0;
};

// The pixels of `image` as a StatusNotifierItem pixmap: ARGB32 in network byte order.
std::vector<std::uint8_t> to_argb32_network(const ImageData& image);

}  // namespace halvora::shell::commands
