#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "settings/settings_text.h"
#include "support/process_runner.h"
#include "support/temp_dir.h"

namespace orvex {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> Names(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) {
    names.push_back(entry.path().filename().string());
  }
  return names;
}

// A reader that looks while the file is replaced again and again sees the old text or the new,
// whole, and never a missing file: the replacement is one step, not a removal and a rename.
TEST(SettingsTextTest, AReaderSeesTheOldTextOrTheNewNeverNone) {
  test::TempDir dir("orvex-text");
  const std::string path = dir.Dir() + "setup.properties";
  const std::string texts[] = {"[RUN]\nmemory=256\n[UPDATE]\nversion=1\n",
                               "[RUN]\nmemory=256\n[UPDATE]\nversion=2\nbadStarts=0\n"};
  test::WriteFile(path, texts[0]);
  std::atomic<bool> done{false};
  std::vector<std::string> seen;
  std::thread reader([&] {
    while (!done) {
      const std::optional<std::string> text = ReadSettingsText(path);
      if (text) {
        if (*text != texts[0] && *text != texts[1]) seen.push_back(*text);
      } else if (!fs::exists(path)) {
        seen.push_back("(missing)");
      } else if (!test::WindowsTarget()) {
        // Windows may refuse to open a file while it is being replaced; it is there all along.
        seen.push_back("(unreadable)");
      }
      // Windows refuses a replacement while the file is open: a reader that never pauses can
      // starve the writer on a loaded machine, so it leaves the writer a moment between reads.
      if (test::WindowsTarget()) std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  });
  int replaced = 0;
  for (int attempt = 0; attempt < 20000 && replaced < 200; ++attempt) {
    // Windows refuses to replace a file that the reader holds open at that moment: that save
    // fails whole and is made again.
    if (ReplaceSettingsText(path, texts[(replaced + 1) % 2])) ++replaced;
  }
  done = true;
  reader.join();
  EXPECT_EQ(replaced, 200);
  EXPECT_EQ(seen, std::vector<std::string>{});
  EXPECT_EQ(test::ReadFile(path), texts[0]);
  EXPECT_EQ(Names(dir.Path()), std::vector<std::string>{"setup.properties"})
      << "no temporary file is left beside it";
}

TEST(SettingsTextTest, AReplacementThatCannotBeMadeLeavesTheFileAndNoTemporary) {
  struct Case {
    const char* what;
    std::string path;  // relative to the test's directory
  };
  const Case cases[] = {
      {"a directory in the file's place", "setup.properties"},
      {"a missing directory", "missing/setup.properties"},
  };
  for (const Case& c : cases) {
    test::TempDir dir("orvex-text");
    if (c.path == "setup.properties") fs::create_directory(dir.Path() / c.path);
    const std::string path = (dir.Path() / fs::path(c.path)).make_preferred().string();
    const std::vector<std::string> before = Names(dir.Path());
    EXPECT_FALSE(ReplaceSettingsText(path, "[UPDATE]\nversion=2\n")) << c.what;
    EXPECT_EQ(Names(dir.Path()), before) << c.what;
    EXPECT_EQ(ReadSettingsText(path), std::nullopt) << c.what;
  }
}

// A save cut short by a crash leaves its temporary file beside the settings file: that text was
// never the file's, so it is not read, and it does not stand in the next save's way.
TEST(SettingsTextTest, ALeftoverTemporaryFileIsNeitherReadNorInTheWay) {
  test::TempDir dir("orvex-text");
  const std::string path = dir.Dir() + "setup.properties";
  test::WriteFile(path + ".new", "[UPDATE]\nversion=9\n");
  test::WriteFile(path + ".new-0123456789abcdef", "[UPDATE]\nversion=8\n");
  EXPECT_EQ(ReadSettingsText(path), std::nullopt);
  ASSERT_TRUE(ReplaceSettingsText(path, "[UPDATE]\nversion=2\n"));
  EXPECT_EQ(ReadSettingsText(path), "[UPDATE]\nversion=2\n");
}

// With appDataUpdate=0 the file is the installation's own settings: its text changes, not who may
// read or write it.
TEST(SettingsTextTest, TheFileKeepsItsMode) {
  if (test::WindowsTarget()) GTEST_SKIP() << "Windows files carry no mode bits";
  struct Case {
    fs::perms mode;
  };
  const Case cases[] = {{fs::perms::owner_read | fs::perms::owner_write},
                        {fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                         fs::perms::others_read},
                        {fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                         fs::perms::group_write}};
  for (const Case& c : cases) {
    test::TempDir dir("orvex-text");
    const std::string path = dir.Dir() + "setup.properties";
    test::WriteFile(path, "[RUN]\nmemory=256\n");
    fs::permissions(path, c.mode);
    ASSERT_TRUE(ReplaceSettingsText(path, "[RUN]\nmemory=512\n"));
    EXPECT_EQ(fs::status(path).permissions(), c.mode) << static_cast<int>(c.mode);
    EXPECT_EQ(test::ReadFile(path), "[RUN]\nmemory=512\n");
  }
}

}  // namespace
}  // namespace orvex
