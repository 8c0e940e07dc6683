/*
 * Keeps the table of page listeners and works out which web views an event goes to. An emitted
 * payload is turned into text once, measured against the size limit, then matched with the
 * listeners and grouped into one Delivery per web view, which is handed to the `deliver_`
 * callback. Listeners stay in the table until unlisten removes them or forget_web_view drops those
 * of a whole view.
 */
#include "commands/event_router.h"

#include <algorithm>
#include <utility>

namespace halvora::shell::commands {

bool EventRouter::valid_event_name(std::string_view name) {
  if (name.empty() || name.size() > 256) return false;
  for (const char c : name) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '-' || c == '/' || c == ':' || c == '_';
    if (!ok) return false;
  }
  return true;
}

Result<ListenerId> EventRouter::listen(Listener listener) {
  if (!valid_event_name(listener.event)) return fail("invalid event name");
  if (listener.target && listener.target->empty()) return fail("the target label is empty");
  // Taken only after the checks, so a refused listener uses up no id.
  const ListenerId id = next_++;
  listeners_.emplace(id, std::move(listener));
  return id;
}

bool EventRouter::unlisten(std::string_view event, ListenerId id, std::string_view web_view_label) {
  auto it = listeners_.find(id);
  // The id alone is not enough: the event name and the owning web view must match too, otherwise
  // the listener stays and the answer is false.
  if (it == listeners_.end() || it->second.event != event ||
      it->second.web_view_label != web_view_label) {
    return false;
  }
  listeners_.erase(it);
  return true;
}

void EventRouter::forget_web_view(std::string_view web_view_label) {
  // Without this, a later web view with the same label would be sent events for handlers it did
  // not register.
  std::erase_if(listeners_,
                [&](const auto& entry) { return entry.second.web_view_label == web_view_label; });
}

namespace {

std::shared_ptr<const std::string> payload_text(const Json& payload) {
  // Invalid UTF-8 is replaced, since dump() would throw on it by default. The shared pointer lets
  // the deliveries of one event use the same text instead of copying it.
  return std::make_shared<const std::string>(
      payload.dump(-1, ' ', false, Json::error_handler_t::replace));
}

std::vector<Delivery> route_text(const std::map<ListenerId, Listener>& listeners,
                                 std::string_view event,
                                 const std::shared_ptr<const std::string>& payload,
                                 std::optional<std::string_view> target) {
  std::vector<Delivery> deliveries;
  if (!EventRouter::valid_event_name(event)) return deliveries;
  // The map is ordered by id, so recipients within a delivery are listed in ascending id order.
  for (const auto& [id, listener] : listeners) {
    if (listener.event != event) continue;
    if (target) {
      // A listener that named a target hears only that label, even if its own web view or window
      // is the one addressed. For target "main", a listener with target "side" in web view "main"
      // is skipped, while one without a target there matches. An event sent without a target skips
      // this test and reaches listeners of both sorts.
      const bool addressed = listener.target ? *listener.target == *target
                                             : (listener.web_view_label == *target ||
                                                listener.window_label == *target);
      if (!addressed) continue;
    }
    // Two listeners in the same web view give one delivery with two recipients, so the payload is
    // not sent to that view twice.
    auto same_view =
        std::ranges::find(deliveries, listener.web_view_label, &Delivery::web_view_label);
    if (same_view == deliveries.end()) {
      same_view = deliveries.insert(deliveries.end(),
                                    Delivery{listener.web_view_label, Json::array(), payload});
    }
    same_view->recipients.push_back(
        Json{{"event", listener.event}, {"id", id}, {"handler", listener.handler}});
  }
  return deliveries;
}

}  // namespace

std::vector<Delivery> EventRouter::route(std::string_view event, const Json& payload,
                                         std::optional<std::string_view> target) const {
  return route_text(listeners_, event, payload_text(payload), target);
}

Result<> EventRouter::emit(std::string_view event, const Json& payload,
                           std::optional<std::string_view> target) {
  auto text = payload_text(payload);
  // Measured on the encoded text, in bytes, and before the `deliver_` test, so an oversized
  // payload is an error even when there is nobody to deliver to.
  if (text->size() > MAX_EVENT_PAYLOAD_BYTES) {
    return fail("the event payload is larger than " +
                std::to_string(MAX_EVENT_PAYLOAD_BYTES / (1024 * 1024)) + " MiB");
  }
  if (!deliver_) return {};
  // Routed first and delivered after: a delivery may not change the table under the loop.
  for (const Delivery& delivery : route_text(listeners_, event, text, target)) {
    deliver_(delivery);
  }
  return {};
}

EmitEvent EventRouter::emitter() {
  // The callable holds a plain `this`, so the router must outlive it. The result is dropped: a
  // payload over the limit vanishes without the caller being told.
  return [this](std::string_view event, const Json& payload) { (void)emit(event, payload); };
}

}  // namespace halvora::shell::commands
