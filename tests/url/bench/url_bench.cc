// url-bench: parse throughput over the WPT inputs (with their bases) and a few common shapes.
#include <benchmark/benchmark.h>
#include <halvora/url/url.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "wpt_data.h"

namespace {

using halvora::url::ParseResult;
using halvora::url::Url;

struct Case {
  std::string input;
  std::optional<std::string> base_text;
  std::optional<Url> base;
};

const std::vector<Case>& wpt_cases() {
  static const std::vector<Case> cases = [] {
    std::vector<Case> out;
    std::string error;
    for (auto& c : halvora::url::testing::load_url_tests(
             halvora::url::testing::wpt_data_path("urltestdata.json"), &error)) {
      Case k{c.input, c.base, std::nullopt};
      if (c.base) {
        ParseResult base = halvora::url::parse(*c.base);
        if (!base) continue;  // the base itself fails: nothing to parse against
        k.base = std::move(base).value();
      }
      out.push_back(std::move(k));
    }
    if (out.empty()) {
      std::fprintf(stderr, "no WPT inputs: %s\n", error.c_str());
      std::exit(1);
    }
    return out;
  }();
  return cases;
}

void report(benchmark::State& state, std::size_t urls, std::size_t bytes) {
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * urls));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
  // Seconds per URL; printed with an SI prefix, e.g. "210ns".
  state.counters["time_per_url"] =
      benchmark::Counter(static_cast<double>(urls), benchmark::Counter::kIsIterationInvariantRate |
                                                        benchmark::Counter::kInvert);
}

// Every urltestdata.json input against its pre-parsed base (failures included).
void BM_WptInputs(benchmark::State& state) {
  const auto& cases = wpt_cases();
  std::size_t bytes = 0;
  for (const Case& c : cases) bytes += c.input.size();
  for (auto _ : state) {
    for (const Case& c : cases) {
      ParseResult r = halvora::url::parse(c.input, c.base ? &*c.base : nullptr);
      benchmark::DoNotOptimize(r);
    }
  }
  report(state, cases.size(), bytes);
}
BENCHMARK(BM_WptInputs);

// The same, with each base given as text and so parsed every time as well.
void BM_WptInputsWithBaseText(benchmark::State& state) {
  const auto& cases = wpt_cases();
  std::size_t bytes = 0;
  for (const Case& c : cases) bytes += c.input.size() + (c.base_text ? c.base_text->size() : 0);
  for (auto _ : state) {
    for (const Case& c : cases) {
      ParseResult r =
          c.base_text ? halvora::url::parse(c.input, *c.base_text) : halvora::url::parse(c.input);
      benchmark::DoNotOptimize(r);
    }
  }
  report(state, cases.size(), bytes);
}
BENCHMARK(BM_WptInputsWithBaseText);

// Parses every input without a base, once per iteration.
void parse_each(benchmark::State& state, const std::vector<std::string>& inputs) {
  std::size_t bytes = 0;
  for (const auto& s : inputs) bytes += s.size();
  for (auto _ : state) {
    for (const auto& s : inputs) {
      ParseResult r = halvora::url::parse(s);
      benchmark::DoNotOptimize(r);
    }
  }
  report(state, inputs.size(), bytes);
}

// Shapes a desktop shell sees most: app and web URLs, all ASCII.
void BM_CommonUrls(benchmark::State& state) {
  const std::vector<std::string> inputs = {
      "https://www.example.com/",
      "https://example.com/path/to/page.html?query=value&other=1#section",
      "http://localhost:8080/api/v1/items?limit=50",
      "file:///home/user/Documents/report.pdf",
      "https://user:secret@api.example.org:8443/v2/resource/42",
      "halvora://app/index.html",
      "data:text/html,<p>hello</p>",
      "https://[2001:db8::1]:443/status"};
  parse_each(state, inputs);
}
BENCHMARK(BM_CommonUrls);

// Non-ASCII hosts go through ICU.
void BM_UnicodeHosts(benchmark::State& state) {
  const std::vector<std::string> inputs = {
      "https://b\xC3\xBC"
      "cher.example/",
      "https://\xE4\xBE\x8B\xE3\x81\x88.\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88/",
      "http://\xD0\xBF\xD1\x80\xD0\xB8\xD0\xBC\xD0\xB5\xD1\x80.\xD1\x80\xD1\x84/x"};
  parse_each(state, inputs);
}
BENCHMARK(BM_UnicodeHosts);

}  // namespace

BENCHMARK_MAIN();
