/*
 * Compares scheme, host and port alone, so two addresses differing only in path match.
 */
#include <halvora/config/application_page.h>

namespace halvora::config {

bool has_origin_of(const url::Url& address, const url::Url& origin) {
  return address.scheme() == origin.scheme() && address.host() == origin.host() &&
         address.port() == origin.port();
}

}  // namespace halvora::config
