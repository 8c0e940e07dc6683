// Whether an address is of an origin: the rule the call check and in-app navigation share.
#include <halvora/config/application_page.h>

#include <gtest/gtest.h>

#include <string_view>

namespace halvora::config {
namespace {

TEST(HasOriginOf, ComparesSchemeHostAndPortAndNothingElse) {
  const auto origin = url::parse("https://app.example.com");
  ASSERT_TRUE(origin);
  struct Row {
    std::string_view address;
    bool of_origin;
  };
  const Row rows[] = {
      {"https://app.example.com/projects?x=1#y", true},
      {"https://app.example.com:443/", true},  // the default port is no port
      {"https://user:secret@app.example.com/", true},
      {"https://APP.example.com/", true},  // hosts are compared as parsed (lower case)
      {"https://app.example.com:8443/", false},
      {"http://app.example.com/", false},
      {"wss://app.example.com/", false},
      {"https://example.com/", false},
      {"https://app.example.com.other.net/", false},
      {"blob:https://app.example.com/0b1d", false},  // only wraps the origin
      {"about:blank", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.address);
    const auto address = url::parse(row.address);
    ASSERT_TRUE(address);
    EXPECT_EQ(has_origin_of(*address, *origin), row.of_origin);
  }
}

}  // namespace
}  // namespace halvora::config
