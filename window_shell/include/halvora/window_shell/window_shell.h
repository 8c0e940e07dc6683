#pragma once
// The window shell: the small platform layer between the shell's logic and a real
// toolkit. The shell's own code (src/lib) talks to nothing else; a backend (GTK 4 +
// WebKitGTK today, AppKit + WKWebView later) implements these classes, and unit tests
// drive the shell with a recording fake of them.
//
// Contract for every backend:
//  - Every handler and callback named here is called on the main thread, one at a time,
//    and never re-entered from inside the same handler: no operation runs a nested
//    event loop (dialogs answer through a completion called later).
//  - Operations are main-thread only unless their comment says "any thread".
//  - Every operation except the window lookup returns success or an Error with a
//    printable text; no exception ever crosses this boundary, in either direction:
//    handlers installed by the shell must not throw, and backends must not either.
//  - Handles (App, Window, WebView) may outlive the object they stand for. Once the
//    window is closed, operations on its handles fail with an Error; they never crash.
//    A handle may be copied to, used on and destroyed on any thread.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <halvora/config/shell_config.h>
#include <halvora/url/url.h>
#include <halvora/window_shell/result.h>

namespace halvora::shell {

struct Size {
  int width = 0;
  int height = 0;
};

class App;
class WebView;

// ---------------------------------------------------------------------------------------
// Web view events and the handlers the shell attaches to them.

enum class NavigationDecision { allow, deny };

// What the page asked for with window.open or a link target. Informational only.
struct WindowFeatures {
  std::optional<int> x, y, width, height;
};

enum class NewWindowResponse {
  allow,  // let the web view open its default new window (a backend may refuse this)
  deny,   // no window opens; from the page's side the window simply did not open
};

// Downloads. Each download has its own identity, `DownloadId`, given by the backend and
// never reused while the process runs; two downloads of one address have two ids. Every
// download is first reported as DownloadRequested and, unless the shell refused it, later
// as DownloadFinished with the same id, exactly once.
using DownloadId = std::uint64_t;

// The answer to one DownloadRequested event. The backend holds the download's start (its
// data may arrive meanwhile, but nothing is written) until the shell answers; the shell may
// answer inside the handler or at any later time, e.g. when a save dialog it opened has
// closed. Main thread only, destruction included. Only the first answer counts; answers to a
// download that has already ended are ignored. A reply dropped unanswered refuses the download.
class DownloadReply {
 public:
  virtual ~DownloadReply() = default;
  // Go ahead and write the download to `destination`, replacing a file there (the shell
  // has asked the user about replacing it). The backend may create files of its own next
  // to `destination` while the download runs (WebKit adds ".wkdownload").
  virtual void go_ahead(const std::filesystem::path& destination) = 0;
  // Cancel the download. Nothing is written, and no DownloadFinished event follows.
  virtual void refuse() = 0;
};

// A download is about to start. `proposed` is the backend's proposal for its place: the
// user's download folder joined with the suggested file name, made unique with " (N)"
// before the first dot.
struct DownloadRequested {
  DownloadId id = 0;
  std::string url;
  std::filesystem::path proposed;
  std::shared_ptr<DownloadReply> reply;  // never null
};

// How many bytes a download has written so far, and how many the response announced
// (Content-Length of an unencoded body; nullopt when none was announced or the body was
// content-encoded, so the two cannot be compared). A backend shows its own progress
// indication from the same data; the shell needs only the final counts.
struct DownloadBytes {
  std::uint64_t received = 0;
  std::optional<std::uint64_t> announced;
};

// A download the shell let go ahead has ended (or one still waiting for its answer failed).
// `success` is the backend's view; a body shorter than announced is the shell's to
// recognise from `bytes`. `cancelled` is true when the user or the shell cancelled it,
// `error` the backend's text for any other failure.
struct DownloadFinished {
  DownloadId id = 0;
  std::string url;
  std::optional<std::filesystem::path> path;  // the file written, when there is one
  bool success = false;
  bool cancelled = false;
  std::string error;
  DownloadBytes bytes;
};

using DownloadEvent = std::variant<DownloadRequested, DownloadFinished>;

// Called before every navigation of the web view: top-level page and frames alike,
// reloads, history moves, form submissions, redirects and the shell's own navigate()
// calls; not for navigations that the web view turns into downloads. On deny the
// navigation does not happen and the page (or frame) stays where it was.
using NavigationHandler = std::function<NavigationDecision(const url::Url& target)>;

// Called for every request of the page for a new window (link targets and script
// window-open calls alike). A request whose address does not parse is denied by the
// backend without calling the handler.
using NewWindowHandler =
    std::function<NewWindowResponse(const url::Url& target, const WindowFeatures& features)>;

// Called when a download is requested (the handler answers through the event's reply, at
// once or later) and when a download it let go ahead has finished.
using DownloadHandler = std::function<void(WebView& view, const DownloadEvent& event)>;

// Called with the complete new title each time the top-level document's title changes.
using TitleChangeHandler =
    std::function<void(const std::shared_ptr<WebView>& view, std::string_view title)>;

// Completion of an evaluated script: its result converted to text ("" when the script
// yields no value or a value that has no text form).
using ScriptCompletion = std::function<void(std::string result)>;

class WebView {
 public:
  virtual ~WebView() = default;

