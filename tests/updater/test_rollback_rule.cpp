/*
 * Tests the rule that judges, once a start of the program has ended, whether a freshly installed
 * version is proven, counted as a bad start, or rolled back. JudgeEndedStart takes the watch
 * state, the version that ran, its exit status and the start and end times in milliseconds, and
 * returns a verdict with the next state, which the caller carries into the following judgement.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

#include "updater/rollback_rule.h"

namespace orvex {
namespace {

struct Case {
  const char* what;
  WatchState state;
  std::int32_t startedVersion;
  std::optional<int> status;
  std::int64_t ranMs;
  StartVerdict verdict;
  WatchState next;
};

TEST(RollbackRule, JudgesEachEndedStartOfAFreshVersion) {
  // The second field is the count of early crashes already seen for version 3; an empty state
  // watches nothing.
  const WatchState watching3{3, 0};
  const WatchState once3{3, 1};
  const WatchState none{};
  // A start is early at 60000 ms or less; an early non-zero status counts once, the second in a
  // row rolls back, and a status of 0 or a run over 60 s proves the version, both clearing the
  // state. Another version, no watched version or an unknown status leave the state as it was.
  const Case cases[] = {
      {"first early crash counts", watching3, 3, 1, 2000, StartVerdict::Bad, once3},
      {"second early crash rolls back", once3, 3, 1, 2000, StartVerdict::RollBack, none},
      {"a negative status is a crash too", once3, 3, -1073741819, 100, StartVerdict::RollBack,
       none},
      {"status 0 never counts: the version is proven", watching3, 3, 0, 1000, StartVerdict::Proven,
       none},
      {"status 0 after one crash still proves it", once3, 3, 0, 1000, StartVerdict::Proven, none},
      {"exactly 60 s is still early", once3, 3, 1, 60000, StartVerdict::RollBack, none},
      {"a run past 60 s proves it, whatever its status", once3, 3, 1, 60001, StartVerdict::Proven,
       none},
      {"another version ran (the installation's jar)", once3, -1, 1, 2000, StartVerdict::NotWatched,
       once3},
      {"an older data-directory jar ran", once3, 2, 1, 2000, StartVerdict::NotWatched, once3},
      {"nothing is watched", none, 3, 1, 2000, StartVerdict::NotWatched, none},
      {"nothing is watched, and no jar is known", none, -1, 1, 2000, StartVerdict::NotWatched,
       none},
      {"an unknown status changes nothing", once3, 3, std::nullopt, 2000, StartVerdict::NotWatched,
       once3},
  };
  const std::int64_t start = 3'600'000'000;
  for (const Case& c : cases) {
    const StartJudgement judged =
        JudgeEndedStart(c.state, c.startedVersion, c.status, start, start + c.ranMs);
    EXPECT_EQ(judged.verdict, c.verdict) << c.what;
    EXPECT_EQ(judged.next, c.next) << c.what;
  }
}

TEST(RollbackRule, TwoEarlyCrashesInARowAreNeededAndEnough) {
  const std::int64_t t0 = 3'600'000;
  WatchState state{7, 0};
  // crash, crash: rolled back on the second.
  StartJudgement judged = JudgeEndedStart(state, 7, 134, t0, t0 + 3000);
  ASSERT_EQ(judged.verdict, StartVerdict::Bad);
  judged = JudgeEndedStart(judged.next, 7, 134, t0 + 10000, t0 + 12000);
  EXPECT_EQ(judged.verdict, StartVerdict::RollBack);
  // crash, normal close, crash: proven on the second start, never rolled back.
  judged = JudgeEndedStart(state, 7, 134, t0, t0 + 3000);
  judged = JudgeEndedStart(judged.next, 7, 0, t0 + 10000, t0 + 12000);
  ASSERT_EQ(judged.verdict, StartVerdict::Proven);
  // Proof cleared the state, so this crash is not watched at all.
  judged = JudgeEndedStart(judged.next, 7, 134, t0 + 20000, t0 + 22000);
  EXPECT_EQ(judged.verdict, StartVerdict::NotWatched);
}

}  // namespace
}  // namespace orvex
