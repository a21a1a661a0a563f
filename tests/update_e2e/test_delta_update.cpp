// A real update through nginx with a jar already installed: only the changed entries travel, the
// rest comes from the installed jar, and the result is the published jar byte for byte.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "log/launcher_log.h"
#include "support/log_lines.h"
#include "support/process_runner.h"
#include "support/update_scenario.h"
#include "support/zip_writer.h"
#include "updater/digest_stream.h"

namespace orvex {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// A jar of forty inner files of 8 KiB; the next version changes one of them and its manifest.
std::string DeltaJar(int version) {
  std::vector<test::ZipItem> items;
  items.push_back(test::Item("META-INF/MANIFEST.MF", "Manifest-Version: 1.0\r\nVersion: " +
                                                         std::to_string(version) + "\r\n\r\n"));
  for (int i = 0; i < 40; ++i) {
    std::string data;
    const int seed = i == 17 ? i + 100 * version : i;
    while (data.size() < 8192) data += std::to_string(seed * 7919 + data.size()) + ' ';
    test::ZipItem item = test::Item("lib/part" + std::to_string(i) + ".bin", data);
    item.deflate = i % 2 == 0;
    items.push_back(item);
  }
  return test::MakeZip(items);
}

std::string Manifest(int version, const std::string& jar) {
  return std::to_string(version) + "\nsize=" + std::to_string(jar.size()) +
         "\nsha256=" + Sha256Hex(jar.data(), jar.size()) + "\n";
}

TEST(DeltaUpdateTest, FetchesOnlyWhatChangedFromTheJarTheLauncherWouldStart) {
  struct Case {
    const char* what;
    bool inDataDir;  // the older jar is the data directory's update, else the installation's
  };
  const Case cases[] = {{"the installation's jar", false}, {"the data directory's jar", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int published = c.inDataDir ? 3 : 2;
    test::PublishedUpdate update(published, 1, c.inDataDir ? 2 : 0);
    auto& [server, scenario] = update;
    const std::string older = DeltaJar(1);
    const std::string newer = DeltaJar(2);
    server.Put("version.txt", Manifest(published, newer));
    server.Put("AppRunner.tmp", newer);
    // Only this jar shares entries with the new one (JarBytes of the other shares none), written
    // an hour ago as the scenario's jars are.
    const fs::path olderJar =
        (c.inDataDir ? scenario.DataDir() : scenario.install.Path()) / "AppRunner.jar";
    test::WriteFile(olderJar, older);
    fs::last_write_time(olderJar, fs::file_time_type::clock::now() - 1h);

    test::ChildProcess launcher({scenario.install.Launcher()}, scenario.Environment());
    const auto exitCode = launcher.Wait(60s);
    ASSERT_TRUE(exitCode.has_value()) << "the launcher did not end";
    EXPECT_EQ(*exitCode, 0);

    EXPECT_TRUE(test::ReadFile(scenario.DataDir() / "AppRunner.jar") == newer);
    EXPECT_FALSE(fs::exists(scenario.DataDir() / "AppRunner.tmp"));
    const auto lines = test::ReadLogLines(scenario.DataDir() / kLogFileName);
    const std::string log = test::DescribeLog(lines);
    EXPECT_FALSE(test::FindEvent(lines, "delta")) << log;
    const auto download = test::FindEvent(lines, "download");
    ASSERT_TRUE(download) << log;
    EXPECT_EQ(download->Get("ok"), "1") << log;
    EXPECT_EQ(download->Get("way"), "delta") << log;
    EXPECT_EQ(download->Get("status"), "206") << log;
    EXPECT_EQ(download->Get("bytes"), std::to_string(newer.size()));
    EXPECT_EQ(download->Get("digest"), "verified");
    const std::int64_t fetched = std::stoll(download->Get("fetched"));
    const std::int64_t reused = std::stoll(download->Get("reused"));
    EXPECT_GT(fetched, 0);
    EXPECT_LT(fetched, static_cast<std::int64_t>(newer.size()) / 4) << log;
    EXPECT_GT(reused, static_cast<std::int64_t>(newer.size()) / 2) << log;
  }
}

}  // namespace
}  // namespace orvex
