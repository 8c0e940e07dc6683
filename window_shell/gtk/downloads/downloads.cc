/*
 * Turns WebKit's download signals into one request event and one finished event for the shell's
 * handler. Attaching listens on the view's network session and picks out the view's own downloads;
 * each gets a state record and three signal handlers. The destination signal sends the request
 * with a reply object, whose answer either sets the destination and starts progress tracking or
 * cancels. A failure is only recorded, and the closing "finished" signal reports it. The stage in
 * the state record ties these steps together: it lets only the first answer count and keeps
 * refused downloads from being reported.
 */
#include "downloads/downloads.h"

#include <atomic>
#include <memory>
#include <string>
#include <system_error>

#include "downloads/download_progress.h"
#include "toolkit/guarded.h"
#include "toolkit/signals.h"
#include "web_view/handles.h"

namespace halvora::shell::gtk {
namespace {

constexpr const char* kStateKey = "halvora-download-state";

// What the backend knows of one download, kept on the WebKitDownload itself.
struct DownloadState {
  // Starts at asking and moves once, to going_ahead or refused; "finished" sets ended from
  // whichever stage it finds. An answer has an effect only while the stage is asking.
  enum class Stage { asking, going_ahead, refused, ended };
  DownloadId id = 0;
  Stage stage = Stage::asking;
  std::string suggested_name;
  bool cancelled = false;
  std::string error;  // set by the "failed" signal
  bool failed = false;
};

DownloadState* state_of(WebKitDownload* download) {
  return static_cast<DownloadState*>(g_object_get_data(G_OBJECT(download), kStateKey));
}

// Counts up from 1 across all views of the process, so the 0 a fresh DownloadState holds is never
// a real id until the counter wraps.
DownloadId next_download_id() {
  static std::atomic<DownloadId> next{1};
  return next.fetch_add(1);
}

std::string download_url(WebKitDownload* download) {
  WebKitURIRequest* request = webkit_download_get_request(download);
  const char* uri = request != nullptr ? webkit_uri_request_get_uri(request) : nullptr;
  return uri != nullptr ? uri : "";
}

// The desktop may have no download folder configured. The current folder then stands in, and if
// that cannot be read either, the path is empty and the proposal is a bare file name.
std::filesystem::path download_folder() {
  const char* folder = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
  if (folder != nullptr && *folder != '\0') return folder;
  std::error_code ignored;
  return std::filesystem::current_path(ignored);
}

// The Content-Length of the response when it counts the bytes written: not for a
// content-encoded body, whose decoded size differs from the length sent.
std::optional<std::uint64_t> announced_length(WebKitDownload* download) {
  WebKitURIResponse* response = webkit_download_get_response(download);
  if (response == nullptr) return std::nullopt;
  SoupMessageHeaders* headers = webkit_uri_response_get_http_headers(response);
  if (headers == nullptr) return std::nullopt;
  const char* encoding = soup_message_headers_get_one(headers, "Content-Encoding");
  // With gzip, for example, 1000 bytes sent may become 4000 written, so the length would mislead.
  // "identity" means the body is sent as it is.
  if (encoding != nullptr && g_ascii_strcasecmp(encoding, "identity") != 0) return std::nullopt;
  const goffset length = soup_message_headers_get_content_length(headers);
  // The length reads as 0 both for an empty body and for one with no declared length, such as a
  // chunked one. The encoding tells them apart: only a declared 0 is returned as 0.
  if (soup_message_headers_get_encoding(headers) != SOUP_ENCODING_CONTENT_LENGTH) {
    return std::nullopt;
  }
  return static_cast<std::uint64_t>(length);
}

void call_handler(const std::shared_ptr<DownloadHandler>& handler, WebKitWebView* view,
                  const DownloadEvent& event) {
  if (!*handler) return;
  WebViewHandle handle(view);
  guarded([&] { (*handler)(handle, event); });
}

// The shell's answer to one download's request; holds the download until answered.
class GtkDownloadReply final : public DownloadReply {
 public:
  // Takes a reference to the download, so it outlives a long wait for the answer. The view is
  // needed only for showing progress and is looked up again then.
  GtkDownloadReply(WebKitDownload* download, WebKitWebView* view)
      : download_(Owned<WebKitDownload>::ref(download)),
        view_(std::make_shared<WeakObject>(view)) {}
  ~GtkDownloadReply() override {
    refuse();  // dropped unanswered: refused (no effect once answered)
  }
  GtkDownloadReply(const GtkDownloadReply&) = delete;
  GtkDownloadReply& operator=(const GtkDownloadReply&) = delete;

