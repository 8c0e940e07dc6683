/*
 * Puts a tray item on the desktop over D-Bus and reports back once a tray host has accepted it.
 * GioTrayBackend::create() opens a connection and builds an SniItem on it, whose start() watches
 * for the host; the first answer, good or bad, reaches the caller through `done`. On success the
 * caller gets an SniHandle, whose reference keeps the item alive from then on. Property reads are
 * answered from the item's current state, and update() replaces that state before it signals what
 * changed. GDBus callbacks with an uncertain lifetime hold weak references, and shut_down() undoes
 * the exports.
 */
#include "tray/status_notifier_item.h"

#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

#include "toolkit/guarded.h"
#include "toolkit/owned.h"
#include "tray/dbusmenu_server.h"

namespace halvora::shell::gtk {
namespace {

using commands::MenuKind;
using commands::MenuNode;
using commands::TrayState;

// Both the bus name of the tray host and, in register_with_watcher(), the interface the call is
// made on.
constexpr const char* kWatcherName = "org.kde.StatusNotifierWatcher";
constexpr const char* kWatcherPath = "/StatusNotifierWatcher";
// One fixed path serves for each item, because items sit on separate connections and are told
// apart by bus name.
constexpr const char* kItemPath = "/StatusNotifierItem";
constexpr const char* kItemInterface = "org.kde.StatusNotifierItem";

// GDBus checks incoming calls against this description before item_method() or item_property()
// runs, so argument types listed here are the ones the handlers may unpack. A property's type here
// must match the variant item_property() builds for it.
constexpr const char* kIntrospection = R"xml(<node>
 <interface name="org.kde.StatusNotifierItem">
  <property name="Category" type="s" access="read"/>
  <property name="Id" type="s" access="read"/>
  <property name="Title" type="s" access="read"/>
  <property name="Status" type="s" access="read"/>
  <property name="WindowId" type="i" access="read"/>
  <property name="IconName" type="s" access="read"/>
  <property name="IconPixmap" type="a(iiay)" access="read"/>
  <property name="OverlayIconName" type="s" access="read"/>
  <property name="OverlayIconPixmap" type="a(iiay)" access="read"/>
  <property name="AttentionIconName" type="s" access="read"/>
  <property name="AttentionIconPixmap" type="a(iiay)" access="read"/>
  <property name="AttentionMovieName" type="s" access="read"/>
  <property name="IconThemePath" type="s" access="read"/>
  <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
  <property name="ItemIsMenu" type="b" access="read"/>
  <property name="Menu" type="o" access="read"/>
  <method name="ContextMenu"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
  <method name="Activate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
  <method name="SecondaryActivate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
  <method name="Scroll"><arg name="delta" type="i" direction="in"/><arg name="orientation" type="s" direction="in"/></method>
  <signal name="NewTitle"/>
  <signal name="NewIcon"/>
  <signal name="NewAttentionIcon"/>
  <signal name="NewOverlayIcon"/>
  <signal name="NewToolTip"/>
  <signal name="NewStatus"><arg name="status" type="s"/></signal>
 </interface>
</node>)xml";

// Parsed once, at the first call, and kept for the life of the process, since the interface
// returned belongs to the node info. Null when the XML does not parse, which makes
// export_objects() fail.
GDBusInterfaceInfo* interface_info() {
  static GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
  return info != nullptr ? g_dbus_node_info_lookup_interface(info, kItemInterface) : nullptr;
}

// An array of (width, height, bytes) entries: empty without an icon, otherwise with one entry,
// such as (22, 22, bytes) for a 22 by 22 image.
GVariant* pixmap_variant(const TrayState& state) {
  GVariantBuilder pixmaps;
  g_variant_builder_init(&pixmaps, G_VARIANT_TYPE("a(iiay)"));
  if (state.icon) {
    const commands::ImageData& image = state.icon->data();
    const std::vector<std::uint8_t> argb = commands::to_argb32_network(image);
    // Copies the bytes, so `argb` may go at the end of the block. The new variant is floating and
    // the builder takes it over through the @ in the format.
    GVariant* bytes = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, argb.data(), argb.size(), 1);
    g_variant_builder_add(&pixmaps, "(ii@ay)", static_cast<std::int32_t>(image.width),
                          static_cast<std::int32_t>(image.height), bytes);
  }
  return g_variant_builder_end(&pixmaps);
}

