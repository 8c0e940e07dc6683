// The shell's web-process extension: the page side of the page command channel.
//
// In the main frame of a document of the application's origin, and nowhere else, it
// defines window.__hvInvoke (and the event helpers __hvListen / __hvUnlisten) before any
// page script runs, as non-writable, non-configurable properties. A call travels to the UI
// process as a WebKitUserMessage that carries the address of the frame's current document
// as WebKit knows it: the page never says who it is. A function kept from an earlier
// document (a stale reference) is refused here, before anything is sent.

#include <webkit/webkit-web-process-extension.h>

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include <halvora/window_shell/web_extension/page_helper_script.h>

#include "channel_protocol.h"

namespace {

namespace protocol = halvora::shell::channel_protocol;

WebKitWebProcessExtension* g_extension = nullptr;

// The application's origin, from the UI process.
struct Origin {
  std::string scheme;
  std::string host;
  int port = -1;
};
Origin g_app;

int default_port(const std::string& scheme) {
  if (scheme == "https") return 443;
  if (scheme == "http") return 80;
  return -1;
}

std::optional<Origin> origin_of(const char* uri) {
  if (uri == nullptr) return std::nullopt;
  GUri* parsed = g_uri_parse(uri, G_URI_FLAGS_NONE, nullptr);
  if (parsed == nullptr) return std::nullopt;
  Origin origin;
  const char* scheme = g_uri_get_scheme(parsed);
  const char* host = g_uri_get_host(parsed);
  origin.scheme = scheme != nullptr ? scheme : "";
  origin.host = host != nullptr ? host : "";
  origin.port = g_uri_get_port(parsed);
  g_uri_unref(parsed);
  for (char& c : origin.scheme) c = g_ascii_tolower(c);
  for (char& c : origin.host) c = g_ascii_tolower(c);
  if (origin.port == -1) origin.port = default_port(origin.scheme);
  return origin;
}

bool is_application_page(const char* uri) {
  auto origin = origin_of(uri);
  return origin && !origin->host.empty() && origin->scheme == g_app.scheme &&
         origin->host == g_app.host && origin->port == g_app.port;
}

// The document's own origin, as its scripts see it (read before any of them has run). The
// shell's error page is shown under the failed address, so the frame's address is the
// application's, but its document is about:blank with an opaque origin ("null"): such a
// document is no application page.
bool document_origin_is_application(WebKitFrame* frame) {
  JSCContext* context = webkit_frame_get_js_context(frame);
  if (context == nullptr) return false;
  JSCValue* value = jsc_context_evaluate(context, "self.origin", -1);
  bool same = false;
  if (value != nullptr && jsc_value_is_string(value)) {
    char* text = jsc_value_to_string(value);
    same = is_application_page(text);
    g_free(text);
  }
  if (value != nullptr) g_object_unref(value);
  jsc_context_clear_exception(context);
  g_object_unref(context);
  return same;
}

// What the extension keeps of one page: its main frame, and the delivery function of the
// main frame's current document when that is an application page.
struct PageState {
  WebKitFrame* main_frame = nullptr;  // strong
  JSCValue* deliver = nullptr;        // strong; current document only

