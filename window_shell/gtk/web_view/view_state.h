#pragma once
// The one record of what the shell knows about one window's web view. Its owner
// (web_view/web_view_owner.h) holds it for the view's life; the parts read it and each field says
// which part writes it. Main thread only.

#include <webkit/webkit.h>

#include <functional>
#include <string>
#include <vector>

#include <halvora/window_shell/window_shell.h>

namespace halvora::shell::gtk {

struct ViewState {
  // The window's own handlers, from its spec.
  NavigationHandler on_navigation;
  NewWindowHandler on_new_window;
  TitleChangeHandler on_title_change;

  // The first page. Until the first load has started (the web process is up and has the
  // first page), navigations wait here, in order: loads asked for one after another before
  // that could leave the view with none (a blank window).
  bool first_load_started = false;
  std::vector<std::string> held_navigations;
  // Until the first page has finished loading, scripts wait here (their completions are
  // dropped) and run when it has.
  bool first_load_finished = false;
  std::vector<std::string> queued_scripts;

  // The shell's error page, written by recovery: asked for and not committed yet (its
  // commit is not the page coming back), and what the view shows (committed, no page
  // since). Both hold while one error page replaces another.
  bool error_page_coming = false;
  bool error_page_shown = false;

  // Written by the command channel at each commit: the document did not come from the
  // network (alternate content such as the error page, shown at an address it was not
  // loaded from), so it is nobody's, whatever origin it was given.
  bool document_not_loaded = false;

  // Written by the graceful close: the window is closing, from the close's request on.
  bool closing = false;

  // The command channel's part, set when it attaches the view: told of every new document
  // (a commit), and offered the page's messages (true: it was the channel's).
  std::function<void(WebKitWebView*)> on_document_committed;
  std::function<bool(WebKitWebView*, WebKitUserMessage*)> on_page_message;
};

}  // namespace halvora::shell::gtk
