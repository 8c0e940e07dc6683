#include "web_view/channel.h"

#include <unistd.h>

#include <utility>

#include <halvora/base/diagnostics.h>

#include "toolkit/guarded.h"
#include "toolkit/signals.h"
#include "web_context/memory_notes.h"
#include "web_context/web_context.h"
#include "web_extension/channel_protocol.h"
#include "web_view/web_view_owner.h"

namespace halvora::shell::gtk {
namespace {

namespace protocol = channel_protocol;

std::string executable_directory() {
  char path[4096];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return ".";
  path[n] = '\0';
  g_autofree gchar* dir = g_path_get_dirname(path);
  return dir;
}

}  // namespace

std::string web_extension_directory() {
  const std::string joined = executable_directory() + "/" + HALVORA_WEB_EXTENSION_RELATIVE_DIR;
  g_autofree gchar* canonical = g_canonicalize_filename(joined.c_str(), nullptr);
  return canonical;
}

GtkChannel::GtkChannel(GtkApplication* app, const config::ShellConfig& config,
                       ExternalOpener& opener, DeepLinks& deep_links)
    : config_(config), dispatcher_(config, table_) {
  events_.set_deliver([this](const commands::Delivery& delivery) { deliver(delivery); });
  ChannelEnvironment environment{app, config, opener, deep_links, views_, resources_, events_};
  build_command_table(table_, environment, keep_alive_);
}

void GtkChannel::setup_web_context(WebKitWebContext* context) {
  const std::string directory = web_extension_directory();
  if (!g_file_test((directory + "/libhalvora-web-extension.so").c_str(), G_FILE_TEST_EXISTS)) {
    // Without it pages have no channel; the rest of the shell works as before.
    diagnostic("Sayfa komut kanali eklentisi bulunamadi: ", directory);
    return;
  }
  // The web process runs in a sandbox that shows only system folders: without this the
  // extension is silently not loaded.
  webkit_web_context_add_path_to_sandbox(context, directory.c_str(), TRUE);
  // Where a web process that must end itself for want of memory notes which pages went.
  if (const auto& notes = memory_notes_folder()) {
    webkit_web_context_add_path_to_sandbox(context, notes->c_str(), FALSE);
  }
  const std::string origin(config_.front_end_url.origin());
  connect<void(WebKitWebContext*)>(
      context, "initialize-web-process-extensions", [directory, origin](WebKitWebContext* c) {
        webkit_web_context_set_web_process_extensions_directory(c, directory.c_str());
        webkit_web_context_set_web_process_extensions_initialization_user_data(
            c, g_variant_new(protocol::kInitFormat, origin.c_str(),
                             static_cast<guint64>(web_process_memory_limit_bytes()),
                             memory_note_prefix().c_str()));
      });
}

void GtkChannel::attach(const std::string& label, GtkWindow* window, WebKitWebView* view) {
  views_.add(label, window);
  // Application pages stay out of the back/forward cache. A document restored from it is
  // not announced to the extension again (no new window object) while its listeners here
  // went with the commit that replaced it: its events would never arrive and its calls
  // would be refused as stale. Without the cache, going back loads the page afresh and
  // its scripts listen again.
  webkit_settings_set_enable_page_cache(webkit_web_view_get_settings(view), FALSE);
  ViewState* state = state_of(view);
  if (state == nullptr) return;  // not a window's view: no page of it calls
  // The channel's part of the view's owner: the page's calls, and each new document, whose
  // listeners of the last one are gone with it.
  state->on_page_message = [this, label](WebKitWebView* v, WebKitUserMessage* m) {
    if (g_strcmp0(webkit_user_message_get_name(m), protocol::kInvokeMessage) != 0) return false;
    on_message(v, label, m);
    return true;
  };
  state->on_document_committed = [this, label](WebKitWebView* v) {
    events_.forget_web_view(label);
    // An HTTP response has a status; content WebKit was handed (an error page put in
    // place of a failed load, alternate HTML) has none.
    WebKitWebResource* main = webkit_web_view_get_main_resource(v);
    WebKitURIResponse* response =
        main != nullptr ? webkit_web_resource_get_response(main) : nullptr;
    if (ViewState* s = state_of(v)) {
      s->document_not_loaded =
          response == nullptr || webkit_uri_response_get_status_code(response) == 0;
    }
  };
}

void GtkChannel::on_message(WebKitWebView* view, const std::string& label,
                            WebKitUserMessage* message) {
  // The message is kept until the answer has gone out.
  commands::Reply reply = [kept = Owned<WebKitUserMessage>::ref(message)](
                              Result<commands::Json> answer) {
    const commands::EncodedAnswer encoded = commands::encode_answer(answer);
    webkit_user_message_send_reply(
        kept.get(), webkit_user_message_new(
                        protocol::kReplyMessage,
                        g_variant_new(protocol::kReplyFormat, encoded.ok, encoded.text.c_str())));
  };
  GVariant* params = webkit_user_message_get_parameters(message);
  if (params == nullptr || !g_variant_is_of_type(params, G_VARIANT_TYPE(protocol::kInvokeFormat))) {
    reply(fail("the call could not be read"));
    return;
  }
  const char* command = nullptr;
  const char* args = nullptr;
  const char* page = nullptr;
  const char* origin = nullptr;
  g_variant_get(params, "(&s&s&s&s)", &command, &args, &page, &origin);
  // The page's address comes from WebKit's frame, in the extension; the labels are those
  // of the web view the message arrived on.
  const ViewState* state = state_of(view);
  const bool not_loaded = state != nullptr && state->document_not_loaded;
  commands::Call call{command, args, label, label, page, not_loaded ? "null" : origin};
  dispatcher_.dispatch(call, std::move(reply));
}

void GtkChannel::deliver(const commands::Delivery& delivery) {
  Owned<WebKitWebView> view = views_.view(delivery.web_view_label);
  if (!view || !delivery.payload) return;
  const std::string recipients =
      delivery.recipients.dump(-1, ' ', false, commands::Json::error_handler_t::replace);
  // The payload's text is lent to the message, not copied: every web view's message of one
  // emit reads the same bytes, freed with the last of them.
  auto* kept = new std::shared_ptr<const std::string>(delivery.payload);
  g_autoptr(GBytes) bytes = g_bytes_new_with_free_func(
      (*kept)->c_str(), (*kept)->size() + 1,
      [](gpointer data) { delete static_cast<std::shared_ptr<const std::string>*>(data); }, kept);
  GVariant* payload = g_variant_new_from_bytes(G_VARIANT_TYPE_STRING, bytes, TRUE);
  GVariant* parts[] = {g_variant_new_string(recipients.c_str()), payload};
  webkit_web_view_send_message_to_page(
      view.get(), webkit_user_message_new(protocol::kEventMessage, g_variant_new_tuple(parts, 2)),
      nullptr, nullptr, nullptr);
}

}  // namespace halvora::shell::gtk
