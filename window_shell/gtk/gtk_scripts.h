#pragma once
// What the shell attached to one web view, and scripts evaluated in its top-level
// document (with the queue that holds them until the first page has loaded).

#include <webkit/webkit.h>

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

}  // namespace halvora::shell::gtk
