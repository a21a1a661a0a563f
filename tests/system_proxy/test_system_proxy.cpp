// `proxy=system` on Windows: the user's Internet settings in the test prefix's registry (a manual
// proxy and its bypass list, a PAC script served by the test's nginx), resolved by the system's own
// resolver, with squid (tests/update_e2e/proxy_server.sh) as the proxy they name. It runs alone
// (extra.cmake): the settings belong to the whole prefix.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "log/launcher_log.h"
#include "support/log_lines.h"
#include "support/process_runner.h"
#include "support/temp_dir.h"
#include "support/update_scenario.h"

namespace orvex {
namespace {

namespace fs = std::filesystem;
using test::JarBytes;
using test::ReadFile;
using test::TestName;

const std::string kSettingsKey =
    "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";

std::string SquidPort() {
  // <build>/bin/<program> -> <build>/squid/port
  const fs::path dir = test::BuildDir() / "squid";
  const std::string text = ReadFile(dir / "port");
  return text.substr(0, text.find_first_of("\r\n"));
}

// squid's log lines for the requests to one published directory.
std::string SquidLog(const std::string& name) {
  const fs::path dir = test::BuildDir() / "squid";
  std::string lines;
  std::istringstream in(ReadFile(dir / "access.log"));
  for (std::string line; std::getline(in, line);) {
    if (line.find("/" + name + "/") != std::string::npos) lines += line + "\n";
  }
  return lines;
}

bool Reg(std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), "reg.exe");
  test::ChildProcess reg(arguments);
  if (!reg.Started()) return false;
  const auto code = reg.Wait(std::chrono::seconds(30));
  return code && *code == 0;
}

std::string Hex(const std::string& bytes) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string hex;
  for (const unsigned char c : bytes) {
    hex += kDigits[c >> 4];
    hex += kDigits[c & 0xF];
  }
  return hex;
}

// A proxy settings record as Windows keeps it in the registry: a version, a counter (0 in the
// machine's record, which Wine reads only so), the flags
// (1 direct, 2 a proxy, 4 a PAC URL, 8 automatic detection), then each text after its length.
std::string SettingsRecord(std::uint32_t version, std::uint32_t counter,
                           const std::vector<std::string>& texts, std::size_t padding) {
  std::string bytes;
  const auto put = [&bytes](std::uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
  };
  put(version);
  put(counter);
  put(1u | (texts[0].empty() ? 0u : 2u) | (texts.size() > 2 && !texts[2].empty() ? 4u : 0u));
  for (const std::string& text : texts) {
    put(static_cast<std::uint32_t>(text.size()));
    bytes += text;
  }
  return Hex(bytes + std::string(padding, '\0'));
}

const std::string kMachineKey =
    "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings\\Connections";

// The machine's WinHTTP proxy (as `netsh winhttp set proxy` keeps it) for the length of one
// case; none when `proxy` is empty. Put back as it was at the end.
class MachineProxySettings {
 public:
  MachineProxySettings(const std::string& proxy, const std::string& bypass) {
    if (proxy.empty()) return;
    hadKey_ = Reg({"query", kMachineKey});
    saved_ = Reg({"export", kMachineKey, backup_.Path().string() + "\\saved.reg", "/y"});
    written_ = Reg({"add", kMachineKey, "/v", "WinHttpSettings", "/t", "REG_BINARY", "/d",
                    SettingsRecord(0x18, 0, {proxy, bypass}, 0), "/f"});
  }
  ~MachineProxySettings() {
    if (!written_) return;
    Reg({"delete", kMachineKey, "/v", "WinHttpSettings", "/f"});
    if (!hadKey_) Reg({"delete", kMachineKey, "/f"});
    if (saved_) Reg({"import", backup_.Path().string() + "\\saved.reg"});
  }
  MachineProxySettings(const MachineProxySettings&) = delete;
  MachineProxySettings& operator=(const MachineProxySettings&) = delete;

