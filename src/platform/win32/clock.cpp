/*
 * Reads the Windows clock and time zone: the current UTC time in whole seconds since 1970, and the
 * local offset in minutes.
 */
#include "platform/clock.h"

#include <windows.h>

namespace orvex::platform {

bool LocalTimeBiasMinutes(int& bias) {
  TIME_ZONE_INFORMATION zone{};
  DWORD kind = GetTimeZoneInformation(&zone);
  if (kind == TIME_ZONE_ID_INVALID) return false;
  bias = static_cast<int>(zone.Bias);
  // Only the part for the period in force is added, none for TIME_ZONE_ID_UNKNOWN: Bias 300 with
  // DaylightBias -60 gives 240 during daylight time.
  if (kind == TIME_ZONE_ID_STANDARD) bias += static_cast<int>(zone.StandardBias);
  if (kind == TIME_ZONE_ID_DAYLIGHT) bias += static_cast<int>(zone.DaylightBias);
  return true;
}

std::int64_t UtcNowSeconds() {
  // 100 ns ticks since 1601-01-01T00:00:00Z; 11644473600 s lie between that and 1970.
  FILETIME now{};
  GetSystemTimeAsFileTime(&now);
  const std::uint64_t ticks =
      (static_cast<std::uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
  return static_cast<std::int64_t>(ticks / 10000000ULL) - 11644473600LL;
}

}  // namespace orvex::platform
