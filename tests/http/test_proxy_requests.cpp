// Plain http through a proxy, on connections in memory: the absolute URL, and Basic only where
// the proxy's 407 offers it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "http_fixture.h"
#include "net/connect_tunnel.h"
#include "support/expect_failure.h"

namespace orvex::test {
namespace {

const std::string kProxyBasic = "Proxy-Authorization: Basic YW5hOnNlY3JldA==\r\n";

std::string Proxy407(const std::string& schemes) {
  return Reply("407 Proxy Authentication Required\r\n" + schemes, "login");
}

TEST(ProxyRequests, AbsoluteUrlAndBasicOnlyWhereOffered) {
  struct Case {
    const char* name;
    const char* setting;
    std::vector<std::string> replies;
    int requests;    // sent in all
    int answeredAt;  // the request (1-based) that carries Proxy-Authorization; 0: none
    int failsWith;   // 0: success
  } cases[] = {
      {"no 407", "http://ana:secret@proxy:3128", {Reply("200 OK", "2\n")}, 1, 0, 0},
      {"407 Basic answered once",
       "http://ana:secret@proxy:3128",
       {Proxy407("Proxy-Authenticate: Basic realm=\"corp\""), Reply("200 OK", "2\n")},
       2,
       2,
       0},
      {"Basic among other schemes",
       "http://ana:secret@proxy:3128",
       {Proxy407("Proxy-Authenticate: NTLM\r\nProxy-Authenticate: Negotiate, Basic realm=x"),
        Reply("200 OK", "2\n")},
       2,
       2,
       0},
      {"NTLM only: no password in clear",
       "http://ana:secret@proxy:3128",
       {Proxy407("Proxy-Authenticate: NTLM"), Reply("200 OK", "never")},
       1,
       0,
       407},
      {"no credentials to give",
       "http://proxy:3128",
       {Proxy407("Proxy-Authenticate: Basic realm=x"), Reply("200 OK", "never")},
       1,
       0,
       407},
      {"endless 407 ends after one answer",
       "http://ana:secret@proxy:3128",
       {Proxy407("Proxy-Authenticate: Basic realm=x"),
        Proxy407("Proxy-Authenticate: Basic realm=x"),
        Proxy407("Proxy-Authenticate: Basic realm=x")},
       2,
       2,
       407},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryConnections connections;
    connections.replies = {c.replies};
    auto client = MemoryClient(connections);
    client->HTTPOptions = hoInProcessAuth | hoForceEncodeParams;
    client->ProxySetting = c.setting;
    TMemoryStream stream;
    try {
      client->Get("http://h:8080/app/version.txt", stream);
      EXPECT_EQ(c.failsWith, 0);
      EXPECT_EQ(stream.Text(), "2\n");
    } catch (const ENetHTTPProtocolException& e) {
      EXPECT_EQ(e.ErrorCode(), c.failsWith);
    }
    ASSERT_EQ(connections.sent.size(), 1u);
    const std::string& sent = connections.sent[0];
    int requests = 0;
    for (std::size_t at = sent.find("GET "); at != std::string::npos;
         at = sent.find("GET ", at + 1)) {
      ++requests;
      const std::string head = sent.substr(at, sent.find("\r\n\r\n", at) - at + 2);
      EXPECT_EQ(head.rfind("GET http://h:8080/app/version.txt HTTP/1.1\r\nHost: h:8080\r\n", 0), 0u)
          << head;
      EXPECT_EQ(head.find(kProxyBasic) != std::string::npos, requests == c.answeredAt) << head;
    }
    EXPECT_EQ(requests, c.requests);
  }
}

TEST(ProxyRequests, TheSettingDecidesAndABadProxyFailsTheRequest) {
  struct Case {
    const char* setting;
    const char* system;
    const char* requestLine;  // "": the request fails before anything is sent
  } cases[] = {
      {"none", "http://sys:3128", "GET /v.txt HTTP/1.1"},
      {"system", "", "GET /v.txt HTTP/1.1"},
      {"system", "http://sys:3128", "GET http://h/v.txt HTTP/1.1"},
      {"http://mine:8080", "", "GET http://h/v.txt HTTP/1.1"},
      {"ftp://mine:21", "", ""},
      {"system", "http://sys:99999", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.setting) + " / " + c.system);
    MemoryConnections connections;
    connections.replies = {{Reply("200 OK", "1")}};
    auto client = MemoryClient(connections);
    client->ProxySetting = c.setting;
    const std::string system = c.system;
    client->SystemProxy = [system](std::string_view scheme, std::string_view host) {
      EXPECT_EQ(scheme, "http");
      EXPECT_EQ(host, "h");
      return system;
    };
    TMemoryStream stream;
    if (*c.requestLine) {
      client->Get("http://h/v.txt", stream);
      ASSERT_EQ(connections.sent.size(), 1u);
      EXPECT_EQ(connections.sent[0].substr(0, connections.sent[0].find("\r\n")), c.requestLine);
    } else {
      EXPECT_THROW(client->Get("http://h/v.txt", stream), ENetProxyError);
      EXPECT_TRUE(connections.sent.empty());
    }
  }
}

}  // namespace
}  // namespace orvex::test
