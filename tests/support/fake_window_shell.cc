/*
 * Stands in for the desktop shell in tests: calls are recorded, answered with results programmed
 * beforehand, and their callbacks are kept until a test fires them. The web view guards its state
 * with one mutex, because print requests reach it from a fallback thread as well as from the
 * test's. It runs callbacks and programmed functions after releasing that mutex, so they may call
 * back into it. The window, opener, deep links and app take no lock, except around the app's queue
 * of posted work, so the rest of their state belongs to one thread at a time. Results and errors
 * must be programmed before the call they are meant to affect.
 */
#include "fake_window_shell.h"

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <utility>

namespace halvora::testing {

// A malformed address ends the whole test program, so callers get a plain Url and need no error
// path of their own.
url::Url parse_url(std::string_view text) {
  url::ParseResult parsed = url::parse(text);
  if (!parsed) {
    std::cerr << "test address does not parse: " << text << " (" << parsed.error() << ")\n";
    std::abort();
  }
  return *parsed;
}

// ---------------------------------------------------------------------------------------
// FakeWebView

void FakeWebView::set_evaluate_result(shell::Result<> result) {
  std::lock_guard lock(mutex_);
  evaluate_result_ = std::move(result);
}

void FakeWebView::set_navigate_result(shell::Result<> result) {
  std::lock_guard lock(mutex_);
  navigate_result_ = std::move(result);
}

void FakeWebView::set_print_result(shell::Result<> result) {
  std::lock_guard lock(mutex_);
  print_result_ = std::move(result);
}

// Each queued answer serves one call, oldest first, and goes before the function and the fixed
// address.
void FakeWebView::queue_current_url(shell::Result<url::Url> answer) {
  std::lock_guard lock(mutex_);
  queued_urls_.push_back(std::move(answer));
}

// The function runs on whichever thread asks for the address, possibly on several at once, so any
// state it keeps must be safe for that.
void FakeWebView::set_current_url_function(std::function<shell::Result<url::Url>()> answer) {
  std::lock_guard lock(mutex_);
  url_function_ = std::move(answer);
}

void FakeWebView::set_current_url(std::string_view address) {
  url::Url parsed = parse_url(address);
  std::lock_guard lock(mutex_);
  fixed_url_ = std::move(parsed);
}

std::size_t FakeWebView::pending_completions() const {
  std::lock_guard lock(mutex_);
  std::size_t pending = 0;
  // Fired and dropped completions leave empty slots behind, so the vector's size would count too
  // many: of two completions with the first fired, one is pending.
  for (const auto& completion : completions_) pending += completion ? 1 : 0;
  return pending;
}

// The index counts accepted evaluations that came with a completion, not all evaluations. Slots
// are emptied rather than erased, so after firing 0 the next completion is still 1. Firing a slot
// twice returns false.
bool FakeWebView::fire_completion(std::size_t index, std::string result) {
  shell::ScriptCompletion completion;
  {
    std::lock_guard lock(mutex_);
    if (index >= completions_.size() || !completions_[index]) return false;
    // Taking the completion and emptying its slot under one lock lets only one of two competing
    // threads call it.
    completion = std::exchange(completions_[index], nullptr);
  }
  completion(std::move(result));  // without the lock: it may call back into the view
  return true;
}

// The completions are never called. Their slots stay, empty, so firing one later returns false.
void FakeWebView::drop_completions() {
  std::vector<shell::ScriptCompletion> dropped;
  {
    std::lock_guard lock(mutex_);
    for (auto& completion : completions_) dropped.push_back(std::exchange(completion, nullptr));
  }
  // Destroyed here, without the lock: a completion may hold the last handle of this view.
}

std::vector<FakeWebView::Evaluation> FakeWebView::evaluations() const {
  std::lock_guard lock(mutex_);
  return evaluations_;
}

std::vector<std::string> FakeWebView::scripts() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> texts;
  for (const Evaluation& evaluation : evaluations_) texts.push_back(evaluation.script);
  return texts;
}

std::vector<std::string> FakeWebView::navigations() const {
  std::lock_guard lock(mutex_);
  return navigations_;
}

int FakeWebView::print_calls() const {
  std::lock_guard lock(mutex_);
  return print_calls_;
}

int FakeWebView::current_url_calls() const {
  std::lock_guard lock(mutex_);
  return current_url_calls_;
}

// The count is the total since the view was made, so the wait returns at once if it has already
// been reached. False means the timeout passed first.
bool FakeWebView::wait_for_print_calls(int count, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, timeout, [&] { return print_calls_ >= count; });
}

