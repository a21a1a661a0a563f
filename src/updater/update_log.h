#pragma once

#include <cstdint>

namespace orvex {

// Transfer rate in KiB/s, whole, for `bytes` in `milliseconds` (a zero time counts as 1 ms), for
// the updater's log lines.
std::int64_t KiBPerSecond(std::int64_t bytes, std::int64_t milliseconds);

}  // namespace orvex
