// How the application ended, as the roll-back judges it: an exit status the application gave
// itself counts, a death by a signal (Linux) does not. Real processes: this test program started
// again to run one of its helpers below.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>

#include "launcher/watch_rule.h"
#include "platform/process.h"
#include "support/process_runner.h"

namespace orvex {
namespace {

using namespace std::chrono_literals;

// Helpers, run only when the tests below start this program for them.
TEST(ApplicationEndHelper, DISABLED_ExitsWithThree) {
  std::_Exit(3);
}
TEST(ApplicationEndHelper, DISABLED_RaisesTerminate) {
  std::raise(SIGTERM);  // Linux: ended by the signal; Windows: the C library exits with 3
  std::_Exit(0);
}
TEST(ApplicationEndHelper, DISABLED_StaysUp) {
  std::this_thread::sleep_for(60s);
}

// Starts this program for one helper and waits (bounded) for its end.
std::optional<platform::ProcessEnd> EndOfHelper(const std::string& helper, bool kill) {
  const std::string self = platform::ExecutablePath();
  const std::string filter = "--gtest_filter=ApplicationEndHelper.DISABLED_" + helper;
  platform::ProcessCommand command;
  command.arguments = {self, filter, "--gtest_also_run_disabled_tests"};
  command.commandLine = "\"" + self + "\" " + filter + " --gtest_also_run_disabled_tests";
  platform::ProcessInfo info;
  if (!platform::StartProcess(command, info)) return std::nullopt;
  if (kill) {
    std::this_thread::sleep_for(200ms);
    platform::KillProcess(info);
  }
  std::optional<platform::ProcessEnd> end;
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  while (!(end = platform::EndOfProcess(info)) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(20ms);
  }
  if (!end) platform::KillProcess(info);
  platform::ReleaseProcess(info);
  return end;
}

TEST(ApplicationEndTest, OnlyAnExitTheApplicationGaveItselfIsJudged) {
  const bool windows = test::WindowsTarget();
  struct Case {
    const char* helper;
    bool kill;
    std::optional<int> judged;
  };
  // Windows has no signals: a killed or self-terminated process has exited with a status.
  const Case cases[] = {
      {"ExitsWithThree", false, 3},
      {"RaisesTerminate", false, windows ? std::optional<int>(3) : std::nullopt},
      {"StaysUp", true, windows ? std::optional<int>(1) : std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.helper);
    const std::optional<platform::ProcessEnd> end = EndOfHelper(c.helper, c.kill);
    ASSERT_TRUE(end.has_value()) << "the helper did not end";
    EXPECT_EQ(end->bySignal, !windows && !c.judged.has_value());
    EXPECT_EQ(JudgedExitStatus(end), c.judged);
  }
  // A process that has not ended, or was never started, has no status to judge.
  EXPECT_EQ(JudgedExitStatus(std::nullopt), std::nullopt);
  EXPECT_FALSE(platform::EndOfProcess(platform::ProcessInfo{}).has_value());
}

}  // namespace
}  // namespace orvex
