#pragma once

#include <cstdint>
#include <string>
#include <utility>

namespace orvex {

// A settings file's text read once and answered from memory, by the same rules and with the
// same results as TIniFile's reads of the file (the private-profile rules of core/ini_text.h,
// values cut to 2047 characters, numbers by the integer rule).
class TIniSnapshot {
 public:
  explicit TIniSnapshot(std::string text) : text_(std::move(text)) {}

  const std::string& Text() const { return text_; }

  std::string ReadText(const std::string& section, const std::string& key,
                       const std::string& fallback) const;
  // The value by the integer rule, or the default when it does not convert.
  std::int32_t ReadNumber(const std::string& section, const std::string& key,
                          std::int32_t fallback) const;
  // ReadNumber with 1 or 0 as the default, not zero.
  bool ReadFlag(const std::string& section, const std::string& key, bool fallback) const;

 private:
  std::string text_;
};

}  // namespace orvex
