#include "core/clock.h"

#include <algorithm>
#include <chrono>

namespace orvex {

namespace {

std::int64_t SteadyNowMs() {
  using namespace std::chrono;
  // Shifted by one so that a reading is never 0.
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count() + 1;
}

ClockSource& Source() {
  static auto* source = new ClockSource(SteadyNowMs);  // lives as long as the process
  return *source;
}

}  // namespace

std::int64_t NowMs() {
  return Source()();
}

void SetClockSource(ClockSource source) {
  Source() = source ? std::move(source) : ClockSource(SteadyNowMs);
}

std::int64_t MillisecondsSince(std::int64_t startMs) {
  return std::max<std::int64_t>(0, NowMs() - startMs);
}

}  // namespace orvex