// A call counts once it has begun, even while its answer is still blocked. A test can therefore
// wait until the fallback is inside its second read and only then let it go on.
bool FakeWebView::wait_for_current_url_calls(int count, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, timeout, [&] { return current_url_calls_ >= count; });
}

shell::Result<> FakeWebView::evaluate_script(std::string_view script) {
  std::lock_guard lock(mutex_);
  // Recorded before the result is returned, so refused scripts show up too.
  evaluations_.push_back({std::string(script), false});
  return evaluate_result_;
}

shell::Result<> FakeWebView::evaluate_script(std::string_view script,
                                             shell::ScriptCompletion on_done) {
  std::lock_guard lock(mutex_);
  evaluations_.push_back({std::string(script), true});
  // A refused evaluation never calls its completion: it is dropped at once.
  if (evaluate_result_) completions_.push_back(std::move(on_done));
  return evaluate_result_;
}

// Only the request is recorded: current_url() keeps giving its programmed answer afterwards.
shell::Result<> FakeWebView::navigate(const url::Url& target) {
  std::lock_guard lock(mutex_);
  navigations_.emplace_back(target.href());
  return navigate_result_;
}

// Answers come from the queue first, then the function, then the fixed address. With none of them
// set the call fails, so a test that forgot to program an address gets an error and not an
// invented page.
shell::Result<url::Url> FakeWebView::current_url() {
  std::function<shell::Result<url::Url>()> function;
  shell::Result<url::Url> answer = shell::fail("no current address programmed");
  {
    std::lock_guard lock(mutex_);
    ++current_url_calls_;
    if (!queued_urls_.empty()) {
      answer = std::move(queued_urls_.front());
      queued_urls_.pop_front();
    } else if (url_function_) {
      function = url_function_;
    } else if (fixed_url_) {
      answer = *fixed_url_;
    }
  }
  changed_.notify_all();              // the call is counted before it is answered
  if (function) answer = function();  // without the lock: it may block or inspect the view
  return answer;
}

int FakeWebView::reload_calls() const {
  std::lock_guard lock(mutex_);
  return reload_calls_;
}

shell::Result<> FakeWebView::reload() {
  std::lock_guard lock(mutex_);
  ++reload_calls_;
  return evaluate_result_;  // a reload fails where a script would: the view is gone
}

void FakeWebView::set_print_function(std::function<void()> during_print) {
  std::lock_guard lock(mutex_);
  during_print_ = std::move(during_print);
}

// The call is counted and waiters are woken before the programmed function runs, so
// wait_for_print_calls() can return while this print is still under way. The result is read
// beforehand, so a change made by that function applies to the next print.
shell::Result<> FakeWebView::print() {
  shell::Result<> result;
  std::function<void()> during_print;
  {
    std::lock_guard lock(mutex_);
    ++print_calls_;
    result = print_result_;
    during_print = during_print_;
  }
  changed_.notify_all();
  if (during_print) during_print();
  return result;
}

// ---------------------------------------------------------------------------------------
// FakeWindow

FakeWindow::FakeWindow(std::string label, std::shared_ptr<FakeWebView> view)
    : label_(std::move(label)), view_(std::move(view)) {}

shell::Result<bool> FakeWindow::is_fullscreen() {
  ++is_fullscreen_calls_;
  return fullscreen_state_;
}

shell::Result<> FakeWindow::set_fullscreen(bool fullscreen) {
  set_fullscreen_calls_.push_back(fullscreen);
  // A refused change is recorded but leaves the state as it was, so is_fullscreen() still tells
  // the old one.
  if (set_fullscreen_result_) fullscreen_state_ = fullscreen;
  return set_fullscreen_result_;
}

// ---------------------------------------------------------------------------------------
// FakeOpener, FakeDeepLinks

shell::Result<> FakeOpener::open_url(std::string_view address) {
  opened_.emplace_back(address);
  return open_result_;
}

shell::Result<> FakeOpener::reveal_item(const std::filesystem::path& file,
                                        shell::Completion on_done) {
  revealed_.push_back(file);
  // A refused reveal still gets a slot, an empty one, so the same index finds the file and its
  // completion in both lists.
  reveal_completions_.push_back(reveal_result_ ? std::move(on_done) : nullptr);
  return reveal_result_;
}

bool FakeOpener::finish_reveal(std::size_t index, shell::Result<> outcome) {
  if (index >= reveal_completions_.size() || !reveal_completions_[index]) return false;
  // Emptied before the call, since the completion may start another reveal and grow the vector.
  shell::Completion done = std::exchange(reveal_completions_[index], nullptr);
  done(std::move(outcome));
  return true;
}

bool FakeDeepLinks::deliver(shell::App& app, const std::vector<url::Url>& urls) {
  if (!listener_) return false;
  listener_(app, urls);
  return true;
}

