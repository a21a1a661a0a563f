#pragma once

#include <atomic>
#include <cstdint>

#include "core/clock.h"

namespace orvex::test {

// Replaces the launcher's clock while it lives: time stands still until Advance moves it, so a
// rule about minutes or hours is checked without waiting. The steady clock comes back at the end.
class ManualClock {
 public:
  explicit ManualClock(std::int64_t startMs = 1'000'000) : now_(startMs) {
    SetClockSource([this] { return now_.load(); });
  }
  ~ManualClock() { SetClockSource(nullptr); }
  ManualClock(const ManualClock&) = delete;
  ManualClock& operator=(const ManualClock&) = delete;

  std::int64_t Now() const { return now_.load(); }
  void Advance(std::int64_t ms) { now_ += ms; }

 private:
  std::atomic<std::int64_t> now_;
};

}  // namespace orvex::test
