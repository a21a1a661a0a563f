/*
 * Reads typed values out of an INI text snapshot held in text_. Each read finds its section and
 * key with FindIniValue. Text is cut to 2047 bytes, numbers are parsed from that text, and flags
 * come from numbers, so each read builds on the one before. A missing or unparsable value gives
 * the caller's fallback.
 */
#include "settings/ini_snapshot.h"

#include "core/ini_text.h"
#include "core/integer_rule.h"

namespace orvex {

namespace {

// As TIniFile: the platform's reads go through a 2048-byte buffer, one byte of it the NUL.
constexpr std::size_t kLongestValue = 2047;

}  // namespace

std::string TIniSnapshot::ReadText(const std::string& section, const std::string& key,
                                   const std::string& fallback) const {
  // The fallback is cut to the same length as a found value.
  std::string value = FindIniValue(text_, section, key).value_or(fallback);
  if (value.size() > kLongestValue) value.resize(kLongestValue);
  return value;
}

std::int32_t TIniSnapshot::ReadNumber(const std::string& section, const std::string& key,
                                      std::int32_t fallback) const {
  std::int32_t value = fallback;
  // The fallback is returned whenever TextToInteger rejects the text, whatever it left in value.
  if (!TextToInteger(ReadText(section, key, ""), value)) return fallback;
  return value;
}

bool TIniSnapshot::ReadFlag(const std::string& section, const std::string& key,
                            bool fallback) const {
  // Any nonzero number is true, so "2" gives true and "0" gives false.
  return ReadNumber(section, key, fallback ? 1 : 0) != 0;
}

}  // namespace orvex
