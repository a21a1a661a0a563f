/*
 * Whole KiB-per-second rates for the updater's log lines, truncated at each division.
 */
#include "updater/update_log.h"

namespace orvex {

std::int64_t KiBPerSecond(std::int64_t bytes, std::int64_t milliseconds) {
  if (milliseconds < 1) milliseconds = 1;
  return bytes * 1000 / 1024 / milliseconds;
}

}  // namespace orvex