shell::Result<std::optional<std::vector<url::Url>>> FakeDeepLinks::get_current() {
  ++get_current_calls_;
  return current_;
}

// ---------------------------------------------------------------------------------------
// FakeApp

std::shared_ptr<FakeWindow> FakeApp::add_window(std::string label) {
  auto window = std::make_shared<FakeWindow>(label);
  // A label already in use now leads to the new window; the old one lives on only while someone
  // else holds it.
  windows_[std::move(label)] = window;
  return window;
}

void FakeApp::remove_window(std::string_view label) {
  if (auto found = windows_.find(label); found != windows_.end()) windows_.erase(found);
}

// Lets tests look without leaving a trace, whereas get_window() records each lookup, including
// those that find nothing.
std::shared_ptr<FakeWindow> FakeApp::window(std::string_view label) const {
  auto found = windows_.find(label);
  return found == windows_.end() ? nullptr : found->second;
}

// The id goes to the handler unchecked, whether or not the installed menu has such an item. False
// means no handler is set.
bool FakeApp::choose_menu_item(std::string_view id) {
  if (!menu_handler_) return false;
  menu_handler_(*this, id);
  return true;
}

std::shared_ptr<shell::Window> FakeApp::get_window(std::string_view label) {
  window_lookups_.emplace_back(label);
  return window(label);
}

shell::Result<std::shared_ptr<shell::Window>> FakeApp::create_window(shell::WindowSpec spec) {
  // Kept even when creation fails. The window itself receives only the label, so tests reach the
  // title, sizes and handlers through this copy.
  created_windows_.push_back(spec);
  if (create_window_error_) return std::unexpected(*create_window_error_);
  return add_window(spec.label);
}

// Returns the menu that was replaced, or an empty one the first time. A refused menu is counted
// but leaves the installed one in place.
shell::Result<shell::Menu> FakeApp::set_menu(shell::Menu menu) {
  ++set_menu_calls_;
  if (set_menu_error_) return std::unexpected(*set_menu_error_);
  shell::Menu previous = menu_.value_or(shell::Menu{});
  menu_ = std::move(menu);
  return previous;
}

void FakeApp::on_menu_event(shell::MenuEventHandler handler) { menu_handler_ = std::move(handler); }

// The dialog stays open until answer_save_dialog() is called with its index, which follows the
// order of opening.
void FakeApp::save_dialog(std::string_view parent,
                          std::optional<std::filesystem::path> start_folder,
                          std::optional<std::string> proposed_name, SaveDialogCompletion on_done) {
  save_dialog_calls_.push_back(
      {std::string(parent), std::move(start_folder), std::move(proposed_name), std::move(on_done)});
}

bool FakeApp::answer_save_dialog(std::size_t index,
                                 shell::Result<std::optional<std::filesystem::path>> answer) {
  if (index >= save_dialog_calls_.size() || !save_dialog_calls_[index].on_done) return false;
  // Taken out first: the completion may open the next dialog (and grow the vector).
  SaveDialogCompletion on_done = std::move(save_dialog_calls_[index].on_done);
  // A moved-from function is not sure to be empty, and both the check above and
  // open_save_dialogs() rely on an empty one meaning answered.
  save_dialog_calls_[index].on_done = nullptr;
  on_done(std::move(answer));
  return true;
}

std::size_t FakeApp::open_save_dialogs() const {
  return static_cast<std::size_t>(
      std::count_if(save_dialog_calls_.begin(), save_dialog_calls_.end(),
                    [](const SaveDialogCall& c) { return c.on_done != nullptr; }));
}

// The returned function may be called from other threads but holds a bare pointer to this app, so
// the app must outlive it.
shell::App::MainThreadPoster FakeApp::main_thread_poster() {
  return [this](std::function<void()> work) {
    std::lock_guard lock(posted_mutex_);
    posted_.push_back(std::move(work));
    posted_changed_.notify_all();
  };
}

// Waits only for the first piece of work, then runs until the queue is empty, including what the
// work itself posts: two pieces, of which one posts a third, give 3. Zero means nothing arrived in
// time.
int FakeApp::run_posted(std::chrono::milliseconds timeout) {
  {
    std::unique_lock lock(posted_mutex_);
    posted_changed_.wait_for(lock, timeout, [this] { return !posted_.empty(); });
  }
  int ran = 0;
  for (;;) {
    std::function<void()> work;
    {
      std::lock_guard lock(posted_mutex_);
      if (posted_.empty()) return ran;
      work = std::move(posted_.front());
      posted_.pop_front();
    }
    // Run without the lock, as work that posts more would otherwise block on it.
    work();
    ++ran;
  }
}

}  // namespace halvora::testing
