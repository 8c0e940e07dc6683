/*
 * Follows the downloads a web view starts and consults one handler at two points. The session's
 * download-started signal hooks three more signals onto each download of that view:
 * decide-destination builds a proposed path and lets the handler change or refuse it, failed
 * leaves a mark on the download, and finished turns that mark into the reported result. Closures
 * that need the view hold it weakly, so they do nothing for the handler once it is gone.
 */
#include "gtk_downloads.h"

#include <memory>
#include <string>
#include <system_error>

#include "gtk_handles.h"
#include "guarded.h"
#include "signals.h"

namespace halvora::shell::gtk {
namespace {

constexpr const char* kFailedKey = "halvora-download-failed";

std::string download_url(WebKitDownload* download) {
  WebKitURIRequest* request = webkit_download_get_request(download);
  const char* uri = request != nullptr ? webkit_uri_request_get_uri(request) : nullptr;
  return uri != nullptr ? uri : "";
}

std::filesystem::path download_folder() {
  const char* folder = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
  if (folder != nullptr && *folder != '\0') return folder;
  std::error_code ignored;
  // Without a configured download directory the working directory serves. This overload does not
  // throw but returns an empty path on error, which leaves a bare file name as the proposal.
  return std::filesystem::current_path(ignored);
}

bool call_handler(const std::shared_ptr<DownloadHandler>& handler, WebKitWebView* view,
                  DownloadEvent& event) {
  // An unset handler counts as a refusal, so a requested download is then cancelled.
  if (!*handler) return false;
  WebViewHandle handle(view);
  return guarded([&] { return (*handler)(handle, event); }, false);
}

}  // namespace

std::filesystem::path propose_destination(const std::filesystem::path& folder,
                                          const std::string& suggested) {
  // Keeps the last path component only: "../../a.txt" becomes "a.txt", while "docs/" has none and
  // falls back to "download" below.
  std::string name = std::filesystem::path(suggested).filename().string();
  if (name.empty() || name == "." || name == "..") name = "download";
  std::error_code ignored;
  std::filesystem::path candidate = folder / name;
  if (!std::filesystem::exists(candidate, ignored)) return candidate;
  // "data.tar.gz" splits into "data" and ".tar.gz", giving "data (1).tar.gz", then "data
  // (2).tar.gz". "README" has no dot, so its number goes at the end.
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
        auto* mine = static_cast<WebKitWebView*>(weak_view->get());
        if (mine == nullptr) return;
        // A session can serve several views, and this signal fires for all of them; another view's
        // download gets no handlers here.
        const bool ours = webkit_download_get_web_view(download) == mine;
        g_object_unref(mine);
        if (!ours) return;

        connect<gboolean(WebKitDownload*, const char*)>(
            download, "decide-destination",
            [shared_handler, weak_view](WebKitDownload* d, const char* suggested) -> gboolean {
              auto* v = static_cast<WebKitWebView*>(weak_view->get());
              if (v == nullptr) {
                webkit_download_cancel(d);
                return TRUE;
              }
              DownloadEvent event = DownloadRequested{
                  download_url(d),
                  propose_destination(download_folder(), suggested != nullptr ? suggested : "")};
              const bool go_ahead = call_handler(shared_handler, v, event);
              g_object_unref(v);
              if (!go_ahead) {
                webkit_download_cancel(d);
                return TRUE;
              }
              // Read only after the handler has run, because it works on this same event and may
              // have changed the destination. The event must still hold a DownloadRequested.
              const auto& requested = std::get<DownloadRequested>(event);
              // The destination was chosen in a dialog that already asked about
              // replacing an existing file.
              webkit_download_set_allow_overwrite(d, TRUE);
              webkit_download_set_destination(d, requested.destination.c_str());
              return TRUE;
            });

        connect<void(WebKitDownload*, GError*)>(download, "failed", [](WebKitDownload* d, GError*) {
          g_object_set_data(G_OBJECT(d), kFailedKey, GINT_TO_POINTER(1));
        });

        connect<void(WebKitDownload*)>(
            download, "finished", [shared_handler, weak_view](WebKitDownload* d) {
              auto* v = static_cast<WebKitWebView*>(weak_view->get());
              if (v == nullptr) return;
              DownloadFinished finished;
              finished.url = download_url(d);
              if (const char* destination = webkit_download_get_destination(d)) {
                finished.path = std::filesystem::path(destination);
              }
              // WebKit emits finished after failed as well, so success has to be read from the
              // mark; a cancelled download counts as failed too.
              finished.success = g_object_get_data(G_OBJECT(d), kFailedKey) == nullptr;
              DownloadEvent event = std::move(finished);
              call_handler(shared_handler, v, event);
              g_object_unref(v);
            });
      });
}

}  // namespace halvora::shell::gtk
