// The shell's web-process extension: the page side of the page command channel.
//
// In the main frame of a document of the application's origin, and nowhere else, it
// defines window.__hvInvoke (and the event helpers __hvListen / __hvUnlisten) before any
// page script runs, as non-writable, non-configurable properties. A call travels to the UI
// process as a WebKitUserMessage that carries the address of the frame's current document
// as WebKit knows it: the page never says who it is. A function kept from an earlier
// document (a stale reference) is refused here, before anything is sent.
//
// It also holds the process to the memory bound: a thread of its own reads the process's
// memory four times a second and, once it is past the limit the UI process gave, tells the
// UI process (through each of its pages), which ends the process; or, when the pages'
// thread is held by a script that never yields, ends it itself.

#include <fcntl.h>
#include <unistd.h>
#include <webkit/webkit-web-process-extension.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>

#include <halvora/window_shell/web_extension/page_helper_script.h>

#include "channel_protocol.h"
#include "process_memory.h"
#include "toolkit/owned.h"

namespace {

namespace protocol = halvora::shell::channel_protocol;
using halvora::shell::gtk::Owned;

WebKitWebProcessExtension* g_extension = nullptr;

// The application's origin, from the UI process.
struct Origin {
  std::string scheme;
  std::string host;
  int port = -1;
};
Origin g_app;
std::string g_app_origin;  // serialised, as a document's `origin` reads

int default_port(const std::string& scheme) {
  if (scheme == "https") return 443;
  if (scheme == "http") return 80;
  return -1;
}

std::optional<Origin> origin_of(const char* uri) {
  if (uri == nullptr) return std::nullopt;
  g_autoptr(GUri) parsed = g_uri_parse(uri, G_URI_FLAGS_NONE, nullptr);
  if (parsed == nullptr) return std::nullopt;
  Origin origin;
  const char* scheme = g_uri_get_scheme(parsed);
  const char* host = g_uri_get_host(parsed);
  origin.scheme = scheme != nullptr ? scheme : "";
  origin.host = host != nullptr ? host : "";
  origin.port = g_uri_get_port(parsed);
  for (char& c : origin.scheme) c = g_ascii_tolower(c);
  for (char& c : origin.host) c = g_ascii_tolower(c);
  if (origin.port == -1) origin.port = default_port(origin.scheme);
  return origin;
}

// The same rule as config::has_origin_of (scheme, host and port), written again with GLib's
// parser: this module links none of the shell's libraries (see its CMakeLists.txt).
bool has_application_origin(const char* uri) {
  auto origin = origin_of(uri);
  return origin && !origin->host.empty() && origin->scheme == g_app.scheme &&
         origin->host == g_app.host && origin->port == g_app.port;
}

// What the frame's current document is, as the browser holds it: its security origin
// serialised ("null" when opaque) and its own address. Read in a script world of the
// extension's own, which shares the document but none of the page's script objects, so
// nothing a page script does to `origin` or `document` changes the answer.
struct DocumentIdentity {
  std::string origin;
  std::string url;
};

WebKitScriptWorld* identity_world() {
  static WebKitScriptWorld* world = webkit_script_world_new();
  return world;
}

std::optional<DocumentIdentity> document_identity(WebKitFrame* frame) {
  g_autoptr(JSCContext) context =
      webkit_frame_get_js_context_for_script_world(frame, identity_world());
  if (context == nullptr) return std::nullopt;
  auto read = [&](const char* expression) -> std::optional<std::string> {
    g_autoptr(JSCValue) value = jsc_context_evaluate(context, expression, -1);
    std::optional<std::string> text;
    if (value != nullptr && jsc_value_is_string(value)) {
      g_autofree char* chars = jsc_value_to_string(value);
      text = chars;
    }
    jsc_context_clear_exception(context);
    return text;
  };
  auto origin = read("self.origin");
  auto url = read("document.URL");
  if (!origin || !url) return std::nullopt;
  return DocumentIdentity{std::move(*origin), std::move(*url)};
}

// The one decision of who gets the channel: the main frame's current document belongs to
// the application when its security origin, not only the address WebKit shows for the
// frame, is the application's. An opaque origin ("null": a page served with a CSP
// sandbox, a sandboxed document) is nobody's, and so is a document whose own address is
// not the application's while the frame shows one that is (error pages and other
// alternate content WebKit puts in place of a failed load).
bool document_is_application_page(WebKitFrame* frame) {
  if (!has_application_origin(webkit_frame_get_uri(frame))) return false;
  auto identity = document_identity(frame);
  return identity && identity->origin == g_app_origin &&
         has_application_origin(identity->url.c_str());
}

// What the extension keeps of one page: its main frame, and the delivery function of the
// main frame's current document when that is an application page.
struct PageState {
  Owned<WebKitFrame> main_frame;
  Owned<JSCValue> deliver;  // current document only

