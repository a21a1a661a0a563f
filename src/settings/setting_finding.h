#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace orvex {

// A setting that did not take, told to whoever reads the log: the settings layer finds them and
// returns them as values, the launcher writes them.
enum class SettingProblem {
  kMissingFile,     // no settings file: every default
  kUnknownSection,  // a section no setting lives in; `nearest` names the closest known one
  kUnknownKey,      // a key its section does not have; `nearest` names the closest known one
  kOutsideSection,  // a key before the first section head: read by nothing
  kRepeated,        // a second section or key of a name: the first one wins
  kNotANumber,      // `text` did not read as a number; `used` is the value taken instead
  kOutOfRange,      // a number outside the setting's range; `used` is the value taken instead
  kNoText,          // a policy value of a kind that holds no text (a binary registry value)
  kTooMany,         // more findings than are told; `text` says how many were left out
};

struct SettingFinding {
  SettingProblem problem;
  std::string section;
  std::string key;
  std::string text;
  std::string used;
  std::string nearest;
};

// The word the log uses for the problem: "missing-file", "unknown-section", "unknown-key",
// "outside-section", "repeated", "not-a-number", "out-of-range", "no-text", "too-many".
std::string_view SettingProblemWord(SettingProblem problem);

// A list of findings that stops growing at kMaxFindings: a file of a thousand stray lines is told
// in that many lines and one more that counts the rest.
class TSettingFindings {
 public:
  static constexpr std::size_t kMaxFindings = 16;

  void Add(SettingFinding finding);
  // The findings, with a last kTooMany one when some were left out.
  std::vector<SettingFinding> List() const;

 private:
  std::vector<SettingFinding> findings_;
  std::size_t leftOut_ = 0;
};

}  // namespace orvex
