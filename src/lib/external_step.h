#pragma once
// The step the navigation policy and the new-window policy end with alike: an address the
// system's handlers take is handed to them, anything else is refused with its scheme.

#include <string>
#include <string_view>
#include <variant>

#include <halvora/base/diagnostics.h>
#include <halvora/desktop/navigation.h>

namespace halvora::desktop {

inline constexpr std::string_view UNSUPPORTED_ADDRESS = "Desteklenmeyen adres acilmadi: ";

// OpenExternally for an address is_openable_external accepts, RefuseUnsupported otherwise,
// as the verdict of the policy that asks.
template <class Verdict>
Verdict open_externally_or_refuse(const url::Url& target) {
  if (is_openable_external(target.href())) return OpenExternally{std::string(target.href())};
  return RefuseUnsupported{std::string(target.scheme())};
}

// Carries out `verdict` when it is one of the two above: the address goes to the external
// opener (a failure is reported after `open_failed`), or the refused scheme is reported.
// False, and nothing done, for any other verdict.
template <class Verdict>
bool carry_out_external_step(shell::App& app, const Verdict& verdict,
                             std::string_view open_failed) {
  if (const auto* open = std::get_if<OpenExternally>(&verdict)) {
    if (shell::Result<> opened = app.opener().open_url(open->address); !opened) {
      diagnostic(open_failed, opened.error().message);
    }
    return true;
  }
  if (const auto* refused = std::get_if<RefuseUnsupported>(&verdict)) {
    diagnostic(UNSUPPORTED_ADDRESS, refused->scheme);
    return true;
  }
  return false;
}

}  // namespace halvora::desktop
