/*
 * Table-checks the two pure decisions of the updater: whether a remote version is worth
 * downloading, and whether the jar in the data directory or the installed one starts.
 */
#include <gtest/gtest.h>

#include "updater/update_rule.h"

namespace orvex {
namespace {

TEST(UpdateRule, Cases) {
  struct Case {
    const char* what;
    std::int32_t remote, local, installed, failed;
    UpdateDecision expected;
  };
  // A download needs a remote version above both the data directory's and the installation's. A
  // remote equal to the failed version gives kRolledBackOnce, but only when it would otherwise
  // qualify, as the 3,3,1,3 row shows.
  const Case cases[] = {
      {"newer than both", 5, 4, 4, -1, UpdateDecision::kDownload},
      {"not newer than the data directory's", 5, 5, 3, -1, UpdateDecision::kNone},
      {"not newer than the installation's", 5, 3, 5, -1, UpdateDecision::kNone},
      {"older", 2, 3, 1, -1, UpdateDecision::kNone},
      {"no version obtained", -1, -5, -5, -1, UpdateDecision::kNone},
      {"signed comparison", 1, -2, -3, -1, UpdateDecision::kDownload},
      {"largest version", 2147483647, 1, 1, -1, UpdateDecision::kDownload},
      {"the version rolled back before", 3, 2, 1, 3, UpdateDecision::kRolledBackOnce},
      {"a later one than the rolled-back", 4, 2, 1, 3, UpdateDecision::kDownload},
      {"rolled back, but not newer anyway", 3, 3, 1, 3, UpdateDecision::kNone},
  };
  for (const Case& c : cases) {
    // A remote of -1 yields kNone although it exceeds -5, so -1 is not compared as a version, and
    // INT32_MAX is compared without overflow.
    EXPECT_EQ(DecideUpdate(c.remote, c.local, c.installed, c.failed), c.expected) << c.what;
  }
}

// Which jar starts: a failed check (-1) never moves users back from a newer data-directory jar;
// only a manifest taken without a key at or below the installation's version does.
TEST(UpdateRule, WhichJarStarts) {
  struct Case {
    const char* what;
    std::int32_t recorded, installed, unsignedRemote;
    bool jarExists, expected;
  };
  // The data-directory jar starts when it exists and its recorded version is above the
  // installation's. The exception is an unsigned remote version other than -1 that is at or below
  // the installation's: 2,1,1 and 2,1,0 go back, while 3,1,2 stays.
  const Case cases[] = {
      {"failed check keeps the newer update", 2, 1, -1, true, true},
      {"a signed check (or a refused one) keeps it too", 3, 1, -1, true, true},
      {"no jar in the data directory", 2, 1, -1, false, false},
      {"recorded version not above the installation's", 1, 1, -1, true, false},
      {"installation newer than the update", 3, 5, -1, true, false},
      {"signed comparison", -1, -2, -1, true, true},
      {"unsigned manifest at the installation's version goes back", 2, 1, 1, true, false},
      {"unsigned manifest below the installation's goes back", 2, 1, 0, true, false},
      {"unsigned manifest above the installation's", 3, 1, 2, true, true},
      {"unsigned manifest newer than both, download failed", 2, 1, 5, true, true},
      {"unsigned manifest, but no update there", 1, 1, 5, true, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(UseDataDirJar(c.recorded, c.installed, c.unsignedRemote, c.jarExists), c.expected)
        << c.what;
  }
}

}  // namespace
}  // namespace orvex
