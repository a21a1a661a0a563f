// Updates from a server that sends the launcher elsewhere: the redirecting nginx of the
// redirect_server fixture (tests/update_e2e/redirect_server.sh) in front of the test run's
// update server, reached as a second loopback host.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "log/launcher_log.h"
#include "support/log_lines.h"
#include "support/process_runner.h"
#include "support/tls_server.h"
#include "support/trust_material.h"
#include "support/update_scenario.h"

namespace orvex {
namespace {

namespace fs = std::filesystem;
using test::JarBytes;
using test::ReadFile;
using test::TestName;

fs::path RedirectDir() {
  return test::BuildDir() / "nginx-redirect";
}

std::string PortOf(const std::string& file) {
  const std::string text = ReadFile(RedirectDir() / file);
  return text.substr(0, text.find_first_of("\r\n"));
}

// The base URL for the test's published directory through the redirecting host, under `route`
// ("r301", "rel", ...).
std::string RedirectedUrl(const std::string& route, const std::string& userInfo = "") {
  return "http://" + userInfo + "127.0.0.1:" + PortOf("port_first") + "/" + route + "/" +
         TestName() + "/";
}

// The lines a server logged for the requests of the running test: one per request, the path
// then what it carried.
std::vector<std::string> Requests(const std::string& log) {
  std::vector<std::string> lines;
  std::istringstream in(ReadFile(RedirectDir() / log));
  for (std::string line; std::getline(in, line);) {
    if (line.find("/" + TestName() + "/") != std::string::npos) lines.push_back(line);
  }
  return lines;
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

std::vector<test::LogLine> LauncherLog(const test::UpdateScenario& scenario) {
  return test::ReadLogLines(scenario.DataDir() / kLogFileName);
}

class RedirectStatusTest : public ::testing::TestWithParam<int> {};

TEST_P(RedirectStatusTest, UpdatesFromWhereTheServerSends) {
  const int status = GetParam();
  test::PublishedDir server(TestName());
  server.Put("version.txt", "2\n");
  server.Put("AppRunner.tmp", JarBytes(2));
  test::UpdateScenario scenario;
  const std::string url = RedirectedUrl("r" + std::to_string(status));
  scenario.Install(url, 1);

  EXPECT_EQ(test::JarOf(scenario.RunUntilJavaStarts()), test::Jar(2));
  EXPECT_EQ(ReadFile(scenario.DataDir() / "AppRunner.jar"), JarBytes(2));

  // Each file took one logged hop from the first host to the second.
  const auto lines = LauncherLog(scenario);
  const std::string log = test::DescribeLog(lines);
  const auto hops = test::EventsOf(lines, "redirect");
  ASSERT_EQ(hops.size(), 2u) << log;
  EXPECT_EQ(hops[0].Get("from"), url + "version.txt");
  EXPECT_EQ(hops[0].Get("to"),
            "http://127.0.0.2:" + PortOf("port_second") + "/" + TestName() + "/version.txt");
  EXPECT_EQ(hops[0].Get("status"), std::to_string(status));
  EXPECT_EQ(hops[0].Get("hop"), "1");
  EXPECT_EQ(hops[1].Get("from"), url + "AppRunner.tmp");
  EXPECT_TRUE(test::FindEvent(lines, "check", {{"status", "200"}, {"remote", "2"}})) << log;

  // The manifest is asked past caches; the jar may come from one. The first host's cookie stays
  // with it.
  const std::string second = Joined(Requests("second.log"));
  EXPECT_NE(second.find("/version.txt status=200 authorization=\"-\" cookie=\"-\" "
                        "cache=\"no-cache\""),
            std::string::npos)
      << second;
  EXPECT_NE(second.find("/AppRunner.tmp status=200 authorization=\"-\" cookie=\"-\" cache=\"-\""),
            std::string::npos)
      << second;
}

INSTANTIATE_TEST_SUITE_P(Statuses, RedirectStatusTest, ::testing::Values(301, 302, 307, 308));

TEST(RedirectTest, ARelativeLocationResolvesAgainstTheCurrentUrl) {
  test::PublishedDir server(TestName());
  server.Put("version.txt", "2\n");
  server.Put("AppRunner.tmp", JarBytes(2));
  test::UpdateScenario scenario;
  const std::string url = RedirectedUrl("rel");
  scenario.Install(url, 1);

  EXPECT_EQ(test::JarOf(scenario.RunUntilJavaStarts()), test::Jar(2));
  const auto lines = LauncherLog(scenario);
  const auto hops = test::EventsOf(lines, "redirect");
  ASSERT_EQ(hops.size(), 4u) << test::DescribeLog(lines);
  EXPECT_EQ(hops[0].Get("to"), RedirectedUrl("r307") + "version.txt");
  EXPECT_EQ(hops[1].Get("hop"), "2");
}

TEST(RedirectTest, ASignedUpdateVerifiesWhereverItsBytesCameFrom) {
  test::PublishedDir server(TestName());
  server.Put("version.txt", test::TrustMaterial("published/version.txt"));
  server.Put("version.txt.sig", test::TrustMaterial("published/version.txt.sig"));
  server.Put("AppRunner.tmp", test::TrustMaterial("app.jar"));
  test::UpdateScenario scenario;
  scenario.Install(RedirectedUrl("r302"), 1, 1, "publicKey=signer.pub\n");
  test::WriteFile(scenario.install.Path() / "signer.pub", test::TrustMaterial("signer.pub"));

  // Compared whole: a jar is no text for a failure message.
  EXPECT_TRUE(scenario.RunUntilJavaStarts() == test::TrustMaterial("app.jar"));
  const auto lines = LauncherLog(scenario);
  // The manifest, its signature, the jar's end (read first, to see what the installed jar can
  // lend: nothing here) and the whole jar.
  EXPECT_EQ(test::EventsOf(lines, "redirect").size(), 4u) << test::DescribeLog(lines);
  EXPECT_NE(Joined(Requests("second.log"))
                .find("/version.txt.sig status=200 authorization=\"-\" "
                      "cookie=\"-\" cache=\"no-cache\""),
            std::string::npos);
}

// Each is a failed check: the installation's jar starts and nothing is downloaded or recorded.
struct Refused {
  const char* name;
  std::string url;
  std::string error;   // the check's error field
  std::string status;  // the check's status field
};

void ExpectFailedCheck(const test::UpdateScenario& scenario, const Refused& c) {
  EXPECT_EQ(test::JarOf(scenario.RunUntilJavaStarts()), test::Jar(1));
  EXPECT_FALSE(fs::exists(scenario.DataDir() / "AppRunner.jar"));
  EXPECT_FALSE(fs::exists(scenario.DataDir() / "setup.properties"));
  const auto lines = LauncherLog(scenario);
  const auto check = test::FindEvent(lines, "check");
  ASSERT_TRUE(check) << test::DescribeLog(lines);
  EXPECT_EQ(check->Get("status"), c.status) << check->text;
  EXPECT_EQ(check->Get("error"), c.error) << check->text;
  EXPECT_EQ(check->Get("remote"), "-1") << check->text;
}

TEST(RedirectTest, ALoopEndsAfterFiveHops) {
  test::UpdateScenario scenario;
  const Refused c{"loop", "http://127.0.0.1:" + PortOf("port_first") + "/loop/",
                  "More than 5 redirects", "302"};
  scenario.Install(c.url, 1);
  ExpectFailedCheck(scenario, c);
  EXPECT_EQ(test::EventsOf(LauncherLog(scenario), "redirect").size(), 5u);
}

TEST(RedirectTest, FromHttpsToHttpIsRefused) {
  test::PublishedDir server(TestName());
  server.Put("version.txt", "2\n");
  server.Put("AppRunner.tmp", JarBytes(2));
  test::UpdateScenario scenario;
  const Refused c{"down",
                  "https://localhost:" + PortOf("tls_port_down") + "/down/" + TestName() + "/",
                  "Redirect from https to http refused", "301"};
  scenario.Install(c.url, 1, 1);
  fs::copy_file(test::TestCertificates() / "ca.pem", scenario.install.Path() / "company-ca.pem");
  scenario.install.WriteSettings(ReadFile(scenario.install.Path() / "setup.properties") +
                                 "caFile=company-ca.pem\n");
  ExpectFailedCheck(scenario, c);
  EXPECT_TRUE(Requests("second.log").empty());
}

TEST(RedirectTest, AnotherHostGetsNoCredentialsEvenWhenItAsks) {
  test::PublishedDir server(TestName());
  server.Put("version.txt", "2\n");
  test::UpdateScenario scenario;
  const Refused c{"credentials", RedirectedUrl("r302/auth", "ana:secret@"),
                  "HTTP/1.1 401 Unauthorized", "401"};
  scenario.Install(c.url, 1);
  ExpectFailedCheck(scenario, c);
  // The second host asked (401) and got no answer: nothing of the URL's credentials went there.
  const std::vector<std::string> second = Requests("second.log");
  ASSERT_EQ(second.size(), 1u) << Joined(second);
  EXPECT_NE(second[0].find("status=401 authorization=\"-\" cookie=\"-\""), std::string::npos)
      << second[0];
  // The log shows the hop with the password masked.
  const auto hops = test::EventsOf(LauncherLog(scenario), "redirect");
  ASSERT_EQ(hops.size(), 1u);
  EXPECT_EQ(hops[0].Get("from").find("secret"), std::string::npos);
}

}  // namespace
}  // namespace orvex
