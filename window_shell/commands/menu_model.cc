/*
 * Holds the behaviour of menu nodes, the tables that turn kinds and predefined items into names
 * and back, and the list of those who want to hear of changes. A parent owns its items through
 * shared pointers and an item points back with a plain pointer, so whoever changes one side must
 * change the other. Searches and heights walk down through the items, depth and ancestry walk up
 * through the parents. A change is reported by climbing from the changed node to its root and
 * handing that root to the subscribers.
 */
#include "menu_model.h"

#include <algorithm>
#include <array>
#include <utility>

namespace halvora::shell::commands {
namespace {

struct KindName {
  MenuKind kind;
  std::string_view name;
};
constexpr std::array<KindName, 6> kKinds = {{{MenuKind::menu, "Menu"},
                                             {MenuKind::submenu, "Submenu"},
                                             {MenuKind::normal, "MenuItem"},
                                             {MenuKind::check, "Check"},
                                             {MenuKind::icon, "Icon"},
                                             {MenuKind::predefined, "Predefined"}}};

struct PredefinedName {
  StandardItem item;
  std::string_view name;
  std::string_view snake;
  std::string_view label;
};
// The separator must stay first, because entry() falls back on the first row.
constexpr std::array<PredefinedName, 18> kPredefined = {{
    {StandardItem::separator, "Separator", "separator", ""},
    {StandardItem::copy, "Copy", "copy", "Copy"},
    {StandardItem::cut, "Cut", "cut", "Cut"},
    {StandardItem::paste, "Paste", "paste", "Paste"},
    {StandardItem::select_all, "SelectAll", "select_all", "Select All"},
    {StandardItem::undo, "Undo", "undo", "Undo"},
    {StandardItem::redo, "Redo", "redo", "Redo"},
    {StandardItem::minimize, "Minimize", "minimize", "Minimize"},
    {StandardItem::maximize, "Maximize", "maximize", "Maximize"},
    {StandardItem::fullscreen, "Fullscreen", "fullscreen", "Toggle Full Screen"},
    {StandardItem::hide, "Hide", "hide", "Hide"},
    {StandardItem::hide_others, "HideOthers", "hide_others", "Hide Others"},
    {StandardItem::show_all, "ShowAll", "show_all", "Show All"},
    {StandardItem::close_window, "CloseWindow", "close_window", "Close Window"},
    {StandardItem::quit, "Quit", "quit", "Quit"},
    {StandardItem::about, "About", "about", "About"},
    {StandardItem::services, "Services", "services", "Services"},
    {StandardItem::bring_all_to_front, "BringAllToFront", "bring_all_to_front",
     "Bring All to Front"},
}};

// Always gives a valid reference into the table: a value without a row gets the separator's names
// and its empty label.
const PredefinedName& entry(StandardItem item) {
  for (const auto& e : kPredefined) {
    if (e.item == item) return e;
  }
  return kPredefined[0];
}

}  // namespace

std::optional<MenuKind> menu_kind_from_name(std::string_view name) {
  for (const auto& k : kKinds) {
    if (k.name == name) return k.kind;
  }
  return std::nullopt;
}

std::string_view menu_kind_name(MenuKind kind) {
  for (const auto& k : kKinds) {
    if (k.kind == kind) return k.name;
  }
  return "";
}

std::optional<StandardItem> predefined_from_name(std::string_view name) {
  for (const auto& e : kPredefined) {
    if (e.name == name || e.snake == name) return e.item;
  }
  return std::nullopt;
}

std::string_view predefined_name(StandardItem item) { return entry(item).name; }
std::string_view predefined_label(StandardItem item) { return entry(item).label; }

// A text from the page wins, so an About item can read "About Halvora" instead of "About".
std::string MenuNode::label() const {
  if (kind == MenuKind::predefined && text.empty())
    return std::string(predefined_label(predefined));
  return text;
}

// Items can outlive their menu, as the resource table or a caller may hold them too; without this
// their parent pointer would dangle. A link that leads to another menu is left alone.
MenuNode::~MenuNode() {
  for (const auto& item : items) {
    if (item->parent == this) item->parent = nullptr;
  }
}

// This node itself is not compared. A match inside a submenu comes before one in an item listed
// after that submenu.
std::shared_ptr<MenuNode> MenuNode::find(std::string_view wanted) const {
  for (const auto& item : items) {
    if (item->id == wanted) return item;
    if (auto below = item->find(wanted)) return below;
  }
  return nullptr;
}

std::shared_ptr<MenuNode> MenuNode::find(ResourceId wanted) const {
  for (const auto& item : items) {
    if (item->rid == wanted) return item;
    if (auto below = item->find(wanted)) return below;
  }
  return nullptr;
}

// Names the direct items only; a submenu among them names its own.
std::vector<ResourceId> MenuNode::held_resources() const {
  std::vector<ResourceId> held;
  for (const auto& item : items) held.push_back(item->rid);
  return held;
}

// Climbs from `node`, so the cost is its depth, not the size of the tree. A node counts as its own
// ancestor, which lets the store refuse a submenu put into itself with the same test.
bool MenuNode::is_ancestor_of(const MenuNode* node) const {
  for (const MenuNode* n = node; n != nullptr; n = n->parent) {
    if (n == this) return true;
  }
  return false;
}

// For a menu with one submenu that holds one item: the item has 0, the submenu 1, the menu 2.
int MenuNode::height() const {
  int highest = 0;
  for (const auto& item : items) highest = std::max(highest, 1 + item->height());
  return highest;
}

int MenuNode::depth() const {
  int levels = 0;
  for (const MenuNode* n = parent; n != nullptr; n = n->parent) ++levels;
  return levels;
}

// Kept apart from MenuChanges so that a Subscription can watch it weakly and outlive it. Tokens
// start at 1 because 0 marks a Subscription that holds nothing.
struct MenuChanges::Observers {
  struct Entry {
    std::uint64_t token;
    Observer observer;
  };
  std::vector<Entry> entries;
  std::uint64_t next_token = 1;
};

MenuChanges::MenuChanges() : observers_(std::make_shared<Observers>()) {}

// The caller must keep the result: when it is destroyed the observer is taken off the list.
MenuChanges::Subscription MenuChanges::subscribe(Observer observer) {
  const std::uint64_t token = observers_->next_token++;
  observers_->entries.push_back({token, std::move(observer)});
  return Subscription(observers_, token);
}

// The source is left with token 0, so its destructor takes nothing off the list.
MenuChanges::Subscription::Subscription(Subscription&& other) noexcept
    : observers_(std::move(other.observers_)), token_(std::exchange(other.token_, 0)) {}

MenuChanges::Subscription& MenuChanges::Subscription::operator=(Subscription&& other) noexcept {
  if (this != &other) {
    // Takes over the old subscription and ends it when this block closes, after the new one is in
    // place. Without the self test above, assigning an object to itself would end its
    // subscription.
    Subscription dropped(std::move(*this));
    observers_ = std::move(other.observers_);
    token_ = std::exchange(other.token_, 0);
  }
  return *this;
}

MenuChanges::Subscription::~Subscription() {
  auto observers = observers_.lock();
  // Nothing to take off for an empty or moved-from object, or when the MenuChanges has gone first.
  if (token_ == 0 || observers == nullptr) return;
  std::erase_if(observers->entries,
                [this](const Observers::Entry& e) { return e.token == token_; });
}

// A node in no menu is its own root, so observers are also told of trees they do not show. An
// observer added during the round is first told at the next change.
void MenuChanges::notify(const MenuNode& node) {
  const MenuNode* root = &node;
  while (root->parent != nullptr) root = root->parent;
  // An observer may subscribe or unsubscribe while being told: walk the tokens there
  // were, and call those that are still there.
  const std::shared_ptr<Observers> observers = observers_;
  std::vector<std::uint64_t> tokens;
  for (const Observers::Entry& e : observers->entries) tokens.push_back(e.token);
  for (std::uint64_t token : tokens) {
    auto it = std::ranges::find_if(observers->entries,
                                   [token](const Observers::Entry& e) { return e.token == token; });
    if (it == observers->entries.end()) continue;
    Observer observer = it->observer;  // the list may change during the call
    observer(*root);
  }
}

}  // namespace halvora::shell::commands
