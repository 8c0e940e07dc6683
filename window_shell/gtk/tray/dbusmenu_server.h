#pragma once
// The com.canonical.dbusmenu object of a tray item: serves one menu at /MenuBar on the
// item's bus connection (layout, properties, clicks), laid out by commands/dbusmenu_layout.
// Knows nothing of the StatusNotifierItem that points trays at it.
//
// Main thread only; methods arrive from the thread-default main context that was current
// when the object was exported.

#include <gio/gio.h>

#include <cstdint>
#include <functional>
#include <memory>

#include "commands/dbusmenu_layout.h"
#include "commands/menu_model.h"
#include "toolkit/owned.h"

namespace halvora::shell::gtk {

class DbusMenuServer {
 public:
  static constexpr const char* kPath = "/MenuBar";

  // `menu`: the menu served now (null: none). `chosen`: an enabled item that is not a
  // submenu was clicked.
  DbusMenuServer(GDBusConnection* connection,
                 std::function<std::shared_ptr<commands::MenuNode>()> menu,
                 std::function<void(const std::shared_ptr<commands::MenuNode>&)> chosen);
  ~DbusMenuServer();
  DbusMenuServer(const DbusMenuServer&) = delete;
  DbusMenuServer& operator=(const DbusMenuServer&) = delete;

  // Puts the object on the connection; false when it could not be.
  bool export_object();
  void unexport();
  // Tells menu hosts to read the layout again (a new revision).
  void layout_changed();

 private:
  void method(const char* method, GVariant* parameters, GDBusMethodInvocation* invocation);
  GVariant* property(const char* property);
  // The properties of item `id` alone (no children); empty when there is none.
  commands::DbusMenuItem properties_of(std::int32_t id) const;
  void clicked(std::int32_t id);

  Owned<GDBusConnection> connection_;
  std::function<std::shared_ptr<commands::MenuNode>()> menu_;
  std::function<void(const std::shared_ptr<commands::MenuNode>&)> chosen_;
  guint registration_ = 0;
  std::uint32_t revision_ = 1;
};

}  // namespace halvora::shell::gtk
