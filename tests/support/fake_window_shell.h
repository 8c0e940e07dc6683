#pragma once
// A recording fake of the window-shell interface for unit tests of the shell's logic.
//
// Every operation is recorded; results and errors are programmable. The web view keeps the
// completions of evaluated scripts until the test fires or drops them, so that print
// requests can be driven step by step. The web view may be used from several threads (its
// current_url and print are "any thread" in the interface); the rest is main-thread only.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <halvora/window_shell/window_shell.h>

namespace halvora::testing {

// Parses `text`, which must be a valid absolute address (a test fixture's own constant).
url::Url parse_url(std::string_view text);

class FakeWebView : public shell::WebView {
 public:
  struct Evaluation {
    std::string script;
    bool with_completion = false;
  };

  // --- programming ---
  // The result of every later evaluate_script (and reload) / navigate / print call.
  void set_evaluate_result(shell::Result<> result);
  void set_navigate_result(shell::Result<> result);
  void set_print_result(shell::Result<> result);
  // Called inside every print() before it answers, outside the fake's lock (a test may
  // make print take time).
  void set_print_function(std::function<void()> during_print);
  // current_url answers, in this order of precedence: queued answers (one per call), then
  // the function, then the fixed address (an error when none is set).
  void queue_current_url(shell::Result<url::Url> answer);
  void set_current_url_function(std::function<shell::Result<url::Url>()> answer);
  void set_current_url(std::string_view address);

  // --- completions ---
  std::size_t pending_completions() const;
  // Calls the completion of the index-th evaluation that asked for one (in call order) if
  // it is still pending; it is then no longer pending. Returns false when it was not.
  bool fire_completion(std::size_t index, std::string result = "0");
  // Drops every pending completion without calling it (and so their captured handles).
  void drop_completions();

  // --- records ---
  std::vector<Evaluation> evaluations() const;
  std::vector<std::string> scripts() const;      // the texts of evaluations()
  std::vector<std::string> navigations() const;  // hrefs
  int print_calls() const;
  int reload_calls() const;
  int current_url_calls() const;
  // Waits until print() was called at least `count` times; false on timeout.
  bool wait_for_print_calls(int count, std::chrono::milliseconds timeout) const;
  // Waits until current_url() was called at least `count` times; false on timeout.
  bool wait_for_current_url_calls(int count, std::chrono::milliseconds timeout) const;

  // --- shell::WebView ---
  shell::Result<> evaluate_script(std::string_view script) override;
  shell::Result<> evaluate_script(std::string_view script,
                                  shell::ScriptCompletion on_done) override;
  shell::Result<> navigate(const url::Url& target) override;
  shell::Result<url::Url> current_url() override;
  shell::Result<> reload() override;
  shell::Result<> print() override;

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  shell::Result<> evaluate_result_;                        // guarded by mutex_
  shell::Result<> navigate_result_;                        // guarded by mutex_
  shell::Result<> print_result_;                           // guarded by mutex_
  std::deque<shell::Result<url::Url>> queued_urls_;        // guarded by mutex_
  std::function<shell::Result<url::Url>()> url_function_;  // guarded by mutex_
  std::optional<url::Url> fixed_url_;                      // guarded by mutex_
  std::vector<Evaluation> evaluations_;                    // guarded by mutex_
  std::vector<shell::ScriptCompletion> completions_;       // guarded by mutex_; empty = used
  std::vector<std::string> navigations_;                   // guarded by mutex_
  int print_calls_ = 0;                                    // guarded by mutex_
  int reload_calls_ = 0;                                   // guarded by mutex_
  std::function<void()> during_print_;                     // guarded by mutex_
  int current_url_calls_ = 0;                              // guarded by mutex_
};

class FakeWindow : public shell::Window {
 public:
  explicit FakeWindow(std::string label,
                      std::shared_ptr<FakeWebView> view = std::make_shared<FakeWebView>());

  const std::shared_ptr<FakeWebView>& fake_view() const { return view_; }
  // The answer of is_fullscreen(): the state, or an error.
  void set_fullscreen_state(shell::Result<bool> state) { fullscreen_state_ = std::move(state); }
  void set_fullscreen_result(shell::Result<> result) { set_fullscreen_result_ = std::move(result); }
  const std::vector<bool>& set_fullscreen_calls() const { return set_fullscreen_calls_; }
  int is_fullscreen_calls() const { return is_fullscreen_calls_; }

  std::string label() const override { return label_; }
  std::shared_ptr<shell::WebView> web_view() override { return view_; }
  shell::Result<bool> is_fullscreen() override;
  shell::Result<> set_fullscreen(bool fullscreen) override;

 private:
  std::string label_;
  std::shared_ptr<FakeWebView> view_;
  shell::Result<bool> fullscreen_state_ = false;
  shell::Result<> set_fullscreen_result_;
  std::vector<bool> set_fullscreen_calls_;
  int is_fullscreen_calls_ = 0;
};

class FakeOpener : public shell::ExternalOpener {
 public:
  void set_open_result(shell::Result<> result) { open_result_ = std::move(result); }
  // What reveal_item returns at once. A failure there means no completion is kept.
  void set_reveal_result(shell::Result<> result) { reveal_result_ = std::move(result); }
  const std::vector<std::string>& opened() const { return opened_; }
  const std::vector<std::filesystem::path>& revealed() const { return revealed_; }

  // The completions of reveals under way, kept until the test finishes them: calls the
  // index-th reveal's completion (in call order) with `outcome` if it was given one and
  // has not been called yet; false otherwise.
  bool finish_reveal(std::size_t index, shell::Result<> outcome = {});

  shell::Result<> open_url(std::string_view address) override;
  using shell::ExternalOpener::reveal_item;
  shell::Result<> reveal_item(const std::filesystem::path& file,
                              shell::Completion on_done) override;

