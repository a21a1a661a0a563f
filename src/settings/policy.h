#pragma once

#include <string>
#include <vector>

#include "platform/policy.h"
#include "settings/setting_finding.h"
#include "settings/setup_settings.h"

namespace orvex {

// What the administrator's policy makes of the settings file's [UPDATE] record.
struct PolicyOutcome {
  UpdateSettings update;                 // the record with the policy's values in place
  std::vector<std::string> taken;        // the names whose values came from policy, in this order:
                                         // url, proxy, maxSize, maxVersion
  std::vector<SettingFinding> findings;  // values that did not take (section "policy")
};

// Puts the policy's values over the file's: `url` (empty or "0" turns updating off), `proxy`,
// `maxSize` (MiB, above 0) and `maxVersion` (no download above it). A value that does not read,
// an unknown name and a repeated one are findings, never fatal: the file's value stays.
PolicyOutcome ApplyPolicy(const UpdateSettings& fromFile,
                          const std::vector<platform::PolicyValue>& values);

// ApplyPolicy with the values of the policy at `source` (platform::DefaultPolicySource() for the
// machine's own; tests name their own); no policy there leaves the record as it is.
PolicyOutcome ReadPolicy(const UpdateSettings& fromFile, const std::string& source);

}  // namespace orvex
