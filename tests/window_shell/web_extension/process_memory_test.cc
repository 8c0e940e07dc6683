// The memory bound's reading of /proc/self/status: anonymous memory in RAM plus swap.
#include "web_extension/process_memory.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

namespace halvora::shell::process_memory {
namespace {

constexpr std::string_view STATUS =
    "Name:\tWebKitWebProces\n"
    "VmPeak:\t73366788 kB\n"
    "VmRSS:\t  235224 kB\n"
    "RssAnon:\t  180512 kB\n"
    "RssFile:\t   51200 kB\n"
    "RssShmem:\t    3512 kB\n"
    "VmSwap:\t    2048 kB\n";

TEST(ProcessMemory, AnonymousMemoryInRamAndSwap) {
  EXPECT_EQ(anonymous_bytes(STATUS), (180512u + 2048u) * 1024);
  // Neither the mapped files nor the pictures shared with the UI process count.
  EXPECT_EQ(status_kib(STATUS, "RssFile"), 51200u);
}

TEST(ProcessMemory, LinesThatAreNotTheOneAskedForAreNotTakenForIt) {
  const struct {
    const char* what;
    std::string_view status;
    std::optional<std::uint64_t> bytes;
  } rows[] = {
      {"no swap line: none in swap", "RssAnon:\t10 kB\n", 10u * 1024},
      {"last line without a newline", "VmSwap:\t1 kB\nRssAnon:\t10 kB", 11u * 1024},
      {"a longer name with the same start", "RssAnonHuge:\t99 kB\nRssAnon:\t10 kB\n", 10u * 1024},
      {"no RssAnon (an old kernel)", "VmRSS:\t10 kB\n", std::nullopt},
      {"no number", "RssAnon:\tkB\n", std::nullopt},
      {"empty", "", std::nullopt},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(anonymous_bytes(row.status), row.bytes);
  }
}

TEST(ProcessMemory, ThisProcessHasItsCounters) {
  std::ifstream file("/proc/self/status");
  const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  const auto bytes = anonymous_bytes(text);
  ASSERT_TRUE(bytes.has_value());
  EXPECT_GT(*bytes, 0u);
}

}  // namespace
}  // namespace halvora::shell::process_memory
