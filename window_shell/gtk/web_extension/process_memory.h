#pragma once
// How much memory a web content process holds, as the web-process extension reads it for
// the memory bound: the process's anonymous memory in RAM and in swap (heaps, the script
// engine's, images), from the kernel's counters in /proc/self/status. Unlike
// /proc/self/smaps, which WebKit's own check reads, that file does not walk the process's
// page tables: reading it costs microseconds, where smaps took 17 ms and more for a page
// holding a long script. No toolkit types: shared with the unit tests.

#include <charconv>
#include <cstdint>
#include <optional>
#include <string_view>

namespace halvora::shell::process_memory {

// The value in kB of the line "<name>:   <digits> kB" of a status text, if there is one.
inline std::optional<std::uint64_t> status_kib(std::string_view status, std::string_view name) {
  for (std::size_t at = 0; at < status.size();) {
    std::size_t end = status.find('\n', at);
    if (end == std::string_view::npos) end = status.size();
    std::string_view line = status.substr(at, end - at);
    at = end + 1;
    if (!line.starts_with(name) || line.size() <= name.size() || line[name.size()] != ':') {
      continue;
    }
    line.remove_prefix(name.size() + 1);
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    std::uint64_t value = 0;
    const auto [rest, error] = std::from_chars(line.data(), line.data() + line.size(), value);
    if (error != std::errc() || rest == line.data()) return std::nullopt;
    return value;
  }
  return std::nullopt;
}

// Anonymous memory in RAM plus swap, in bytes; nullopt when the text has no RssAnon line
// (a kernel before 4.5). A missing VmSwap (no swap support) counts as none.
inline std::optional<std::uint64_t> anonymous_bytes(std::string_view status) {
  const auto resident = status_kib(status, "RssAnon");
  if (!resident) return std::nullopt;
  return (*resident + status_kib(status, "VmSwap").value_or(0)) * 1024;
}

}  // namespace halvora::shell::process_memory
