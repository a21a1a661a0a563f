// A password in the update URL never reaches the log, whatever characters it holds: the
// settings, check and download lines show the user and "***" where the client finds the
// password (nginx ignores the credentials of a resource that asks for none, so the login works).
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "log/launcher_log.h"
#include "support/log_lines.h"
#include "support/process_runner.h"
#include "support/update_scenario.h"

namespace orvex {
namespace {

using namespace std::chrono_literals;

TEST(PasswordLogTest, EveryLineHidesThePassword) {
  const char* const passwords[] = {"pa?ss#word", "p%40ss%3Fw"};
  int run = 0;
  for (const std::string password : passwords) {
    SCOPED_TRACE(password);
    test::PublishedDir server(test::TestName() + std::to_string(run++));
    server.Put("version.txt", "2\r\n");
    server.Put("AppRunner.tmp", test::JarBytes(2));
    test::UpdateScenario scenario;
    std::string url = server.Url();
    url.insert(url.find("//") + 2, "ana:" + password + "@");
    scenario.Install(url, 1);

    test::ChildProcess launcher({scenario.install.Launcher()}, scenario.Environment());
    ASSERT_EQ(launcher.Wait(60s), std::optional<int>(0));

    const auto lines = test::ReadLogLines(scenario.DataDir() / kLogFileName);
    const std::string log = test::DescribeLog(lines);
    std::string masked = server.Url();
    masked.insert(masked.find("//") + 2, "ana:***@");
    EXPECT_TRUE(test::FindEvent(lines, "settings", {{"section", "UPDATE"}, {"url", masked}}))
        << log;
    EXPECT_TRUE(
        test::FindEvent(lines, "check", {{"url", masked + "version.txt"}, {"status", "200"}}))
        << log;
    EXPECT_TRUE(
        test::FindEvent(lines, "download", {{"url", masked + "AppRunner.tmp"}, {"ok", "1"}}))
        << log;
    EXPECT_EQ(log.find(password), std::string::npos) << log;
  }
}

}  // namespace
}  // namespace orvex