// A hidden item stays exported and registered; only its status tells the host, so showing it again
// needs no new registration.
const char* status_of(const TrayState& state) { return state.visible ? "Active" : "Passive"; }

}  // namespace

// One tray item on its own connection. Shared so that late GDBus callbacks can find out
// that it has gone (they hold a weak reference).
class SniItem : public std::enable_shared_from_this<SniItem> {
 public:
  // Starts nothing on the bus: weak_from_this() is still empty in a constructor, so the watch
  // waits for start(). The callbacks given to menu_ may capture `this` because menu_ is a member
  // and goes with the item.
  SniItem(GioTrayBackend& backend, Owned<GDBusConnection> connection, std::string bus_name,
          TrayState state, commands::TrayEvents events)
      : backend_(&backend),
        backend_alive_(backend.alive_),
        connection_(std::move(connection)),
        bus_name_(std::move(bus_name)),
        state_(std::move(state)),
        events_(std::move(events)),
        cancellable_(g_cancellable_new()),
        menu_(
            connection_.get(), [this] { return state_.menu; },
            [this](const std::shared_ptr<MenuNode>& node) { menu_item_chosen(node); }) {
    backend.items_.insert(this);
  }

  // The item may outlive its backend, so it takes itself out of items_ only while the backend is
  // there.
  ~SniItem() {
    shut_down();
    if (backend_alive_.lock()) backend_->items_.erase(this);
  }

  // Watches for the tray host; `first` gets the answer of the first look.
  void start(std::function<void(Result<>)> first) {
    first_ = std::move(first);
    // Each callback gets its own weak reference on the heap. The watch owns this one and deletes
    // it through its destroy notify, so a callback that comes late finds an expired reference and
    // not a dead item.
    auto* weak = new std::weak_ptr<SniItem>(weak_from_this());
    // One of the two handlers is called even when the name has no owner at the start, so a missing
    // host is reported and `first` is not left waiting.
    watch_ = g_bus_watch_name_on_connection(
        connection_.get(), kWatcherName, G_BUS_NAME_WATCHER_FLAGS_NONE,
        [](GDBusConnection*, const char*, const char*, gpointer data) {
          if (auto self = static_cast<std::weak_ptr<SniItem>*>(data)->lock()) {
            guarded([&] { self->watcher_appeared(); });
          }
        },
        [](GDBusConnection*, const char*, gpointer data) {
          if (auto self = static_cast<std::weak_ptr<SniItem>*>(data)->lock()) {
            guarded([&] { self->watcher_vanished(); });
          }
        },
        weak, [](gpointer data) { delete static_cast<std::weak_ptr<SniItem>*>(data); });
  }

  void update(const TrayState& state) {
    // The old state is kept for the comparisons below, while state_ is replaced before a signal
    // goes out: a host that reads a property on hearing the signal must get the new value.
    const TrayState before = std::move(state_);
    state_ = state;
    // Nothing to announce before the export; the host will read state_ as it is by then.
    if (!exported()) return;
    if (before.title != state_.title) emit(kItemPath, kItemInterface, "NewTitle", nullptr);
    if (before.icon != state_.icon) emit(kItemPath, kItemInterface, "NewIcon", nullptr);
    if (before.tooltip != state_.tooltip) emit(kItemPath, kItemInterface, "NewToolTip", nullptr);
    if (before.visible != state_.visible) {
      emit(kItemPath, kItemInterface, "NewStatus", g_variant_new("(s)", status_of(state_)));
    }
    // Replacing the menu is noticed here. A change inside the same menu is announced by calling
    // menu_changed() directly.
    if (before.menu != state_.menu) menu_changed();
  }

  void menu_changed() {
    if (!exported()) return;
    menu_.layout_changed();
  }

  void flush() { g_dbus_connection_flush_sync(connection_.get(), nullptr, nullptr); }

 private:
  // The registration id doubles as the exported flag, so shut_down() must reset it to 0.
  bool exported() const { return item_registration_ != 0; }

  void watcher_appeared() {
    // When the host comes back after a restart the objects are still exported, so only the
    // registration is repeated.
    if (!exported() && !export_objects()) {
      answer_first(fail("the tray item could not be put on the bus"));
      return;
    }
    register_with_watcher();
  }

