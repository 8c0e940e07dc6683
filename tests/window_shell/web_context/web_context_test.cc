// The memory bound of the web context's processes.
#include "web_context/web_context.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace halvora::shell::gtk {
namespace {

// The program's memory bound and a process's limit for machines of every usual size (MiB).
TEST(MemoryBound, AQuarterOfTheMachineAndAProcessAGibBelowIt) {
  const struct {
    std::uint64_t machine;
    std::uint64_t bound;
    std::uint64_t process;
  } cases[] = {
      {0, 1536, 1024},  // the size could not be read
      {2048, 1536, 1024},  {4096, 1536, 1024},  {8192, 2048, 1024},  {12288, 3072, 2048},
      {16384, 4096, 3072}, {24576, 4096, 3072}, {65536, 4096, 3072},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(memory_kill_bound_mib(c.machine * 1024 * 1024), c.bound) << c.machine;
    EXPECT_EQ(process_memory_limit_mib(c.machine * 1024 * 1024), c.process) << c.machine;
  }
}

}  // namespace
}  // namespace halvora::shell::gtk
