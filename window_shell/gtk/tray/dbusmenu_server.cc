/*
 * Serves a menu tree over D-Bus as a com.canonical.dbusmenu object, so that another process can
 * draw it and report clicks. GLib hands calls on the registered object to method() and property(),
 * which ask the menu_ callback for the current tree and turn it into GVariants. A click travels
 * the other way: clicked() finds the node by its id and passes it to the chosen_ callback. The
 * owner calls export_object() to start serving and layout_changed() after the tree changes; the
 * revision sent there is the one GetLayout replies with.
 */
#include "tray/dbusmenu_server.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "commands/dbusmenu_layout.h"
#include "toolkit/guarded.h"

namespace halvora::shell::gtk {
namespace {

using commands::DbusMenuItem;
using commands::DbusMenuValue;

// Must match the interface name in the XML below: the lookup by this name otherwise finds nothing
// and export_object() returns false.
constexpr const char* kInterface = "com.canonical.dbusmenu";

// GLib checks a call's argument types against this text before method() runs, which is why the
// g_variant_get formats there are used without a type check. A signature changed here needs the
// matching format changed there.
constexpr const char* kIntrospection = R"xml(<node>
 <interface name="com.canonical.dbusmenu">
  <property name="Version" type="u" access="read"/>
  <property name="TextDirection" type="s" access="read"/>
  <property name="Status" type="s" access="read"/>
  <property name="IconThemePath" type="as" access="read"/>
  <method name="GetLayout">
   <arg type="i" name="parentId" direction="in"/>
   <arg type="i" name="recursionDepth" direction="in"/>
   <arg type="as" name="propertyNames" direction="in"/>
   <arg type="u" name="revision" direction="out"/>
   <arg type="(ia{sv}av)" name="layout" direction="out"/>
  </method>
  <method name="GetGroupProperties">
   <arg type="ai" name="ids" direction="in"/>
   <arg type="as" name="propertyNames" direction="in"/>
   <arg type="a(ia{sv})" name="properties" direction="out"/>
  </method>
  <method name="GetProperty">
   <arg type="i" name="id" direction="in"/>
   <arg type="s" name="name" direction="in"/>
   <arg type="v" name="value" direction="out"/>
  </method>
  <method name="Event">
   <arg type="i" name="id" direction="in"/>
   <arg type="s" name="eventId" direction="in"/>
   <arg type="v" name="data" direction="in"/>
   <arg type="u" name="timestamp" direction="in"/>
  </method>
  <method name="EventGroup">
   <arg type="a(isvu)" name="events" direction="in"/>
   <arg type="ai" name="idErrors" direction="out"/>
  </method>
  <method name="AboutToShow">
   <arg type="i" name="id" direction="in"/>
   <arg type="b" name="needUpdate" direction="out"/>
  </method>
  <method name="AboutToShowGroup">
   <arg type="ai" name="ids" direction="in"/>
   <arg type="ai" name="updatesNeeded" direction="out"/>
   <arg type="ai" name="idErrors" direction="out"/>
  </method>
  <signal name="ItemsPropertiesUpdated">
   <arg type="a(ia{sv})" name="updatedProps"/>
   <arg type="a(ias)" name="removedProps"/>
  </signal>
  <signal name="LayoutUpdated">
   <arg type="u" name="revision"/>
   <arg type="i" name="parent"/>
  </signal>
  <signal name="ItemActivationRequested">
   <arg type="i" name="id"/>
   <arg type="u" name="timestamp"/>
  </signal>
 </interface>
</node>)xml";

// Parsed on the first call and kept for the rest of the process; the interface returned belongs to
// that node info, so the caller must not release it. Null when the XML does not parse or lacks the
// interface.
GDBusInterfaceInfo* interface_info() {
  static GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
  return info != nullptr ? g_dbus_node_info_lookup_interface(info, kInterface) : nullptr;
}

// The result is a floating reference, which the builder, tuple or D-Bus reply it is put into takes
// over. The alternatives are tried in turn, and what is left must be the shortcut: a list of key
// combinations, so one combination of "Control" and "q" becomes [["Control", "q"]] of type aas.
GVariant* to_variant(const DbusMenuValue& value) {
  if (auto* s = std::get_if<std::string>(&value)) return g_variant_new_string(s->c_str());
  if (auto* b = std::get_if<bool>(&value)) return g_variant_new_boolean(*b);
  if (auto* i = std::get_if<std::int32_t>(&value)) return g_variant_new_int32(*i);
  if (auto* bytes = std::get_if<std::vector<std::uint8_t>>(&value)) {
    // The last argument is the size of one element, so the length counts bytes and the type comes
    // out as ay.
    return g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, bytes->data(), bytes->size(), 1);
  }
  const auto& shortcut = std::get<std::vector<std::vector<std::string>>>(value);
  GVariantBuilder outer;
  g_variant_builder_init(&outer, G_VARIANT_TYPE("aas"));
  for (const auto& combination : shortcut) {
    GVariantBuilder inner;
    g_variant_builder_init(&inner, G_VARIANT_TYPE("as"));
    for (const auto& key : combination) g_variant_builder_add(&inner, "s", key.c_str());
    g_variant_builder_add_value(&outer, g_variant_builder_end(&inner));
  }
  return g_variant_builder_end(&outer);
}

