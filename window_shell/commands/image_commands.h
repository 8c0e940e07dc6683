#pragma once
// The image commands ("plugin:image|..."): images as resources with ids.
//
//   new        {rgba: [bytes], width, height}  -> id
//   from_bytes {bytes: [bytes]} (PNG or JPEG)  -> id
//   from_path  {path} (a PNG or JPEG file)     -> id
//   rgba       {rid}                           -> [bytes]
//   size       {rid}                           -> {width, height}

#include <memory>

#include <halvora/window_shell/commands.h>

#include "image_model.h"

namespace halvora::shell::commands {

void add_image_commands(CommandTable& table, ResourceTable& resources, ImageBackend& backend,
                        EmitEvent emit);

// The image `rid` from a command's arguments (shared with the menu and tray commands).
Result<std::shared_ptr<Image>> image_argument(const ResourceTable& resources, const Json& args,
                                              std::string_view key);

}  // namespace halvora::shell::commands