  // Evaluates `script` in the top-level document without waiting for it.
  // Before the web view has finished loading its first page, the script is queued and
  // run when that load finishes.
  virtual Result<> evaluate_script(std::string_view script) = 0;

  // As above, and `on_done` is called at most once, on the main thread, after the
  // script has run (also when it threw; the result is then empty). Scripts queued
  // before the first page finished loading run then, but their callbacks are dropped
  // without being called.
  virtual Result<> evaluate_script(std::string_view script, ScriptCompletion on_done) = 0;

  // Asks the web view to load `target`; returns once the request is handed over.
  // Requests made one after another reach the web view in call order.
  virtual Result<> navigate(const url::Url& target) = 0;

  // The current address, complete with fragment. Any thread: from another thread the
  // address is read on the main thread while the caller waits.
  virtual Result<url::Url> current_url() = 0;

  // Loads the page again, from the main thread. A page that answers reloads itself (as
  // its own location.reload() would, so that it hears it is left); a page whose content
  // process has stopped answering cannot, so that process is ended and the same address
  // loaded anew.
  virtual Result<> reload() = 0;

  // Any thread. Posts a request to the main thread to open the system print dialog for
  // the page, attached to the window, with zero page margins and the document title as
  // the job's name; returns at once. Fails only when the request cannot be delivered.
  virtual Result<> print() = 0;
};

class Window {
 public:
  virtual ~Window() = default;
  virtual std::string label() const = 0;
  // The window's web view. Never null (it may be a handle whose operations fail).
  virtual std::shared_ptr<WebView> web_view() = 0;
  // The window's real full-screen state, whoever changed it.
  virtual Result<bool> is_fullscreen() = 0;
  virtual Result<> set_fullscreen(bool fullscreen) = 0;
};

// Everything needed to create a window with its web view.
struct WindowSpec {
  explicit WindowSpec(url::Url first_page) : url(std::move(first_page)) {}

