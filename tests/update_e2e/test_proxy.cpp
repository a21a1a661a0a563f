// Updates through a real squid (the proxy_server fixture, tests/update_e2e/proxy_server.sh):
// plain http with the absolute URL, https through a CONNECT tunnel, Basic where squid asks.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "log/launcher_log.h"
#include "support/log_lines.h"
#include "support/process_runner.h"
#include "support/tls_server.h"
#include "support/update_scenario.h"

namespace orvex {
namespace {

namespace fs = std::filesystem;
using test::JarBytes;
using test::ReadFile;
using test::TestName;

fs::path ProxyDir() {
  return test::BuildDir() / "squid";
}

std::string ProxyPort(const std::string& file) {
  const std::string text = ReadFile(ProxyDir() / file);
  return text.substr(0, text.find_first_of("\r\n"));
}

// squid's log lines for the running test's requests.
std::string ProxyLog() {
  std::string lines;
  std::istringstream in(ReadFile(ProxyDir() / "access.log"));
  for (std::string line; std::getline(in, line);) {
    if (line.find("/" + TestName() + "/") != std::string::npos) lines += line + "\n";
  }
  return lines;
}

// squid's log lines for CONNECTs to `authority`.
std::string TunnelLog(const std::string& authority) {
  std::string lines;
  std::istringstream in(ReadFile(ProxyDir() / "access.log"));
  for (std::string line; std::getline(in, line);) {
    if (line.find("CONNECT " + authority) != std::string::npos) lines += line + "\n";
  }
  return lines;
}

struct ProxyCase {
  const char* name;
  bool https;
  const char* port;         // squid's port file
  const char* credentials;  // in the proxy URL
  bool installs;
};

void PrintTo(const ProxyCase& c, std::ostream* out) {
  *out << c.name;
}

class ProxiedUpdateTest : public ::testing::TestWithParam<ProxyCase> {};

TEST_P(ProxiedUpdateTest, UpdatesThroughSquid) {
  const ProxyCase& c = GetParam();
  test::PublishedDir server(TestName());
  server.Put("version.txt", "2\n");
  server.Put("AppRunner.tmp", JarBytes(2));
  test::UpdateScenario scenario;
  const std::string url = c.https ? test::HttpsUrl(server) : server.Url();
  const std::string proxy =
      std::string("http://") + c.credentials + "127.0.0.1:" + ProxyPort(c.port);
  scenario.Install(url, 1, 1, "proxy=" + proxy + "\n");
  if (c.https) {
    fs::copy_file(test::TestCertificates() / "ca.pem", scenario.install.Path() / "company-ca.pem");
    scenario.install.WriteSettings(ReadFile(scenario.install.Path() / "setup.properties") +
                                   "caFile=company-ca.pem\n");
  }

  const std::string started = test::JarOf(scenario.RunUntilJavaStarts());
  const auto lines = test::ReadLogLines(scenario.DataDir() / kLogFileName);
  const std::string log = test::DescribeLog(lines);
  EXPECT_EQ(started, test::Jar(c.installs ? 2 : 1)) << log;
  EXPECT_EQ(fs::exists(scenario.DataDir() / "AppRunner.jar"), c.installs) << log;
  // Each request names the proxy it went through: the credentials are not in the line.
  const auto proxies = test::EventsOf(lines, "proxy");
  ASSERT_FALSE(proxies.empty()) << log;
  EXPECT_EQ(proxies[0].Get("url"), url + "version.txt");
  EXPECT_EQ(proxies[0].Get("proxy"), "127.0.0.1:" + ProxyPort(c.port));
  EXPECT_EQ(proxies[0].Get("source"), "setting");
  EXPECT_EQ(log.find("s3cret"), std::string::npos) << log;
  const std::string user = *c.credentials ? " ana " : " - ";
  if (c.https && c.installs) {
    // The tunnel went to the server's name and port (other tests may tunnel there too, so only
    // a success is looked for); TLS inside checked the server's chain.
    const std::string authority = url.substr(8, url.find('/', 8) - 8);
    const std::string tunnels = TunnelLog(authority);
    EXPECT_NE(tunnels.find("TCP_TUNNEL/200"), std::string::npos) << tunnels;
    EXPECT_NE(tunnels.find(user), std::string::npos) << tunnels;
  } else if (!c.https) {
    const std::string requests = ProxyLog();
    // squid saw the absolute URL of each file.
    EXPECT_NE(requests.find("GET " + server.Url() + "version.txt"), std::string::npos) << requests;
    if (c.installs) {
      EXPECT_NE(requests.find("TCP_MISS/200 "), std::string::npos) << requests;
      EXPECT_NE(requests.find("GET " + server.Url() + "AppRunner.tmp" + user), std::string::npos)
          << requests;
    }
  }
  if (!c.installs) {
    const auto check = test::FindEvent(lines, "check");
    ASSERT_TRUE(check) << log;
    EXPECT_TRUE(check->Has("error")) << check->text;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Proxies, ProxiedUpdateTest,
    ::testing::Values(ProxyCase{"http", false, "port", "", true},
                      ProxyCase{"https_tunnel", true, "port", "", true},
                      ProxyCase{"http_basic", false, "port_basic", "ana:s3cret@", true},
                      ProxyCase{"https_tunnel_basic", true, "port_basic", "ana:s3cret@", true},
                      ProxyCase{"http_wrong_password", false, "port_basic", "ana:wrong@", false},
                      ProxyCase{"https_no_credentials", true, "port_basic", "", false}),
    [](const ::testing::TestParamInfo<ProxyCase>& info) { return info.param.name; });

TEST(ProxiedUpdateTest, ANoneSettingGoesDirectly) {
  test::PublishedDir server(TestName());
  server.Put("version.txt", "2\n");
  server.Put("AppRunner.tmp", JarBytes(2));
  test::UpdateScenario scenario;
  scenario.Install(server.Url(), 1, 1, "proxy=none\n");
  EXPECT_EQ(test::JarOf(scenario.RunUntilJavaStarts()), test::Jar(2));
  EXPECT_EQ(ProxyLog(), "");
  EXPECT_TRUE(
      test::EventsOf(test::ReadLogLines(scenario.DataDir() / kLogFileName), "proxy").empty());
}

TEST(ProxiedUpdateTest, AProxyThatIsNotThereFailsTheCheck) {
  test::PublishedDir server(TestName());
  server.Put("version.txt", "2\n");
  test::UpdateScenario scenario;
  // Nothing listens on port 1 here: the check fails, and the request never goes around the proxy.
  scenario.Install(server.Url(), 1, 1, "proxy=http://127.0.0.1:1\n");
  EXPECT_EQ(test::JarOf(scenario.RunUntilJavaStarts()), test::Jar(1));
  const auto lines = test::ReadLogLines(scenario.DataDir() / kLogFileName);
  const auto check = test::FindEvent(lines, "check");
  ASSERT_TRUE(check) << test::DescribeLog(lines);
  EXPECT_EQ(check->Get("status"), "none");
  EXPECT_TRUE(check->Has("error"));
}

}  // namespace
}  // namespace orvex
