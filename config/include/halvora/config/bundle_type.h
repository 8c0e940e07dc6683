#pragma once
// How this build of the program is packaged, chosen when it is built (the CMake cache
// variable HALVORA_BUNDLE_TYPE): "deb" for the Debian package, empty for a program run from
// its build tree or installed by hand. Pages may ask for it (the app plug-in's "bundle_type").

#include <string_view>

namespace halvora::config {

std::string_view bundle_type();

}  // namespace halvora::config
