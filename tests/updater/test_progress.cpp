/*
 * Tests download progress reporting: TProgressStream forwards writes to an inner stream and
 * reports the position after each, TRepaintThrottle rations repaints on a millisecond clock, and
 * ProgressFillWidth turns bytes into a bar width.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "stream/stream.h"
#include "ui/progress_bar.h"
#include "updater/progress.h"

namespace orvex {
namespace {

using namespace std::chrono_literals;

TEST(ProgressStream, PassesWritesThroughAndReportsThePosition) {
  TMemoryStream inner;
  std::vector<std::int64_t> reports;
  TProgressStream counted(inner, [&](std::int64_t written) { reports.push_back(written); });
  EXPECT_EQ(counted.Write("abc", 3), 3u);
  EXPECT_EQ(counted.Write("defgh", 5), 5u);
  EXPECT_EQ(inner.Text(), "abcdefgh");
  // Reports carry the position after each write, not its length: 3, then 3 + 5 = 8.
  EXPECT_EQ(reports, (std::vector<std::int64_t>{3, 8}));
  // A body started over (a redirect) counts from where the stream was put back.
  counted.SetPosition(0);
  counted.SetSize(0);
  counted.Write("xy", 2);
  EXPECT_EQ(reports.back(), 2);
  EXPECT_EQ(counted.Size(), 2);
}

TEST(RepaintThrottle, AtMostOneRepaintPerInterval) {
  TRepaintThrottle throttle(100);
  const std::int64_t t0 = 3'600'000;
  struct Step {
    std::int64_t atMs;
    bool due;
  };
  // A repaint is due once 100 ms have passed since the last one granted, not on a fixed grid: 260
  // is granted, so 300 is not but 361 is.
  const Step steps[] = {{0, true},    {1, false},  {99, false},  {100, true}, {150, false},
                        {199, false}, {260, true}, {300, false}, {361, true}, {5000, true}};
  for (const Step& step : steps) {
    EXPECT_EQ(throttle.Due(t0 + step.atMs), step.due) << step.atMs << " ms";
  }
}

TEST(RepaintThrottle, ADownloadOfManyBlocksRepaintsTenTimesASecond) {
  TRepaintThrottle throttle;
  const std::int64_t t0 = 3'600'000;
  int repaints = 0;
  // 32 KiB blocks every 50 us for 3 s: 60000 writes, on a clock of whole milliseconds.
  for (int i = 0; i < 60000; ++i) {
    // The clock runs from 0 to 2999 ms, and 30 repaints is one per 100 ms.
    if (throttle.Due(t0 + std::int64_t{50} * i / 1000)) ++repaints;
  }
  EXPECT_EQ(repaints, 30);
}

TEST(ProgressBar, FillWidthFollowsTheBytes) {
  struct Case {
    std::int64_t done;
    std::int64_t total;
    int width;
  };
  // Width is done/total of 207 rounded down: 500 gives 103, 999 gives 206; past total it stays
  // 207, and negative done or non-positive total give 0. 2^61 of 2^62 still gives 103, though 2^61
  // × 207 would overflow int64.
  const Case cases[] = {
      {0, 1000, 0},      {1, 1000, 0},
      {500, 1000, 103},  {999, 1000, 206},
      {1000, 1000, 207}, {2000, 1000, 207},
      {-5, 1000, 0},     {5, 0, 0},
      {5, -1, 0},        {std::int64_t{1} << 61, std::int64_t{1} << 62, 103},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ProgressFillWidth(c.done, c.total, 207), c.width) << c.done << "/" << c.total;
  }
}

}  // namespace
}  // namespace orvex
