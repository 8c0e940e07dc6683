#pragma once
// Tray items on a freedesktop desktop: a StatusNotifierItem over plain GDBus (GTK 4 has no
// status icon, and the appindicator libraries are GTK 3), whose menu a DbusMenuServer
// serves. Each item has a bus connection of its own, so that it can own the name
// org.kde.StatusNotifierItem-<pid>-<n> and serve /StatusNotifierItem and /MenuBar
// there, as trays expect. The tray host, org.kde.StatusNotifierWatcher, is told of the
// item at creation and again whenever it (re)appears on the bus.
//
// Main thread only; callbacks arrive from the thread-default main context that was
// current when the item was created.

#include <gio/gio.h>

#include <functional>
#include <memory>
#include <set>
#include <string>

#include "commands/tray_model.h"

namespace halvora::shell::gtk {

class SniItem;

class GioTrayBackend final : public commands::TrayBackend {
 public:
  // `bus_address`: the bus to use, empty for the session bus. `run_predefined` carries
  // out predefined items chosen in a tray menu (copy, quit...).
  explicit GioTrayBackend(std::string bus_address = {},
                          std::function<void(StandardItem)> run_predefined = {});
  ~GioTrayBackend() override;
  GioTrayBackend(const GioTrayBackend&) = delete;
  GioTrayBackend& operator=(const GioTrayBackend&) = delete;

  void create(const commands::TrayState& state, commands::TrayEvents events, Created done) override;

  // Writes out everything the items have queued for the bus (before the process ends,
  // so that the tray hears of their going).
  void flush();

 private:
  friend class SniItem;
  std::string bus_address_;
  std::function<void(StandardItem)> run_predefined_;
  unsigned next_number_ = 1;
  // Items alive, for flush(); each removes itself when it goes.
  std::set<SniItem*> items_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace halvora::shell::gtk