// The properties of `item` as a{sv}, only those in `wanted` when it is not empty.
GVariant* properties_variant(const DbusMenuItem& item, const std::vector<std::string>& wanted) {
  GVariantBuilder props;
  g_variant_builder_init(&props, G_VARIANT_TYPE("a{sv}"));
  // Walks the item's own properties, so a wanted name the item does not have is simply absent from
  // the result, not an error.
  for (const auto& [name, value] : item.properties) {
    if (!wanted.empty() && std::find(wanted.begin(), wanted.end(), name) == wanted.end()) {
      continue;
    }
    g_variant_builder_add(&props, "{sv}", name.c_str(), to_variant(value));
  }
  return g_variant_builder_end(&props);
}

// Builds the protocol's recursive (ia{sv}av): id, properties, children. Each child is boxed in a
// variant, because a D-Bus type cannot contain itself. The recursion goes as deep as `item` has
// children; the depth a caller asked for was already applied when the item was made. A leaf with
// id 5 gives (5, {...}, []).
GVariant* layout_variant(const DbusMenuItem& item, const std::vector<std::string>& wanted) {
  GVariantBuilder children;
  g_variant_builder_init(&children, G_VARIANT_TYPE("av"));
  for (const auto& child : item.children) {
    g_variant_builder_add(&children, "v", layout_variant(child, wanted));
  }
  // The plain "av" in the format takes the builder's address and ends it, while "@a{sv}" takes a
  // finished value.
  return g_variant_new("(i@a{sv}av)", item.id, properties_variant(item, wanted), &children);
}

// "&s" lends a pointer into the array's own data; copying it into a std::string lets the result
// outlive the array.
std::vector<std::string> strings_of(GVariant* array) {
  std::vector<std::string> out;
  GVariantIter iter;
  const char* s = nullptr;
  g_variant_iter_init(&iter, array);
  while (g_variant_iter_next(&iter, "&s", &s)) out.emplace_back(s);
  return out;
}
}  // namespace

// Takes its own reference to the connection, but puts nothing on the bus until export_object().
DbusMenuServer::DbusMenuServer(
    GDBusConnection* connection, std::function<std::shared_ptr<commands::MenuNode>()> menu,
    std::function<void(const std::shared_ptr<commands::MenuNode>&)> chosen)
    : connection_(Owned<GDBusConnection>::ref(connection)),
      menu_(std::move(menu)),
      chosen_(std::move(chosen)) {}

DbusMenuServer::~DbusMenuServer() { unexport(); }

