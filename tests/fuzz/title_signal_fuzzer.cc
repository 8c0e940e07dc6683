// libFuzzer target: the page bridge's title dispatch. Any title is read as exactly one of an
// ordinary title, an open request whose address is the rest of the title and begins with an
// allowed prefix, or the print signal.
#include <halvora/desktop/page_bridge.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <variant>

namespace {

void require(bool condition, const char* what) {
  if (condition) return;
  std::fprintf(stderr, "title signal: %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace halvora::desktop;
  const std::string_view title(reinterpret_cast<const char*>(data), size);
  const TitleSignal signal = read_title_signal(title);

  const bool is_print = title == PRINT_SIGNAL;
  const std::string_view rest =
      title.starts_with(OPEN_SIGNAL) ? title.substr(OPEN_SIGNAL.size()) : std::string_view();
  const bool is_open = title.starts_with(OPEN_SIGNAL) &&
                       std::ranges::any_of(OPEN_SIGNAL_PREFIXES, [rest](std::string_view prefix) {
                         return rest.starts_with(prefix);
                       });

  require(std::holds_alternative<PrintRequest>(signal) == is_print, "print signal misread");
  require(std::holds_alternative<OpenRequest>(signal) == is_open, "open signal misread");
  if (const auto* open = std::get_if<OpenRequest>(&signal)) {
    // The address is the rest of the title itself, not a copy or a trimmed part.
    require(open->address.data() == rest.data() && open->address.size() == rest.size(),
            "open address is not the rest of the title");
  }
  return 0;
}
