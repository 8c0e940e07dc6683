#pragma once
// The menus pages make, read from the page's JSON: menus and items created from option
// objects, put into and taken out of menus, and described back to the page.

#include <memory>
#include <string_view>
#include <vector>

#include <halvora/window_shell/commands.h>

#include "menu_model.h"

namespace halvora::shell::commands {

// The menus of a run: creates nodes from page options and keeps them in the resource
// table; announces every change through `changes`.
class MenuStore {
 public:
  MenuStore(ResourceTable& resources, MenuChanges& changes)
      : resources_(resources), changes_(changes) {}

  // Creates a node of `kind` from an options object:
  //   {id?, text?, enabled?, checked?, accelerator?, icon?: image id,
  //    item?: predefined name, items?: [item id or options with "kind"]}
  // Nested options create their items too. Nothing is kept when any part fails.
  Result<std::shared_ptr<MenuNode>> create(MenuKind kind, const Json& options);

  // The node `rid`, or an error naming it.
  Result<std::shared_ptr<MenuNode>> node(ResourceId rid) const;
  Result<std::shared_ptr<MenuNode>> container(ResourceId rid) const;

  // Puts `items` (ids of items in no menu, or options) into `parent` at `position`
  // (clamped to the end).
  Result<> insert(MenuNode& parent, const Json& items, std::size_t position);
  // Takes `item` out of `parent`; false when it was not there.
  bool remove(MenuNode& parent, const MenuNode& item);
  // Takes the item at `position` out; null when there is none.
  std::shared_ptr<MenuNode> remove_at(MenuNode& parent, std::size_t position);

  // Called after a change of `node` that someone showing its menu should show.
  void changed(const MenuNode& node) { changes_.notify(node); }
  MenuChanges& changes() { return changes_; }

  // What a page sees of a node: {rid, kind, id, text, enabled, checked?, accelerator?,
  // item?, items?: [rids]}.
  static Json describe(const MenuNode& node);

  ResourceTable& resources() { return resources_; }

 private:
  Result<std::shared_ptr<MenuNode>> build(MenuKind kind, const Json& options, int level,
                                          std::vector<std::shared_ptr<MenuNode>>& created);
  Result<std::vector<std::shared_ptr<MenuNode>>> items_from(
      const Json& items, int level, std::vector<std::shared_ptr<MenuNode>>& created);

  ResourceTable& resources_;
  MenuChanges& changes_;
};

// The default menu bar of this desktop, as page-visible nodes: File (Close Window, Quit),
// Edit (Undo, Redo, Cut, Copy, Paste, Select All), View (Full Screen), Window (Minimize,
// Maximize), Help (About).
Result<std::shared_ptr<MenuNode>> create_default_menu(MenuStore& store, std::string_view product);

}  // namespace halvora::shell::commands