bool DbusMenuServer::export_object() {
  static const GDBusInterfaceVTable vtable = {
      [](GDBusConnection*, const char*, const char*, const char*, const char* method,
         GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
        static_cast<DbusMenuServer*>(data)->method(method, parameters, invocation);
      },
      [](GDBusConnection*, const char*, const char*, const char*, const char* property, GError**,
         gpointer data) -> GVariant* {
        return static_cast<DbusMenuServer*>(data)->property(property);
      },
      nullptr,
      {}};
  // The vtable has no setter, in keeping with the XML, where every property is read-only.
  GDBusInterfaceInfo* info = interface_info();
  if (info == nullptr) return false;
  // Unregistered in unexport(), before this object goes: `this` is safe here.
  registration_ = g_dbus_connection_register_object(connection_.get(), kPath, info, &vtable, this,
                                                    nullptr, nullptr);
  return registration_ != 0;
}

// May be called repeatedly: an id of 0 means nothing is registered, and the id is cleared after
// use.
void DbusMenuServer::unexport() {
  if (registration_ != 0) g_dbus_connection_unregister_object(connection_.get(), registration_);
  registration_ = 0;
}

// The revision is raised before it is sent, so the signal already carries the number the next
// GetLayout reply will have: after revision 4 it announces 5. Parent 0 is the root, which marks
// the whole layout as changed, and the null destination broadcasts the signal.
void DbusMenuServer::layout_changed() {
  g_dbus_connection_emit_signal(connection_.get(), nullptr, kPath, kInterface, "LayoutUpdated",
                                g_variant_new("(ui)", ++revision_, 0), nullptr);
}

GVariant* DbusMenuServer::property(const char* property) {
  const std::string name = property;
  if (name == "Version") return g_variant_new_uint32(3);
  if (name == "TextDirection") return g_variant_new_string("ltr");
  if (name == "Status") return g_variant_new_string("normal");
  if (name == "IconThemePath") return g_variant_new_strv(nullptr, 0);
  return nullptr;
}

