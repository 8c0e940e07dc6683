// A desktop notification service for the end-to-end tests: owns the names given on the
// command line, `fdo` (org.freedesktop.Notifications) and/or `gtk` (org.gtk.Notifications),
// on the session bus and writes one line to standard output for each event:
//   owned <name>
//   Notify <id it answered> <the call's parameters, as GVariant text>
//   CloseNotification <parameters>
//   AddNotification <sender> <parameters>
//   RemoveNotification <parameters>
// A click is the test's to make: the method Click(u id, s action) of the interface
// app.halvora.test.NotificationService (on /org/freedesktop/Notifications) emits
// org.freedesktop.Notifications.ActionInvoked from the name's own connection, as a desktop
// does when the user clicks. It runs until it is killed.

#include <gio/gio.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

constexpr const char* kFdoXml = R"(<node>
 <interface name="org.freedesktop.Notifications">
  <method name="GetCapabilities"><arg type="as" direction="out"/></method>
  <method name="Notify">
   <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
   <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
   <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/>
   <arg type="u" direction="out"/>
  </method>
  <method name="CloseNotification"><arg type="u" direction="in"/></method>
  <method name="GetServerInformation">
   <arg type="s" direction="out"/><arg type="s" direction="out"/>
   <arg type="s" direction="out"/><arg type="s" direction="out"/>
  </method>
  <signal name="NotificationClosed"><arg type="u"/><arg type="u"/></signal>
  <signal name="ActionInvoked"><arg type="u"/><arg type="s"/></signal>
 </interface>
 <interface name="app.halvora.test.NotificationService">
  <method name="Click"><arg type="u" direction="in"/><arg type="s" direction="in"/></method>
 </interface>
</node>)";

constexpr const char* kGtkXml = R"(<node>
 <interface name="org.gtk.Notifications">
  <method name="AddNotification">
   <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="a{sv}" direction="in"/>
  </method>
  <method name="RemoveNotification">
   <arg type="s" direction="in"/><arg type="s" direction="in"/>
  </method>
 </interface>
</node>)";

guint32 next_id = 1;

void print_call(const char* what, const std::string& extra, GVariant* parameters) {
  gchar* text = g_variant_print(parameters, TRUE);
  std::printf("%s%s %s\n", what, extra.c_str(), text);
  std::fflush(stdout);
  g_free(text);
}

void method(GDBusConnection* bus, const char* sender, const char*, const char*, const char* name,
            GVariant* parameters, GDBusMethodInvocation* invocation, gpointer) {
  const std::string m = name;
  if (m == "Notify") {
    guint32 replaces = 0;
    g_variant_get_child(parameters, 1, "u", &replaces);
    const guint32 id = replaces != 0 ? replaces : next_id++;
    print_call("Notify", " " + std::to_string(id), parameters);
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", id));
    return;
  }
  if (m == "GetCapabilities") {
    const char* caps[] = {"body", "actions", nullptr};
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(^as)", caps));
    return;
  }
  if (m == "GetServerInformation") {
    g_dbus_method_invocation_return_value(invocation,
                                          g_variant_new("(ssss)", "hv-e2e", "halvora", "1", "1.2"));
    return;
  }
  if (m == "Click") {
    print_call("Click", "", parameters);
    g_dbus_connection_emit_signal(bus, nullptr, "/org/freedesktop/Notifications",
                                  "org.freedesktop.Notifications", "ActionInvoked",
                                  g_variant_ref(parameters), nullptr);
    g_dbus_method_invocation_return_value(invocation, nullptr);
    return;
  }
  // CloseNotification, AddNotification, RemoveNotification: recorded.
  print_call(name, m == "AddNotification" ? std::string(" ") + sender : std::string(), parameters);
  g_dbus_method_invocation_return_value(invocation, nullptr);
}

void own(GDBusConnection* bus, const char* name, const char* path, const char* xml) {
  GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(xml, nullptr);
  static const GDBusInterfaceVTable vtable = {method, nullptr, nullptr, {}};
  for (GDBusInterfaceInfo** iface = info->interfaces; *iface != nullptr; ++iface) {
    g_dbus_connection_register_object(bus, path, *iface, &vtable, nullptr, nullptr, nullptr);
  }
  g_bus_own_name_on_connection(
      bus, name, G_BUS_NAME_OWNER_FLAGS_NONE,
      [](GDBusConnection*, const char* owned, gpointer) {
        std::printf("owned %s\n", owned);
        std::fflush(stdout);
      },
      [](GDBusConnection*, const char* lost, gpointer) {
        std::fprintf(stderr, "could not own %s\n", lost);
        std::exit(1);
      },
      nullptr, nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (bus == nullptr) {
    std::fprintf(stderr, "no session bus: %s\n", error->message);
    return 1;
  }
  for (int i = 1; i < argc; ++i) {
    const std::string which = argv[i];
    if (which == "fdo") {
      own(bus, "org.freedesktop.Notifications", "/org/freedesktop/Notifications", kFdoXml);
    } else if (which == "gtk") {
      own(bus, "org.gtk.Notifications", "/org/gtk/Notifications", kGtkXml);
    } else {
      std::fprintf(stderr, "unknown service %s (fdo or gtk)\n", argv[i]);
      return 2;
    }
  }
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  g_main_loop_run(loop);
  return 0;
}