  std::string label;
  std::string title;
  Size inner_size;
  std::optional<Size> min_inner_size;  // no maximum is ever set
  bool file_drop_enabled = false;      // false: the shell installs no drop handler
  url::Url url;                        // first page, loaded from the network
  // Scripts added to the top-level document only (never frames), at document start,
  // ahead of the page's own scripts, on every load.
  std::vector<std::string> initialization_scripts;
  NavigationHandler on_navigation;
  NewWindowHandler on_new_window;
  DownloadHandler on_download;
  TitleChangeHandler on_title_change;
};

// ---------------------------------------------------------------------------------------
// The application menu, described as data so every backend builds the same menu.

// Items whose label, shortcut and action come from the platform, in the shell's own menu
// and in the menus pages make (their "Predefined" items): one vocabulary, carried out
// the same way wherever the item is. No event reaches the page or the shell for them.
enum class StandardItem {
  separator,  // a line between items (pages' menus; the shell's own uses separator())
  copy,
  cut,
  paste,
  select_all,
  undo,
  redo,
  minimize,            // minimise the front window
  maximize,            // maximise the front window, or restore it
  fullscreen,          // make the front window fill the screen, or restore it
  hide,                // hide (minimise) the application's window
  hide_others,         // hide all other applications
  show_all,            // show all applications
  close_window,        // close the front window
  quit,                // end the application
  about,               // the toolkit's standard about dialog with the product name and version
  services,            // platform services submenu
  bring_all_to_front,  // bring every window of the application to the front
};

// The shell describes its whole menu, standard items included; a backend leaves out the
// standard items its platform has no counterpart for (and the separators that would then
// lead, end or double up a submenu), and reports nothing for them.
struct MenuItem {
  enum class Kind { custom, separator, standard };
  Kind kind = Kind::separator;
  std::string id;           // custom only: reported in menu events
  std::string label;        // custom only
  std::string accelerator;  // custom only, may be empty: "CmdOrCtrl+Shift+Z" syntax.
                            // A text the backend cannot read, or cannot bind as the
                            // keys it names (a platform where two of its modifiers are
                            // one key), gives no shortcut, not an error.
  StandardItem standard = StandardItem::about;
  // custom only: further shortcuts for the same item, in the same syntax and read the
  // same way, for platforms where the portable one is not the usual key (F11 for full
  // screen where Control+Command does not exist).
  std::vector<std::string> extra_accelerators;

  static MenuItem custom(std::string id, std::string label, std::string accelerator = {},
                         std::vector<std::string> extra_accelerators = {}) {
    return {Kind::custom,           std::move(id),       std::move(label),
            std::move(accelerator), StandardItem::about, std::move(extra_accelerators)};
  }
  static MenuItem separator() { return {}; }
  static MenuItem standard_item(StandardItem which) {
    return {Kind::standard, {}, {}, {}, which, {}};
  }
};

struct Submenu {
  std::string label;
  std::vector<MenuItem> items;
};

struct Menu {
  std::vector<Submenu> submenus;
};

// Called with the identifier of the chosen custom item.
using MenuEventHandler = std::function<void(App& app, std::string_view id)>;

// ---------------------------------------------------------------------------------------
// Plug-in services.

// The outcome of an operation that ends after its call has returned.
using Completion = std::function<void(Result<> outcome)>;

// The external opener ("opener").
class ExternalOpener {
 public:
  virtual ~ExternalOpener() = default;
  // Opens `address` with the system's default handler for its scheme. The address is
  // handed over as one argument, never through a command line. Returns when the system
  // has accepted or refused it.
  virtual Result<> open_url(std::string_view address) = 0;

  // Shows `file` selected in the file manager, or, when no file manager answers, opens
  // the folder that holds it. Never blocks: returns at once with an error when nothing
  // could be started (the file does not exist), and then `on_done` is never called;
  // otherwise returns success, and `on_done` (when given) is called exactly once, later,
  // on the main thread, with the outcome (success, or an error naming why both ways
  // failed). Any thread.
  virtual Result<> reveal_item(const std::filesystem::path& file, Completion on_done) = 0;

  // As above for a caller that needs only what is known at once: a later failure is
  // dropped.
  Result<> reveal_item(const std::filesystem::path& file) { return reveal_item(file, nullptr); }
};

// One delivery of deep-link addresses, in the order the system gave them.
using DeepLinkListener = std::function<void(App& app, const std::vector<url::Url>& urls)>;

// The deep-link service ("deep-link").
class DeepLinks {
 public:
  virtual ~DeepLinks() = default;
  // Installs a listener for every later delivery (main thread, one call per delivery).
  virtual void listen(DeepLinkListener listener) = 0;
  // The latest delivery, or nullopt when nothing was delivered yet.
  virtual Result<std::optional<std::vector<url::Url>>> get_current() = 0;
};

// An opaque plug-in service, created by the backend's factories below and registered
// with the builder in order. Its registration name is also the key of its settings in
// the plug-in settings and of its permissions.
class Service {
 public:
  virtual ~Service() = default;
  virtual std::string_view name() const = 0;
};

std::unique_ptr<Service> create_shell_open_service();  // "shell"
std::unique_ptr<Service> create_opener_service();      // "opener"
std::unique_ptr<Service> create_deep_link_service();   // "deep-link"

// ---------------------------------------------------------------------------------------
// The running application, as the start-up hook and the handlers see it.

class App {
 public:
  virtual ~App() = default;

