// libFuzzer target. The input is parsed alone; when it holds a '\n', the part after the first
// '\n' is parsed as a base and the part before it against that base. Every URL produced must
// satisfy the invariants and parse to itself again; domain_to_ascii must give ASCII or fail.
#include <halvora/url/idna.h>
#include <halvora/url/url.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "url_invariants.h"

namespace {

void require(const std::string& error, std::string_view what) {
  if (error.empty()) return;
  std::fprintf(stderr, "%.*s: %s\n", static_cast<int>(what.size()), what.data(), error.c_str());
  std::abort();
}

void check(const halvora::url::ParseResult& result, const halvora::url::Url* base) {
  if (!result) {
    if (result.error().empty()) require("failure without an error text", "parse");
    return;
  }
  require(halvora::url::testing::check_invariants(*result), "invariants");
  require(halvora::url::testing::check_reparse(*result, base), "reparse");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view all(reinterpret_cast<const char*>(data), size);
  check(halvora::url::parse(all), nullptr);

  if (const std::size_t newline = all.find('\n'); newline != std::string_view::npos) {
    const halvora::url::ParseResult base = halvora::url::parse(all.substr(newline + 1));
    if (base) {
      require(halvora::url::testing::check_invariants(*base), "base invariants");
      check(halvora::url::parse(all.substr(0, newline), &*base), &*base);
    }
  }

  if (size <= 1024) {
    for (const bool strict : {false, true}) {
      if (const auto ascii = halvora::url::domain_to_ascii(all, strict)) {
        for (const char c : *ascii) {
          const auto b = static_cast<unsigned char>(c);
          if (b >= 0x80 || (b >= 'A' && b <= 'Z')) require("not lower-case ASCII", "domain");
        }
        if (ascii->empty()) require("empty result", "domain");
      }
    }
  }
  return 0;
}
