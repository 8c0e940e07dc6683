#include <halvora/config/bundle_type.h>

// HALVORA_BUNDLE_TYPE is defined for this file alone (config/CMakeLists.txt), so that a
// packaging build differs from the ordinary one in this one object file.
namespace halvora::config {

std::string_view bundle_type() { return HALVORA_BUNDLE_TYPE; }

}  // namespace halvora::config
