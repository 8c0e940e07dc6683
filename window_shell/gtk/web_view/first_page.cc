/*
 * Runs scripts in a view and keeps its early navigations in order, with both waiting lists and the
 * first-load flag held in the view's ViewState. Script evaluation is asynchronous: a heap record
 * carries the completion to WebKit's callback, which turns the result into text. Navigations pass
 * straight through once the first load has started and the held list is empty; until then they are
 * appended to it, and a single idle callback drains it.
 */
#include "web_view/first_page.h"

#include <memory>
#include <utility>

#include "toolkit/guarded.h"
#include "web_view/web_view_owner.h"

namespace halvora::shell::gtk {
namespace {

struct Evaluation {
  ScriptCompletion on_done;  // may be empty
};

}  // namespace

void evaluate_now(WebKitWebView* view, std::string_view script, ScriptCompletion on_done) {
  webkit_web_view_evaluate_javascript(
      view, script.data(), static_cast<gssize>(script.size()), nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        // Takes back the record allocated for this call, so it is freed on the error path too.
        std::unique_ptr<Evaluation> call(static_cast<Evaluation*>(data));
        g_autoptr(GError) error = nullptr;
        g_autoptr(JSCValue) value =
            webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
        std::string text;
        // Without these tests a script yielding undefined or null would report the words
        // "undefined" or "null" instead of "".
        if (value != nullptr && !jsc_value_is_undefined(value) && !jsc_value_is_null(value)) {
          g_autofree char* raw = jsc_value_to_string(value);
          if (raw != nullptr) text = raw;
        }
        if (call->on_done) guarded([&] { call->on_done(std::move(text)); });
      },
      new Evaluation{std::move(on_done)});
}
void flush_queued_scripts(WebKitWebView* view, ViewState* state) {
  std::vector<std::string> queued = std::move(state->queued_scripts);
  state->queued_scripts.clear();
  for (const std::string& script : queued) evaluate_now(view, script, nullptr);
}

void load_or_hold(WebKitWebView* view, ViewState* state, std::string address) {
  // The second test covers the gap between release and its idle callback: with A still held, a new
  // B queues behind it rather than loading first.
  if (state != nullptr && (!state->first_load_started || !state->held_navigations.empty())) {
    state->held_navigations.push_back(std::move(address));
    return;
  }
  webkit_web_view_load_uri(view, address.c_str());
}

void release_held_navigations(WebKitWebView* view, ViewState* state) {
  if (state->first_load_started) return;
  state->first_load_started = true;
  if (state->held_navigations.empty()) return;
  // Not inside the view's own signal: the loads start from the event loop, each after the
  // one before, as they were asked for.
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        auto* v = WEBKIT_WEB_VIEW(data);
        // Looked up again because the reference passed to the idle source keeps the view alive,
        // not its record.
        if (ViewState* s = state_of(v)) {
          std::vector<std::string> held = std::move(s->held_navigations);
          s->held_navigations.clear();
          for (const std::string& address : held) webkit_web_view_load_uri(v, address.c_str());
        }
        return G_SOURCE_REMOVE;
      },
      g_object_ref(view), g_object_unref);
}

}  // namespace halvora::shell::gtk
