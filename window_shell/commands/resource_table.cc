#include <string>

#include <halvora/base/freed_memory.h>
#include <halvora/window_shell/commands.h>

namespace halvora::shell::commands {

std::uint64_t ResourceTable::live_pixels() const {
  std::erase_if(pixel_holders_, [](const std::weak_ptr<Resource>& r) { return r.expired(); });
  std::uint64_t total = 0;
  for (const auto& holder : pixel_holders_) {
    if (auto alive = holder.lock()) total += alive->pixel_count();
  }
  return total;
}

Result<ResourceId> ResourceTable::add(std::shared_ptr<Resource> resource) {
  if (resources_.size() >= MAX_RESOURCES) {
    return fail("too many resources: a page may hold " + std::to_string(MAX_RESOURCES) +
                " at once; close some first");
  }
  if (const std::uint64_t pixels = resource->pixel_count(); pixels > 0) {
    if (live_pixels() + pixels > MAX_LIVE_IMAGE_PIXELS) {
      return fail("too many image pixels: a page may hold " +
                  std::to_string(MAX_LIVE_IMAGE_PIXELS / (1024 * 1024)) +
                  " Mi pixels of images at once; close some first");
    }
    pixel_holders_.push_back(resource);
  }
  const ResourceId id = next_++;
  resources_[id] = std::move(resource);
  return id;
}

bool ResourceTable::close(ResourceId id) {
  auto found = resources_.find(id);
  if (found == resources_.end()) return false;
  const std::uint64_t pixels_before = live_pixels();
  // A worklist, not recursion: a menu tree is bounded, but nothing here should rely on it.
  std::vector<ResourceId> pending = found->second->held_resources();
  resources_.erase(found);
  while (!pending.empty()) {
    const ResourceId next = pending.back();
    pending.pop_back();
    auto held = resources_.find(next);
    if (held == resources_.end()) continue;  // closed already
    for (ResourceId below : held->second->held_resources()) pending.push_back(below);
    resources_.erase(held);
  }
  // Images are the large blocks a page makes and closes again: once their pixels are gone
  // (not merely out of the table while a menu still shows them), the memory goes back.
  if (live_pixels() < pixels_before) base::give_back_freed_memory();
  return true;
}

}  // namespace halvora::shell::commands
