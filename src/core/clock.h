#pragma once

#include <cstdint>
#include <functional>

namespace orvex {

// The one monotonic clock that every time bound, timer and measured duration of the launcher
// reads: milliseconds that never go back and are never 0 (a 0 deadline means "none"). A test
// replaces it to let hours pass without waiting; the platform's own waits (a poll, a timer the
// system keeps) still take real time, so a test that moves this clock also keeps those short.
std::int64_t NowMs();

using ClockSource = std::function<std::int64_t()>;
// Replaces the clock for the whole process; an empty function puts the steady clock back. Set it
// before the threads that read it start (a connect or lookup thread reads it too).
void SetClockSource(ClockSource source);

// Whole milliseconds from `startMs` to now on that clock (0 when the clock was set back).
std::int64_t MillisecondsSince(std::int64_t startMs);

}  // namespace orvex