// Every branch must answer the invocation exactly once and then return, since replying gives the
// invocation up.
void DbusMenuServer::method(const char* method, GVariant* parameters,
                            GDBusMethodInvocation* invocation) {
  const std::string name = method;
  // Held for the whole call, so the nodes stay alive even if the owner swaps its menu meanwhile.
  const std::shared_ptr<commands::MenuNode> menu = menu_();
  if (name == "GetLayout") {
    std::int32_t parent = 0, depth = -1;
    g_autoptr(GVariant) names = nullptr;
    g_variant_get(parameters, "(ii@as)", &parent, &depth, &names);
    const std::vector<std::string> wanted = strings_of(names);
    auto node = commands::dbusmenu_find(menu, parent);
    // The root, id 0, is served even when the lookup finds no node, from the menu pointer itself;
    // another id must exist. With no item 7, a request for parent 7 gets the error.
    if (parent != 0 && node == nullptr) {
      g_dbus_method_invocation_return_dbus_error(invocation, "com.canonical.dbusmenu.Error",
                                                 "no such menu item");
      return;
    }
    const DbusMenuItem layout = parent == 0 ? commands::dbusmenu_layout(menu.get(), depth)
                                            : commands::dbusmenu_subtree(*node, depth);
    g_dbus_method_invocation_return_value(
        invocation, g_variant_new("(u@(ia{sv}av))", revision_, layout_variant(layout, wanted)));
    return;
  }
  if (name == "GetGroupProperties") {
    g_autoptr(GVariant) ids = nullptr;
    g_autoptr(GVariant) names = nullptr;
    g_variant_get(parameters, "(@ai@as)", &ids, &names);
    const std::vector<std::string> wanted = strings_of(names);
    GVariantBuilder out;
    g_variant_builder_init(&out, G_VARIANT_TYPE("a(ia{sv})"));
    GVariantIter iter;
    std::int32_t id = 0;
    g_variant_iter_init(&iter, ids);
    while (g_variant_iter_next(&iter, "i", &id)) {
      const DbusMenuItem item = properties_of(id);
      // The id is the one asked for, not the item's: an unknown id is still answered with an
      // entry, made from a default item.
      g_variant_builder_add(&out, "(i@a{sv})", id, properties_variant(item, wanted));
    }
    g_dbus_method_invocation_return_value(
        invocation, g_variant_new("(@a(ia{sv}))", g_variant_builder_end(&out)));
    return;
  }
  if (name == "GetProperty") {
    std::int32_t id = 0;
    const char* property = nullptr;
    g_variant_get(parameters, "(i&s)", &id, &property);
    const DbusMenuItem item = properties_of(id);
    auto it = item.properties.find(property);
    if (it == item.properties.end()) {
      g_dbus_method_invocation_return_dbus_error(invocation, "com.canonical.dbusmenu.Error",
                                                 "no such property");
      return;
    }
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(v)", to_variant(it->second)));
    return;
  }
  if (name == "Event") {
    std::int32_t id = 0;
    const char* event = nullptr;
    g_autoptr(GVariant) data = nullptr;
    std::uint32_t timestamp = 0;
    g_variant_get(parameters, "(i&s@vu)", &id, &event, &data, &timestamp);
    // Copied because `event` points into the parameters, which may go with the invocation once the
    // reply is sent, and it is compared after that.
    const std::string kind = event;
    // Replied to before the click is acted on, so the caller does not wait for whatever the chosen
    // command does.
    g_dbus_method_invocation_return_value(invocation, nullptr);
    if (kind == "clicked") clicked(id);
    return;
  }
  if (name == "EventGroup") {
    g_autoptr(GVariant) events = nullptr;
    g_variant_get(parameters, "(@a(isvu))", &events);
    std::vector<std::int32_t> chosen;
    GVariantBuilder errors;
    g_variant_builder_init(&errors, G_VARIANT_TYPE("ai"));
    GVariantIter iter;
    std::int32_t id = 0;
    const char* event = nullptr;
    std::uint32_t timestamp = 0;
    g_variant_iter_init(&iter, events);
    // The events' data is not read: a null place skips it.
    while (g_variant_iter_next(&iter, "(i&s@vu)", &id, &event, nullptr, &timestamp)) {
      // An unknown id is reported whatever its event; a known one counts only when clicked. Events
      // (3, clicked), (99, clicked), (4, hovered), with 99 not in the menu, give errors [99] and
      // chosen [3].
      if (commands::dbusmenu_find(menu, id) == nullptr) {
        g_variant_builder_add(&errors, "i", id);
      } else if (std::string(event) == "clicked") {
        chosen.push_back(id);
      }
    }
    g_dbus_method_invocation_return_value(invocation,
                                          g_variant_new("(@ai)", g_variant_builder_end(&errors)));
    // Run after the reply, in the order received. Each click looks its id up in the menu afresh,
    // so one that changes the menu does not leave the next acting on an old node.
    for (std::int32_t c : chosen) clicked(c);
    return;
  }
  if (name == "AboutToShow") {
    // Says no update is needed, whatever the id: changes are announced by layout_changed()
    // instead.
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(b)", FALSE));
    return;
  }
  if (name == "AboutToShowGroup") {
    g_dbus_method_invocation_return_value(
        invocation, g_variant_new("(@ai@ai)", g_variant_new_array(G_VARIANT_TYPE_INT32, nullptr, 0),
                                  g_variant_new_array(G_VARIANT_TYPE_INT32, nullptr, 0)));
    return;
  }
  g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.UnknownMethod",
                                             "unknown method");
}

// Depth 0 is enough because the callers read only the properties, not the children. The root's
// come from a layout made without a menu.
DbusMenuItem DbusMenuServer::properties_of(std::int32_t id) const {
  auto node = commands::dbusmenu_find(menu_(), id);
  if (node == nullptr) return {};
  if (id == 0) return commands::dbusmenu_layout(nullptr, 0);
  return commands::dbusmenu_subtree(*node, 0);
}

// Ids come from another process and may be out of date, so a click on a missing item, the root, a
// container or a disabled item is dropped silently. The local `node` keeps the item alive while
// chosen_ runs, even if that replaces the menu.
void DbusMenuServer::clicked(std::int32_t id) {
  auto node = commands::dbusmenu_find(menu_(), id);
  if (node == nullptr || id == 0 || node->is_container() || !node->enabled) return;
  if (chosen_) chosen_(node);
}

}  // namespace halvora::shell::gtk
