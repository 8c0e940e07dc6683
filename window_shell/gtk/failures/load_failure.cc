/*
 * Sorts a load's GError into the few outcomes the error page knows, by its domain first and by its
 * code where one domain mixes real failures with harmless ends.
 */
#include "failures/load_failure.h"

#include <gio/gio.h>

namespace halvora::shell::gtk {

using error_page::LoadFailure;

LoadFailure load_failure_of(const GError* error, bool certificate_refused) {
  // Tested before the null and cancellation checks, so a refused certificate still counts as
  // insecure when the load itself ended as a cancelled one.
  if (certificate_refused) return LoadFailure::insecure;
  if (error == nullptr) return LoadFailure::not_shown;
  if (error->domain == WEBKIT_POLICY_ERROR || error->domain == WEBKIT_DOWNLOAD_ERROR ||
      error->domain == WEBKIT_MEDIA_ERROR) {
    return LoadFailure::not_shown;
  }
  if (error->domain == G_TLS_ERROR) return LoadFailure::insecure;
  if (error->domain == WEBKIT_NETWORK_ERROR) {
    return error->code == WEBKIT_NETWORK_ERROR_FAILED ||
                   error->code == WEBKIT_NETWORK_ERROR_TRANSPORT
               ? LoadFailure::connection
               : LoadFailure::not_shown;
  }
  if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) return LoadFailure::not_shown;
  return LoadFailure::connection;
}

bool is_cancellation(const GError* error) {
  return g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED) ||
         g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED);
}

}  // namespace halvora::shell::gtk
