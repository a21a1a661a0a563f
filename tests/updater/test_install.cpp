// The installer and the roll-back on real files in a temporary data directory: what lies where
// afterwards, and what the record says, in one save.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "settings/update_state.h"
#include "support/temp_dir.h"
#include "updater/installer.h"
#include "updater/rollback.h"
#include "updater/update_paths.h"

namespace orvex {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The data directory's files: a file's bytes, "(none)" when missing, "(directory)" for one.
std::string Content(const std::string& path) {
  if (fs::is_directory(path)) return "(directory)";
  if (!fs::exists(path)) return "(none)";
  return test::ReadFile(path);
}

// A data directory with the files a case lays down, the download newer than the jar.
struct DataDir {
  test::TempDir dir{"orvex-install"};
  UpdatePaths paths = UpdatePathsFor(dir.Dir(), "AppRunner");
  TUpdateStateStore store{dir.Dir() + "setup.properties"};

  void Lay(const std::string& path, const std::string& content) const {
    if (content == "(none)") return;
    if (content == "(directory)") {
      fs::create_directory(path);
      return;
    }
    test::WriteFile(path, content);
  }
  // FileAge counts in 2 s steps: an hour apart is plainly older.
  void Age(const std::string& path, std::chrono::hours by) const {
    if (fs::is_regular_file(path)) fs::last_write_time(path, fs::file_time_type::clock::now() - by);
  }
};

TEST(InstallJarTest, PlacesTheDownloadAndRecordsItOnceOrLeavesEverythingAsItWas) {
  struct Case {
    const char* what;
    std::string jar, old, part;  // before
    bool downloadNewer;
    InstallOutcome outcome;
    std::string jarAfter, oldAfter;
    UpdateState state;  // after; the record holds it when installed, and nothing was saved else
  };
  const UpdateState before{1, 7, 5, -1, 0};
  const Case cases[] = {
      {"a first install, no jar yet",
       "(none)",
       "(none)",
       "(none)",
       true,
       InstallOutcome::kInstalled,
       "jar 2",
       "(none)",
       {2, -1, 5, 2, 0}},
      {"over a jar: the backup rotates",
       "jar 1",
       "jar 0",
       "(none)",
       true,
       InstallOutcome::kInstalled,
       "jar 2",
       "jar 1",
       {2, 1, 5, 2, 0}},
      {"a copy an older launcher left beside the jar is removed",
       "jar 1",
       "(none)",
       "half",
       true,
       InstallOutcome::kInstalled,
       "jar 2",
       "jar 1",
       {2, 1, 5, 2, 0}},
      {"a directory where an older launcher's copy went does not stop the install",
       "jar 1",
       "jar 0",
       "(directory)",
       true,
       InstallOutcome::kInstalled,
       "jar 2",
       "jar 1",
       {2, 1, 5, 2, 0}},
      // An install killed after its renames, before its record, left the new bytes in place
      // and the recorded version's jar as the backup: no second rotation, the backup labelled
      // with the version it holds. The download, fetched again at once, may be no newer than
      // the jar copied from the one before it.
      {"the jar holds the download already",
       "jar 2",
       "jar 1",
       "(none)",
       false,
       InstallOutcome::kInstalled,
       "jar 2",
       "jar 1",
       {2, 1, 5, 2, 0}},
      {"the jar holds the download already, no backup",
       "jar 2",
       "(none)",
       "(none)",
       true,
       InstallOutcome::kInstalled,
       "jar 2",
       "(none)",
       {2, -1, 5, 2, 0}},
      {"a download not newer than the jar", "jar 1", "jar 0", "(none)", false,
       InstallOutcome::kSkipped, "jar 1", "jar 0", before},
      {"the backup's rename fails: the jar stays", "jar 1", "(directory)", "(none)", true,
       InstallOutcome::kFailed, "jar 1", "(directory)", before},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DataDir data;
    data.Lay(data.paths.tmpFile, "jar 2");
    data.Lay(data.paths.jarFile, c.jar);
    data.Lay(data.paths.oldFile, c.old);
    data.Lay(data.paths.partFile, c.part);
    data.Age(c.downloadNewer ? data.paths.jarFile : data.paths.tmpFile, 1h);

    const InstallResult result = InstallJar(data.paths, 2, before, data.store);
    EXPECT_EQ(result.outcome, c.outcome);
    EXPECT_EQ(result.state, c.state);
    EXPECT_EQ(Content(data.paths.jarFile), c.jarAfter);
    EXPECT_EQ(Content(data.paths.oldFile), c.oldAfter);
    if (c.outcome == InstallOutcome::kInstalled) {
      // The download became the jar (or the jar held its bytes already): no second copy stays.
      EXPECT_FALSE(fs::exists(data.paths.tmpFile));
    } else {
      EXPECT_EQ(Content(data.paths.tmpFile), "jar 2") << "the download stays for the next check";
    }
    if (c.part != "(directory)") {
      EXPECT_FALSE(fs::exists(data.paths.partFile));
    }
    if (c.outcome == InstallOutcome::kInstalled) {
      // The version and the roll-back state in one text: one save, not one per key.
      EXPECT_EQ(
          test::ReadFile(data.store.Path()),
          "[UPDATE]\nfailedVersion=5\nbackupVersion=" + std::to_string(c.state.backupVersion) +
              "\nwatchedVersion=2\nbadStarts=0\nversion=2\n");
    } else {
      EXPECT_FALSE(fs::exists(data.store.Path())) << "nothing recorded";
    }
  }
}

TEST(RollBackTest, PutsTheBackupBackOrLeavesNoJarAndRecordsTheFailedVersion) {
  struct Case {
    const char* what;
    std::string jar, old;  // before
    std::int32_t backupVersion;
    std::string jarAfter, oldAfter, failedAfter;
    UpdateState state;  // after
    bool saved;
  };
  const std::int32_t installedVersion = 1;
  const Case cases[] = {
      {"with a backup", "jar 3", "jar 2", 2, "jar 2", "(none)", "jar 3", {2, -1, 3, -1, 0}, true},
      // The installation's own jar starts then, as on an offline start.
      {"without a backup",
       "jar 3",
       "(none)",
       -1,
       "(none)",
       "(none)",
       "jar 3",
       {1, -1, 3, -1, 0},
       true},
      {"a backup named but missing",
       "jar 3",
       "(none)",
       2,
       "(none)",
       "(none)",
       "jar 3",
       {1, 2, 3, -1, 0},
       true},
      {"a backup of unknown version is not restored",
       "jar 3",
       "jar 2",
       -1,
       "(none)",
       "jar 2",
       "jar 3",
       {1, -1, 3, -1, 0},
       true},
      // The watch stays: the next early failure tries again.
      {"no jar to set aside",
       "(none)",
       "jar 2",
       2,
       "(none)",
       "jar 2",
       "(none)",
       {3, 2, -1, 3, 1},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DataDir data;
    data.Lay(data.paths.jarFile, c.jar);
    data.Lay(data.paths.oldFile, c.old);
    data.Lay(data.paths.failedFile, "jar of an earlier roll-back");
    const UpdateState watched{3, c.backupVersion, -1, 3, 1};

    const UpdateState after = RollBack(data.paths, watched, installedVersion, data.store);
    EXPECT_EQ(after, c.state);
    EXPECT_EQ(Content(data.paths.jarFile), c.jarAfter);
    EXPECT_EQ(Content(data.paths.oldFile), c.oldAfter);
    if (c.saved) {
      EXPECT_EQ(Content(data.paths.failedFile), c.failedAfter);
      EXPECT_EQ(data.store.Load(), c.state) << "recorded as returned";
    } else {
      EXPECT_FALSE(fs::exists(data.store.Path())) << "nothing recorded";
    }
  }
}

}  // namespace
}  // namespace orvex
