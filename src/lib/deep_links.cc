/*
 * Turns deep-link addresses into targets inside the application and navigates the main window to
 * each in turn, whenever the app's deep-link listener delivers some.
 */
#include <halvora/desktop/deep_links.h>

#include <halvora/desktop/constants.h>
#include <halvora/desktop/navigation.h>

namespace halvora::desktop {

// Host "orders", path "/5" and query "tab=a" give "/orders/5?tab=a"; without a host the path
// stands as given. A fragment is not carried over.
std::string deep_link_target(const url::Url& address) {
  std::string target;
  const std::string_view host = address.host().value_or(std::string_view());
  if (!host.empty()) {
    target.push_back('/');
    target.append(host);
  }
  target.append(address.path());
  if (auto query = address.query()) {
    target.push_back('?');
    target.append(*query);
  }
  return target;
}

void navigate_deep_links(shell::App& app, const std::vector<url::Url>& addresses) {
  std::shared_ptr<shell::Window> window = app.get_window(MAIN_WINDOW_LABEL);
  // Without a main window the addresses are dropped, not queued.
  if (window == nullptr) return;
  for (const url::Url& address : addresses) {
    // A failed handover is dropped; the remaining addresses are still routed.
    (void)navigate(*window, deep_link_target(address));
  }
}

void register_deep_links(shell::App& app) {
  app.deep_links().listen([](shell::App& listening_app, const std::vector<url::Url>& addresses) {
    navigate_deep_links(listening_app, addresses);
  });
}

}  // namespace halvora::desktop
