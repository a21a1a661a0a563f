/*
 * Checks that the UPDATE section's proxy key is read as written, with section and key names
 * matched regardless of case, blanks trimmed and one pair of quotes removed, and that "system" is
 * kept when the key is missing or sits in another section.
 */
#include <gtest/gtest.h>

#include <string>

#include "settings/setup_settings.h"
#include "support/temp_dir.h"

namespace orvex {
namespace {

TEST(ProxySettingTest, ReadAsWrittenWithSystemAsTheDefault) {
  struct Case {
    const char* file;
    const char* proxy;
  } cases[] = {
      {"[UPDATE]\nurl=http://s/\n", "system"},
      {"[RUN]\nproxy=none\n", "system"},
      {"[UPDATE]\nproxy=none\n", "none"},
      {"[update]\nPROXY = \"http://ana:pw@proxy.corp:8080\"\n", "http://ana:pw@proxy.corp:8080"},
      {"[UPDATE]\nproxy=\n", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    test::TempDir dir("orvex-proxy-setting");
    test::WriteFile(dir.Path() / "setup.properties", c.file);
    EXPECT_EQ(ReadSetupSettings((dir.Path() / "setup.properties").string()).update.proxy, c.proxy);
  }
  // A path that does not exist gives the defaults rather than failing.
  EXPECT_EQ(ReadSetupSettings("/no/such/setup.properties").update.proxy, "system");
}

}  // namespace
}  // namespace orvex
