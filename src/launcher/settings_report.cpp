#include "launcher/settings_report.h"

#include "log/launcher_log.h"

namespace orvex {

void LogSettingFindings(const std::vector<SettingFinding>& findings) {
  for (const SettingFinding& finding : findings) {
    LogFields fields = {Field("problem", std::string(SettingProblemWord(finding.problem)))};
    if (finding.problem == SettingProblem::kMissingFile) {
      fields.push_back(Field("file", finding.text));
    } else if (finding.problem == SettingProblem::kTooMany) {
      fields.push_back(Field("untold", finding.text));
    } else {
      if (!finding.section.empty()) fields.push_back(Field("section", finding.section));
      if (!finding.key.empty()) fields.push_back(Field("key", finding.key));
      // A URL given where a number was expected still keeps its password out of the log.
      if (!finding.text.empty() || finding.problem == SettingProblem::kNotANumber) {
        fields.push_back(Field("text", MaskUrlPassword(finding.text)));
      }
      if (!finding.used.empty()) fields.push_back(Field("used", finding.used));
      if (!finding.nearest.empty()) fields.push_back(Field("nearest", finding.nearest));
    }
    Log().Write("setting", fields);
  }
}

void LogPolicy(const PolicyOutcome& policy, const std::string& source) {
  if (policy.taken.empty()) return;
  LogFields fields = {Field("section", "POLICY"), Field("source", source)};
  for (const std::string& name : policy.taken) {
    if (name == "url") {
      fields.push_back(Field("url", MaskUrlPassword(policy.update.url)));
    } else if (name == "proxy") {
      fields.push_back(Field("proxy", MaskUrlPassword(policy.update.proxy)));
    } else if (name == "maxSize") {
      fields.push_back(Field("maxSize", policy.update.maxSizeMiB));
    } else if (name == "maxVersion") {
      fields.push_back(Field("maxVersion", policy.update.maxVersion));
    }
  }
  Log().Write("settings", fields);
}

}  // namespace orvex