  void watcher_vanished() {
    // No tray host at the first look: no tray; nothing stays behind. Later the host
    // may come and go; the item waits for it.
    answer_first(
        fail("no system tray: nothing provides org.kde.StatusNotifierWatcher on the "
             "session bus"));
  }

  // Only the first outcome is reported. Later calls, from a host that vanishes or a repeated
  // registration, find first_ empty and return, which leaves the item waiting on the bus.
  void answer_first(Result<> result) {
    if (!first_) return;
    // Emptied before the call, so the callback cannot run twice. This also ends the cycle in which
    // the item holds a callback that holds the item.
    auto first = std::move(first_);
    first_ = nullptr;
    // A failed item leaves the bus before its creator hears of the failure.
    if (!result) shut_down();
    first(std::move(result));  // may destroy this item
  }

  bool export_objects() {
    static const GDBusInterfaceVTable item_vtable = {
        [](GDBusConnection*, const char*, const char*, const char*, const char* method,
           GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
          static_cast<SniItem*>(data)->item_method(method, parameters, invocation);
        },
        [](GDBusConnection*, const char*, const char*, const char*, const char* property, GError**,
           gpointer data) -> GVariant* {
          return static_cast<SniItem*>(data)->item_property(property);
        },
        nullptr,
        {}};
    GDBusInterfaceInfo* info = interface_info();
    if (info == nullptr) return false;
    // Unregistered in shut_down(), before this object goes: `this` is safe here.
    item_registration_ = g_dbus_connection_register_object(connection_.get(), kItemPath, info,
                                                           &item_vtable, this, nullptr, nullptr);
    // Tried even if the item itself failed to register; shut_down() then takes back whichever of
    // the two succeeded.
    const bool menu_exported = menu_.export_object();
    if (item_registration_ == 0 || !menu_exported) {
      shut_down();
      return false;
    }
    // Requested after both objects are in place, so that whoever sees the name appear finds
    // something to talk to behind it.
    owner_ = g_bus_own_name_on_connection(connection_.get(), bus_name_.c_str(),
                                          G_BUS_NAME_OWNER_FLAGS_DO_NOT_QUEUE, nullptr, nullptr,
                                          nullptr, nullptr);
    return true;
  }

  // Gives the host the item's bus name. It runs each time the host appears, because a restarted
  // host knows nothing of earlier items.
  void register_with_watcher() {
    auto* weak = new std::weak_ptr<SniItem>(weak_from_this());
    g_dbus_connection_call(
        connection_.get(), kWatcherName, kWatcherPath, kWatcherName, "RegisterStatusNotifierItem",
        g_variant_new("(s)", bus_name_.c_str()), nullptr, G_DBUS_CALL_FLAGS_NONE, 5000,
        cancellable_.get(),
        [](GObject* source, GAsyncResult* result, gpointer data) {
          // Takes ownership first, so the weak reference is freed on each path, including a
          // cancelled call whose item has gone.
          std::unique_ptr<std::weak_ptr<SniItem>> weak(static_cast<std::weak_ptr<SniItem>*>(data));
          g_autoptr(GError) error = nullptr;
          g_autoptr(GVariant) reply =
              g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
          std::string message = error != nullptr ? error->message : "";
          if (auto self = weak->lock()) {
            guarded([&] {
              self->answer_first(reply != nullptr
                                     ? Result<>{}
                                     : fail("the system tray refused the item: " + message));
            });
          }
        },
        weak);
  }

  // May run more than once for an item: after a failed export, before a failed first answer and
  // again from the destructor. Each id is therefore reset to 0 once it has been given back.
  void shut_down() {
    // Ends a registration call still in flight; its callback still runs and frees its weak
    // reference.
    g_cancellable_cancel(cancellable_.get());
    if (watch_ != 0) g_bus_unwatch_name(watch_);
    watch_ = 0;
    if (item_registration_ != 0)
      g_dbus_connection_unregister_object(connection_.get(), item_registration_);
    item_registration_ = 0;
    menu_.unexport();
    if (owner_ != 0) g_bus_unown_name(owner_);
    owner_ = 0;
    if (!g_dbus_connection_is_closed(connection_.get())) {
      // The host learns the item has gone when its name does: send that before closing.
      flush();
      g_dbus_connection_close(connection_.get(), nullptr, nullptr, nullptr);
    }
  }

