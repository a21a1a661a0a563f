// maxVersion pins what a machine runs (from the administrator's policy, or the settings file):
// a published version above it is never downloaded, one at or below it is as usual.
#include <gtest/gtest.h>

#include <string>

#include "support/log_lines.h"
#include "support/update_scenario.h"

namespace orvex {
namespace {

struct Pin {
  const char* name;
  int published;
  int maxVersion;
  int started;  // the version of the jar that starts
};

class VersionPinTest : public ::testing::TestWithParam<Pin> {};

TEST_P(VersionPinTest, NothingAboveThePinIsDownloaded) {
  const Pin& pin = GetParam();
  test::PublishedUpdate update(pin.published, 1);
  auto& [server, scenario] = update;
  scenario.Install(server.Url(), 1, 1, "maxVersion=" + std::to_string(pin.maxVersion) + "\n");

  EXPECT_EQ(test::JarOf(scenario.RunUntilJavaStarts()), test::Jar(pin.started));
  const auto lines = test::ReadLogLines(scenario.DataDir() / "orvex-launcher.log");
  const auto skipped = test::FindEvent(lines, "download", {{"skipped", "above maxVersion"}});
  if (pin.published > pin.maxVersion) {
    ASSERT_TRUE(skipped) << test::DescribeLog(lines);
    EXPECT_EQ(skipped->Get("version"), std::to_string(pin.published));
    EXPECT_EQ(skipped->Get("maxVersion"), std::to_string(pin.maxVersion));
    EXPECT_FALSE(std::filesystem::exists(scenario.DataDir() / "AppRunner.jar"));
  } else {
    EXPECT_FALSE(skipped) << test::DescribeLog(lines);
  }
}

INSTANTIATE_TEST_SUITE_P(Pins, VersionPinTest,
                         ::testing::Values(Pin{"above_the_pin", 3, 2, 1},
                                           Pin{"at_the_pin", 2, 2, 2}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace orvex
