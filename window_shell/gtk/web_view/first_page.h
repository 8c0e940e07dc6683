#pragma once
// Scripts evaluated in a web view's top-level document (with the queue that holds them
// until the first page has loaded), and the navigations asked for before its first load
// started: the first page's part of the view's owner (web_view/web_view_owner.h), kept in the
// view's record.

#include <webkit/webkit.h>

#include <string>
#include <string_view>
#include <vector>

#include <halvora/window_shell/window_shell.h>

#include "web_view/view_state.h"

namespace halvora::shell::gtk {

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
