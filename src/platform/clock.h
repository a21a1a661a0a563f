#pragma once

#include <cstdint>

namespace orvex::platform {

// The local time zone's current bias in minutes (UTC = local time + bias), daylight saving
// included. False when the zone cannot be read.
bool LocalTimeBiasMinutes(int& bias);

// The system's wall-clock time: whole seconds since 1970-01-01T00:00:00Z. Unlike the monotonic
// clock it follows the user's settings, so it serves only where a date must be compared with a
// date written elsewhere (a manifest's expiry).
std::int64_t UtcNowSeconds();

}  // namespace orvex::platform
