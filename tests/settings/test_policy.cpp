#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "settings/policy.h"
#include "support/process_runner.h"
#include "support/temp_dir.h"

namespace orvex {
namespace {

using namespace std::chrono_literals;

// The record's policy keys, what came from policy, and the findings in sorted order (a
// registry key gives its values in an order of its own).
std::string Describe(const PolicyOutcome& outcome) {
  const UpdateSettings& u = outcome.update;
  std::string text = "url=" + u.url + " proxy=" + u.proxy +
                     " maxSize=" + std::to_string(u.maxSizeMiB) +
                     " maxVersion=" + std::to_string(u.maxVersion) + " | taken:";
  for (const std::string& name : outcome.taken) text += " " + name;
  text += " | findings:";
  std::vector<std::string> findings;
  for (const SettingFinding& f : outcome.findings) {
    std::string finding = std::string(SettingProblemWord(f.problem)) + "(" + f.key;
    if (!f.text.empty()) finding += "=" + f.text;
    if (!f.used.empty()) finding += " used " + f.used;
    if (!f.nearest.empty()) finding += " nearest " + f.nearest;
    findings.push_back(finding + ")");
  }
  std::sort(findings.begin(), findings.end());
  for (const std::string& finding : findings) text += " " + finding;
  return text;
}

UpdateSettings FileSettings() {
  UpdateSettings settings;
  settings.url = "http://file/app/";
  settings.maxSizeMiB = 50;
  return settings;
}

TEST(PolicyTest, PolicyValuesWinOverTheFilesAndThoseThatDoNotReadAreToldAndIgnored) {
  using Values = std::vector<platform::PolicyValue>;
  struct Case {
    const char* what;
    Values values;
    std::string expected;
  };
  const Case cases[] = {
      {"no values: the file's record",
       {},
       "url=http://file/app/ proxy=system maxSize=50 maxVersion=2147483647 | taken: | findings:"},
      {"every key, names without case",
       {{"URL", "https://policy/app/"}, {"proxy", "none"}, {"MaxSize", "20"}, {"maxversion", "7"}},
       "url=https://policy/app/ proxy=none maxSize=20 maxVersion=7 | taken: url proxy maxSize "
       "maxVersion | findings:"},
      {"an empty url turns updating off",
       {{"url", ""}},
       "url= proxy=system maxSize=50 maxVersion=2147483647 | taken: url | findings:"},
      {"numbers by the integer rule",
       {{"maxVersion", "0x10"}},
       "url=http://file/app/ proxy=system maxSize=50 maxVersion=16 | taken: maxVersion | "
       "findings:"},
      {"a number that does not read keeps the file's value",
       {{"maxSize", "1g"}, {"maxVersion", "3.0"}},
       "url=http://file/app/ proxy=system maxSize=50 maxVersion=2147483647 | taken: | findings: "
       "not-a-number(maxSize=1g used 50) not-a-number(maxVersion=3.0 used 2147483647)"},
      {"a cap of zero",
       {{"maxSize", "0"}},
       "url=http://file/app/ proxy=system maxSize=50 maxVersion=2147483647 | taken: | findings: "
       "out-of-range(maxSize=0 used 50)"},
      {"an unknown name, a repeated one and one without text",
       {{"maxVersions", "3"}, {"url", "http://a/"}, {"url", "http://b/"}, {"proxy", std::nullopt}},
       "url=http://a/ proxy=system maxSize=50 maxVersion=2147483647 | taken: url | findings: "
       "no-text(proxy) repeated(url=http://b/) unknown-key(maxVersions nearest maxVersion)"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Describe(ApplyPolicy(FileSettings(), c.values)), c.expected) << c.what;
  }
}

// The machine's policy source as each platform keeps it, written by the test in a place of its
// own: a properties file (POSIX) or a key under HKEY_LOCAL_MACHINE written with the system's
// own `reg` tool (Windows, the test's Wine prefix), removed again at the end.
class PolicySource {
 public:
  PolicySource() {
    if (test::WindowsTarget()) {
      // The temporary directory's name is the test's own: no other test writes this key.
      source_ = "SOFTWARE\\Policies\\Tramelo\\Orvex IP test " + dir_.Path().filename().string();
    } else {
      source_ = (dir_.Path() / "policy.properties").string();
    }
  }
  ~PolicySource() {
    if (test::WindowsTarget()) Reg({"delete", Key(), "/f"});
  }
  const std::string& Source() const { return source_; }

  // One value: a text, a DWORD or a binary value (Windows); a line of the file (POSIX).
  void Put(const std::string& name, const std::string& value, const char* type = "REG_SZ") {
    if (test::WindowsTarget()) {
      ASSERT_EQ(Reg({"add", Key(), "/v", name, "/t", type, "/d", value, "/f"}), 0);
    } else {
      lines_ += name + "=" + value + "\n";
      test::WriteFile(source_, lines_);
    }
  }

 private:
  std::string Key() const { return "HKLM\\" + source_; }
  static int Reg(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), "reg");
    test::ChildProcess reg(arguments);
    if (!reg.Started()) return -1;
    return reg.Wait(60s).value_or(-1);
  }

  test::TempDir dir_{"orvex-policy"};
  std::string source_;
  std::string lines_;
};

TEST(PolicyTest, TheSourceIsReadAsThePlatformKeepsIt) {
  PolicySource policy;
  // Nothing there yet: no policy, the file's record as it is.
  EXPECT_EQ(Describe(ReadPolicy(FileSettings(), policy.Source())),
            Describe(ApplyPolicy(FileSettings(), {})));
  policy.Put("url", "https://policy/app/");
  policy.Put("maxVersion", "5", "REG_DWORD");
  policy.Put("maxSize", "abc");
  policy.Put("colour", "blue");
  EXPECT_EQ(Describe(ReadPolicy(FileSettings(), policy.Source())),
            "url=https://policy/app/ proxy=system maxSize=50 maxVersion=5 | taken: url "
            "maxVersion | findings: not-a-number(maxSize=abc used 50) unknown-key(colour nearest "
            "url)");
}

TEST(PolicyTest, AnEmptyUrlFromThePolicyTurnsUpdatingOff) {
  PolicySource policy;
  policy.Put("url", "");
  EXPECT_EQ(ReadPolicy(FileSettings(), policy.Source()).update.url, "");
}

}  // namespace
}  // namespace orvex