  void reset() {
    deliver.reset();
    main_frame.reset();
  }
};
std::map<guint64, PageState> g_pages;

// True when `context` is the main frame's current document of `state`.
bool is_current(const PageState& state, JSCContext* context) {
  if (!state.main_frame || context == nullptr) return false;
  g_autoptr(JSCContext) current = webkit_frame_get_js_context(state.main_frame.get());
  return current == context;
}

void answer(JSCValue* callback, bool ok, const char* text) {
  g_autoptr(JSCValue) result =
      jsc_value_function_call(callback, G_TYPE_BOOLEAN, ok, G_TYPE_STRING, text, G_TYPE_NONE);
  // A throw in the page's own continuation is the page's; it must not stay pending here.
  jsc_context_clear_exception(jsc_value_get_context(callback));
}

void on_reply(GObject* source, GAsyncResult* result, gpointer data) {
  g_autoptr(JSCValue) callback = static_cast<JSCValue*>(data);  // the reference send() gave
  g_autoptr(GError) error = nullptr;
  g_autoptr(WebKitUserMessage) reply =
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
  // Asked again for every call: the document's origin can turn opaque after it began (a
  // sandbox applied from its response), and the UI process refuses any but the
  // application's.
  auto identity = document_identity(found->second.main_frame.get());
  g_autofree char* command_text = jsc_value_to_string(command);
  g_autofree char* json_text = jsc_value_to_string(json);
  const char* uri = webkit_frame_get_uri(found->second.main_frame.get());
  WebKitUserMessage* message = webkit_user_message_new(
      protocol::kInvokeMessage,
      g_variant_new(protocol::kInvokeFormat, command_text, json_text, uri != nullptr ? uri : "",
                    identity ? identity->origin.c_str() : "null"));
  // A reference to the page's callback, which on_reply takes over.
  webkit_web_page_send_message_to_view(page, message, nullptr, on_reply, g_object_ref(callback));
  return nullptr;
}

void define_frozen(JSCValue* object, const char* name, JSCValue* value) {
  // Neither writable nor configurable: the page can neither replace nor delete it.
  jsc_value_object_define_property_data(object, name, JSCValuePropertyFlags(0), value);
}

void install(WebKitWebPage* page, WebKitFrame* frame, PageState& state) {
  g_autoptr(JSCContext) context = webkit_frame_get_js_context(frame);
  if (context == nullptr) return;
  const guint64 page_id = webkit_web_page_get_id(page);
  g_autoptr(JSCValue) native = jsc_value_new_function_variadic(
      context, nullptr, G_CALLBACK(send), GSIZE_TO_POINTER(page_id), nullptr, G_TYPE_NONE);
  const std::string_view source = halvora::shell::web_extension::PAGE_HELPER_SCRIPT;
  g_autoptr(JSCValue) factory = jsc_context_evaluate(context, source.data(), source.size());
  g_autoptr(JSCValue) parts = nullptr;
  if (factory != nullptr && jsc_value_is_function(factory)) {
    parts = jsc_value_function_call(factory, JSC_TYPE_VALUE, native, G_TYPE_NONE);
  }
  if (parts != nullptr && jsc_value_is_array(parts)) {
    g_autoptr(JSCValue) window = jsc_context_get_global_object(context);
    const char* names[] = {"__hvInvoke", "__hvListen", "__hvUnlisten"};
    for (guint i = 0; i < 3; ++i) {
      g_autoptr(JSCValue) fn = jsc_value_object_get_property_at_index(parts, i);
      define_frozen(window, names[i], fn);
    }
    state.deliver = Owned<JSCValue>(jsc_value_object_get_property_at_index(parts, 3));
  }
  jsc_context_clear_exception(context);
}

void on_window_object_cleared(WebKitScriptWorld*, WebKitWebPage* page, WebKitFrame* frame,
                              gpointer) {
  if (!webkit_frame_is_main_frame(frame)) return;  // frames get nothing of their own
  PageState& state = g_pages[webkit_web_page_get_id(page)];
  state.reset();  // a new document: whatever the last one had is gone
  state.main_frame = Owned<WebKitFrame>::ref(frame);
  if (document_is_application_page(frame)) install(page, frame, state);
}

gboolean on_page_message(WebKitWebPage* page, WebKitUserMessage* message, gpointer) {
  if (g_strcmp0(webkit_user_message_get_name(message), protocol::kEventMessage) != 0) {
    return FALSE;
  }
  auto found = g_pages.find(webkit_web_page_get_id(page));
  GVariant* params = webkit_user_message_get_parameters(message);
  if (found == g_pages.end() || !found->second.deliver || params == nullptr ||
      !g_variant_is_of_type(params, G_VARIANT_TYPE(protocol::kEventFormat))) {
    return TRUE;
  }
  JSCValue* deliver = found->second.deliver.get();
  JSCContext* context = jsc_value_get_context(deliver);
  if (!is_current(found->second, context)) return TRUE;  // not for this document
  const char* recipients_text = nullptr;
  const char* payload_text = nullptr;
  g_variant_get(params, "(&s&s)", &recipients_text, &payload_text);
  // One payload object for every listener of the event, as one DOM event is for its
  // listeners: read once, however many listen.
  g_autoptr(JSCValue) recipients = jsc_value_new_from_json(context, recipients_text);
  g_autoptr(JSCValue) payload = jsc_value_new_from_json(context, payload_text);
  jsc_context_clear_exception(context);
  if (recipients != nullptr && payload != nullptr && jsc_value_is_array(recipients)) {
    g_autoptr(JSCValue) length = jsc_value_object_get_property(recipients, "length");
    const guint count = length != nullptr ? static_cast<guint>(jsc_value_to_int32(length)) : 0;
    for (guint i = 0; i < count; ++i) {
      g_autoptr(JSCValue) event = jsc_value_object_get_property_at_index(recipients, i);
      if (jsc_value_is_object(event)) {
        jsc_value_object_set_property(event, "payload", payload);
        g_autoptr(JSCValue) result =
            jsc_value_function_call(deliver, JSC_TYPE_VALUE, event, G_TYPE_NONE);
      }
      // A listener's throw is the page's; the next listener still gets the event.
      jsc_context_clear_exception(context);
    }
  }
  return TRUE;
}

// Every page of this process, by id, whatever its origin: each is told when the process
// is past its memory limit. Changed on the main thread; read by the memory watch too.
std::mutex g_all_pages_lock;
std::set<guint64> g_all_pages;
// Whether the page's thread has taken the memory watch's message.
std::atomic<bool> g_memory_told = false;

std::set<guint64> all_pages() {
  const std::lock_guard hold(g_all_pages_lock);
  return g_all_pages;
}

void on_page_gone(gpointer, GObject* page) {
  // The page object is being finalized: only its id is read.
  const guint64 id = webkit_web_page_get_id(reinterpret_cast<WebKitWebPage*>(page));
  {
    const std::lock_guard hold(g_all_pages_lock);
    g_all_pages.erase(id);
  }
  auto found = g_pages.find(id);
  if (found == g_pages.end()) return;
  g_pages.erase(found);
}

void on_page_created(WebKitWebProcessExtension*, WebKitWebPage* page, gpointer) {
  {
    const std::lock_guard hold(g_all_pages_lock);
    g_all_pages.insert(webkit_web_page_get_id(page));
  }
  g_object_weak_ref(G_OBJECT(page), on_page_gone, nullptr);
  // Only pages of a process that knows the application's origin get the channel.
  if (g_app.host.empty()) return;
  g_signal_connect(page, "user-message-received", G_CALLBACK(on_page_message), nullptr);
}

// Main thread, once: each page's view hears that the process is past its limit.
gboolean tell_over_memory_limit(gpointer) {
  g_memory_told = true;
  for (const guint64 id : all_pages()) {
    WebKitWebPage* page = webkit_web_process_extension_get_page(g_extension, id);
    if (page == nullptr) continue;
    webkit_web_page_send_message_to_view(
        page, webkit_user_message_new(protocol::kMemoryOverLimitMessage, nullptr), nullptr, nullptr,
        nullptr);
  }
  return G_SOURCE_REMOVE;
}

std::optional<std::uint64_t> own_anonymous_bytes() {
  std::ifstream file("/proc/self/status");
  if (!file) return std::nullopt;
  const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  return halvora::shell::process_memory::anonymous_bytes(text);
}

// The page's thread has not taken the message: a script that never yields holds it, and
// may go on taking memory until the machine has none. Nothing else would end it (WebKit's
// own check runs on that thread too), so the process ends itself, from this thread, after
// noting for the UI process which pages went for want of memory.
[[noreturn]] void end_for_memory(const std::string& notes_prefix) {
  if (!notes_prefix.empty()) {
    for (const guint64 id : all_pages()) {
      const std::string note = notes_prefix + std::to_string(id);
      const int fd = ::open(note.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
      if (fd >= 0) ::close(fd);
    }
  }
  ::_exit(EXIT_FAILURE);
}

// Off the main thread, for the life of the process: a page's script (and the frames it
// draws) never waits for a check. The UI process is told once; it ends the process, and
// WebKit's own slower check stays behind it should that message not get through.
void watch_memory(std::uint64_t limit, std::string notes_prefix) {
  std::thread([limit, notes_prefix = std::move(notes_prefix)] {
    for (;;) {
      std::this_thread::sleep_for(std::chrono::milliseconds(250));
      const auto held = own_anonymous_bytes();
      if (!held) return;  // no counters to read: WebKit's own check is the bound
      if (*held > limit) {
        // The default main context: the page's thread, which sends WebKit's messages.
        g_idle_add_full(G_PRIORITY_HIGH, tell_over_memory_limit, nullptr, nullptr);
        std::this_thread::sleep_for(std::chrono::milliseconds(protocol::kMemoryGraceMs));
        if (!g_memory_told) end_for_memory(notes_prefix);
        return;
      }
    }
  }).detach();
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_process_extension_initialize_with_user_data(
    WebKitWebProcessExtension* extension, const GVariant* user_data) {
  g_extension = extension;
  auto* data = const_cast<GVariant*>(user_data);
  guint64 memory_limit = 0;
  std::string memory_notes_prefix;
  if (data != nullptr && g_variant_is_of_type(data, G_VARIANT_TYPE(protocol::kInitFormat))) {
    const char* origin = nullptr;
    const char* notes_prefix = nullptr;
    g_variant_get(data, "(&st&s)", &origin, &memory_limit, &notes_prefix);
    memory_notes_prefix = notes_prefix;
    if (auto parsed = origin_of(origin)) {
      g_app = *parsed;
      g_app_origin = origin;
    }
  }
  g_signal_connect(extension, "page-created", G_CALLBACK(on_page_created), nullptr);
  if (memory_limit > 0) watch_memory(memory_limit, std::move(memory_notes_prefix));
  if (g_app.host.empty()) return;  // no origin: no page gets the channel
  g_signal_connect(webkit_script_world_get_default(), "window-object-cleared",
                   G_CALLBACK(on_window_object_cleared), nullptr);
}
