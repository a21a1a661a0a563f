// waitMax: a download that outlasts the wait window goes on behind the application, which starts
// with the jar it has; a download that ends then is staged beside the jar and goes in at the next
// start, and one the launcher's own end cuts keeps its partial file.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "log/launcher_log.h"
#include "support/log_lines.h"
#include "support/process_runner.h"
#include "support/scripted_server.h"
#include "support/update_scenario.h"
#include "updater/digest_stream.h"

namespace orvex {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using test::JarBytes;
using test::ReadFile;
using test::ServerScript;
using test::ServerStep;

const std::string kVersionTwo =
    "HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: 2\r\n\r\n2\n";

std::string Reply(const std::string& body) {
  return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// The version, then the jar with a stall of `stallMs` in its middle; later connections get the
// version again. A resumable jar is named with its size and digest in the manifest and comes
// with an ETag; the launcher then first asks for its end (to build it from the installed jar),
// which this server refuses with a 200, so the whole download follows on the next connection.
std::vector<ServerScript> SlowJar(const std::string& jar, int stallMs, bool resumable = false) {
  const std::string response = resumable ? "HTTP/1.1 200 OK\r\nETag: \"v2\"\r\nContent-Length: " +
                                               std::to_string(jar.size()) + "\r\n\r\n" + jar
                                         : Reply(jar);
  const std::size_t half = response.size() / 2;
  const std::string manifest = "2\nsize=" + std::to_string(jar.size()) +
                               "\nsha256=" + Sha256Hex(jar.data(), jar.size()) + "\n";
  const ServerScript version{
      ServerStep::ReadBlankLine(),
      ServerStep::Send(resumable ? "HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: " +
                                       std::to_string(manifest.size()) + "\r\n\r\n" + manifest
                                 : kVersionTwo),
      ServerStep::Close()};
  std::vector<ServerScript> scripts{version};
  if (resumable) {
    scripts.push_back(ServerScript{
        ServerStep::ReadBlankLine(),
        ServerStep::Send("HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: 0\r\n\r\n"),
        ServerStep::Close()});
  }
  scripts.push_back(
      ServerScript{ServerStep::ReadBlankLine(), ServerStep::Send(response.substr(0, half)),
                   ServerStep::Pause(stallMs), ServerStep::Send(response.substr(half)),
                   ServerStep::ReadBlankLine()});
  scripts.push_back(version);
  return scripts;
}

// Waits for the stub Java's first start; its runs, possibly none.
std::vector<test::JavaRun> FirstRun(const test::UpdateScenario& scenario,
                                    std::chrono::seconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  auto runs = scenario.install.JavaRuns();
  while (runs.empty() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(50ms);
    runs = scenario.install.JavaRuns();
  }
  return runs;
}

TEST(UpdateWaitMaxTest, ADownloadLongerThanTheWaitIsStagedAndInstalledAtTheNextStart) {
  const std::string jar = JarBytes(2);
  test::ScriptedServer server(SlowJar(jar, 6000), 120s);
  test::UpdateScenario scenario;
  scenario.Install("http://127.0.0.1:" + std::to_string(server.Port()) + "/", 1, 1, "waitMax=1\n");
  const fs::path dataDir = scenario.DataDir();
  {
    test::ChildProcess launcher({scenario.install.Launcher()}, scenario.Environment());
    ASSERT_TRUE(launcher.Started());
    // The application starts during the stall, with the jar it has.
    const auto runs = FirstRun(scenario, 30s);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(test::JarOf(ReadFile(test::StartedJar(runs[0]))), test::Jar(1));
    EXPECT_TRUE(server.Received(1).find("GET /AppRunner.tmp") != std::string::npos);
    EXPECT_FALSE(server.WaitDone(1, 0ms)) << "the download had ended before the start";
    // The stub ends at once; with keepRunning=0 the launcher ends after its next look, by when
    // the download has ended and been staged.
    const auto exitCode = launcher.Wait(60s);
    ASSERT_TRUE(exitCode.has_value());
    EXPECT_EQ(*exitCode, 0);
  }
  const auto lines = test::ReadLogLines(dataDir / kLogFileName);
  EXPECT_TRUE(test::FindEvent(lines, "settings", {{"section", "UPDATE"}, {"waitMax", "1"}}))
      << test::DescribeLog(lines);
  EXPECT_TRUE(test::FindEvent(lines, "download", {{"waitMax", "1"}})) << test::DescribeLog(lines);
  EXPECT_TRUE(test::FindEvent(lines, "download", {{"ok", "1"}})) << test::DescribeLog(lines);
  EXPECT_TRUE(test::FindEvent(lines, "staged", {{"version", "2"}})) << test::DescribeLog(lines);
  // Staged beside the jar, nothing put in its place while the application ran.
  EXPECT_TRUE(ReadFile(dataDir / "AppRunner.jar.staged") == jar);
  EXPECT_FALSE(fs::exists(dataDir / "AppRunner.jar"));
  EXPECT_FALSE(fs::exists(dataDir / "AppRunner.tmp"));

  // The next start installs it before the application starts.
  EXPECT_EQ(test::JarOf(scenario.RunUntilJavaStarts()), test::Jar(2));
  EXPECT_FALSE(fs::exists(dataDir / "AppRunner.jar.staged"));
  const auto after = test::ReadLogLines(dataDir / kLogFileName);
  EXPECT_TRUE(test::FindEvent(after, "staged", {{"version", "2"}, {"install", "1"}}))
      << test::DescribeLog(after);
}

// A staged jar that changed after it was checked, or one whose record went, is dropped: the jar in
// place starts.
TEST(UpdateWaitMaxTest, AStagedJarThatNoLongerMatchesIsDropped) {
  struct Case {
    const char* name;
    std::string record;
  } cases[] = {
      {"changed", "stagedVersion=2\nstagedSize=5\nstagedSha256=" + std::string(64, '0') + "\n"},
      {"no record", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::UpdateScenario scenario;
    scenario.Install("0", 1);
    // With appDataUpdate=1 the record lives in the data directory's own settings file.
    fs::create_directories(scenario.DataDir());
    test::WriteFile(scenario.DataDir() / "setup.properties", "[UPDATE]\nversion=1\n" + c.record);
    test::WriteFile(scenario.DataDir() / "AppRunner.jar.staged", JarBytes(2));
    EXPECT_EQ(test::JarOf(scenario.RunUntilJavaStarts()), test::Jar(1));
    EXPECT_FALSE(fs::exists(scenario.DataDir() / "AppRunner.jar.staged"));
    const auto lines = test::ReadLogLines(scenario.DataDir() / kLogFileName);
    EXPECT_TRUE(test::FindEvent(lines, "staged", {{"dropped", c.name}}))
        << test::DescribeLog(lines);
  }
}

// The application's end with keepRunning=0 ends the launcher, and with it the download behind the
// application: stopped at once (long before the server's stall ends), its part kept for resuming.
TEST(UpdateWaitMaxTest, TheLaunchersEndStopsTheDownloadBehindTheApplication) {
  const std::string jar = JarBytes(2);
  test::ScriptedServer server(SlowJar(jar, 60000, true), 120s);
  test::UpdateScenario scenario;
  scenario.Install("http://127.0.0.1:" + std::to_string(server.Port()) + "/", 1, 1, "waitMax=1\n");
  test::ChildProcess launcher({scenario.install.Launcher()}, scenario.Environment());
  ASSERT_TRUE(launcher.Started());
  ASSERT_EQ(FirstRun(scenario, 30s).size(), 1u);
  // The watchdog's tick (10 s) and the terminate timer (2 s), far below the stall.
  const auto exitCode = launcher.Wait(40s);
  ASSERT_TRUE(exitCode.has_value()) << "the launcher waited for the download";
  EXPECT_EQ(*exitCode, 0);
  const std::string kept = ReadFile(scenario.DataDir() / "AppRunner.tmp");
  EXPECT_FALSE(kept.empty());
  EXPECT_TRUE(kept.size() < jar.size() && jar.compare(0, kept.size(), kept) == 0);
  // With what it belongs to, so the next start asks only for the rest.
  EXPECT_TRUE(fs::exists(scenario.DataDir() / "AppRunner.tmp.resume"));
  EXPECT_FALSE(fs::exists(scenario.DataDir() / "AppRunner.jar.staged"));
  EXPECT_FALSE(fs::exists(scenario.DataDir() / "AppRunner.jar"));
  const auto lines = test::ReadLogLines(scenario.DataDir() / kLogFileName);
  EXPECT_TRUE(
      test::FindEvent(lines, "download", {{"ok", "0"}, {"error", "The transfer was stopped"}}))
      << test::DescribeLog(lines);
}

}  // namespace
}  // namespace orvex
