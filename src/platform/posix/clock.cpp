/*
 * Gives the UTC time in seconds and the local bias in minutes as the negated tm_gmtoff: an hour
 * east of UTC, gmtoff 3600, gives -60.
 */
#include "platform/clock.h"

#include <ctime>

namespace orvex::platform {

bool LocalTimeBiasMinutes(int& bias) {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  if (localtime_r(&now, &local) == nullptr) return false;
  bias = static_cast<int>(-local.tm_gmtoff / 60);
  return true;
}

std::int64_t UtcNowSeconds() {
  return static_cast<std::int64_t>(std::time(nullptr));
}

}  // namespace orvex::platform
