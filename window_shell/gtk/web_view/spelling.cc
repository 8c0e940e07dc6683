#include "web_view/spelling.h"

#include <enchant.h>
#include <glib.h>

#include <set>
#include <string>
#include <vector>

#include "spelling/spelling_languages.h"
#include "toolkit/desktop_languages.h"
#include "toolkit/guarded.h"

namespace halvora::shell::gtk {
namespace {

void add_dictionary(const char* tag, const char*, const char*, const char*, void* names) {
  if (tag != nullptr) static_cast<std::set<std::string>*>(names)->insert(tag);
}

// The dictionaries enchant would give WebKit, by tag ("tr_TR").
std::set<std::string> installed_dictionaries() {
  std::set<std::string> names;
  EnchantBroker* broker = enchant_broker_init();
  if (broker == nullptr) return names;
  enchant_broker_list_dicts(broker, add_dictionary, &names);
  enchant_broker_free(broker);
  return names;
}

void turn_on_for_desktop_languages(WebKitWebContext* context) {
  const std::vector<std::string> languages =
      spelling::choose_spelling_languages(desktop_language_names(), installed_dictionaries());
  if (languages.empty()) return;
  std::vector<const char*> list;
  for (const std::string& language : languages) list.push_back(language.c_str());
  list.push_back(nullptr);
  // Loads the dictionaries, here on the main thread: WebKit has no other way.
  webkit_web_context_set_spell_checking_languages(context, list.data());
  webkit_web_context_set_spell_checking_enabled(context, TRUE);
}

gboolean turn_on_now(gpointer context) {
  guarded([context] { turn_on_for_desktop_languages(static_cast<WebKitWebContext*>(context)); });
  return G_SOURCE_REMOVE;
}

// Takes over the caller's reference to `context`.
void turn_on_after_settling(WebKitWebContext* context) {
  g_timeout_add_full(G_PRIORITY_LOW, kSpellingAfterPaintMs, turn_on_now, context, g_object_unref);
}

void on_painted(GdkFrameClock* clock, gpointer context) {
  g_signal_handlers_disconnect_by_func(clock, reinterpret_cast<gpointer>(on_painted), context);
}

// Once, when the handler goes: after the first paint, or with the clock itself. Hands the
// reference to the context on.
void after_first_paint(gpointer context, GClosure*) {
  turn_on_after_settling(static_cast<WebKitWebContext*>(context));
}

}  // namespace

void enable_spell_checking(WebKitWebView* view) {
  static bool enabled = false;
  if (enabled) return;
  enabled = true;
  auto* context = WEBKIT_WEB_CONTEXT(g_object_ref(webkit_web_view_get_context(view)));
  GdkFrameClock* clock = gtk_widget_get_frame_clock(GTK_WIDGET(view));
  if (clock == nullptr) {  // not on the screen: no paint to wait for
    turn_on_after_settling(context);
    return;
  }
  g_signal_connect_data(clock, "after-paint", G_CALLBACK(on_painted), context, after_first_paint,
                        GConnectFlags{});
}

}  // namespace halvora::shell::gtk
