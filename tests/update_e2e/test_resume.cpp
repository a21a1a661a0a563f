// A launcher killed outright mid-jar (SIGKILL, TerminateProcess) leaves a part the next start
// goes on from, against the real nginx on a slow link: only the rest crosses the wire, and the
// whole, verified jar is installed.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <regex>
#include <string>
#include <thread>

#include "log/launcher_log.h"
#include "support/log_lines.h"
#include "support/process_runner.h"
#include "support/update_scenario.h"
#include "updater/digest_stream.h"

namespace orvex {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

std::int64_t SizeOf(const fs::path& path) {
  std::error_code error;
  const auto size = fs::file_size(path, error);
  return error ? -1 : static_cast<std::int64_t>(size);
}

// The status and body bytes nginx logged for the last request of `path`.
std::pair<std::string, std::int64_t> LastLogged(const std::string& path) {
  const std::string log = test::ReadFile(test::BuildDir() / "nginx" / "access.log");
  const std::regex line("\"GET " + path + " HTTP/1.1\" (\\d{3}) (\\d+)");
  std::pair<std::string, std::int64_t> last{"", -1};
  for (auto it = std::sregex_iterator(log.begin(), log.end(), line); it != std::sregex_iterator();
       ++it) {
    last = {(*it)[1].str(), std::stoll((*it)[2].str())};
  }
  return last;
}

TEST(UpdateResumeTest, ALauncherKilledMidJarFetchesOnlyTheRestAtItsNextStart) {
  // 64 KiB/s: the jar takes seconds, so the launcher can be caught midway.
  test::PublishedDir server("link/64k/resume");
  const std::string jar = test::JarBytes(2);
  const auto size = static_cast<std::int64_t>(jar.size());
  server.Put("version.txt",
             "2\nsize=" + std::to_string(size) + "\nsha256=" + Sha256Hex(jar.data(), jar.size()));
  server.Put("AppRunner.tmp", jar);
  test::UpdateScenario scenario;
  scenario.Install(server.Url(), 1);
  const fs::path tmp = scenario.DataDir() / "AppRunner.tmp";
  const fs::path record = scenario.DataDir() / "AppRunner.tmp.resume";

  {
    test::ChildProcess first({scenario.install.Launcher()}, scenario.Environment());
    ASSERT_TRUE(first.Started());
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (SizeOf(tmp) < size / 3 && first.Running() &&
           std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(10ms);
    }
    ASSERT_TRUE(first.Running()) << "the launcher ended before a third of the jar arrived";
    first.Kill();  // outright: nothing of the launcher runs after this
  }
  const std::int64_t kept = SizeOf(tmp);
  ASSERT_GE(kept, size / 3);
  ASSERT_LT(kept, size) << "the slow link let the whole jar through";
  ASSERT_TRUE(fs::exists(record)) << "the part does not say what it belongs to";

  test::ChildProcess second({scenario.install.Launcher()}, scenario.Environment());
  ASSERT_EQ(second.Wait(60s), std::optional<int>(0));

  EXPECT_TRUE(test::ReadFile(scenario.DataDir() / "AppRunner.jar") == jar) << "not the new jar";
  EXPECT_FALSE(fs::exists(record));
  const auto lines = test::ReadLogLines(scenario.DataDir() / kLogFileName);
  const auto download = test::FindEvent(lines, "download", {{"ok", "1"}});
  ASSERT_TRUE(download) << test::DescribeLog(lines);
  EXPECT_EQ(download->Get("resumedFrom"), std::to_string(kept));
  EXPECT_EQ(download->Get("bytes"), std::to_string(size - kept));
  EXPECT_EQ(download->Get("status"), "206");
  EXPECT_EQ(LastLogged("/link/64k/resume/AppRunner.tmp"),
            std::make_pair(std::string("206"), size - kept))
      << "the server sent more than the rest";
}

}  // namespace
}  // namespace orvex