  // The window with this label, or nullptr when there is none (any more).
  virtual std::shared_ptr<Window> get_window(std::string_view label) = 0;

  virtual Result<std::shared_ptr<Window>> create_window(WindowSpec spec) = 0;

  // Installs `menu` for the whole application and hands back the menu installed before.
  virtual Result<Menu> set_menu(Menu menu) = 0;
  virtual void on_menu_event(MenuEventHandler handler) = 0;

  // The registered services. Registration is always done by the shell's assembly, so
  // these lookups cannot fail.
  virtual ExternalOpener& opener() = 0;
  virtual DeepLinks& deep_links() = 0;

  // Opens the platform's save dialog, modal for the window labelled `parent` (a sheet on
  // macOS, a transient dialog on GTK; application-modal when there is no such window), with
  // no title and no filter, in `start_folder` with `proposed_name` filled in when given.
  // Returns at once. `on_done` is called once (unless the event loop ends first), on the main
  // thread and never inside this call, with the chosen path, nullopt when the user cancelled, or an
  // error when no dialog could be shown. The dialog itself asks before replacing an existing file.
  // Main thread only; several dialogs may be open at once (the caller decides whether it
  // wants that).
  using SaveDialogCompletion =
      std::function<void(Result<std::optional<std::filesystem::path>> chosen)>;
  virtual void save_dialog(std::string_view parent,
                           std::optional<std::filesystem::path> start_folder,
                           std::optional<std::string> proposed_name,
                           SaveDialogCompletion on_done) = 0;

  // A way for background work (a download's copy into place) to report back: the returned
  // poster runs `work` later on the main thread, from the event loop, never inside the
  // caller. The poster may be copied to, called on and destroyed on any thread, and stays
  // safe to call after the App has gone; work posted once the event loop has ended is
  // dropped without being run.
  using MainThreadPoster = std::function<void(std::function<void()> work)>;
  virtual MainThreadPoster main_thread_poster() = 0;

  // The folder where the web views keep this program's cache, readable by the user alone
  // (mode 0700, made so before the web view's network session existed); nullopt when it
  // could not be made private. The shell may keep files of its own in folders beneath it.
  virtual std::optional<std::filesystem::path> private_cache_folder() = 0;
};

// ---------------------------------------------------------------------------------------
// Assembly.

// Runs once, on the main thread, when the event loop runs and the application is ready.
// An error is fatal: the backend reports it on standard error and aborts.
using StartupHook = std::function<Result<>(App& app)>;

enum class RunEvent { ready, exit, reopen };
using RunEventHandler = std::function<void(App& app, RunEvent event)>;

// The program's event loop, as the builder makes it; the application it runs is the App
// above.
class EventLoop {
 public:
  virtual ~EventLoop() = default;
  // Gives the calling (main) thread to the event loop: the start-up hook runs first,
  // then events are dispatched until the last window closes or the user quits. Returns
  // the process exit status (0 at a normal end). `command_line`: the process's arguments,
  // the program first; the backend takes from it only addresses of the deep-link
  // service's schemes (those that started the process) and ignores everything else.
  virtual int run(const std::vector<std::string>& command_line, RunEventHandler on_event) = 0;
};

class Builder {
 public:
  virtual ~Builder() = default;
  // Services are set up, and their page scripts placed, in registration order.
  virtual Builder& add_service(std::unique_ptr<Service> service) = 0;
  virtual Builder& on_startup(StartupHook hook) = 0;
  virtual Result<std::unique_ptr<EventLoop>> build(config::ShellConfig config) = 0;
};

// A builder for the platform's backend, with its default settings.
std::unique_ptr<Builder> create_default_builder();

}  // namespace halvora::shell
