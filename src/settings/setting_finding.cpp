/*
 * Gives each setting problem its log word and keeps a findings list capped at kMaxFindings. Past
 * the cap a finding is only counted, so List can end with one kTooMany entry.
 */
#include "settings/setting_finding.h"

namespace orvex {

std::string_view SettingProblemWord(SettingProblem problem) {
  switch (problem) {
    case SettingProblem::kMissingFile:
      return "missing-file";
    case SettingProblem::kUnknownSection:
      return "unknown-section";
    case SettingProblem::kUnknownKey:
      return "unknown-key";
    case SettingProblem::kOutsideSection:
      return "outside-section";
    case SettingProblem::kRepeated:
      return "repeated";
    case SettingProblem::kNotANumber:
      return "not-a-number";
    case SettingProblem::kOutOfRange:
      return "out-of-range";
    case SettingProblem::kNoText:
      return "no-text";
    case SettingProblem::kTooMany:
      return "too-many";
  }
  // Reached only for a value outside the enumerators, such as one cast from an integer.
  return "unknown";
}

void TSettingFindings::Add(SettingFinding finding) {
  // The sixteenth finding is stored; the seventeenth and later are only counted.
  if (findings_.size() < kMaxFindings) {
    findings_.push_back(std::move(finding));
  } else {
    ++leftOut_;
  }
}

std::vector<SettingFinding> TSettingFindings::List() const {
  std::vector<SettingFinding> list = findings_;
  if (leftOut_ > 0) {
    // The count goes in `text`: 20 findings added give 16 entries plus a seventeenth reading "4".
    list.push_back({SettingProblem::kTooMany, {}, {}, std::to_string(leftOut_), {}, {}});
  }
  return list;
}

}  // namespace orvex
