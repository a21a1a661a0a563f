#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "launcher/settings_report.h"
#include "log/launcher_log.h"

namespace orvex {
namespace {

// Keeps the process log's lines in memory for the length of a test, without their time stamps.
class CapturedLog : public TLogSink {
 public:
  explicit CapturedLog(std::vector<std::string>& lines) : lines_(lines) {}
  std::int64_t Size() override { return 0; }
  bool Append(const std::string& line) override {
    // "DATE TIME OFFSET event ...": the event onwards.
    std::size_t start = 0;
    for (int blanks = 0; blanks < 3 && start != std::string::npos; ++blanks) {
      start = line.find(' ', start + 1);
    }
    std::string text = start == std::string::npos ? line : line.substr(start + 1);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    lines_.push_back(text);
    return true;
  }
  bool Rotate() override { return true; }

 private:
  std::vector<std::string>& lines_;
};

class SettingsReportTest : public ::testing::Test {
 protected:
  void SetUp() override { Log().SetSink(std::make_unique<CapturedLog>(lines)); }
  void TearDown() override { Log().SetSink(nullptr); }
  std::vector<std::string> lines;
};

TEST_F(SettingsReportTest, EachFindingIsOneSettingLine) {
  LogSettingFindings({
      {SettingProblem::kMissingFile, {}, {}, "/opt/app/setup.properties", {}, {}},
      {SettingProblem::kUnknownKey, "UPDATE", "publicKeyFile", {}, {}, "publicKey"},
      {SettingProblem::kNotANumber, "UPDATE", "version", "3 ; shipped", "1", {}},
      {SettingProblem::kNotANumber, "policy", "maxSize", "http://a:secret@h/", "1024", {}},
      {SettingProblem::kTooMany, {}, {}, "9", {}, {}},
  });
  const std::vector<std::string> expected = {
      "setting problem=missing-file file=/opt/app/setup.properties",
      "setting problem=unknown-key section=UPDATE key=publicKeyFile nearest=publicKey",
      "setting problem=not-a-number section=UPDATE key=version text=\"3 ; shipped\" used=1",
      "setting problem=not-a-number section=policy key=maxSize text=http://a:***@h/ used=1024",
      "setting problem=too-many untold=9",
  };
  EXPECT_EQ(lines, expected);
}

TEST_F(SettingsReportTest, ThePolicyLineNamesTheValuesTakenFromPolicyOnly) {
  PolicyOutcome policy;
  LogPolicy(policy, "/etc/orvex-launcher/policy.properties");
  EXPECT_TRUE(lines.empty()) << "a policy that took nothing has no line";
  policy.update.url = "https://ana:pw@updates/app/";
  policy.update.maxVersion = 41;
  policy.taken = {"url", "maxVersion"};
  LogPolicy(policy, "SOFTWARE\\Policies\\Tramelo\\Orvex IP");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0],
            "settings section=POLICY source=\"SOFTWARE\\\\Policies\\\\Tramelo\\\\Orvex IP\" "
            "url=https://ana:***@updates/app/ maxVersion=41");
}

}  // namespace
}  // namespace orvex
