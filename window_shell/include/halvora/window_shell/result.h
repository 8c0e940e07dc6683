#pragma once
// The window shell's errors are the program's own (halvora/base/result.h): every fallible
// window-shell operation returns a Result, and nothing crosses the boundary as an exception.

#include <halvora/base/result.h>

namespace halvora::shell {

using halvora::Error;
using halvora::fail;
using halvora::Result;

}  // namespace halvora::shell
