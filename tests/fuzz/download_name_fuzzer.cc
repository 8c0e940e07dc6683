// libFuzzer target: the temporary file name of a download. The first 8 bytes are the clock
// reading (nanoseconds since the epoch), the rest is the path chosen in the save dialog. The
// name must stay one file name inside the temporary folder, whatever the chosen path holds.
#include <halvora/desktop/downloads.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>

namespace {

void require(bool condition, const char* what, const std::string& name) {
  if (condition) return;
  std::fprintf(stderr, "download name: %s: %s\n", what, name.c_str());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::int64_t clock = 0;
  if (size >= sizeof clock) {
    std::memcpy(&clock, data, sizeof clock);
    data += sizeof clock;
    size -= sizeof clock;
  }
  const std::filesystem::path chosen(std::string(reinterpret_cast<const char*>(data), size));
  const std::string name = halvora::desktop::temporary_download_name(clock, chosen);

  require(name.starts_with("hv-indirme-"), "prefix missing", name);
  require(name.find('/') == std::string::npos, "more than one path component", name);
  require(name != "." && name != "..", "not a file name", name);
  const std::filesystem::path folder("/tmp/downloads");
  require((folder / name).parent_path() == folder, "leaves the temporary folder", name);
  return 0;
}
