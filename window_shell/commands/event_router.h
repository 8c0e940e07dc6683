#pragma once
// Events for listeners in pages: who listens to what, and who receives an emitted event.
// Listeners live in a web view (the one whose page asked) and may name a target label;
// the backend delivers each routed event to its web view, where the page-side helper hands
// it to the page's callback registered under `handler`.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <halvora/window_shell/commands.h>

namespace halvora::shell::commands {

using ListenerId = std::uint64_t;

struct Listener {
  std::string event;
  std::string web_view_label;  // where the page that listens is shown
  std::string window_label;
  std::optional<std::string> target;  // listens only to events sent to this label
  std::uint64_t handler = 0;          // the page's callback number
};

// The most bytes an event's payload may have as JSON text. Far above what pages send as
// events; without it one emit could make the shell hold any amount.
inline constexpr std::size_t MAX_EVENT_PAYLOAD_BYTES = 4 * 1024 * 1024;

// One event on its way to the listeners of one web view. Every delivery of an emit shares
// the one payload text: the shell holds it once, however many listen.
struct Delivery {
  std::string web_view_label;
  Json recipients;  // [{"event": name, "id": listener id, "handler": n}, ...]
  std::shared_ptr<const std::string> payload;  // JSON text
};

class EventRouter {
 public:
  // Hands a delivery to the backend. Called during emit(), on the main thread.
  using Deliver = std::function<void(const Delivery& delivery)>;
  explicit EventRouter(Deliver deliver = {}) : deliver_(std::move(deliver)) {}
  void set_deliver(Deliver deliver) { deliver_ = std::move(deliver); }

  // Event names: 1 to 256 characters of letters, digits, '-', '/', ':' and '_'.
  static bool valid_event_name(std::string_view name);

  // Adds a listener; its id is never reused within a run.
  Result<ListenerId> listen(Listener listener);
  // Removes the listener `id` of `event` if the web view `web_view_label` owns it. False
  // when there is no such listener.
  bool unlisten(std::string_view event, ListenerId id, std::string_view web_view_label);
  // Drops every listener of a web view (its page was replaced by another document).
  void forget_web_view(std::string_view web_view_label);

  // Who receives `event`: with no target, every listener of the event; with a target
  // label, the listeners of the event that name that target, and those that name none and
  // live in a web view or window of that label. One delivery per web view, in the order
  // its first listener was added.
  std::vector<Delivery> route(std::string_view event, const Json& payload,
                              std::optional<std::string_view> target) const;
  // Routes and delivers. Invalid names deliver nothing; a payload beyond
  // MAX_EVENT_PAYLOAD_BYTES is an error and delivers nothing.
  Result<> emit(std::string_view event, const Json& payload,
                std::optional<std::string_view> target = std::nullopt);

  // An EmitEvent for the shell's own events (menu, tray, deep links): to every listener.
  EmitEvent emitter();

  std::size_t size() const { return listeners_.size(); }

 private:
  Deliver deliver_;
  ListenerId next_ = 1;
  std::map<ListenerId, Listener> listeners_;
};

}  // namespace halvora::shell::commands
