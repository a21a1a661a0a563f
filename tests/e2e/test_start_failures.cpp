// What the built launcher tells when it cannot start the application: the settings that did not
// take, a setting that stops it, and a Java runtime that is missing or will not start. Each ends
// in the log, and a failure ends the launcher with a non-zero exit code after its box.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "support/install_dir.h"
#include "support/log_lines.h"
#include "support/process_runner.h"

namespace orvex {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

fs::path LogOf(const test::InstallDir& install, const std::string& jarName = "AppRunner") {
  return install.Parent().Path() / "userdata" / ("." + jarName) / "orvex-launcher.log";
}

// Waits for the launcher's end. A Windows box waits for its OK, which the test presses as a
// user would; POSIX writes the box's text to standard error and goes on.
std::optional<int> WaitPastTheBox(test::ChildProcess& launcher) {
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  while (std::chrono::steady_clock::now() < deadline) {
    if (auto code = launcher.Wait(200ms)) return code;
    launcher.DismissErrorBoxes();
  }
  return std::nullopt;
}

// Until the log holds the event (the launcher writes it while it runs on).
std::vector<test::LogLine> WaitForEvent(const fs::path& log, const std::string& event) {
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  std::vector<test::LogLine> lines;
  while (std::chrono::steady_clock::now() < deadline) {
    lines = test::ReadLogLines(log);
    if (test::FindEvent(lines, event)) break;
    std::this_thread::sleep_for(100ms);
  }
  return lines;
}

// A runtime that is not there, and one that is there but is no program.
class JavaRuntimeFailureTest : public ::testing::TestWithParam<bool> {};

TEST_P(JavaRuntimeFailureTest, IsLoggedWithTheSystemsReasonAndEndsTheLauncherWithAFailure) {
  const bool present = GetParam();
  test::InstallDir install;
  install.CreateJar();
  install.WriteSettings("[RUN]\nkeepRunning=1\n");
  fs::remove(install.JavaRuntime());
  if (present) {
    test::WriteFile(install.JavaRuntime(), "not a program\n");
    fs::permissions(install.JavaRuntime(), fs::perms::owner_read | fs::perms::owner_write);
  }

  test::ChildProcess launcher({install.Launcher()}, install.Environment());
  ASSERT_TRUE(launcher.Started());
  const auto exitCode = WaitPastTheBox(launcher);
  ASSERT_TRUE(exitCode.has_value()) << "the launcher did not end, although keepRunning is on";
  EXPECT_EQ(*exitCode, 3);
  const auto lines = test::ReadLogLines(LogOf(install));
  const auto failed = test::FindEvent(lines, "java.failed");
  ASSERT_TRUE(failed) << test::DescribeLog(lines);
  EXPECT_NE(failed->Get("cmdline").find(install.JavaRuntime()), std::string::npos);
  EXPECT_FALSE(failed->Get("error").empty()) << failed->text;
  EXPECT_FALSE(test::FindEvent(lines, "java.start"));
  EXPECT_EQ(test::EventsOf(lines, "java.failed").size(), 1u) << "tried again";
}

INSTANTIATE_TEST_SUITE_P(Runtime, JavaRuntimeFailureTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "not_a_program" : "missing"; });

// Settings that stop the launcher: the box says why, and now the log and the exit code do too.
// A jar name that is refused cannot name the data directory: the default name's holds the log.
struct StoppingSetting {
  const char* name;
  const char* line;
  const char* logJarName;
  const char* setting;
};

class StoppingSettingTest : public ::testing::TestWithParam<StoppingSetting> {};

TEST_P(StoppingSettingTest, IsLoggedAndEndsTheLauncherWithAFailure) {
  const StoppingSetting& c = GetParam();
  test::InstallDir install;
  install.CreateJar();
  install.WriteSettings(std::string("[RUN]\n") + c.line + "\n");

  test::ChildProcess launcher({install.Launcher()}, install.Environment());
  ASSERT_TRUE(launcher.Started());
  const auto exitCode = WaitPastTheBox(launcher);
  ASSERT_TRUE(exitCode.has_value()) << "the launcher did not end";
  EXPECT_EQ(*exitCode, 2);
  EXPECT_TRUE(install.JavaRuns().empty());
  const auto lines = test::ReadLogLines(LogOf(install, c.logJarName));
  const auto failure = test::FindEvent(lines, "failure", {{"step", "settings"}});
  ASSERT_TRUE(failure) << test::DescribeLog(lines);
  EXPECT_NE(failure->Get("error").find(c.setting), std::string::npos) << failure->text;
}

INSTANTIATE_TEST_SUITE_P(
    Settings, StoppingSettingTest,
    ::testing::Values(
        StoppingSetting{"memory_in_gigabytes", "memory=1g", "AppRunner", "memory"},
        StoppingSetting{"memory_with_a_comment", "memory=512 ; MB", "AppRunner", "memory"},
        StoppingSetting{"jar_name_with_a_path", "jarName=../X", "AppRunner", "jarName"}),
    [](const auto& info) { return std::string(info.param.name); });

// A file saved with a byte-order mark loses nothing, and what did not take is named in the log.
TEST(SettingFindingsLogTest, EverySettingThatDidNotTakeIsNamed) {
  test::InstallDir install;
  install.CreateJar("MyApp");
  install.ConfigureJava(2s, 0);
  install.WriteSettings(
      "\xEF\xBB\xBF[RUN]\r\nmemory=512\r\njarName=MyApp\r\n[UPDATE]\r\npublicKeyFile=k.pem\r\n"
      "version=3 ; shipped with the MSI\r\n");

  test::ChildProcess launcher({install.Launcher()}, install.Environment());
  ASSERT_TRUE(launcher.Started());
  const auto lines = WaitForEvent(LogOf(install, "MyApp"), "java.start");
  launcher.Kill();
  ASSERT_TRUE(test::FindEvent(lines, "settings",
                              {{"section", "RUN"}, {"memory", "512"}, {"jarName", "MyApp"}}))
      << test::DescribeLog(lines);
  EXPECT_TRUE(test::FindEvent(lines, "setting",
                              {{"problem", "unknown-key"},
                               {"section", "UPDATE"},
                               {"key", "publicKeyFile"},
                               {"nearest", "publicKey"}}))
      << test::DescribeLog(lines);
  EXPECT_TRUE(test::FindEvent(lines, "setting",
                              {{"problem", "not-a-number"},
                               {"key", "version"},
                               {"text", "3 ; shipped with the MSI"},
                               {"used", "1"}}))
      << test::DescribeLog(lines);
  EXPECT_TRUE(test::FindEvent(lines, "settings", {{"section", "UPDATE"}, {"version", "1"}}));
}

TEST(SettingFindingsLogTest, AMissingSettingsFileIsNamed) {
  test::InstallDir install;
  install.CreateJar();
  install.ConfigureJava(2s, 0);

  test::ChildProcess launcher({install.Launcher()}, install.Environment());
  ASSERT_TRUE(launcher.Started());
  const auto lines = WaitForEvent(LogOf(install), "java.start");
  launcher.Kill();
  const auto missing = test::FindEvent(lines, "setting", {{"problem", "missing-file"}});
  ASSERT_TRUE(missing) << test::DescribeLog(lines);
  EXPECT_EQ(missing->Get("file"), install.Dir() + "setup.properties");
}

}  // namespace
}  // namespace orvex