 private:
  shell::Result<> open_result_;
  shell::Result<> reveal_result_;
  std::vector<std::string> opened_;
  std::vector<std::filesystem::path> revealed_;
  std::vector<shell::Completion> reveal_completions_;  // one per reveal; empty = none/used
};

class FakeDeepLinks : public shell::DeepLinks {
 public:
  void set_current(shell::Result<std::optional<std::vector<url::Url>>> current) {
    current_ = std::move(current);
  }
  // Delivers `urls` to the installed listener, as the system would; false without one.
  bool deliver(shell::App& app, const std::vector<url::Url>& urls);
  bool has_listener() const { return static_cast<bool>(listener_); }
  int get_current_calls() const { return get_current_calls_; }

  void listen(shell::DeepLinkListener listener) override { listener_ = std::move(listener); }
  shell::Result<std::optional<std::vector<url::Url>>> get_current() override;

 private:
  shell::DeepLinkListener listener_;
  shell::Result<std::optional<std::vector<url::Url>>> current_ = std::nullopt;
  int get_current_calls_ = 0;
};

// Records the shell's answer to one download request.
class FakeDownloadReply : public shell::DownloadReply {
 public:
  enum class Answer { none, go_ahead, refuse };
  Answer answer() const { return answer_; }
  int answers() const { return answers_; }  // every call, the ignored ones included
  const std::filesystem::path& destination() const { return destination_; }

  void go_ahead(const std::filesystem::path& destination) override {
    ++answers_;
    if (answer_ != Answer::none) return;
    answer_ = Answer::go_ahead;
    destination_ = destination;
  }
  void refuse() override {
    ++answers_;
    if (answer_ == Answer::none) answer_ = Answer::refuse;
  }

 private:
  Answer answer_ = Answer::none;
  int answers_ = 0;
  std::filesystem::path destination_;
};

class FakeApp : public shell::App {
 public:
  struct SaveDialogCall {
    std::string parent;
    std::optional<std::filesystem::path> start_folder;
    std::optional<std::string> proposed_name;
    SaveDialogCompletion on_done;  // empty once answered
  };

  // Puts a window under its label (replacing one of the same label) and returns it.
  std::shared_ptr<FakeWindow> add_window(std::string label);
  void remove_window(std::string_view label);
  std::shared_ptr<FakeWindow> window(std::string_view label) const;

  FakeOpener& fake_opener() { return opener_; }
  FakeDeepLinks& fake_deep_links() { return deep_links_; }

  // Programming of create_window, set_menu and save_dialog.
  void set_create_window_error(std::optional<shell::Error> error) {
    create_window_error_ = std::move(error);
  }
  void set_menu_error(std::optional<shell::Error> error) { set_menu_error_ = std::move(error); }
  // Answers the index-th save dialog (in call order), as the user would; false when it
  // was answered already or does not exist.
  bool answer_save_dialog(std::size_t index,
                          shell::Result<std::optional<std::filesystem::path>> answer);
  // Runs the work posted through main_thread_poster() so far (and what that work posts); returns
  // how much ran. Waits up to `timeout` for the first piece when none is queued yet.
  int run_posted(std::chrono::milliseconds timeout = std::chrono::milliseconds(0));

  // Records.
  const std::vector<shell::WindowSpec>& created_windows() const { return created_windows_; }
  const std::optional<shell::Menu>& installed_menu() const { return menu_; }
  int set_menu_calls() const { return set_menu_calls_; }
  const shell::MenuEventHandler& menu_handler() const { return menu_handler_; }
  const std::vector<std::string>& window_lookups() const { return window_lookups_; }
  const std::vector<SaveDialogCall>& save_dialog_calls() const { return save_dialog_calls_; }
  // Save dialogs shown and not answered yet.
  std::size_t open_save_dialogs() const;
  // Calls the installed menu handler with `id`, as a menu choice would; false without one.
  bool choose_menu_item(std::string_view id);

  // --- shell::App ---
  std::shared_ptr<shell::Window> get_window(std::string_view label) override;
  shell::Result<std::shared_ptr<shell::Window>> create_window(shell::WindowSpec spec) override;
  shell::Result<shell::Menu> set_menu(shell::Menu menu) override;
  void on_menu_event(shell::MenuEventHandler handler) override;
  shell::ExternalOpener& opener() override { return opener_; }
  shell::DeepLinks& deep_links() override { return deep_links_; }
  void save_dialog(std::string_view parent, std::optional<std::filesystem::path> start_folder,
                   std::optional<std::string> proposed_name, SaveDialogCompletion on_done) override;
  // Its poster queues work for run_posted(); it must not outlive the fake.
  MainThreadPoster main_thread_poster() override;
  std::optional<std::filesystem::path> private_cache_folder() override { return cache_folder_; }
  void set_private_cache_folder(std::optional<std::filesystem::path> folder) {
    cache_folder_ = std::move(folder);
  }

 private:
  std::map<std::string, std::shared_ptr<FakeWindow>, std::less<>> windows_;
  FakeOpener opener_;
  FakeDeepLinks deep_links_;
  std::optional<shell::Error> create_window_error_;
  std::optional<shell::Error> set_menu_error_;
  std::vector<shell::WindowSpec> created_windows_;
  std::optional<shell::Menu> menu_;
  int set_menu_calls_ = 0;
  shell::MenuEventHandler menu_handler_;
  std::vector<std::string> window_lookups_;
  std::vector<SaveDialogCall> save_dialog_calls_;
  std::mutex posted_mutex_;
  std::condition_variable posted_changed_;
  std::deque<std::function<void()>> posted_;  // guarded by posted_mutex_
  std::optional<std::filesystem::path> cache_folder_;
};

}  // namespace halvora::testing
