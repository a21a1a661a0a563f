/*
 * Lays an administrator's policy values over the [UPDATE] record read from the settings file.
 * ApplyPolicy matches each value's name, without case, against four known names. It reports
 * unknown, repeated and textless values as findings and hands the two numeric ones to
 * PolicyNumber, which refuses a value that does not convert or falls below its floor. Only a value
 * that passes replaces the file's one, and the taken names follow the fixed order of kPolicyNames,
 * not the order the values came in. ReadPolicy fetches the values from a source and returns the
 * file's record unchanged when the source yields no list.
 */
#include "settings/policy.h"

#include <array>
#include <limits>
#include <set>
#include <string_view>

#include "core/integer_rule.h"
#include "core/text.h"
#include "settings/nearest_name.h"

namespace orvex {

namespace {

constexpr char kPolicy[] = "policy";
// A name's index here picks both its case in the switch of ApplyPolicy and its slot in `took`, so
// reordering this array means reordering the switch too.
constexpr std::array<std::string_view, 4> kPolicyNames = {"url", "proxy", "maxSize", "maxVersion"};

// The policy's number, or nothing (with a finding) when it does not read or is below `least`.
std::optional<std::int32_t> PolicyNumber(const platform::PolicyValue& value, std::int32_t least,
                                         std::int32_t fileValue, TSettingFindings& findings) {
  std::int32_t number = 0;
  // Precondition: value.text holds text; ApplyPolicy reaches the switch only after turning away
  // values without it.
  if (!TextToInteger(*value.text, number)) {
    // `used` quotes the file's value, which stays in the record because the caller writes nothing
    // when this returns nullopt.
    findings.Add({SettingProblem::kNotANumber,
                  kPolicy,
                  value.name,
                  *value.text,
                  std::to_string(fileValue),
                  {}});
    return std::nullopt;
  }
  // maxSize passes 1 as the floor, so 0 or a negative size is refused; maxVersion passes the int32
  // minimum, so any number that converts is taken.
  if (number < least) {
    findings.Add({SettingProblem::kOutOfRange,
                  kPolicy,
                  value.name,
                  *value.text,
                  std::to_string(fileValue),
                  {}});
    return std::nullopt;
  }
  return number;
}

}  // namespace

PolicyOutcome ApplyPolicy(const UpdateSettings& fromFile,
                          const std::vector<platform::PolicyValue>& values) {
  // Starts as a copy of the file's record with no names taken and no findings; each accepted value
  // then overwrites one field.
  PolicyOutcome outcome{fromFile, {}, {}};
  UpdateSettings& update = outcome.update;
  TSettingFindings findings;
  std::set<std::string> seen;
  std::array<bool, kPolicyNames.size()> took{};
  for (const platform::PolicyValue& value : values) {
    std::size_t index = 0;
    while (index < kPolicyNames.size() && !SameText(value.name, kPolicyNames[index])) ++index;
    // No known name matched; the finding suggests the nearest of the four, e.g. "maxsise" gives
    // "maxSize" at distance one.
    if (index == kPolicyNames.size()) {
      findings.Add({SettingProblem::kUnknownKey,
                    kPolicy,
                    value.name,
                    {},
                    {},
                    NearestName(value.name, kPolicyNames)});
      continue;
    }
    // Checked before the text and the number, and lower-cased, so "URL" after "url" is refused
    // even when the first had no text or did not convert: the first occurrence always decides.
    if (!seen.insert(LowerCase(value.name)).second) {
      findings.Add(
          {SettingProblem::kRepeated, kPolicy, value.name, value.text.value_or(""), {}, {}});
      continue;
    }
    if (!value.text) {
      findings.Add({SettingProblem::kNoText, kPolicy, value.name, {}, {}, {}});
      continue;
    }
    switch (index) {
      case 0:
        update.url = *value.text;
        took[0] = true;
        break;
      case 1:
        update.proxy = *value.text;
        took[1] = true;
        break;
      case 2:
        // The file's maxSizeMiB serves only as the `used` text of a finding; on refusal the field
        // already holds it.
        if (auto size = PolicyNumber(value, 1, fromFile.maxSizeMiB, findings)) {
          update.maxSizeMiB = *size;
          took[2] = true;
        }
        break;
      default:
        if (auto version = PolicyNumber(value, std::numeric_limits<std::int32_t>::min(),
                                        fromFile.maxVersion, findings)) {
          update.maxVersion = *version;
          took[3] = true;
        }
        break;
    }
  }
  // Collected by index, so the list follows kPolicyNames order whatever order the values arrived
  // in.
  for (std::size_t i = 0; i < kPolicyNames.size(); ++i) {
    if (took[i]) outcome.taken.emplace_back(kPolicyNames[i]);
  }
  outcome.findings = findings.List();
  return outcome;
}

PolicyOutcome ReadPolicy(const UpdateSettings& fromFile, const std::string& source) {
  const auto values = platform::ReadPolicyValues(source);
  if (!values) return PolicyOutcome{fromFile, {}, {}};
  return ApplyPolicy(fromFile, *values);
}

}  // namespace orvex
