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

// A close request or the session's end that arrives while the jar is on its way, with the server
// stalled for a minute in the middle of it: the loop keeps turning (under Windows every window of
// the launcher answers the system's question whether the session may end), the transfer stops,
// the part that came stays for the next run, and the launcher ends without starting the
// application, long before the server would have sent the rest.
TEST(UpdateSignalTest, ASignalDuringTheDownloadStopsItAndStartsNothing) {
  struct SignalCase {
    const char* name;
    bool sessionEnd;
  };
  const SignalCase cases[] = {
      {"close request", false},
      {"end of the session", true},
  };
  const std::string jar = JarBytes(2);
  // Named with its size and digest and served with an ETag: a part of it can be continued.
  const std::string response =
      "HTTP/1.1 200 OK\r\nETag: \"v2\"\r\nContent-Length: " + std::to_string(jar.size()) +
      "\r\n\r\n" + jar;
  const std::size_t half = response.size() / 2;
  const std::string manifest = "2\nsize=" + std::to_string(jar.size()) +
                               "\nsha256=" + Sha256Hex(jar.data(), jar.size()) + "\n";
  for (const SignalCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The version on a connection of its own; the request for the jar's end (to build it from
    // the installed one) refused with a 200; then half the jar and a long stall.
    test::ScriptedServer server(
        {ServerScript{ServerStep::ReadBlankLine(),
                      ServerStep::Send("HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: " +
                                       std::to_string(manifest.size()) + "\r\n\r\n" + manifest),
                      ServerStep::Close()},
         ServerScript{ServerStep::ReadBlankLine(),
                      ServerStep::Send("HTTP/1.1 200 OK\r\nConnection: close\r\n"
                                       "Content-Length: 0\r\n\r\n"),
                      ServerStep::Close()},
         ServerScript{ServerStep::ReadBlankLine(), ServerStep::Send(response.substr(0, half)),
                      ServerStep::Pause(60000), ServerStep::Send(response.substr(half)),
                      ServerStep::ReadBlankLine()}},
        120s);
    test::UpdateScenario scenario;
    // No system proxy lookup: under Wine its thread (the system's automatic detection, which
    // cannot be cancelled) may still run when the launcher ends, and this test is about the stop.
    scenario.Install("http://127.0.0.1:" + std::to_string(server.Port()) + "/", 1, 1,
                     "proxy=none\n");
    const fs::path partial = scenario.DataDir() / "AppRunner.tmp";

    test::ChildProcess launcher({scenario.install.Launcher()}, scenario.Environment());
    ASSERT_TRUE(launcher.Started());
    // Inside the stall: the first half has been written.
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (!(fs::exists(partial) && fs::file_size(partial) > 0) &&
           std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(20ms);
    }
    ASSERT_TRUE(fs::exists(partial)) << "the download did not start";
    std::this_thread::sleep_for(500ms);

    const platform::EndSessionAnswers answers = launcher.AskEndSession(5000);
    if (test::WindowsTarget()) {
      EXPECT_GT(answers.windows, 0);
      EXPECT_EQ(answers.agreed, answers.windows) << "a window did not answer during the download";
    }
    ASSERT_TRUE(launcher.SendCloseRequest(c.sessionEnd));
    // A generous bound, far below the stall: only a stopped transfer ends the launcher in it.
    auto exitCode = launcher.Wait(30s);
    ASSERT_TRUE(exitCode.has_value())
        << "the launcher did not end during the stall\n"
        << test::DescribeLog(test::ReadLogLines(scenario.DataDir() / kLogFileName));
    EXPECT_EQ(*exitCode, 0);

    // Nothing installed, the part that came kept for resuming.
    EXPECT_FALSE(fs::exists(scenario.DataDir() / "AppRunner.jar"));
    const std::string kept = ReadFile(partial);
    EXPECT_FALSE(kept.empty());
    EXPECT_TRUE(kept.size() < jar.size() && jar.compare(0, kept.size(), kept) == 0)
        << "the partial file is not the start of the jar";
    EXPECT_TRUE(fs::exists(scenario.DataDir() / "AppRunner.tmp.resume"));
    const auto lines = test::ReadLogLines(scenario.DataDir() / kLogFileName);
    EXPECT_TRUE(
        test::FindEvent(lines, "download", {{"ok", "0"}, {"error", "The transfer was stopped"}}))
        << test::DescribeLog(lines);
    EXPECT_TRUE(test::EventsOf(lines, "java.start").empty()) << test::DescribeLog(lines);
    // A stub started by mistake would record its run on its own time.
    std::this_thread::sleep_for(1s);
    EXPECT_TRUE(scenario.install.JavaRuns().empty());
  }
}

}  // namespace
}  // namespace orvex
