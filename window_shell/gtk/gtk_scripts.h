#pragma once
// What the shell attached to one web view, scripts evaluated in its top-level document
// (with the queue that holds them until the first page has loaded), and the navigations
// asked for before its first load started.

#include <webkit/webkit.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <halvora/window_shell/window_shell.h>

namespace halvora::shell::gtk {

// Owned by the view (dies with it). Main thread only.
struct ViewState {
  NavigationHandler on_navigation;
  NewWindowHandler on_new_window;
  TitleChangeHandler on_title_change;
  // Until the first page has finished loading, scripts wait here (their completions
  // are dropped) and run when it has.
  bool first_load_finished = false;
  std::vector<std::string> queued_scripts;
  // Until the first load has started (the web process is up and has the first page),
  // navigations wait here, in order: loads asked for one after another before that could
  // leave the view with none (a blank window).
  bool first_load_started = false;
  std::vector<std::string> held_navigations;
  // Told of every new document (a commit); set by the command channel when it attaches.
  std::function<void(WebKitWebView*)> on_document_committed;
};

// Gives `state` to `view`, which deletes it when it is finalized.
void attach_view_state(WebKitWebView* view, ViewState* state);
// The state attached to `view`, or null.
ViewState* state_of(WebKitWebView* view);

// Evaluates `script` in the top-level document now; `on_done` (may be empty) gets the
// result as text, "" for no value or an error.
void evaluate_now(WebKitWebView* view, std::string_view script, ScriptCompletion on_done);

// Runs the scripts queued before the first page finished loading.
void flush_queued_scripts(WebKitWebView* view, ViewState* state);

// Loads `address` now, or holds it until the first load has started (and every navigation
// held before it has been loaded).
void load_or_hold(WebKitWebView* view, ViewState* state, std::string address);

// The first load started (or failed before it could): what was held is loaded, in order,
// from the event loop.
void release_held_navigations(WebKitWebView* view, ViewState* state);

}  // namespace halvora::shell::gtk
