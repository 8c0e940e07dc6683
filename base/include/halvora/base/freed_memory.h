// Handing memory the allocator keeps free back to the system.
#pragma once

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace halvora::base {

// Returns the free memory the C allocator holds to the system. Call it after freeing
// something large that the process will not soon need again (a page's images).
//
// Why it is needed: glibc keeps freed blocks for reuse, and after freeing a large block
// taken straight from the system it raises its threshold for doing so, so later blocks of
// that size come from its heap and stay there once freed. Without this, a page that made
// and closed 150 MiB of images left the program that much larger until it quit, or not,
// depending on the order its threads happened to allocate in.
inline void give_back_freed_memory() {
#if defined(__GLIBC__)
  malloc_trim(0);
#endif
}

}  // namespace halvora::base
