#pragma once
// The page command channel's portable side: the commands pages may call, each a small
// function of named JSON arguments with a JSON answer, and the tables they share
// (resources with ids, event listeners). A backend supplies the toolkit work through
// the interfaces its commands take; the decoding, the tables and the routing live here
// so that every backend reuses them.
//
// Contract:
//  - Everything here runs on the main thread, one call at a time.
//  - A command answers exactly once through its Reply, now or later (from the event
//    loop); an error answer carries a printable text that the page receives as the
//    message of the rejected promise.
//  - Nothing here throws across a Reply or out of a command: bad arguments are error
//    answers.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include <halvora/config/capability.h>
#include <halvora/url/url.h>
#include <halvora/window_shell/result.h>

namespace halvora::shell::commands {

using Json = nlohmann::json;

// The one answer of a command.
using Reply = std::function<void(Result<Json>)>;

// Who called, as the channel learned it from the web view (never from the message).
struct CallContext {
  std::string window_label;
  std::string web_view_label;
  url::Url page;
  // The command scopes that apply to this call (from the call check); may be empty.
  std::vector<const config::CommandScope*> scopes;
};

// A command: "plugin:<service>|<name>" -> this function.
using Command = std::function<void(const CallContext& context, const Json& args, Reply reply)>;

class CommandTable {
 public:
  // Adds or replaces the command `id`.
  void add(std::string id, Command command) { commands_[std::move(id)] = std::move(command); }
  // The command `id`, or null.
  const Command* find(std::string_view id) const {
    auto it = commands_.find(id);
    return it == commands_.end() ? nullptr : &it->second;
  }
  std::size_t size() const { return commands_.size(); }

 private:
  std::map<std::string, Command, std::less<>> commands_;
};

// Emits an application event to the listeners in pages (menu and tray activations,
// deep links...). `event` is the event's name, `payload` its JSON value.
using EmitEvent = std::function<void(std::string_view event, const Json& payload)>;

using ResourceId = std::uint32_t;

// Anything a page holds by id: images, menus, menu items, tray items. Ids are never
// reused within a run; closing drops the table's reference.
class Resource {
 public:
  virtual ~Resource() = default;
  // The pixels this resource keeps in memory (images), counted against the table's bound
  // for as long as the resource lives, in the table or not.
  virtual std::uint64_t pixel_count() const { return 0; }
  // The resources this one holds that close with it (a menu's or submenu's items).
  virtual std::vector<ResourceId> held_resources() const { return {}; }
};

// What a page can make the shell hold at once: far beyond any real application's menus,
// tray items and icons, and small enough that a page cannot exhaust memory with them.
inline constexpr std::size_t MAX_RESOURCES = 10'000;
inline constexpr std::uint64_t MAX_LIVE_IMAGE_PIXELS = 32ull * 1024 * 1024;  // 128 MiB of RGBA

class ResourceTable {
 public:
  // Adds `resource` under a new id. Errors: MAX_RESOURCES are held already, or the pixels
  // of the images alive (held by the table, or by menus and tray items that use them as
  // icons) would pass MAX_LIVE_IMAGE_PIXELS.
  Result<ResourceId> add(std::shared_ptr<Resource> resource);
  // The resource `id` when it exists and is a T, else null.
  template <class T>
  std::shared_ptr<T> get(ResourceId id) const {
    auto it = resources_.find(id);
    return it == resources_.end() ? nullptr : std::dynamic_pointer_cast<T>(it->second);
  }
  // Closes `id` and, all the way down, the resources it holds (a menu's items). False when
  // there is no resource `id`.
  bool close(ResourceId id);
  // Closes `id` alone: for undoing an addition, whose items may be older resources.
  bool drop(ResourceId id) { return resources_.erase(id) > 0; }
  std::size_t size() const { return resources_.size(); }
  // The pixels of the images alive now.
  std::uint64_t live_pixels() const;

 private:
  ResourceId next_ = 1;
  std::map<ResourceId, std::shared_ptr<Resource>> resources_;
  mutable std::vector<std::weak_ptr<Resource>> pixel_holders_;
};

}  // namespace halvora::shell::commands
