// Runs the fuzz target without libFuzzer, on every WPT and extra input (alone and as
// "input\nbase") and on any files named on the command line (e.g. saved crash inputs).
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "wpt_data.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

void run(const std::string& bytes) {
  LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

}  // namespace

int main(int argc, char** argv) {
  using namespace halvora::url::testing;
  std::size_t count = 0;
  for (const std::string& path :
       {wpt_data_path("urltestdata.json"), extra_data_path("extra_urltestdata.json")}) {
    std::string error;
    for (const UrlTestCase& c : load_url_tests(path, &error)) {
      run(c.input);
      if (c.base) run(c.input + "\n" + *c.base);
      count += 1;
    }
    if (!error.empty()) {
      std::fprintf(stderr, "%s\n", error.c_str());
      return 1;
    }
  }
  for (int i = 1; i < argc; ++i) {
    std::ifstream file(argv[i], std::ios::binary);
    std::stringstream buffer;
    buffer << file.rdbuf();
    run(buffer.str());
    count += 1;
  }
  std::printf("replayed %zu inputs\n", count);
  return 0;
}
