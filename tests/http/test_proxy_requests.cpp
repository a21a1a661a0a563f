// Plain http through a proxy, on connections in memory: the absolute URL, Basic only where the
// proxy's 407 offers it, and a logon handshake on one kept connection.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "http_fixture.h"
#include "net/connect_tunnel.h"
#include "scripted_logon.h"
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
    client->Logon = {};  // none offered, as on Linux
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

// The Proxy-Authorization of each request sent on `sent` ("" where it carries none).
std::vector<std::string> ProxyAuthorizations(const std::string& sent) {
  std::vector<std::string> values;
  for (std::size_t at = sent.find("GET "); at != std::string::npos;
       at = sent.find("GET ", at + 1)) {
    const std::string head = sent.substr(at, sent.find("\r\n\r\n", at) - at + 2);
    const std::size_t field = head.find("Proxy-Authorization: ");
    values.push_back(field == std::string::npos
                         ? ""
                         : head.substr(field + 21, head.find("\r\n", field) - field - 21));
  }
  return values;
}

// The logon handshake over plain http: every round a request on the one connection, the last
// one answered; a proxy that closes in the middle, or a logon that fails, ends the request with
// the reason and without Basic.
TEST(ProxyRequests, ALogonHandshakeStaysOnOneConnection) {
  const std::string type1 = "NTLM " + NtlmBase64(1), type3 = "NTLM " + NtlmBase64(3);
  const std::string challenge = "Proxy-Authenticate: NTLM " + NtlmBase64(2);
  const std::string both = "\r\nProxy-Authenticate: Basic realm=x";
  const std::string wineRefusal = "InitializeSecurityContext failed (0x80090308)";
  struct Case {
    const char* name;
    std::vector<std::vector<std::string>> replies;
    std::string failsOnChallenge;
    std::vector<std::vector<std::string>> sent;  // Proxy-Authorization of each request
    std::string failure;                         // "": the body arrives
  } cases[] = {
      {"negotiate, challenge, authenticate, answer",
       {{Proxy407("Proxy-Authenticate: NTLM"), Proxy407(challenge), Reply("200 OK", "2\n")}},
       "",
       {{"", type1, type3}},
       ""},
      {"the first 407 closes: the handshake begins on the next connection",
       {{Proxy407("Proxy-Authenticate: NTLM\r\nConnection: close")},
        {Proxy407(challenge), Reply("200 OK", "2\n")}},
       "",
       {{""}, {type1, type3}},
       ""},
      {"the challenge comes with Connection: close",
       {{Proxy407("Proxy-Authenticate: NTLM"), Proxy407(challenge + "\r\nConnection: close")},
        {Reply("200 OK", "never")}},
       "",
       {{"", type1}},
       kTextProxyHandshakeBroken},
      {"the logon fails on the challenge: no Basic after it",
       {{Proxy407("Proxy-Authenticate: NTLM" + both), Proxy407(challenge + both),
         Reply("200 OK", "never")}},
       wineRefusal,
       {{"", type1}},
       "The proxy's NTLM logon failed: " + wineRefusal},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedLogon logon;
    logon.failsOnChallenge = c.failsOnChallenge;
    MemoryConnections connections;
    connections.replies = c.replies;
    auto client = MemoryClient(connections);
    client->HTTPOptions = hoInProcessAuth | hoForceEncodeParams;
    client->ProxySetting = "http://ana:secret@proxy:3128";
    client->Logon = logon.Start();
    TMemoryStream stream;
    try {
      client->Get("http://h:8080/app/version.txt", stream);
      EXPECT_EQ(c.failure, "");
      EXPECT_EQ(stream.Text(), "2\n");
    } catch (const ENetProxyError& e) {
      EXPECT_EQ(e.Message(), c.failure);
    }
    std::vector<std::vector<std::string>> sent;
    for (const std::string& connection : connections.sent) {
      sent.push_back(ProxyAuthorizations(connection));
    }
    EXPECT_EQ(sent, c.sent);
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

namespace orvex::test {
namespace {

// The system is asked once per scheme and host in a client's life: a PAC script or automatic
// detection costs its time once, not on every request of a check.
TEST(ProxyRequests, TheSystemIsAskedOncePerHost) {
  MemoryConnections connections;
  const std::string closing = Reply("200 OK\r\nConnection: close", "1");
  connections.replies = {{closing}, {closing}, {closing}, {closing}};
  auto client = MemoryClient(connections);
  client->ProxySetting = "system";
  std::vector<std::string> asked;
  client->SystemProxy = [&asked](std::string_view scheme, std::string_view host) {
    asked.push_back(std::string(scheme) + "://" + std::string(host));
    return std::string(host == "g" ? "http://sys:3128" : "");
  };
  for (const char* url : {"http://h/v.txt", "http://H/v.txt.sig", "http://g/a.tmp", "http://g/b"}) {
    SCOPED_TRACE(url);
    TMemoryStream stream;
    client->Get(url, stream);
  }
  EXPECT_EQ(asked, (std::vector<std::string>{"http://h", "http://g"}));
  ASSERT_EQ(connections.sent.size(), 4u);
  // The answer kept for g still sends its requests through the proxy.
  EXPECT_EQ(connections.sent[3].substr(0, connections.sent[3].find("\r\n")),
            "GET http://g/b HTTP/1.1");
}

}  // namespace
}  // namespace orvex::test