  void go_ahead(const std::filesystem::path& destination) override {
    DownloadState* state = state_of(download_.get());
    // Covers a second answer and also one that comes after the download has ended by itself.
    if (state == nullptr || state->stage != DownloadState::Stage::asking) return;
    state->stage = DownloadState::Stage::going_ahead;
    // The user was asked about replacing an existing file by the save dialog.
    webkit_download_set_allow_overwrite(download_.get(), TRUE);
    webkit_download_set_destination(download_.get(), destination.c_str());
    // The view may have closed while the user was choosing; the download then goes on without a
    // progress row.
    if (Owned<WebKitWebView> view = view_->get<WebKitWebView>()) {
      track_download_progress(view.get(), download_.get(), state->suggested_name);
    }
  }

  void refuse() override {
    DownloadState* state = state_of(download_.get());
    if (state == nullptr || state->stage != DownloadState::Stage::asking) return;
    // Set before cancelling, because the cancel leads to "finished", whose handler must find the
    // stage refused to stay silent.
    state->stage = DownloadState::Stage::refused;
    webkit_download_cancel(download_.get());
  }

 private:
  Owned<WebKitDownload> download_;
  std::shared_ptr<WeakObject> view_;
};

void on_download_started(const std::shared_ptr<DownloadHandler>& handler,
                         const std::shared_ptr<WeakObject>& weak_view, WebKitDownload* download) {
  auto* state = new DownloadState;
  state->id = next_download_id();
  // The download owns its state and frees it when it is itself destroyed, so handlers and replies
  // that hold the download can use the pointer.
  g_object_set_data_full(G_OBJECT(download), kStateKey, state,
                         [](gpointer data) { delete static_cast<DownloadState*>(data); });

  // Answered later: the signal returns at once, the shell sets the destination (or
  // cancels) when the user has chosen in the save dialog.
  connect<gboolean(WebKitDownload*, const char*)>(
      download, "decide-destination",
      [handler, weak_view](WebKitDownload* d, const char* suggested) -> gboolean {
        DownloadState* state = state_of(d);
        Owned<WebKitWebView> v = weak_view->get<WebKitWebView>();
        if (!v || state == nullptr) {
          // With the view gone there is nobody to ask. Marking the download refused keeps the
          // cancel from being reported as an ended download.
          if (state != nullptr) state->stage = DownloadState::Stage::refused;
          webkit_download_cancel(d);
          return TRUE;
        }
        // Stored before the handler runs, since the handler may answer at once and go_ahead reads
        // the name for the progress row.
        state->suggested_name = suggested != nullptr ? suggested : "";
        DownloadEvent event =
            DownloadRequested{state->id, download_url(d),
                              propose_destination(download_folder(), state->suggested_name),
                              std::make_shared<GtkDownloadReply>(d, v.get())};
        // If the handler keeps no copy of the reply, or is empty, the last reference goes with the
        // event when this function returns, and the reply's destructor refuses the download.
        call_handler(handler, v.get(), event);
        return TRUE;
      });

  // Only records the outcome: WebKit emits "finished" after "failed", and the event is sent from
  // there.
  connect<void(WebKitDownload*, GError*)>(download, "failed", [](WebKitDownload* d, GError* error) {
    DownloadState* state = state_of(d);
    if (state == nullptr) return;
    state->failed = true;
    state->cancelled =
        g_error_matches(error, WEBKIT_DOWNLOAD_ERROR, WEBKIT_DOWNLOAD_ERROR_CANCELLED_BY_USER);
    state->error = error != nullptr && error->message != nullptr ? error->message : "";
  });

  connect<void(WebKitDownload*)>(download, "finished", [handler, weak_view](WebKitDownload* d) {
    DownloadState* state = state_of(d);
    if (state == nullptr) return;
    // Kept before it is overwritten, because both the silence for refused downloads and the
    // success flag depend on how far the download had come.
    const DownloadState::Stage stage = state->stage;
    state->stage = DownloadState::Stage::ended;
    // A refused download is over for the shell already.
    if (stage == DownloadState::Stage::refused || stage == DownloadState::Stage::ended) return;
    Owned<WebKitWebView> v = weak_view->get<WebKitWebView>();
    if (!v) return;
    DownloadFinished finished;
    finished.id = state->id;
    finished.url = download_url(d);
    if (const char* destination = webkit_download_get_destination(d)) {
      finished.path = std::filesystem::path(destination);
    }
    // A download that ends while still asking is reported too, but never as a success, even if no
    // failure was recorded.
    finished.success = !state->failed && stage == DownloadState::Stage::going_ahead;
    finished.cancelled = state->cancelled;
    finished.error = state->error;
    finished.bytes.received = webkit_download_get_received_data_length(d);
    finished.bytes.announced = announced_length(d);
    call_handler(handler, v.get(), finished);
  });
}

}  // namespace

// Only the last part of the suggestion is used, so "../a/report.pdf" becomes "report.pdf" inside
// the folder, and "a/" or ".." becomes "download". Nothing is created here; the result is just a
// free name at the time of the call.
std::filesystem::path propose_destination(const std::filesystem::path& folder,
                                          const std::string& suggested) {
  std::string name = std::filesystem::path(suggested).filename().string();
  if (name.empty() || name == "." || name == "..") name = "download";
  std::error_code ignored;
  std::filesystem::path candidate = folder / name;
  // A failed check counts as not existing, so an unreadable folder yields the plain name, and the
  // loop below ends on an error as well.
  if (!std::filesystem::exists(candidate, ignored)) return candidate;
  // Splitting at the first dot keeps double extensions whole: "archive.tar.gz" splits at 7 into
  // "archive" and ".tar.gz", giving "archive (1).tar.gz", then "archive (2).tar.gz". Without a dot
  // the number goes at the end, as in "notes (1)".
  const std::size_t dot = name.find('.');
  const std::string stem = name.substr(0, dot);
  const std::string rest = dot == std::string::npos ? std::string() : name.substr(dot);
  for (unsigned n = 1;; ++n) {
    candidate = folder / (stem + " (" + std::to_string(n) + ")" + rest);
    if (!std::filesystem::exists(candidate, ignored)) return candidate;
  }
}

void attach_download_handling(WebKitWebView* view, DownloadHandler handler) {
  auto shared_handler = std::make_shared<DownloadHandler>(std::move(handler));
  auto weak_view = std::make_shared<WeakObject>(view);
  WebKitNetworkSession* session = webkit_web_view_get_network_session(view);

  connect<void(WebKitNetworkSession*, WebKitDownload*)>(
      session, "download-started",
      [shared_handler, weak_view](WebKitNetworkSession*, WebKitDownload* download) {
        Owned<WebKitWebView> mine = weak_view->get<WebKitWebView>();
        // Views can share a session, and its signal fires for the downloads of them all. Without
        // this test a download would reach the handlers of other views too.
        if (mine && webkit_download_get_web_view(download) == mine.get()) {
          on_download_started(shared_handler, weak_view, download);
        }
      });
}

}  // namespace halvora::shell::gtk
