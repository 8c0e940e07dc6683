// Writes the seed corpus for the fuzz target into the folder given as argument: one file per
// WPT / extra URL test input ("input" or "input\nbase") and per IDNA input.
#include <cstdio>
#include <fstream>
#include <string>

#include "wpt_data.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT_DIR\n", argv[0]);
    return 2;
  }
  using namespace halvora::url::testing;
  std::size_t n = 0;
  auto write = [&](const std::string& bytes) {
    if (bytes.size() > 4096) return;  // the huge extra cases only slow the fuzzer down
    std::ofstream(std::string(argv[1]) + "/seed-" + std::to_string(n++), std::ios::binary) << bytes;
  };
  for (const std::string& path :
       {wpt_data_path("urltestdata.json"), wpt_data_path("urltestdata-javascript-only.json"),
        extra_data_path("extra_urltestdata.json")}) {
    for (const UrlTestCase& c : load_url_tests(path, nullptr)) {
      write(c.base ? c.input + "\n" + *c.base : c.input);
    }
  }
  for (const std::string& path :
       {wpt_data_path("toascii.json"), wpt_data_path("IdnaTestV2.json")}) {
    for (const IdnaTestCase& c : load_idna_tests(path, nullptr)) write(c.input);
  }
  std::printf("wrote %zu seeds\n", n);
  return n > 0 ? 0 : 1;
}
