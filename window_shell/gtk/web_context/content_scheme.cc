/*
 * Serves the documents embedded in the configuration to web views under the application's own URI
 * scheme. Each request's path is looked up in embedded_documents, and the answer is HTML with the
 * configured Content-Security-Policy, or an empty 404.
 */
#include "web_context/content_scheme.h"

#include <libsoup/soup.h>

#include <string>

namespace halvora::shell::gtk {

// `config` is kept by address and read at each request, so it must outlive the context's use of
// the scheme.
void register_content_scheme(WebKitWebContext* context, const config::ShellConfig& config) {
  const std::string scheme(config::CONTENT_SCHEME);
  webkit_web_context_register_uri_scheme(
      context, scheme.c_str(),
      [](WebKitURISchemeRequest* request, gpointer data) {
        const auto* shell_config = static_cast<const config::ShellConfig*>(data);
        const char* path = webkit_uri_scheme_request_get_path(request);
        // The path must match a key exactly; a null path is looked up as "".
        auto it = shell_config->embedded_documents.find(path != nullptr ? path : "");
        const bool found = it != shell_config->embedded_documents.end();
        const std::string body = found ? it->second : std::string();

        // The stream may be read after this callback returns, so it gets its own copy of the body
        // and frees it with g_free.
        g_autoptr(GInputStream) stream = g_memory_input_stream_new_from_data(
            g_memdup2(body.data(), body.size()), static_cast<gssize>(body.size()), g_free);
        g_autoptr(WebKitURISchemeResponse) response =
            webkit_uri_scheme_response_new(stream, static_cast<gint64>(body.size()));
        // Depends on the lookup, not the body: an embedded document that is empty still gets 200.
        webkit_uri_scheme_response_set_status(response, found ? 200 : 404,
                                              found ? "OK" : "Not Found");
        webkit_uri_scheme_response_set_content_type(response, "text/html");
        SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
        soup_message_headers_append(headers, "Content-Security-Policy",
                                    shell_config->content_security_policy.c_str());
        webkit_uri_scheme_response_set_http_headers(response, headers);  // takes ownership
        webkit_uri_scheme_request_finish_with_response(request, response);
      },
      const_cast<config::ShellConfig*>(&config), nullptr);
}

}  // namespace halvora::shell::gtk
