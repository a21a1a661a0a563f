#pragma once

#include <string>
#include <vector>

#include "settings/policy.h"
#include "settings/setting_finding.h"

namespace orvex {

// One `setting` line per setting that did not take: `problem` (SettingProblemWord), then the
// `file` of a missing settings file, or the `section`, `key`, the raw `text`, the value `used`
// instead and the `nearest` known name, as far as the finding has them.
void LogSettingFindings(const std::vector<SettingFinding>& findings);

// The `settings section=POLICY` line: the policy's `source` and each value taken from it (a URL
// with its password masked). Nothing when no value came from policy.
void LogPolicy(const PolicyOutcome& policy, const std::string& source);

}  // namespace orvex
