#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/process.h"
#include "support/process_runner.h"
#include "support/temp_dir.h"
#include "support/update_scenario.h"

namespace orvex {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using test::Jar;
using test::JarOf;
using test::ReadFile;

// The display's libraries and the ones only they bring in.
const char* const kDisplayLibraries[] = {"libX11.so",        "libxcb.so",     "libXext.so",
                                         "libXrandr.so",     "libcairo.so",   "libpixman",
                                         "libfontconfig.so", "libfreetype.so"};

// A DISPLAY that names no server: were the launcher to reach for the display at all, it would
// open the libraries first, and no window could show on the desktop of whoever runs the test.
constexpr const char* kNoServer = ":65001";

// The files a running process has mapped (Linux: /proc/<pid>/maps), one per line.
std::vector<std::string> MappedFiles(std::uint32_t pid) {
  std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
  std::vector<std::string> files;
  for (std::string line; std::getline(maps, line);) {
    const auto slash = line.find('/');
    if (slash != std::string::npos) files.push_back(line.substr(slash));
  }
  return files;
}

struct QuietRun {
  const char* name;
  bool checksForUpdate;  // else no update URL at all
};

void PrintTo(const QuietRun& run, std::ostream* out) {
  *out << run.name;
}

class DisplayLibrariesTest : public ::testing::TestWithParam<QuietRun> {};

// A launcher that shows nothing (it checks, starts Java and watches it) maps none of the
// display's libraries, even with DISPLAY set.
TEST_P(DisplayLibrariesTest, ALauncherThatShowsNoWindowMapsNoneOfThem) {
  if (test::WindowsTarget()) GTEST_SKIP() << "the X11 and cairo libraries are a Linux matter";
  test::PublishedUpdate update(1, 1);
  auto& [server, scenario] = update;
  if (!GetParam().checksForUpdate) scenario.install.WriteSettings("[RUN]\nkeepRunning=0\n");
  scenario.install.ConfigureJava(6s, 0);
  platform::EnvironmentOverrides environment = scenario.Environment();
  environment.emplace_back("DISPLAY", kNoServer);

  platform::ProcessInfo launcher;
  const std::string program = scenario.install.Launcher();
  ASSERT_TRUE(platform::StartProcess({program, {program}}, launcher, environment));
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  while (scenario.install.JavaRuns().empty() && std::chrono::steady_clock::now() < deadline &&
         platform::StillRunning(launcher)) {
    std::this_thread::sleep_for(20ms);
  }
  // Whatever the launcher does just after the start (its log, hiding its forms) counts too.
  std::this_thread::sleep_for(2s);
  const bool running = platform::StillRunning(launcher);
  const std::vector<std::string> files = MappedFiles(launcher.processId);
  platform::KillProcess(launcher);
  platform::WaitForExit(launcher, 10s);
  platform::ReleaseProcess(launcher);

  ASSERT_EQ(scenario.install.JavaRuns().size(), 1u) << "Java was not started";
  ASSERT_TRUE(running) << "the launcher was not watching Java";
  std::ostringstream all;
  bool sawLibc = false;
  for (const std::string& file : files) {
    all << file << "\n";
    if (file.find("/libc.so") != std::string::npos) sawLibc = true;
  }
  ASSERT_TRUE(sawLibc) << "not the maps of a running program:\n" << all.str();
  for (const std::string& file : files) {
    for (const char* library : kDisplayLibraries) {
      EXPECT_EQ(file.find(library), std::string::npos) << file;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(QuietRuns, DisplayLibrariesTest,
                         ::testing::Values(QuietRun{"NoUpdateUrl", false},
                                           QuietRun{"UpToDate", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Without a usable libcairo (here one that lacks every entry point) the update still comes,
// with nothing shown, as without a display; the launcher neither fails to start nor crashes.
TEST(DisplayLibrariesMissingTest, AnUpdateGoesOnWithoutWindowsWhenCairoCannotBeUsed) {
  if (test::WindowsTarget()) GTEST_SKIP() << "the X11 and cairo libraries are a Linux matter";
  const fs::path hollow = test::BuildDir() / "hollow-libs";
  ASSERT_TRUE(fs::exists(hollow / "libcairo.so.2")) << hollow;
  test::PublishedUpdate update(2, 1);
  auto& [server, scenario] = update;
  platform::EnvironmentOverrides environment = scenario.Environment();
  environment.emplace_back("DISPLAY", kNoServer);
  environment.emplace_back("LD_LIBRARY_PATH", hollow.string());

  test::ChildProcess launcher({scenario.install.Launcher()}, environment);
  auto exitCode = launcher.Wait(60s);
  ASSERT_TRUE(exitCode.has_value()) << "the launcher did not end";
  EXPECT_EQ(*exitCode, 0);
  EXPECT_EQ(JarOf(ReadFile(scenario.DataDir() / "AppRunner.jar")), Jar(2));
  EXPECT_EQ(scenario.install.JavaRuns().size(), 1u);
}

}  // namespace
}  // namespace orvex