  void reset() {
    if (deliver != nullptr) g_object_unref(deliver);
    deliver = nullptr;
    if (main_frame != nullptr) g_object_unref(main_frame);
    main_frame = nullptr;
  }
};
std::map<guint64, PageState> g_pages;

// True when `context` is the main frame's current document of `state`.
bool is_current(const PageState& state, JSCContext* context) {
  if (state.main_frame == nullptr || context == nullptr) return false;
  JSCContext* current = webkit_frame_get_js_context(state.main_frame);
  const bool same = current == context;
  if (current != nullptr) g_object_unref(current);
  return same;
}

void answer(JSCValue* callback, bool ok, const char* text) {
  JSCValue* result =
      jsc_value_function_call(callback, G_TYPE_BOOLEAN, ok, G_TYPE_STRING, text, G_TYPE_NONE);
  if (result != nullptr) g_object_unref(result);
  // A throw in the page's own continuation is the page's; it must not stay pending here.
  jsc_context_clear_exception(jsc_value_get_context(callback));
}

void on_reply(GObject* source, GAsyncResult* result, gpointer data) {
  auto* callback = static_cast<JSCValue*>(data);
  GError* error = nullptr;
  WebKitUserMessage* reply =
      webkit_web_page_send_message_to_view_finish(WEBKIT_WEB_PAGE(source), result, &error);
  GVariant* params = reply != nullptr ? webkit_user_message_get_parameters(reply) : nullptr;
  if (params != nullptr && g_variant_is_of_type(params, G_VARIANT_TYPE(protocol::kReplyFormat))) {
    gboolean ok = FALSE;
    const char* text = nullptr;
    g_variant_get(params, "(b&s)", &ok, &text);
    answer(callback, ok, text);
  } else {
    // Whatever happened, the page's promise settles.
    answer(callback, false,
           error != nullptr ? error->message : "the shell gave no readable answer");
  }
  if (error != nullptr) g_error_free(error);
  if (reply != nullptr) g_object_unref(reply);
  g_object_unref(callback);
}

// send(command, argsJson, callback): the one native function behind __hvInvoke. Its data
// is the page's id; it holds no reference to any document.
JSCValue* send(GPtrArray* args, gpointer data) {
  const guint64 page_id = GPOINTER_TO_SIZE(data);
  if (args->len != 3) return nullptr;
  auto* command = static_cast<JSCValue*>(g_ptr_array_index(args, 0));
  auto* json = static_cast<JSCValue*>(g_ptr_array_index(args, 1));
  auto* callback = static_cast<JSCValue*>(g_ptr_array_index(args, 2));
  if (!jsc_value_is_string(command) || !jsc_value_is_string(json) ||
      !jsc_value_is_function(callback)) {
    return nullptr;
  }
  auto found = g_pages.find(page_id);
  WebKitWebPage* page = webkit_web_process_extension_get_page(g_extension, page_id);
  if (found == g_pages.end() || page == nullptr ||
      !is_current(found->second, jsc_context_get_current())) {
    answer(callback, false, "__hvInvoke belongs to a document that is no longer shown");
    return nullptr;
  }
  char* command_text = jsc_value_to_string(command);
  char* json_text = jsc_value_to_string(json);
  const char* uri = webkit_frame_get_uri(found->second.main_frame);
  WebKitUserMessage* message = webkit_user_message_new(
      protocol::kInvokeMessage,
      g_variant_new(protocol::kInvokeFormat, command_text, json_text, uri != nullptr ? uri : ""));
  g_free(command_text);
  g_free(json_text);
  webkit_web_page_send_message_to_view(page, message, nullptr, on_reply, g_object_ref(callback));
  return nullptr;
}

void define_frozen(JSCValue* object, const char* name, JSCValue* value) {
  // Neither writable nor configurable: the page can neither replace nor delete it.
  jsc_value_object_define_property_data(object, name, JSCValuePropertyFlags(0), value);
}

void install(WebKitWebPage* page, WebKitFrame* frame, PageState& state) {
  JSCContext* context = webkit_frame_get_js_context(frame);
  if (context == nullptr) return;
  const guint64 page_id = webkit_web_page_get_id(page);
  JSCValue* native = jsc_value_new_function_variadic(
      context, nullptr, G_CALLBACK(send), GSIZE_TO_POINTER(page_id), nullptr, G_TYPE_NONE);
  const std::string_view source = halvora::shell::web_extension::PAGE_HELPER_SCRIPT;
  JSCValue* factory = jsc_context_evaluate(context, source.data(), source.size());
  JSCValue* parts = nullptr;
  if (factory != nullptr && jsc_value_is_function(factory)) {
    parts = jsc_value_function_call(factory, JSC_TYPE_VALUE, native, G_TYPE_NONE);
  }
  if (parts != nullptr && jsc_value_is_array(parts)) {
    JSCValue* window = jsc_context_get_global_object(context);
    const char* names[] = {"__hvInvoke", "__hvListen", "__hvUnlisten"};
    for (guint i = 0; i < 3; ++i) {
      JSCValue* fn = jsc_value_object_get_property_at_index(parts, i);
      define_frozen(window, names[i], fn);
      g_object_unref(fn);
    }
    state.deliver = jsc_value_object_get_property_at_index(parts, 3);
    g_object_unref(window);
  }
  jsc_context_clear_exception(context);
  if (parts != nullptr) g_object_unref(parts);
  if (factory != nullptr) g_object_unref(factory);
  g_object_unref(native);
  g_object_unref(context);
}

void on_window_object_cleared(WebKitScriptWorld*, WebKitWebPage* page, WebKitFrame* frame,
                              gpointer) {
  if (!webkit_frame_is_main_frame(frame)) return;  // frames get nothing of their own
  PageState& state = g_pages[webkit_web_page_get_id(page)];
  state.reset();  // a new document: whatever the last one had is gone
  state.main_frame = WEBKIT_FRAME(g_object_ref(frame));
  if (is_application_page(webkit_frame_get_uri(frame)) && document_origin_is_application(frame)) {
    install(page, frame, state);
  }
}

gboolean on_page_message(WebKitWebPage* page, WebKitUserMessage* message, gpointer) {
  if (g_strcmp0(webkit_user_message_get_name(message), protocol::kEventMessage) != 0) {
    return FALSE;
  }
  auto found = g_pages.find(webkit_web_page_get_id(page));
  GVariant* params = webkit_user_message_get_parameters(message);
  if (found == g_pages.end() || found->second.deliver == nullptr || params == nullptr ||
      !g_variant_is_of_type(params, G_VARIANT_TYPE(protocol::kEventFormat))) {
    return TRUE;
  }
  JSCValue* deliver = found->second.deliver;
  JSCContext* context = jsc_value_get_context(deliver);
  if (!is_current(found->second, context)) return TRUE;  // not for this document
  const char* text = nullptr;
  g_variant_get(params, "(&s)", &text);
  JSCValue* event = jsc_value_new_from_json(context, text);
  if (event != nullptr) {
    JSCValue* result = jsc_value_function_call(deliver, JSC_TYPE_VALUE, event, G_TYPE_NONE);
    if (result != nullptr) g_object_unref(result);
    g_object_unref(event);
  }
  jsc_context_clear_exception(context);
  return TRUE;
}

void on_page_gone(gpointer, GObject* page) {
  // The page object is being finalized: only its id is read.
  auto found = g_pages.find(webkit_web_page_get_id(reinterpret_cast<WebKitWebPage*>(page)));
  if (found == g_pages.end()) return;
  found->second.reset();
  g_pages.erase(found);
}

void on_page_created(WebKitWebProcessExtension*, WebKitWebPage* page, gpointer) {
  g_signal_connect(page, "user-message-received", G_CALLBACK(on_page_message), nullptr);
  g_object_weak_ref(G_OBJECT(page), on_page_gone, nullptr);
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_process_extension_initialize_with_user_data(
    WebKitWebProcessExtension* extension, const GVariant* user_data) {
  g_extension = extension;
  auto* data = const_cast<GVariant*>(user_data);
  if (data != nullptr && g_variant_is_of_type(data, G_VARIANT_TYPE(protocol::kInitFormat))) {
    const char* origin = nullptr;
    g_variant_get(data, "(&s)", &origin);
    if (auto parsed = origin_of(origin)) g_app = *parsed;
  }
  if (g_app.host.empty()) return;  // no origin: no page gets the channel
  g_signal_connect(extension, "page-created", G_CALLBACK(on_page_created), nullptr);
  g_signal_connect(webkit_script_world_get_default(), "window-object-cleared",
                   G_CALLBACK(on_window_object_cleared), nullptr);
}
