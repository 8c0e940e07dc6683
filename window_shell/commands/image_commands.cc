#include "image_commands.h"

#include <filesystem>
#include <fstream>
#include <string>

#include "commands/arguments.h"
#include "commands/command_family.h"

namespace halvora::shell::commands {
namespace {

Result<Json> store(ResourceTable& resources, ImageData data) {
  if (auto ok = validate_image(data); !ok) return std::unexpected(ok.error());
  auto id = resources.add(std::make_shared<Image>(std::move(data)));
  if (!id) return std::unexpected(id.error());
  return Json(*id);
}

// Reads at most MAX_ENCODED_IMAGE_BYTES of a regular file.
Result<std::vector<std::uint8_t>> read_file(const std::string& path) {
  if (path.empty() || path.find('\0') != std::string::npos) return fail("invalid path");
  std::error_code ec;
  const auto status = std::filesystem::status(path, ec);
  if (ec || !std::filesystem::is_regular_file(status)) return fail("no such file: " + path);
  const auto size = std::filesystem::file_size(path, ec);
  if (ec) return fail("cannot read " + path);
  if (size > MAX_ENCODED_IMAGE_BYTES) return fail("the file is too large: " + path);
  std::ifstream in(path, std::ios::binary);
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
  if (!in || !in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size))) {
    return fail("cannot read " + path);
  }
  return bytes;
}

}  // namespace

Result<std::shared_ptr<Image>> image_argument(const ResourceTable& resources, const Json& args,
                                              std::string_view key) {
  auto rid = resource_id_arg(args, key);
  if (!rid) return std::unexpected(rid.error());
  auto image = resources.get<Image>(*rid);
  if (image == nullptr) return fail("no image with id " + std::to_string(*rid));
  return image;
}

void add_image_commands(CommandTable& table, ResourceTable& resources, ImageBackend& backend,
                        EmitEvent) {
  const CommandFamily family(table, "image");
  ResourceTable* res = &resources;
  ImageBackend* decoder = &backend;

  family.add("new", [res](const CallContext&, const Json& a) -> Result<Json> {
    auto width = integer_arg(a, "width", 1, MAX_IMAGE_SIDE);
    if (!width) return std::unexpected(width.error());
    auto height = integer_arg(a, "height", 1, MAX_IMAGE_SIDE);
    if (!height) return std::unexpected(height.error());
    if (static_cast<std::uint64_t>(*width * *height) > MAX_IMAGE_PIXELS) {
      return fail("the image is too large");
    }
    auto rgba = byte_list_arg(a, "rgba", static_cast<std::size_t>(*width * *height * 4));
    if (!rgba) return std::unexpected(rgba.error());
    return store(*res, ImageData{static_cast<std::uint32_t>(*width),
                                 static_cast<std::uint32_t>(*height), std::move(*rgba)});
  });

  family.add("from_bytes", [res, decoder](const CallContext&, const Json& a) -> Result<Json> {
    auto bytes = byte_list_arg(a, "bytes", MAX_ENCODED_IMAGE_BYTES);
    if (!bytes) return std::unexpected(bytes.error());
    auto decoded = decoder->decode(*bytes);
    if (!decoded) return std::unexpected(decoded.error());
    return store(*res, std::move(*decoded));
  });

  family.add("from_path", [res, decoder](const CallContext&, const Json& a) -> Result<Json> {
    auto path = string_arg(a, "path");
    if (!path) return std::unexpected(path.error());
    auto bytes = read_file(*path);
    if (!bytes) return std::unexpected(bytes.error());
    auto decoded = decoder->decode(*bytes);
    if (!decoded) return std::unexpected(decoded.error());
    return store(*res, std::move(*decoded));
  });

  family.add("rgba", [res](const CallContext&, const Json& a) -> Result<Json> {
    auto image = image_argument(*res, a, "rid");
    if (!image) return std::unexpected(image.error());
    return Json((*image)->data().rgba);
  });

  family.add("size", [res](const CallContext&, const Json& a) -> Result<Json> {
    auto image = image_argument(*res, a, "rid");
    if (!image) return std::unexpected(image.error());
    return Json{{"width", (*image)->data().width}, {"height", (*image)->data().height}};
  });
}

}  // namespace halvora::shell::commands
