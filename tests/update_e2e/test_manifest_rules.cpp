// A fleet that never goes backwards, against the real nginx: a signed manifest older than the
// installed update (a replay), one past its expiry, one for another product, and a key file
// holding the next key beside the current one. Each refusal leaves the installed update
// starting and says why in the check's log line.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include "log/launcher_log.h"
#include "support/log_lines.h"
#include "support/trust_material.h"
#include "support/update_scenario.h"

namespace orvex {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::TestName;
using test::TrustMaterial;

struct RuleCase {
  const char* name;
  // The public key file's content; "" leaves publicKey unset.
  std::function<std::string()> publicKey;
  std::function<void(const test::PublishedDir&)> publish;
  bool installs;  // the published jar (version 3) is installed and started
  // Fields the check line must carry (besides the ones every check has).
  std::map<std::string, std::string> check;
};

void PrintTo(const RuleCase& c, std::ostream* out) {
  *out << c.name;
}

std::string Signer() {
  return TrustMaterial("signer.pub");
}

// The manifest `name` of the trust material with its signature, and the jar it names.
std::function<void(const test::PublishedDir&)> Manifest(const std::string& name) {
  return [name](const test::PublishedDir& s) {
    s.Put("version.txt", TrustMaterial(name));
    s.Put("version.txt.sig", TrustMaterial(name + ".sig"));
    s.Put("AppRunner.tmp", TrustMaterial("app.jar"));
  };
}

void Fresh(const test::PublishedDir& s) {
  s.Put("version.txt", TrustMaterial("fresh/version.txt"));
  s.Put("version.txt.sig", TrustMaterial("fresh/version.txt.sig"));
  s.Put("AppRunner.tmp", TrustMaterial("fresh/AppRunner.tmp"));
}

class ManifestRuleTest : public ::testing::TestWithParam<RuleCase> {};

TEST_P(ManifestRuleTest, RefusalsKeepTheInstalledUpdate) {
  const RuleCase& c = GetParam();
  test::PublishedDir server(TestName());
  c.publish(server);
  test::UpdateScenario scenario;
  scenario.Install(server.Url(), 1, 1, c.publicKey ? "publicKey=update-key.pem\n" : "");
  if (c.publicKey) test::WriteFile(scenario.install.Path() / "update-key.pem", c.publicKey());
  scenario.PreviousUpdate(2);

  const std::string started = scenario.RunUntilJavaStarts();
  const fs::path data = scenario.DataDir();
  const std::string recorded = ReadFile(data / "setup.properties");
  if (c.installs) {
    EXPECT_EQ(started, TrustMaterial("app.jar"));
    EXPECT_NE(recorded.find("version=3"), std::string::npos) << recorded;
  } else {
    EXPECT_EQ(test::JarOf(started), test::Jar(2));
    EXPECT_EQ(test::JarOf(ReadFile(data / "AppRunner.jar")), test::Jar(2));
    EXPECT_NE(recorded.find("version=2"), std::string::npos) << recorded;
    EXPECT_FALSE(fs::exists(data / "AppRunner.tmp"));
  }
  const auto lines = test::ReadLogLines(data / kLogFileName);
  EXPECT_TRUE(test::FindEvent(lines, "check", c.check)) << test::DescribeLog(lines);
  if (c.installs) {
    EXPECT_TRUE(test::FindEvent(lines, "download", {{"ok", "1"}, {"digest", "verified"}}))
        << test::DescribeLog(lines);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Manifests, ManifestRuleTest,
    ::testing::Values(
        RuleCase{"fresh_with_name_and_expiry",
                 Signer,
                 Fresh,
                 true,
                 {{"remote", "3"}, {"signature", "verified"}}},
        // An old signed manifest served again, to move users back to a version with a hole.
        RuleCase{"replayed",
                 Signer,
                 Manifest("replay.txt"),
                 false,
                 {{"signature", "verified"}, {"refused", "replayed"}, {"remote", "-1"}}},
        RuleCase{"expired", Signer, Manifest("expired.txt"), false, {{"refused", "expired"}}},
        RuleCase{"expired_without_a_key",
                 nullptr,
                 Manifest("expired.txt"),
                 false,
                 {{"refused", "expired"}, {"signature", "none"}}},
        RuleCase{"for_another_product",
                 Signer,
                 Manifest("foreign.txt"),
                 false,
                 {{"refused", "foreign-name"}}},
        RuleCase{"expiry_not_a_time",
                 Signer,
                 Manifest("badexpiry.txt"),
                 false,
                 {{"refused", "malformed"}, {"failed", "version.txt"}}},
        // Key rotation: launchers hold the current and the next key; a release signed by the
        // next key is taken, as is one by the current key.
        RuleCase{"signed_by_the_next_key",
                 [] { return Signer() + TrustMaterial("other.pub"); },
                 [](const test::PublishedDir& s) {
                   s.Put("version.txt", TrustMaterial("published/version.txt"));
                   s.Put("version.txt.sig", TrustMaterial("published/version.txt.other.sig"));
                   s.Put("AppRunner.tmp", TrustMaterial("app.jar"));
                 },
                 true,
                 {{"signature", "verified"}}},
        RuleCase{"signed_by_the_current_key_of_two",
                 [] { return Signer() + TrustMaterial("other.pub"); },
                 Fresh,
                 true,
                 {{"signature", "verified"}}},
        // Which file failed: a missing signature is the signature's 404, not version.txt's.
        RuleCase{"signature_missing",
                 Signer,
                 [](const test::PublishedDir& s) {
                   s.Put("version.txt", TrustMaterial("fresh/version.txt"));
                   s.Put("AppRunner.tmp", TrustMaterial("fresh/AppRunner.tmp"));
                 },
                 false,
                 {{"status", "200"},
                  {"failed", "version.txt.sig"},
                  {"sigStatus", "404"},
                  {"signature", "failed"}}},
        RuleCase{"signature_wrong",
                 Signer,
                 [](const test::PublishedDir& s) {
                   Fresh(s);
                   s.Put("version.txt.sig", TrustMaterial("message.sig"));
                 },
                 false,
                 {{"failed", "version.txt.sig"}, {"signature", "failed"}}}),
    [](const ::testing::TestParamInfo<RuleCase>& info) { return info.param.name; });

// Without a key the published version is an instruction: publishing the installation's version
// again sends users back to the installation's jar, as before.
TEST(ManifestRuleTest, WithoutAKeyALowerPublishedVersionStartsTheInstallationsJar) {
  test::PublishedUpdate update(1, 1, 2);
  auto& [server, scenario] = update;
  EXPECT_EQ(test::JarOf(scenario.RunUntilJavaStarts()), test::Jar(1));
  EXPECT_EQ(test::JarOf(ReadFile(scenario.DataDir() / "AppRunner.jar")), test::Jar(2));
}

}  // namespace
}  // namespace orvex
