/*
 * Checks TUpdateStateStore, which keeps the update roll-back record and a staged download's record
 * as keys in the UPDATE section of the setup file. Save rewrites only the keys that
 * UpdateStateKeys selects and leaves every other line, comment, blank and line ending as it was.
 * Load and LoadStaged read the records back. A write that cannot be made raises EInOutError naming
 * the file.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/exception.h"
#include "settings/setup_file.h"
#include "settings/setup_settings.h"
#include "settings/update_state.h"
#include "support/expect_failure.h"
#include "support/temp_dir.h"

namespace orvex {
namespace {

// The saved files show that this record writes version 3, backupVersion 2, failedVersion -1,
// watchedVersion 3 and badStarts 0.
const UpdateState kInstalled{3, 2, -1, 3, 0};

TEST(UpdateStateStoreTest, OneSaveWritesTheRecordAndKeepsEveryOtherLine) {
  struct Case {
    const char* what;
    std::string before;
    UpdateStateKeys keys;
    std::string after;
  };
  // Keys already present are rewritten where they stand (version=1 becomes 3, badStarts=5 becomes
  // 0). Missing keys are appended after the section's last line, before the blank line that ends
  // it, using the file's CR LF endings. kRollBack leaves version alone, and a new file gets the
  // section with version last.
  const Case cases[] = {
      {"a new file", "", UpdateStateKeys::kRollBackAndVersion,
       "[UPDATE]\nfailedVersion=-1\nbackupVersion=2\nwatchedVersion=3\nbadStarts=0\nversion=3\n"},
      {"the installation's own file with appDataUpdate=0",
       "; the launcher's settings\n[RUN]\nmemory=256\njarName=AppRunner\n\n[UPDATE]\n"
       "appDataUpdate=0\nurl=http://h/\n; the jar beside the launcher\nversion=1\n\n[OTHER]\nx=1\n",
       UpdateStateKeys::kRollBackAndVersion,
       "; the launcher's settings\n[RUN]\nmemory=256\njarName=AppRunner\n\n[UPDATE]\n"
       "appDataUpdate=0\nurl=http://h/\n; the jar beside the launcher\nversion=3\n"
       "failedVersion=-1\nbackupVersion=2\nwatchedVersion=3\nbadStarts=0\n\n[OTHER]\nx=1\n"},
      {"the roll-back keys alone leave the version", "[UPDATE]\r\nversion=1\r\nbadStarts=5\r\n",
       UpdateStateKeys::kRollBack,
       "[UPDATE]\r\nversion=1\r\nbadStarts=0\r\nfailedVersion=-1\r\nbackupVersion=2\r\n"
       "watchedVersion=3\r\n"},
  };
  for (const Case& c : cases) {
    test::TempDir dir("orvex-state");
    const std::string path = dir.Dir() + kSetupFileName;
    // An empty "before" means there is no file at all, so the first case creates it.
    if (!c.before.empty()) test::WriteFile(path, c.before);
    TUpdateStateStore(path).Save(kInstalled, c.keys);
    EXPECT_EQ(test::ReadFile(path), c.after) << c.what;
  }
}

TEST(UpdateStateStoreTest, TheRecordReadsBack) {
  test::TempDir dir("orvex-state");
  const TUpdateStateStore store(dir.Dir() + kSetupFileName);
  // With no file, Load returns a default-constructed UpdateState instead of failing.
  EXPECT_EQ(store.Load(), UpdateState{}) << "no file: the defaults";
  store.Save(kInstalled, UpdateStateKeys::kRollBackAndVersion);
  EXPECT_EQ(store.Load(), kInstalled);
  const UpdateState rolledBack{2, -1, 3, -1, 0};
  store.Save(rolledBack, UpdateStateKeys::kRollBackAndVersion);
  EXPECT_EQ(store.Load(), rolledBack);
}

TEST(UpdateStateStoreTest, ASaveIntoTheInstallationsFileKeepsItsRunSettings) {
  test::TempDir dir("orvex-state");
  const std::string path = dir.Dir() + kSetupFileName;
  test::WriteFile(path,
                  "[RUN]\nmemory=300\nkeepRunning=1\njarName=Client\n[UPDATE]\nappDataUpdate=0\n"
                  "url=http://h/\nversion=1\nmaxSize=9\n");
  TUpdateStateStore(path).Save(kInstalled, UpdateStateKeys::kRollBackAndVersion);
  // A full settings read must still see the RUN and UPDATE values that Save does not own.
  const SetupSettings settings = ReadSetupSettings(path);
  EXPECT_EQ(settings.run.memory, "300");
  EXPECT_TRUE(settings.run.keepRunning);
  EXPECT_EQ(settings.run.jarName, "Client");
  EXPECT_EQ(settings.update.appDataUpdate, 0);
  EXPECT_EQ(settings.update.url, "http://h/");
  EXPECT_EQ(settings.update.maxSizeMiB, 9);
  // The installation's version key is the data directory's version there: the install moved it.
  EXPECT_EQ(settings.update.version, 3);
}

// The staged download's record goes beside the rest without touching it, reads back whole, and a
// size that is not a whole number of bytes matches no file.
TEST(UpdateStateStoreTest, TheStagedRecordIsKeptApart) {
  const struct {
    const char* what;
    std::string before;
    StagedUpdate expected;
  } cases[] = {
      {"none", "[UPDATE]\nversion=2\n", StagedUpdate{}},
      {"a staged jar", "[UPDATE]\nstagedVersion=4\nstagedSize=4294967296\nstagedSha256=ab12\n",
       StagedUpdate{4, 4294967296, "ab12"}},
      {"a size that is no number", "[UPDATE]\nstagedVersion=4\nstagedSize=12kB\n",
       StagedUpdate{4, -1, ""}},
      {"a negative size", "[UPDATE]\nstagedVersion=4\nstagedSize=-3\n", StagedUpdate{4, -1, ""}},
  };
  // stagedSize is held in a type wide enough for 4294967296. A size with a unit or a minus sign
  // reads as -1, while stagedVersion is still taken.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    test::TempDir dir("orvex-state");
    const std::string path = dir.Dir() + kSetupFileName;
    test::WriteFile(path, c.before);
    EXPECT_EQ(TUpdateStateStore(path).LoadStaged(), c.expected);
  }
  test::TempDir dir("orvex-state");
  const std::string path = dir.Dir() + kSetupFileName;
  test::WriteFile(path, "[UPDATE]\nversion=2\nbadStarts=1\n");
  const TUpdateStateStore store(path);
  // Saving and clearing the staged record must leave the roll-back record exactly as Load read it
  // before.
  const UpdateState before = store.Load();
  const StagedUpdate staged{3, 12345, std::string(64, 'f')};
  store.SaveStaged(staged);
  EXPECT_EQ(store.LoadStaged(), staged);
  EXPECT_EQ(store.Load(), before);
  // Saving a default StagedUpdate clears the record, so it reads back as none.
  store.SaveStaged(StagedUpdate{});
  EXPECT_EQ(store.LoadStaged(), StagedUpdate{});
}

TEST(UpdateStateStoreTest, AFailedSaveSaysWhichFile) {
  test::TempDir dir("orvex-state");
  // dir.Dir().back() is the directory's trailing separator, so this path runs through a
  // subdirectory that does not exist and the write cannot be made.
  const std::string path = dir.Dir() + "missing" + dir.Dir().back() + kSetupFileName;
  EXPECT_TRUE(test::FailsWith<EInOutError>(
      [&] { TUpdateStateStore(path).Save(kInstalled, UpdateStateKeys::kRollBack); },
      "Unable to write to " + path));
}

}  // namespace
}  // namespace orvex
