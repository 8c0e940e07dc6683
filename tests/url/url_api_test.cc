// The C++ surface: ParseResult, component accessors, host kinds, origins, JSON literals,
// strict domain to ASCII, concurrency and running time on adversarial input.
#include <gtest/gtest.h>
#include <halvora/url/idna.h>
#include <halvora/url/url.h>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "url_invariants.h"

namespace halvora::url {
namespace {

TEST(ParseResult, FailureCarriesErrorAndThrowsOnValue) {
  const ParseResult r = parse("no scheme");
  EXPECT_FALSE(r);
  EXPECT_FALSE(r.has_value());
  EXPECT_FALSE(r.error().empty());
  EXPECT_THROW((void)r.value(), std::bad_optional_access);
  EXPECT_THROW((void)parse("http://[::1").value(), std::bad_optional_access);
}

TEST(ParseResult, SuccessHasNoErrorAndMovesOut) {
  ParseResult r = parse("https://example.com/a");
  ASSERT_TRUE(r);
  EXPECT_TRUE(r.error().empty());
  EXPECT_EQ(r->href(), "https://example.com/a");
  EXPECT_EQ((*r).scheme(), "https");
  const Url moved = std::move(r).value();
  EXPECT_EQ(moved.href(), "https://example.com/a");
}

TEST(ParseResult, StringBaseIsParsedFirst) {
  EXPECT_EQ(parse("b", "http://h/a").value().href(), "http://h/b");
  const ParseResult bad_base = parse("http://ok/", "not a url");
  EXPECT_FALSE(bad_base);  // a failing base fails the parse, even for an absolute input
  EXPECT_FALSE(bad_base.error().empty());
  const Url base = parse("sc:opaque").value();
  EXPECT_FALSE(parse("x", &base));
  EXPECT_EQ(parse("#f", &base).value().href(), "sc:opaque#f");
}

TEST(Url, ComponentsOfAFullUrl) {
  const Url u = parse("HTTPS://us%65r:p%20ss@EXAMPLE.com:8080/a/./b/../c?q=1#frag").value();
  EXPECT_EQ(u.href(), "https://us%65r:p%20ss@example.com:8080/a/c?q=1#frag");
  EXPECT_EQ(u.scheme(), "https");
  EXPECT_EQ(u.username(), "us%65r");
  EXPECT_EQ(u.password(), "p%20ss");
  EXPECT_EQ(u.host(), std::optional<std::string_view>("example.com"));
  EXPECT_EQ(u.host_kind(), HostKind::domain);
  EXPECT_EQ(u.port(), std::optional<std::uint16_t>(8080));
  EXPECT_EQ(u.path(), "/a/c");
  EXPECT_FALSE(u.has_opaque_path());
  EXPECT_EQ(u.query(), std::optional<std::string_view>("q=1"));
  EXPECT_EQ(u.fragment(), std::optional<std::string_view>("frag"));
  EXPECT_TRUE(u.is_special());
  EXPECT_EQ(u.origin(), "https://example.com:8080");
  EXPECT_EQ(u.protocol(), "https:");
  EXPECT_EQ(u.host_api(), "example.com:8080");
  EXPECT_EQ(u.hostname(), "example.com");
  EXPECT_EQ(u.port_api(), "8080");
  EXPECT_EQ(u.pathname(), "/a/c");
  EXPECT_EQ(u.search(), "?q=1");
  EXPECT_EQ(u.hash(), "#frag");
}

TEST(Url, AbsentAndEmptyQueryAndFragmentDiffer) {
  const Url none = parse("http://h/").value();
  EXPECT_EQ(none.query(), std::nullopt);
  EXPECT_EQ(none.fragment(), std::nullopt);
  const Url empty = parse("http://h/?#").value();
  EXPECT_EQ(empty.query(), std::optional<std::string_view>(""));
  EXPECT_EQ(empty.fragment(), std::optional<std::string_view>(""));
  EXPECT_EQ(empty.search(), "");  // the API forms do not tell them apart
  EXPECT_EQ(empty.hash(), "");
  EXPECT_EQ(empty.href(), "http://h/?#");
}

TEST(Url, DefaultPortIsDroppedOthersKept) {
  struct Case {
    const char* input;
    std::optional<std::uint16_t> port;
  };
  for (const Case& c :
       {Case{"http://h:80/", std::nullopt}, Case{"https://h:443/", std::nullopt},
        Case{"ws://h:80/", std::nullopt}, Case{"wss://h:443/", std::nullopt},
        Case{"ftp://h:21/", std::nullopt}, Case{"http://h:443/", 443}, Case{"sc://h:80/", 80},
        Case{"http://h:0/", 0}, Case{"http://h:65535/", 65535}, Case{"http://h:/", std::nullopt}}) {
    EXPECT_EQ(parse(c.input).value().port(), c.port) << c.input;
  }
}

TEST(Url, HostKinds) {
  struct Case {
    const char* input;
    HostKind kind;
    std::optional<std::string_view> host;
  };
  const Case cases[] = {
      {"http://example.com/", HostKind::domain, "example.com"},
      {"http://0x7f.1/", HostKind::ipv4, "127.0.0.1"},
      {"http://[0:0::1]/", HostKind::ipv6, "[::1]"},
      {"sc://Opaque.Host/", HostKind::opaque, "Opaque.Host"},
      {"file:///etc", HostKind::empty, ""},
      {"file://localhost/etc", HostKind::empty, ""},
      {"sc://", HostKind::empty, ""},
      {"sc:/path", HostKind::none, std::nullopt},
      {"mailto:someone", HostKind::none, std::nullopt},
  };
  for (const Case& c : cases) {
    const Url u = parse(c.input).value();
    EXPECT_EQ(u.host_kind(), c.kind) << c.input;
    EXPECT_EQ(u.host(), c.host) << c.input;
  }
}

TEST(Url, Origins) {
  const std::pair<const char*, const char*> cases[] = {
      {"http://h:8080/x", "http://h:8080"},
      {"https://h:443/x", "https://h"},
      {"ws://[::1]:81/", "ws://[::1]:81"},
      {"ftp://u:p@h/", "ftp://h"},
      {"file:///x", "null"},
      {"data:text/plain,x", "null"},
      {"sc://h/", "null"},
      {"blob:https://h:444/uuid", "https://h:444"},
      {"blob:file:///x", "null"},
      {"blob:ws://h/", "null"},
      {"blob:", "null"},
  };
  for (const auto& [input, origin] : cases) {
    EXPECT_EQ(parse(input).value().origin(), origin) << input;
  }
}

TEST(Url, CopiesOwnTheirBuffer) {
  std::optional<Url> original = parse("https://user:pw@h:1/p?q#f").value();
  const Url copy = *original;
  Url assigned = parse("a:b").value();
  assigned = *original;
  original.reset();  // views from the copies must not point into the destroyed original
  for (const Url* u : {&copy, static_cast<const Url*>(&assigned)}) {
    EXPECT_EQ(u->username(), "user");
    EXPECT_EQ(u->host(), std::optional<std::string_view>("h"));
    EXPECT_EQ(u->fragment(), std::optional<std::string_view>("f"));
    EXPECT_EQ(testing::check_invariants(*u), "");
  }
  EXPECT_TRUE(copy == assigned);
}

TEST(JsonStringLiteral, Escapes) {
  const std::pair<std::string, std::string> cases[] = {
      {"", R"("")"},
      {"plain", R"("plain")"},
      {"q\"b\\s/", R"("q\"b\\s/")"},
      {"\b\f\n\r\t", R"("\b\f\n\r\t")"},
      {std::string("\0\x01\x1f", 3), R"("\u0000\u0001\u001f")"},
      {" \x7f", "\" \x7f\""},
      {"\xC3\xA9\xF0\x9F\x98\x80", "\"\xC3\xA9\xF0\x9F\x98\x80\""},
      {"\xFF", "\"\xFF\""},  // bytes are copied, not validated
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(json_string_literal(in), out);
}

TEST(DomainToAscii, StrictAddsStd3HyphenAndLengthRules) {
  struct Case {
    const char* input;
    std::optional<std::string> lenient;
    std::optional<std::string> strict;
  };
  const std::string label63(63, 'a');
  const std::string label64(64, 'a');
  const Case cases[] = {
      {"Example.COM", "example.com", "example.com"},
      {"b\xC3\xBC"
       "cher.de",
       "xn--bcher-kva.de", "xn--bcher-kva.de"},
      {"a_b.com", "a_b.com", std::nullopt},
      {"-x.com", "-x.com", std::nullopt},
      {"ab--c.com", "ab--c.com", std::nullopt},
      {"a..b", "a..b", std::nullopt},
      {"a%b", std::nullopt, std::nullopt},
      {"\xE2\x80\x8C", std::nullopt, std::nullopt},  // ZWNJ alone: CONTEXTJ
  };
  for (const Case& c : cases) {
    EXPECT_EQ(domain_to_ascii(c.input), c.lenient) << c.input;
    EXPECT_EQ(domain_to_ascii(c.input, true), c.strict) << c.input;
  }
  EXPECT_EQ(domain_to_ascii(label63 + ".com", true), label63 + ".com");
  EXPECT_EQ(domain_to_ascii(label64 + ".com", true), std::nullopt);
  EXPECT_EQ(domain_to_ascii(label64 + ".com"), label64 + ".com");
  EXPECT_EQ(domain_to_ascii("\xFF"), std::nullopt);      // ill-formed UTF-8
  EXPECT_EQ(domain_to_ascii("\xC2\xAD"), std::nullopt);  // soft hyphen only: empty result
}

// Changes of the IDNA mapping table after Unicode 15.0 (ICU 72's data), from the generated
// table; the per-code-point check is in idna_table_test.cc.
TEST(DomainToAscii, FollowsTheUnicode17Table) {
  struct Case {
    const char* name;
    const char* input;
    std::optional<std::string> lenient;
    std::optional<std::string> strict;
  };
  const Case cases[] = {
      {"invisible times is ignored (15.1)", "a\u2062b.com", "ab.com", "ab.com"},
      {"invisible separator is ignored (15.1)", "a\u2063b.com", "ab.com", "ab.com"},
      {"Mongolian todo soft hyphen is valid (15.1)", "a\u1806b.com", "xn--ab-h0o.com",
       "xn--ab-h0o.com"},
      {"capital sharp s maps to sharp s (15.1)", "\u1E9E.de", "xn--zca.de", "xn--zca.de"},
      {"Georgian capital maps to its small letter (15.1)", "\u10A0.ge", "xn--rkj.ge", "xn--rkj.ge"},
      {"CJK Extension J is valid (17.0)", "x\U00032931.cn", "xn--x-b915a.cn", "xn--x-b915a.cn"},
      // No STD3 statuses since 16.0: UseSTD3ASCIIRules checks the ASCII after mapping.
      {"not-equal-to is valid in strict mode too", "a\u2260b.com", "xn--ab-miv.com",
       "xn--ab-miv.com"},
      {"parenthesised digit maps to ASCII that strict mode refuses", "\u2474.com", "(1).com",
       std::nullopt},
      {"no-break space maps to a space", "a\u00A0b", std::nullopt, std::nullopt},
      {"an ASCII-only Punycode label in a Unicode domain fails (15.1)", "xn--a.\u00DF",
       std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(domain_to_ascii(c.input), c.lenient);
    EXPECT_EQ(domain_to_ascii(c.input, true), c.strict);
  }
}

TEST(Concurrency, ThreadsParseTheSameInputsAlike) {
  const std::vector<std::string> inputs = {
      "https://b\xC3\xBC"
      "cher.de/",
      "http://\xE2\x98\x83.net/x",
      "https://example.com/?q#f",
      "http://[::ffff:1.2.3.4]/",
      "http://\xEF\xBC\x90x7f.1/",
      "sc://h/p"};
  std::vector<std::string> expected;
  for (const std::string& in : inputs) expected.emplace_back(parse(in).value().href());
  std::vector<std::thread> threads;
  std::vector<int> mismatches(4, 0);
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < 500; ++round) {
        for (std::size_t i = 0; i < inputs.size(); ++i) {
          const ParseResult r = parse(inputs[i]);
          if (!r || r->href() != expected[i]) ++mismatches[t];
        }
      }
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(mismatches, std::vector<int>(4, 0));
}

// Inputs shaped to make a careless parser slow (quadratic rescans, repeated copies). Each must
// finish well within the bound even in a sanitizer build.
TEST(Performance, AdversarialInputsStayLinear) {
  constexpr std::size_t kN = 1 << 20;
  // A quadratic path on 1 MiB takes minutes; a linear one well under a second, or a few
  // seconds under the sanitizers on a busy machine. The limit only has to tell them apart.
#if defined(__SANITIZE_ADDRESS__)
  constexpr double kLimitSeconds = 30.0;
#else
  constexpr double kLimitSeconds = 5.0;
#endif
  auto repeat = [](std::string_view unit, std::size_t n) {
    std::string s;
    s.reserve(unit.size() * n);
    for (std::size_t i = 0; i < n; ++i) s += unit;
    return s;
  };
  const Url base = parse("http://h/a/b/c").value();
  const std::string inputs[] = {
      "http://h/" + repeat("../", kN / 3),
      "http://h/" + repeat("a/..", kN / 4),
      "http://h/" + repeat("%2e%2E/", kN / 6),
      "http://h/" + std::string(kN, 'a') + repeat("/..", 1000),
      "http://" + repeat("@", kN),
      "http://" + repeat("a:", kN / 2) + "@h/",
      "http://" + repeat(":", kN),
      "http://" + repeat("a.", kN / 2),
      "http://" + repeat("1.", kN / 2),
      "http://[" + repeat("1:", kN / 2) + "]/",
      "http://" + repeat("\xC3\xA9", kN / 2) + "/",
      "http://" + repeat("\xC3\xA9.", kN / 3) + "/",
      "sc:" + repeat(" ", kN) + "x",
      "sc:" + repeat(" ?", kN / 2),
      "file:" + repeat("/", kN),
      "file:///" + repeat("C|/", kN / 3),
      repeat("a", kN) + ":",
      repeat("a", kN),
      repeat("\\", kN),
      repeat("\t", kN) + "http://h/",
      "http://h/" + repeat("\xFF", kN),
      repeat("\xFF", kN),
  };
  for (const std::string& input : inputs) {
    const auto start = std::chrono::steady_clock::now();
    const ParseResult with_base = parse(input, &base);
    const ParseResult without = parse(input);
    const auto seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(seconds, kLimitSeconds)
        << "slow on input starting " << json_string_literal(input.substr(0, 24));
    for (const ParseResult* r : {&with_base, &without}) {
      if (*r) {
        EXPECT_EQ(testing::check_invariants(**r), "");
      }
    }
  }
}

}  // namespace
}  // namespace halvora::url
