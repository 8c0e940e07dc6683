// A failed load as WebKit reports it, mapped to the error page's reason, its words and how
// the load comes back.
#include "failures/load_failure.h"

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <webkit/webkit.h>

#include <optional>
#include <string>

#include "recovery/error_page.h"

namespace halvora::shell::error_page {
namespace {

// Checks the way from a GError to what the user gets: load_failure_of reads the error,
// classify_load_failure weighs the result with the network state, and the optional reason leads to
// a heading and a retry rule. A second path, is_cancellation, takes the GError directly and
// answers only whether the load was cancelled. The errors are made by hand and share one message,
// so the rows differ in domain, code and network state alone.
std::string describe(std::optional<Reason> reason) {
  if (!reason) return "no page";
  switch (*reason) {
    case Reason::offline:
      return "offline";
    case Reason::unreachable:
      return "unreachable";
    case Reason::insecure:
      return "insecure";
    case Reason::crashing:
      return "crashing";
    case Reason::too_much_memory:
      return "too much memory";
  }
  return "?";
}

// The switch has no default, so a compiler that warns about unhandled enumerators points here when
// a rule is added; until it is handled, its value prints as "?".
std::string describe(Retry retry) {
  switch (retry) {
    case Retry::when_network_returns:
      return "network";
    case Retry::back_off_and_network_return:
      return "back-off+network";
    case Retry::never:
      return "never";
  }
  return "?";
}

TEST(ErrorPage, EngineErrorToReasonTextAndRetry) {
  struct Row {
    std::string name;
    // GError codes are numbered per domain, so a code means something only together with its
    // domain.
    GQuark domain;
    int code;
    bool network_available;
    std::string reason;
    std::string heading;  // Turkish; empty: no page
    std::string retry;
  };
  // In these rows the network state changes the reason of connection failures only:
  // WEBKIT_NETWORK_ERROR_FAILED without a network is "offline" and waits for its return, yet
  // G_TLS_ERROR_HANDSHAKE without a network stays "insecure" and is never retried by itself.
  const Row rows[] = {
      {"refused", G_IO_ERROR, G_IO_ERROR_CONNECTION_REFUSED, true, "unreachable",
       "Halvora'ya ulaşılamıyor", "back-off+network"},
      {"timed_out", G_IO_ERROR, G_IO_ERROR_TIMED_OUT, true, "unreachable",
       "Halvora'ya ulaşılamıyor", "back-off+network"},
      {"name_unknown", G_RESOLVER_ERROR, G_RESOLVER_ERROR_NOT_FOUND, true, "unreachable",
       "Halvora'ya ulaşılamıyor", "back-off+network"},
      {"webkit_transport", WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_TRANSPORT, true,
       "unreachable", "Halvora'ya ulaşılamıyor", "back-off+network"},
      {"refused_while_offline", G_IO_ERROR, G_IO_ERROR_CONNECTION_REFUSED, false, "offline",
       "İnternet bağlantısı yok", "network"},
      {"webkit_failed_while_offline", WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_FAILED, false,
       "offline", "İnternet bağlantısı yok", "network"},
      {"untrusted_certificate", G_TLS_ERROR, G_TLS_ERROR_BAD_CERTIFICATE, true, "insecure",
       "Bağlantı güvenli değil", "never"},
      {"tls_handshake_while_offline", G_TLS_ERROR, G_TLS_ERROR_HANDSHAKE, false, "insecure",
       "Bağlantı güvenli değil", "never"},
      {"cancelled", G_IO_ERROR, G_IO_ERROR_CANCELLED, true, "no page", "", ""},
      {"webkit_cancelled", WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED, false, "no page",
       "", ""},
      {"unknown_scheme", WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_UNKNOWN_PROTOCOL, true,
       "no page", "", ""},
      {"refused_by_policy", WEBKIT_POLICY_ERROR,
       WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE, false, "no page", "", ""},
      {"download", WEBKIT_DOWNLOAD_ERROR, WEBKIT_DOWNLOAD_ERROR_NETWORK, true, "no page", "", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    GError* error = g_error_new_literal(row.domain, row.code, "engine text");
    const std::optional<Reason> reason =
        classify_load_failure(gtk::load_failure_of(error), row.network_available);
    // Each row owns its error; the reason is held by value and stays valid after this.
    g_error_free(error);
    EXPECT_EQ(describe(reason), row.reason);
    // Rows without a page end here, before *reason would read an empty optional.
    if (!reason) continue;
    EXPECT_EQ(page_text(*reason, Language::turkish).heading, row.heading);
    EXPECT_EQ(describe(retry_rule(*reason)), row.retry);
  }
  // With no error to read, the answer is no page, even with the network up.
  EXPECT_EQ(describe(classify_load_failure(gtk::load_failure_of(nullptr), true)), "no page");
}

// WebKit reports a refused certificate, then ends the load: with the TLS error, or at
// times as a cancellation. Both are the insecure page, never WebKit's "Operation was
// cancelled".
TEST(ErrorPage, ALoadWhoseCertificateWasRefusedIsInsecureWhateverItEndedWith) {
  struct Row {
    const char* name;
    GQuark domain;
    int code;
  };
  const Row rows[] = {
      {"tls", G_TLS_ERROR, G_TLS_ERROR_BAD_CERTIFICATE},
      {"cancelled", G_IO_ERROR, G_IO_ERROR_CANCELLED},
      {"webkit_cancelled", WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    GError* error = g_error_new_literal(row.domain, row.code, "engine text");
    // Passing true reports a refused certificate, and that wins over how the load ended: both
    // cancelled rows, which give "no page" in the table above, become "insecure" here.
    EXPECT_EQ(describe(classify_load_failure(gtk::load_failure_of(error, true), true)), "insecure");
    g_error_free(error);
  }
}

// The last three rows also get no page from classify_load_failure, so a caller cannot take an
// empty reason for a cancellation and has to ask is_cancellation itself.
TEST(ErrorPage, OnlyACancellationKeepsWebKitsOwnPageOffWithNothingInItsPlace) {
  struct Row {
    const char* name;
    GQuark domain;
    int code;
    bool cancellation;
  };
  const Row rows[] = {
      {"io_cancelled", G_IO_ERROR, G_IO_ERROR_CANCELLED, true},
      {"webkit_cancelled", WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED, true},
      {"refused_by_policy", WEBKIT_POLICY_ERROR,
       WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE, false},
      {"unknown_scheme", WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_UNKNOWN_PROTOCOL, false},
      {"download", WEBKIT_DOWNLOAD_ERROR, WEBKIT_DOWNLOAD_ERROR_NETWORK, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    GError* error = g_error_new_literal(row.domain, row.code, "engine text");
    EXPECT_EQ(gtk::is_cancellation(error), row.cancellation);
    g_error_free(error);
  }
  EXPECT_FALSE(gtk::is_cancellation(nullptr));
}
}  // namespace
}  // namespace halvora::shell::error_page
