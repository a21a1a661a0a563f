// The judgement of a watched start changes the record, and a roll-back the files: both happen
// under the update lock and only on the record the start was made on, so a second launcher's
// install is never overwritten. Real files in a temporary data directory; the log in memory.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "log/launcher_log.h"
#include "settings/update_state.h"
#include "support/temp_dir.h"
#include "updater/rollback.h"
#include "updater/update_lock.h"
#include "updater/update_paths.h"

namespace orvex {
namespace {

namespace fs = std::filesystem;

class MemorySink : public TLogSink {
 public:
  explicit MemorySink(std::vector<std::string>& lines) : lines_(lines) {}
  std::int64_t Size() override { return 0; }
  bool Append(const std::string& line) override {
    lines_.push_back(line);
    return true;
  }
  bool Rotate() override { return true; }

 private:
  std::vector<std::string>& lines_;
};

std::string Content(const std::string& path) {
  return fs::exists(path) ? test::ReadFile(path) : "(none)";
}

TEST(WatchUnderLockTest, AJudgementIsAppliedOnlyUnderTheLockAndOnTheRecordItWasMadeOn) {
  struct Case {
    const char* what;
    std::int32_t badStartsBefore;  // 0: this failure is the first, 1: the last before a roll-back
    bool lockedElsewhere;
    bool installedMeanwhile;  // another launcher installed version 4 since this start
    std::string jarAfter;
    UpdateState recordAfter;   // on the disk, and as returned
    std::string skippedEvent;  // "" when nothing was skipped
    std::string skipped;
  };
  const Case cases[] = {
      {"a first early failure is counted", 0, false, false, "jar 3", {3, 2, -1, 3, 1}, "", ""},
      {"the last early failure rolls back", 1, false, false, "jar 2", {2, -1, 3, -1, 0}, "", ""},
      {"a first early failure while another launcher updates",
       0,
       true,
       false,
       "jar 3",
       {3, 2, -1, 3, 0},
       "watch",
       "lock held by another launcher"},
      {"a roll-back while another launcher updates",
       1,
       true,
       false,
       "jar 3",
       {3, 2, -1, 3, 1},
       "rollback",
       "lock held by another launcher"},
      {"a roll-back after another launcher installed a newer version",
       1,
       false,
       true,
       "jar 4",
       {4, 3, -1, 4, 0},
       "rollback",
       "record changed by another launcher"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::TempDir dir("orvex-watch");
    const UpdatePaths paths = UpdatePathsFor(dir.Dir(), "AppRunner");
    const TUpdateStateStore store(dir.Dir() + "setup.properties");
    const UpdateState started{3, 2, -1, 3, c.badStartsBefore};
    if (c.installedMeanwhile) {
      test::WriteFile(paths.jarFile, "jar 4");
      test::WriteFile(paths.oldFile, "jar 3");
      store.Save({4, 3, -1, 4, 0}, UpdateStateKeys::kRollBackAndVersion);
    } else {
      test::WriteFile(paths.jarFile, "jar 3");
      test::WriteFile(paths.oldFile, "jar 2");
      store.Save(started, UpdateStateKeys::kRollBackAndVersion);
    }
    std::optional<TUpdateLock> otherLauncher;
    if (c.lockedElsewhere) {
      otherLauncher.emplace(paths.lockFile);
      ASSERT_TRUE(otherLauncher->Held());
    }
    std::vector<std::string> lines;
    Log().Close();  // lines other tests of this program left waiting are not this case's
    Log().SetSink(std::make_unique<MemorySink>(lines));

    // Exit status 3 after one second: an early failure.
    const UpdateState after =
        NoteApplicationEnd(paths, started, 1, paths.jarFile, 3, 1000, 2000, store);
    Log().Close();

    EXPECT_EQ(after, c.recordAfter);
    EXPECT_EQ(store.Load(), c.recordAfter);
    EXPECT_EQ(Content(paths.jarFile), c.jarAfter);
    std::string skippedLines;
    for (const std::string& line : lines) {
      if (line.find(" skipped=") != std::string::npos) skippedLines += line;
    }
    if (c.skipped.empty()) {
      EXPECT_EQ(skippedLines, "");
    } else {
      EXPECT_NE(skippedLines.find(" " + c.skippedEvent + " skipped=" + LogValue(c.skipped)),
                std::string::npos)
          << skippedLines;
    }
  }
}

}  // namespace
}  // namespace orvex
