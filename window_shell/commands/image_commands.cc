/*
 * Registers the commands that create images and read them back by id. The three creating commands
 * differ in where the pixels come from (a byte list, encoded bytes or a file), and all end in
 * `store`, which checks the image before the resource table gives it an id. The two reading
 * commands look the id up through `image_argument`. They share one ImageState, which only refers
 * to the table and the decoder.
 */
#include "image_commands.h"

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "commands/arguments.h"
#include "commands/command_family.h"

namespace halvora::shell::commands {
namespace {

// The check comes first because decoder output and page input both pass here: from then on, a
// stored image has rgba.size() equal to width * height * 4.
Result<Json> store(ResourceTable& resources, ImageData data) {
  HALVORA_TRY_DO(validate_image(data));
  HALVORA_TRY(id, resources.add(std::make_shared<Image>(std::move(data))));
  return Json(id);
}

// Reads at most MAX_ENCODED_IMAGE_BYTES of a regular file.
Result<std::vector<std::uint8_t>> read_file(const std::string& path) {
  // An embedded NUL would end the path early at the system call, so another file than the one
  // named would be opened.
  if (path.empty() || path.find('\0') != std::string::npos) return fail("invalid path");
  std::error_code ec;
  const auto status = std::filesystem::status(path, ec);
  if (ec || !std::filesystem::is_regular_file(status)) return fail("no such file: " + path);
  const auto size = std::filesystem::file_size(path, ec);
  if (ec) return fail("cannot read " + path);
  // A larger file is refused, not cut, and before its buffer is allocated.
  if (size > MAX_ENCODED_IMAGE_BYTES) return fail("the file is too large: " + path);
  std::ifstream in(path, std::ios::binary);
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
  // A file that shrank since its size was taken fails here; one that grew is read only up to the
  // old size.
  if (!in || !in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size))) {
    return fail("cannot read " + path);
  }
  return bytes;
}

}  // namespace

Result<std::shared_ptr<Image>> image_argument(const ResourceTable& resources, const Json& args,
                                              std::string_view key) {
  HALVORA_TRY(rid, resource_id_arg(args, key));
  // Null covers both an unknown id and the id of another kind of resource. The shared pointer
  // keeps the image alive even if its id is closed meanwhile.
  auto image = resources.get<Image>(rid);
  if (image == nullptr) return fail("no image with id " + std::to_string(rid));
  return image;
}

namespace {

struct ImageState {
  ResourceTable& resources;
  ImageBackend& decoder;
};

Result<Json> new_image(ImageState& s, const CallContext&, const Json& a) {
  HALVORA_TRY(width, integer_arg(a, "width", 1, MAX_IMAGE_SIDE));
  HALVORA_TRY(height, integer_arg(a, "height", 1, MAX_IMAGE_SIDE));
  // Both sides are at most 8192, so the 64-bit product cannot overflow. 8192 x 512 is exactly the
  // limit; 8192 x 513 is refused.
  if (static_cast<std::uint64_t>(width * height) > MAX_IMAGE_PIXELS) {
    return fail("the image is too large");
  }
  HALVORA_TRY(rgba, byte_list_arg(a, "rgba", static_cast<std::size_t>(width * height * 4)));
  return store(s.resources, ImageData{static_cast<std::uint32_t>(width),
                                      static_cast<std::uint32_t>(height), std::move(rgba)});
}

Result<Json> from_bytes(ImageState& s, const CallContext&, const Json& a) {
  HALVORA_TRY(bytes, byte_list_arg(a, "bytes", MAX_ENCODED_IMAGE_BYTES));
  HALVORA_TRY(decoded, s.decoder.decode(bytes));
  return store(s.resources, std::move(decoded));
}

Result<Json> from_path(ImageState& s, const CallContext&, const Json& a) {
  HALVORA_TRY(path, string_arg(a, "path"));
  HALVORA_TRY(bytes, read_file(path));
  HALVORA_TRY(decoded, s.decoder.decode(bytes));
  return store(s.resources, std::move(decoded));
}

Result<Json> rgba(ImageState& s, const CallContext&, const Json& a) {
  HALVORA_TRY(image, image_argument(s.resources, a, "rid"));
  return Json(image->data().rgba);
}

Result<Json> size(ImageState& s, const CallContext&, const Json& a) {
  HALVORA_TRY(image, image_argument(s.resources, a, "rid"));
  return Json{{"width", image->data().width}, {"height", image->data().height}};
}

constexpr CommandRow<ImageState> IMAGE_COMMANDS[] = {
    {"new", new_image}, {"from_bytes", from_bytes}, {"from_path", from_path}, {"rgba", rgba},
    {"size", size},
};

}  // namespace

void add_image_commands(CommandTable& table, ResourceTable& resources, ImageBackend& backend,
                        EmitEvent) {
  // The state holds references, so `resources` and `backend` must outlive the commands that use
  // it.
  auto state = std::make_shared<ImageState>(resources, backend);
  CommandFamily(table, "image").add_rows<ImageState>(state, IMAGE_COMMANDS);
}

}  // namespace halvora::shell::commands
