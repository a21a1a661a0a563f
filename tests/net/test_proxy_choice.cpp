// The proxy a request takes: the setting, the system's answer, the environment as curl reads it.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>

#include "net/proxy_choice.h"
#include "net/proxy_environment.h"

namespace orvex {
namespace {

TEST(ProxyUrl, ReadsWhatTheSettingMayName) {
  struct Case {
    const char* text;
    std::optional<ProxyServer> server;
  } cases[] = {
      {"http://proxy.corp:8080", ProxyServer{"proxy.corp", 8080, "", ""}},
      {"http://proxy.corp:8080/", ProxyServer{"proxy.corp", 8080, "", ""}},
      {"HTTP://Proxy:3129", ProxyServer{"Proxy", 3129, "", ""}},
      {"  http://p:1  ", ProxyServer{"p", 1, "", ""}},
      {"proxy.corp:8080", ProxyServer{"proxy.corp", 8080, "", ""}},
      {"http://proxy.corp", ProxyServer{"proxy.corp", 1080, "", ""}},
      {"http://ana:s3cret@proxy:8080", ProxyServer{"proxy", 8080, "ana", "s3cret"}},
      {"http://ana:p%40ss:w@proxy:8080", ProxyServer{"proxy", 8080, "ana", "p@ss:w"}},
      {"http://a@b:c@proxy:1", ProxyServer{"proxy", 1, "a@b", "c"}},
      {"http://ana@proxy:8080", ProxyServer{"proxy", 8080, "ana", ""}},
      {"http://[::1]:3130", ProxyServer{"::1", 3130, "", ""}},
      {"http://[::1]", ProxyServer{"::1", 1080, "", ""}},
      {"https://proxy:443", std::nullopt},
      {"socks5://proxy:1080", std::nullopt},
      {"http://", std::nullopt},
      {"http://:8080", std::nullopt},
      {"http://proxy:0", std::nullopt},
      {"http://proxy:65536", std::nullopt},
      {"http://proxy:80x", std::nullopt},
      {"http://proxy:", std::nullopt},
      {"http://[::1", std::nullopt},
      {"http://[::1]x", std::nullopt},
      {"http://pro xy:8080", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::string error;
    const std::optional<ProxyServer> server = ParseProxyUrl(c.text, error);
    EXPECT_EQ(server, c.server);
    EXPECT_EQ(error.empty(), c.server.has_value()) << error;
  }
}

TEST(ProxyChoice, TheSettingThenTheSystem) {
  struct Case {
    const char* setting;
    const char* system;
    const char* source;
    std::optional<ProxyServer> proxy;
    bool fails;
  } cases[] = {
      {"system", "", "system-direct", std::nullopt, false},
      {"", "", "system-direct", std::nullopt, false},
      {"SYSTEM", "http://sys:3128", "system", ProxyServer{"sys", 3128, "", ""}, false},
      {"", "sys:3128", "system", ProxyServer{"sys", 3128, "", ""}, false},
      {"none", "http://sys:3128", "none", std::nullopt, false},
      {" None ", "http://sys:3128", "none", std::nullopt, false},
      {"http://u:p@mine:8080", "http://sys:3128", "setting", ProxyServer{"mine", 8080, "u", "p"},
       false},
      {"http://mine:8080", "", "setting", ProxyServer{"mine", 8080, "", ""}, false},
      // A proxy that cannot be used fails the request: never a quiet way around it.
      {"ftp://mine:21", "", "setting", std::nullopt, true},
      {"system", "socks5://sys:1080", "system", std::nullopt, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.setting) + " / " + c.system);
    bool asked = false;
    const ProxyChoice choice = ChooseProxy(c.setting, [&asked, &c] {
      asked = true;
      return std::string(c.system);
    });
    // The system is asked only when the setting leaves it the choice.
    EXPECT_EQ(asked, std::string(c.source).rfind("system", 0) == 0);
    EXPECT_EQ(choice.source, c.source);
    EXPECT_EQ(choice.proxy, c.proxy);
    EXPECT_EQ(!choice.error.empty(), c.fails) << choice.error;
  }
}

TEST(ProxyEnvironment, NoProxyEntries) {
  struct Case {
    const char* noProxy;
    const char* host;
    bool matches;
  } cases[] = {
      {"*", "anything.example", true},
      {"example.com", "example.com", true},
      {"example.com", "updates.example.com", true},
      {".example.com", "updates.example.com", true},
      {".example.com", "example.com", true},
      {"example.com", "badexample.com", false},
      {"example.com", "example.com.evil", false},
      {"EXAMPLE.com", "Updates.Example.COM", true},
      {"example.com.", "example.com", true},
      {"other.org, example.com", "example.com", true},
      {"other.org,example.com", "www.example.com", true},
      {"other.org example.com", "example.com", true},
      {"other.org,,", "example.com", false},
      {"127.0.0.1", "127.0.0.1", true},
      {"127.0.0.1", "127.0.0.10", false},
      {"0.0.1", "127.0.0.1", false},
      {"::1", "::1", true},
      {"[::1]", "::1", true},
      {"::1", "[::1]", true},
      // A port written on the entry does not narrow it.
      {"example.com:8080", "example.com", true},
      {"localhost:3128", "localhost", true},
      {"*.example.com", "a.example.com", false},
      {"", "example.com", false},
      {"example.com", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.noProxy) + " / " + c.host);
    EXPECT_EQ(NoProxyMatches(c.noProxy, c.host), c.matches);
  }
}

TEST(ProxyEnvironment, WhichVariableCounts) {
  using Env = std::map<std::string, std::string>;
  struct Case {
    const char* name;
    Env env;
    const char* scheme;
    const char* host;
    const char* proxy;
  } cases[] = {
      {"nothing set", {}, "https", "h", ""},
      {"https_proxy", {{"https_proxy", "http://s:1"}}, "https", "h", "http://s:1"},
      {"HTTPS_PROXY", {{"HTTPS_PROXY", "http://S:1"}}, "https", "h", "http://S:1"},
      {"lower case first",
       {{"https_proxy", "http://s:1"}, {"HTTPS_PROXY", "http://S:1"}},
       "https",
       "h",
       "http://s:1"},
      {"http_proxy for http", {{"http_proxy", "http://p:1"}}, "http", "h", "http://p:1"},
      {"HTTP_PROXY is never read", {{"HTTP_PROXY", "http://P:1"}}, "http", "h", ""},
      {"HTTP_PROXY skipped for all_proxy",
       {{"HTTP_PROXY", "http://P:1"}, {"all_proxy", "a:1"}},
       "http",
       "h",
       "a:1"},
      {"http_proxy is not for https", {{"http_proxy", "http://p:1"}}, "https", "h", ""},
      {"all_proxy", {{"all_proxy", "http://a:1"}}, "https", "h", "http://a:1"},
      {"ALL_PROXY", {{"ALL_PROXY", "http://A:1"}}, "http", "h", "http://A:1"},
      {"scheme before all",
       {{"all_proxy", "http://a:1"}, {"HTTPS_PROXY", "http://S:1"}},
       "https",
       "h",
       "http://S:1"},
      {"empty counts as unset",
       {{"https_proxy", ""}, {"all_proxy", "http://a:1"}},
       "https",
       "h",
       "http://a:1"},
      {"no_proxy",
       {{"https_proxy", "http://s:1"}, {"no_proxy", "corp.example"}},
       "https",
       "updates.corp.example",
       ""},
      {"NO_PROXY", {{"https_proxy", "http://s:1"}, {"NO_PROXY", "*"}}, "https", "h", ""},
      {"no_proxy before NO_PROXY",
       {{"https_proxy", "http://s:1"}, {"no_proxy", "other"}, {"NO_PROXY", "h"}},
       "https",
       "h",
       "http://s:1"},
      {"no_proxy for another host",
       {{"https_proxy", "http://s:1"}, {"no_proxy", "other"}},
       "https",
       "h",
       "http://s:1"},
      {"scheme in any case", {{"https_proxy", "http://s:1"}}, "HTTPS", "h", "http://s:1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Env& env = c.env;
    const EnvironmentLookup lookup = [&env](const std::string& name) -> std::optional<std::string> {
      const auto found = env.find(name);
      if (found == env.end()) return std::nullopt;
      return found->second;
    };
    EXPECT_EQ(ProxyFromEnvironment(lookup, c.scheme, c.host), c.proxy);
  }
}

}  // namespace
}  // namespace orvex