 private:
  test::TempDir backup_{"orvex-registry"};
  bool saved_ = false, written_ = false, hadKey_ = false;
};

// The current user's proxy settings for the length of one case; the key is put back as it was
// (exported first, imported at the end).
class UserProxySettings {
 public:
  UserProxySettings(const std::string& proxy, const std::string& bypass,
                    const std::string& pacUrl) {
    saved_ = Reg({"export", kSettingsKey, backup_.Path().string() + "\\saved.reg", "/y"});
    hadConnections_ = Reg({"query", kSettingsKey + "\\Connections"});
    Reg({"add", kSettingsKey, "/v", "ProxyEnable", "/t", "REG_DWORD", "/d",
         proxy.empty() ? "0" : "1", "/f"});
    written_ =
        Reg({"add", kSettingsKey, "/v", "ProxyServer", "/d", proxy, "/f"}) &&
        Reg({"add", kSettingsKey, "/v", "ProxyOverride", "/d", bypass, "/f"}) &&
        Reg({"add", kSettingsKey, "/v", "AutoConfigURL", "/d", pacUrl, "/f"}) &&
        Reg({"add", kSettingsKey + "\\Connections", "/v", "DefaultConnectionSettings", "/t",
             "REG_BINARY", "/d", SettingsRecord(0x46, 1, {proxy, bypass, pacUrl}, 32), "/f"});
  }
  ~UserProxySettings() {
    for (const char* value : {"ProxyEnable", "ProxyServer", "ProxyOverride", "AutoConfigURL"}) {
      Reg({"delete", kSettingsKey, "/v", value, "/f"});
    }
    Reg({"delete", kSettingsKey + "\\Connections", "/v", "DefaultConnectionSettings", "/f"});
    if (!hadConnections_) Reg({"delete", kSettingsKey + "\\Connections", "/f"});
    if (saved_) Reg({"import", backup_.Path().string() + "\\saved.reg"});
  }
  UserProxySettings(const UserProxySettings&) = delete;
  UserProxySettings& operator=(const UserProxySettings&) = delete;

  bool Written() const { return saved_ && written_; }

 private:
  test::TempDir backup_{"orvex-registry"};
  bool saved_ = false, written_ = false, hadConnections_ = false;
};

struct SystemCase {
  const char* name;
  // The user's settings: "$SQUID" stands for squid's address, "$PAC" for the PAC file's URL.
  const char* proxy;
  const char* bypass;
  const char* pacUrl;
  const char* pac;           // the PAC script served beside the files ("" for none)
  const char* machineProxy;  // the machine's WinHTTP proxy ("" for none) and its bypass list
  const char* machineBypass;
  bool throughSquid;
  // Through squid: where the lookup says the proxy came from, and whether a step failed.
  const char* lookup;
  bool lookupError;
};

std::string Expand(std::string text, const std::string& squid, const std::string& pacUrl) {
  for (const auto& [from, to] : {std::pair<std::string, std::string>{"$SQUID", squid},
                                 std::pair<std::string, std::string>{"$PAC", pacUrl}}) {
    for (std::size_t at; (at = text.find(from)) != std::string::npos;)
      text.replace(at, from.size(), to);
  }
  return text;
}

