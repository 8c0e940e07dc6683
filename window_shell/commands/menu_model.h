#pragma once
// Menus built by pages: a tree of nodes, each a resource with an id. A "menu" is a root
// (the menu bar, a popup, a tray menu); every other kind is an item that menus and
// submenus list. An item stands in one menu at a time, so the nodes always form trees
// of bounded depth: no walk over a menu can loop, blow up or run deep.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <halvora/window_shell/commands.h>
#include <halvora/window_shell/window_shell.h>

#include "image_model.h"

namespace halvora::shell::commands {

enum class MenuKind { menu, submenu, normal, check, icon, predefined };

// "Menu", "Submenu", "MenuItem", "Check", "Icon", "Predefined" and back.
std::optional<MenuKind> menu_kind_from_name(std::string_view name);
std::string_view menu_kind_name(MenuKind kind);
// "Separator", "Copy", ... "BringAllToFront" (also accepted in lower case with
// underscores: "select_all") and back.
std::optional<StandardItem> predefined_from_name(std::string_view name);
std::string_view predefined_name(StandardItem item);
// The text a predefined item shows when the page gives none.
std::string_view predefined_label(StandardItem item);

// The most levels a menu tree may have.
inline constexpr int MAX_MENU_DEPTH = 16;

struct MenuNode final : Resource {
  MenuNode() = default;
  MenuNode(const MenuNode&) = delete;
  MenuNode& operator=(const MenuNode&) = delete;
  ~MenuNode() override;

  ResourceId rid = 0;  // this node's id in the resource table
  MenuKind kind = MenuKind::normal;
  std::string id;  // the page's identifier, reported in activation events
  std::string text;
  bool enabled = true;
  bool checked = false;                    // check items
  std::optional<std::string> accelerator;  // "CmdOrCtrl+Shift+Z" syntax
  std::shared_ptr<Image> icon;             // icon items
  StandardItem predefined = StandardItem::separator;
  std::vector<std::shared_ptr<MenuNode>> items;  // menus and submenus
  // The menu or submenu that lists this item, or null. Cleared when the parent goes.
  MenuNode* parent = nullptr;

  bool is_container() const { return kind == MenuKind::menu || kind == MenuKind::submenu; }
  // A menu's or submenu's items close with it: an item stands in one menu at a time, so
  // no other menu holds it. (Images used as icons are not items: they stay the page's.)
  std::vector<ResourceId> held_resources() const override;
  // What the item shows: its text, or a predefined item's own label.
  std::string label() const;
  // The first node below this one (depth first) whose page identifier is `id`.
  std::shared_ptr<MenuNode> find(std::string_view id) const;
  // The node below this one with resource id `rid`.
  std::shared_ptr<MenuNode> find(ResourceId rid) const;
  // True when this node is `node` or lies above it.
  bool is_ancestor_of(const MenuNode* node) const;
  // Levels of nodes below this one (0 for an item or an empty menu).
  int height() const;
  // Levels of menus above this one (0 for a node in no menu).
  int depth() const;
};

// Who shows menus (menu bars, tray menus) learns of changes here: after every change
// each subscriber gets the root of the tree that changed. One object is shared by all
// that make, change or show the menus of a run (the menu and tray commands, the
// backend's menu bars and popups), and each of them takes it as an argument. Main thread
// only; a subscription ends with its Subscription object, which may outlive this one.
class MenuChanges {
  struct Observers;

 public:
  using Observer = std::function<void(const MenuNode& root)>;
  class Subscription {
   public:
    Subscription() = default;
    Subscription(Subscription&& other) noexcept;
    Subscription& operator=(Subscription&& other) noexcept;
    ~Subscription();

   private:
    friend class MenuChanges;
    Subscription(std::weak_ptr<Observers> observers, std::uint64_t token)
        : observers_(std::move(observers)), token_(token) {}
    std::weak_ptr<Observers> observers_;
    std::uint64_t token_ = 0;
  };

  MenuChanges();
  MenuChanges(const MenuChanges&) = delete;
  MenuChanges& operator=(const MenuChanges&) = delete;

  [[nodiscard]] Subscription subscribe(Observer observer);
  // Tells every subscriber that the tree holding `node` changed.
  void notify(const MenuNode& node);

 private:
  std::shared_ptr<Observers> observers_;
};

}  // namespace halvora::shell::commands