  // Broadcasts, as no destination is given. A floating `parameters` is consumed, and null stands
  // for a signal without arguments.
  void emit(const char* path, const char* interface, const char* signal, GVariant* parameters) {
    g_dbus_connection_emit_signal(connection_.get(), nullptr, path, interface, signal, parameters,
                                  nullptr);
  }

  void item_method(const char* method, GVariant* parameters, GDBusMethodInvocation* invocation) {
    const std::string name = method;
    // Answered before the unpacking below because its arguments are (is), not (ii). Scrolling is
    // accepted but not passed on.
    if (name == "Scroll") {
      g_dbus_method_invocation_return_value(invocation, nullptr);
      return;
    }
    std::int32_t x = 0, y = 0;
    g_variant_get(parameters, "(ii)", &x, &y);
    // The host gets its reply before the page's handler runs, so it does not wait for that
    // handler.
    g_dbus_method_invocation_return_value(invocation, nullptr);
    // Activate at 10, 20 becomes a click of "Left" at 10, 20. ContextMenu is the remaining method
    // and falls through to "Right".
    const char* button = name == "Activate"            ? "Left"
                         : name == "SecondaryActivate" ? "Middle"
                                                       : "Right";
    auto keep = shared_from_this();  // the page's handler may remove the item
    if (events_.click) guarded([&] { events_.click(commands::TrayClick{button, x, y}); });
  }

  GVariant* item_property(const char* property) {
    const std::string name = property;
    if (name == "Category") return g_variant_new_string("ApplicationStatus");
    if (name == "Id") return g_variant_new_string(state_.id.c_str());
    if (name == "Title") return g_variant_new_string(state_.title.c_str());
    if (name == "Status") return g_variant_new_string(status_of(state_));
    if (name == "WindowId") return g_variant_new_int32(0);
    if (name == "IconName") {
      // With an icon the name is empty and the picture travels in IconPixmap; without one a themed
      // name stands in, so that the tray has something to draw.
      return g_variant_new_string(state_.icon ? "" : "application-x-executable");
    }
    if (name == "IconPixmap") return pixmap_variant(state_);
    if (name == "OverlayIconPixmap" || name == "AttentionIconPixmap") {
      return g_variant_new_array(G_VARIANT_TYPE("(iiay)"), nullptr, 0);
    }
    if (name == "ToolTip") {
      return g_variant_new("(s@a(iiay)ss)", "",
                           g_variant_new_array(G_VARIANT_TYPE("(iiay)"), nullptr, 0),
                           state_.tooltip.c_str(), "");
    }
    if (name == "ItemIsMenu") {
      // Asks the host to open the menu on a left click, which makes sense only when there is a
      // menu.
      return g_variant_new_boolean(state_.menu != nullptr && state_.menu_on_left_click);
    }
    if (name == "Menu")
      return g_variant_new_object_path(state_.menu ? DbusMenuServer::kPath : "/NO_DBUSMENU");
    return g_variant_new_string("");  // the other names and paths: none
  }

  // A page's item of the tray menu was chosen, or a predefined one.
  void menu_item_chosen(const std::shared_ptr<MenuNode>& node) {
    auto keep = shared_from_this();  // the page's handler may remove the item
    // Predefined items go to the backend's runner and not to the page's events. The runner is a
    // member of the backend, so the backend must still be alive.
    if (node->kind == MenuKind::predefined) {
      if (backend_alive_.lock() && backend_->run_predefined_) {
        guarded([&] { backend_->run_predefined_(node->predefined); });
      }
      return;
    }
    if (events_.menu_item) guarded([&] { events_.menu_item(node); });
  }

  // Valid only while backend_alive_ can be locked, so test that before each use.
  GioTrayBackend* backend_;
  std::weak_ptr<bool> backend_alive_;
  Owned<GDBusConnection> connection_;
  std::string bus_name_;
  TrayState state_;
  commands::TrayEvents events_;
  Owned<GCancellable> cancellable_;
  // Set from start() until the first answer. The callback from create() owns this item, which is
  // what keeps it alive during that time.
  std::function<void(Result<>)> first_;
  guint watch_ = 0;
  guint owner_ = 0;
  guint item_registration_ = 0;
  // After connection_, which it serves on.
  DbusMenuServer menu_;
};