// Every case runs in this one test, one after the other: the registry is the prefix's own, and
// two cases at once would read each other's settings. Other launchers running meanwhile see only
// settings that send them directly without a failure (and so without a log line): the proxies
// bypass every loopback name, and the PAC script names squid only for this test's own files.
// The case whose PAC script cannot be loaded is the exception: it counts on running alone, as
// the test does under Wine (extra.cmake).
TEST(SystemProxyTest, TheUserSettingsNameTheProxy) {
  if (!test::WindowsTarget()) {
    GTEST_SKIP() << "the user's Internet settings are Windows' (POSIX reads the environment)";
  }
  const SystemCase cases[] = {
      {"pac_through_squid", "", "", "$PAC",
       "function FindProxyForURL(url, host) {\n"
       "  if (url.indexOf('/$TEST/') >= 0 && url.indexOf('.pac') < 0) return 'PROXY $SQUID';\n"
       "  return 'DIRECT';\n}\n",
       "", "", true, "pac", false},
      // A PAC script that cannot be loaded: the manual proxy still applies, and the log says
      // why the script gave nothing.
      {"pac_missing_manual_applies", "$SQUID", "", "$PAC", "", "", "", true, "user", true},
      {"pac_direct", "", "", "$PAC", "function FindProxyForURL(url, host) { return 'DIRECT'; }\n",
       "", "", false, "", false},
      // A manual proxy where nothing listens: only its bypass list lets the update through.
      {"manual_bypassed", "127.0.0.1:1", "127.0.0.1;127.0.0.2;localhost;<local>", "", "", "", "",
       false, "", false},
      // The user's settings name nothing: the machine's WinHTTP proxy and its bypass list.
      {"machine_bypassed", "", "", "", "", "127.0.0.1:1", "127.0.0.*;localhost;<local>", false, "",
       false},
  };
  const std::string squid = "127.0.0.1:" + SquidPort();
  for (const SystemCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A directory of each case's own: squid's log tells the cases apart.
    const std::string name = TestName() + "_" + c.name;
    test::PublishedDir server(name);
    server.Put("version.txt", "2\n");
    server.Put("AppRunner.tmp", JarBytes(2));
    const std::string pacUrl = server.Url() + "proxy.pac";
    std::string pac = Expand(c.pac, squid, pacUrl);
    for (std::size_t at; (at = pac.find("$TEST")) != std::string::npos;) pac.replace(at, 5, name);
    if (*c.pac) server.Put("proxy.pac", pac);

    UserProxySettings settings(Expand(c.proxy, squid, pacUrl), Expand(c.bypass, squid, pacUrl),
                               Expand(c.pacUrl, squid, pacUrl));
    MachineProxySettings machine(c.machineProxy, c.machineBypass);
    ASSERT_TRUE(settings.Written());
    test::UpdateScenario scenario;
    scenario.Install(server.Url(), 1);
    const std::string started = test::JarOf(scenario.RunUntilJavaStarts());

    const auto lines = test::ReadLogLines(scenario.DataDir() / kLogFileName);
    const std::string log = test::DescribeLog(lines);
    EXPECT_EQ(started, test::Jar(2)) << log;
    const auto proxies = test::EventsOf(lines, "proxy");
    const std::string requests = SquidLog(name);
    if (c.throughSquid) {
      // Each request names the proxy and where the system's settings gave it.
      ASSERT_FALSE(proxies.empty()) << log;
      EXPECT_EQ(proxies[0].Get("url"), server.Url() + "version.txt");
      EXPECT_EQ(proxies[0].Get("proxy"), squid);
      EXPECT_EQ(proxies[0].Get("source"), "system");
      EXPECT_EQ(proxies[0].Get("lookup"), c.lookup) << proxies[0].text;
      EXPECT_EQ(proxies[0].Has("lookup_error"), c.lookupError) << proxies[0].text;
      if (c.lookupError) {
        EXPECT_EQ(proxies[0].Get("lookup_error").rfind("pac failed (", 0), 0u) << proxies[0].text;
      }
      EXPECT_NE(requests.find("GET " + server.Url() + "version.txt"), std::string::npos)
          << requests;
      EXPECT_NE(requests.find("GET " + server.Url() + "AppRunner.tmp"), std::string::npos)
          << requests;
    } else {
      // Directly, as the settings say: nothing failed, so nothing to log.
      EXPECT_TRUE(proxies.empty()) << log;
      EXPECT_EQ(requests, "");
    }
  }
}

}  // namespace
}  // namespace orvex
