/*
 * Tests which HTTP bounds the updater gives its version check and its jar download, and how the
 * download's options refuse an announced length before any body is read.
 */
#include <gtest/gtest.h>

#include "core/exception.h"
#include "updater/update_fetch.h"

namespace orvex {
namespace {

// The updater's minute-long bounds themselves are exercised with short settings in the client's
// tests; here: which bounds each of its requests gets.
TEST(UpdaterBounds, TheCheckEndsWithinAMinuteAndTheJarMovesAtLeast1KiBPerSecond) {
  const TNetHTTPRequestOptions check = VersionCheckOptions();
  EXPECT_EQ(check.TotalTimeout, 60000);
  EXPECT_EQ(check.MinimumRate, 0);
  // The jar has no total timeout but must move 60 KiB in each 60-second window, an average of 1
  // KiB per second; the check ends after 60 s whatever its rate.
  const TNetHTTPRequestOptions jar = DownloadOptions(1000, -1);
  EXPECT_EQ(jar.TotalTimeout, 0);
  EXPECT_EQ(jar.MinimumRate, 60 * 1024);
  EXPECT_EQ(jar.RateWindow, 60000);
  EXPECT_EQ(VersionCheckOptions().TotalTimeout, 60000);
  EXPECT_EQ(VersionCheckOptions().MinimumRate, 0);
}

TEST(UpdaterBounds, TheJarIsRefusedBeforeItsBodyWhenItsAnnouncedLengthCannotFit) {
  struct Case {
    // freeSpace -1 skips the disk check and an announced -1, an unknown length, passes; otherwise
    // the length may equal but not exceed the limit or the free space.
    std::int64_t limit, freeSpace, announced;
    const char* failure;  // null: accepted
  } cases[] = {
      {1000, -1, 1000, nullptr},
      {1000, -1, -1, nullptr},
      {1000, -1, 1001, "The update of 1001 bytes is larger than 1000 bytes"},
      {1000, 500, 500, nullptr},
      {1000, 500, 501, "The update of 501 bytes does not fit on the disk (500 bytes free)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.announced);
    const TNetHTTPRequestOptions options = DownloadOptions(c.limit, c.freeSpace);
    try {
      options.CheckAnnouncedLength(c.announced);
      EXPECT_EQ(c.failure, nullptr);
    } catch (const Exception& failure) {
      ASSERT_NE(c.failure, nullptr);
      EXPECT_EQ(failure.Message(), c.failure);
    }
  }
}

}  // namespace
}  // namespace orvex
