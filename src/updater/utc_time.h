#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace orvex {

// Seconds since 1970-01-01T00:00:00Z of a UTC time written as ISO 8601 in its one full form,
// "YYYY-MM-DDTHH:MM:SSZ" (for example 2027-01-31T00:00:00Z). Nothing else is read: no zone
// offset, no fraction, no lowercase letters, no date alone, so that a publisher's typo never
// passes as a time it did not mean. Empty for anything else, an impossible date included.
std::optional<std::int64_t> ParseUtcTime(std::string_view text);

}  // namespace orvex