namespace {

// What the page holds: removing it takes the item off the desktop.
class SniHandle final : public commands::TrayIcon {
 public:
  explicit SniHandle(std::shared_ptr<SniItem> item) : item_(std::move(item)) {}
  void update(const TrayState& state) override { item_->update(state); }
  void menu_changed() override { item_->menu_changed(); }

 private:
  // The lasting owner once creation has succeeded. Dropping it runs ~SniItem(), which shuts the
  // item down, unless a handler in progress still holds a reference.
  std::shared_ptr<SniItem> item_;
};

// What the connection callback needs after create() has returned. `backend` is a plain pointer and
// may be used only after `backend_alive` has been checked.
struct Creation {
  GioTrayBackend* backend;
  std::weak_ptr<bool> backend_alive;
  TrayState state;
  commands::TrayEvents events;
  commands::TrayBackend::Created done;
  std::string bus_name;
};

}  // namespace

GioTrayBackend::GioTrayBackend(std::string bus_address,
                               std::function<void(StandardItem)> run_predefined)
    : bus_address_(std::move(bus_address)), run_predefined_(std::move(run_predefined)) {}

// Pending creations and items hold alive_ weakly, so they can tell that the backend has gone and
// leave its members alone.
GioTrayBackend::~GioTrayBackend() {
  flush();
  *alive_ = false;
}

void GioTrayBackend::flush() {
  // Blocks until each connection has written out its queue.
  for (SniItem* item : items_) item->flush();
}

// Without a session bus address `done` is called before this returns; otherwise it is called later
// from the main context.
void GioTrayBackend::create(const TrayState& state, commands::TrayEvents events, Created done) {
  std::string address = bus_address_;
  if (address.empty()) {
    g_autoptr(GError) error = nullptr;
    g_autofree char* session = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (session == nullptr) {
      done(fail(std::string("no system tray: ") +
                (error != nullptr ? error->message : "no session bus")));
      return;
    }
    address = session;
  }
  // The number keeps names apart within the process: with process id 4242 the first two items are
  // org.kde.StatusNotifierItem-4242-1 and org.kde.StatusNotifierItem-4242-2.
  auto* creation = new Creation{this,
                                alive_,
                                state,
                                std::move(events),
                                std::move(done),
                                "org.kde.StatusNotifierItem-" + std::to_string(getpid()) + "-" +
                                    std::to_string(next_number_++)};
  // Opens a private connection, not the shared one of g_bus_get(). The message bus flag makes it
  // introduce itself to the bus, without which it could not own a name.
  g_dbus_connection_new_for_address(
      address.c_str(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr,
      [](GObject*, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Creation> creation(static_cast<Creation*>(data));
        g_autoptr(GError) error = nullptr;
        Owned<GDBusConnection> connection(g_dbus_connection_new_for_address_finish(result, &error));
        // If the backend went away meanwhile, the new connection is dropped and `done` is not
        // called.
        if (!creation->backend_alive.lock() || !*creation->backend_alive.lock()) return;
        if (!connection) {
          const std::string message = error != nullptr ? error->message : "unknown error";
          guarded([&] { creation->done(fail("no system tray: " + message)); });
          return;
        }
        // Losing the bus must cost only the tray item, not end the process.
        g_dbus_connection_set_exit_on_close(connection.get(), FALSE);
        auto item =
            std::make_shared<SniItem>(*creation->backend, std::move(connection), creation->bus_name,
                                      creation->state, std::move(creation->events));
        // Shared because std::function needs a callable it can copy, and copies of the closure
        // must use the same callback.
        auto done = std::make_shared<Created>(std::move(creation->done));
        // Until the first answer, the watch callback's weak reference is all there is:
        // keep the item in the answer's callback.
        item->start([item, done](Result<> first) mutable {
          // Moves the closure's reference into a local. On success the handle takes a share of it;
          // on failure it is released here when the lambda returns.
          auto kept = std::move(item);
          guarded([&] {
            if (first) {
              (*done)(std::unique_ptr<commands::TrayIcon>(new SniHandle(kept)));
            } else {
              (*done)(std::unexpected(first.error()));
            }
          });
        });
      },
      creation);
}

}  // namespace halvora::shell::gtk
