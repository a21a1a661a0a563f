// The CONNECT tunnel through an HTTP proxy, against proxies scripted in memory: what it sends,
// how it answers a 407 (Basic where offered, a logon handshake on one kept connection), and how
// a broken or hostile proxy ends.
#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "http/proxy_auth_answer.h"
#include "net/connect_tunnel.h"
#include "net/memory_transport.h"
#include "scripted_logon.h"

namespace orvex {
namespace {

constexpr char kBasic[] = "Basic YW5hOnNlY3JldA==";

// Connections to a proxy in memory: each connect takes the next list of replies; what the
// tunnel sent on each is recorded.
struct ProxyConnections {
  std::vector<std::vector<std::string>> replies;
  std::size_t slice = 65536;
  std::deque<std::string> sent;

  std::function<std::unique_ptr<TNetTransport>()> Connect() {
    return [this]() -> std::unique_ptr<TNetTransport> {
      if (sent.size() >= replies.size()) throw ENetSocketError(10061, "refused");
      sent.emplace_back();
      return std::make_unique<TNetMemoryTransport>(replies[sent.size() - 1], sent.back(), slice,
                                                   true);
    };
  }
};

TNetTunnelRequest Request(TNetProxyAnswer* answer = nullptr) {
  TNetTunnelRequest request;
  request.host = "updates.example";
  request.port = 443;
  request.answer = answer;
  request.waitMs = 200;
  request.totalMs = 2000;
  return request;
}

const std::string kConnect =
    "CONNECT updates.example:443 HTTP/1.1\r\nHost: updates.example:443\r\n"
    "Proxy-Connection: keep-alive\r\n\r\n";
const std::string kConnectWithBasic =
    "CONNECT updates.example:443 HTTP/1.1\r\nHost: updates.example:443\r\n"
    "Proxy-Authorization: Basic YW5hOnNlY3JldA==\r\nProxy-Connection: keep-alive\r\n\r\n";

std::string Reply407(const std::string& challenge, const std::string& more = "") {
  return "HTTP/1.1 407 Proxy Authentication Required\r\n" + challenge + more +
         "Content-Length: 5\r\n\r\nlogin";
}

TEST(ConnectTunnel, OpensAndAnswersOnlyABasicChallenge) {
  struct Case {
    const char* name;
    std::vector<std::vector<std::string>> replies;
    std::string basic;
    std::vector<std::string> sent;  // on each connection
    const char* failure;            // "" when the tunnel opens
  } cases[] = {
      {"200 at once", {{"HTTP/1.1 200 Connection established\r\n\r\n"}}, kBasic, {kConnect}, ""},
      {"bare line ends", {{"HTTP/1.0 200 OK\n\n"}}, kBasic, {kConnect}, ""},
      {"407 Basic on the kept connection",
       {{Reply407("Proxy-Authenticate: Basic realm=\"corp\"\r\n"), "HTTP/1.1 200 OK\r\n\r\n"}},
       kBasic,
       {kConnect + kConnectWithBasic},
       ""},
      {"407 Basic among other schemes",
       {{Reply407("Proxy-Authenticate: NTLM\r\nProxy-Authenticate: Negotiate, Basic realm=x\r\n"),
         "HTTP/1.1 200 OK\r\n\r\n"}},
       kBasic,
       {kConnect + kConnectWithBasic},
       ""},
      {"407 that closes: the answer goes on a new connection",
       {{Reply407("Proxy-Authenticate: Basic realm=x\r\n", "Connection: close\r\n")},
        {"HTTP/1.1 200 OK\r\n\r\n"}},
       kBasic,
       {kConnect, kConnectWithBasic},
       ""},
      {"407 for NTLM only: no password in clear",
       {{Reply407("Proxy-Authenticate: NTLM\r\n"), "HTTP/1.1 200 OK\r\n\r\n"}},
       kBasic,
       {kConnect},
       "The proxy asks for credentials: HTTP/1.1 407 Proxy Authentication Required"},
      {"407 without credentials to give",
       {{Reply407("Proxy-Authenticate: Basic realm=x\r\n"), "HTTP/1.1 200 OK\r\n\r\n"}},
       "",
       {kConnect},
       "The proxy asks for credentials: HTTP/1.1 407 Proxy Authentication Required"},
      {"endless 407: the credentials go once",
       {{Reply407("Proxy-Authenticate: Basic realm=x\r\n"),
         Reply407("Proxy-Authenticate: Basic realm=x\r\n"),
         Reply407("Proxy-Authenticate: Basic realm=x\r\n")}},
       kBasic,
       {kConnect + kConnectWithBasic},
       "The proxy asks for credentials: HTTP/1.1 407 Proxy Authentication Required"},
      {"403",
       {{"HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n"}},
       kBasic,
       {kConnect},
       "The proxy refused the tunnel: HTTP/1.1 403 Forbidden"},
      {"not HTTP",
       {{"SSH-2.0-OpenSSH\r\n\r\n"}},
       kBasic,
       {kConnect},
       "The proxy's reply is not HTTP"},
      {"closes before answering",
       {{}},
       kBasic,
       {kConnect},
       "The proxy closed the connection before the tunnel opened"},
      {"endless head",
       {{"HTTP/1.1 200 OK\r\n" + std::string(20000, 'x')}},
       kBasic,
       {kConnect},
       "The proxy's reply head is longer than 16384 bytes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (std::size_t slice : {std::size_t{1}, std::size_t{65536}}) {
      // No logon offered, as on Linux.
      const auto answer = MakeProxyAuthAnswer(c.basic, "proxy", {});
      ProxyConnections proxy;
      proxy.replies = c.replies;
      proxy.slice = slice;
      // A proxy that closes ends the stream instead of going silent.
      if (std::string(c.name) == "closes before answering") {
        std::string sent;
        try {
          TNetConnectTunnel::Open(
              [&sent]() -> std::unique_ptr<TNetTransport> {
                return std::make_unique<TNetMemoryTransport>(std::vector<std::string>{}, sent);
              },
              Request(answer.get()));
          ADD_FAILURE() << "opened";
        } catch (const ENetProxyError& e) {
          EXPECT_EQ(e.Message(), c.failure);
        }
        EXPECT_EQ(sent, kConnect);
        continue;
      }
      try {
        TNetConnectTunnel::Open(proxy.Connect(), Request(answer.get()));
        EXPECT_STREQ(c.failure, "") << "opened";
      } catch (const ENetProxyError& e) {
        EXPECT_EQ(e.Message(), c.failure);
      }
      EXPECT_EQ(std::vector<std::string>(proxy.sent.begin(), proxy.sent.end()), c.sent);
    }
  }
}

std::string ConnectWith(const std::string& authorization) {
  return "CONNECT updates.example:443 HTTP/1.1\r\nHost: updates.example:443\r\n"
         "Proxy-Authorization: " +
         authorization + "\r\nProxy-Connection: keep-alive\r\n\r\n";
}

// A logon handshake: the first token, the proxy's challenge, the answer to it, all on the one
// connection the challenge came on; a handshake broken off fails the tunnel, never with Basic.
TEST(ConnectTunnel, AnswersALogonHandshakeOnOneKeptConnection) {
  const std::string type1 = "NTLM " + test::NtlmBase64(1);
  const std::string type3 = "NTLM " + test::NtlmBase64(3);
  const std::string challenge = "Proxy-Authenticate: NTLM " + test::NtlmBase64(2) + "\r\n";
  const std::string opened = "HTTP/1.1 200 Connection established\r\n\r\n";
  const std::string wineRefusal = "InitializeSecurityContext failed (0x80090308)";
  struct Case {
    const char* name;
    std::vector<std::vector<std::string>> replies;
    std::vector<std::string> refused;  // packages the logon cannot start
    std::string failsOnChallenge;
    std::vector<std::string> sent;  // on each connection
    std::string failure;            // "" when the tunnel opens
  } cases[] = {
      {"NTLM: negotiate, challenge, authenticate",
       {{Reply407("Proxy-Authenticate: NTLM\r\n"), Reply407(challenge), opened}},
       {},
       "",
       {kConnect + ConnectWith(type1) + ConnectWith(type3)},
       ""},
      {"Negotiate comes first",
       {{Reply407("Proxy-Authenticate: NTLM\r\nProxy-Authenticate: Negotiate\r\n"),
         Reply407("Proxy-Authenticate: Negotiate " + test::NtlmBase64(2) + "\r\n"), opened}},
       {},
       "",
       {kConnect + ConnectWith("Negotiate " + test::NtlmBase64(1)) +
        ConnectWith("Negotiate " + test::NtlmBase64(3))},
       ""},
      {"Negotiate that cannot start gives way to NTLM",
       {{Reply407("Proxy-Authenticate: Negotiate, NTLM\r\n"), Reply407(challenge), opened}},
       {"Negotiate"},
       "",
       {kConnect + ConnectWith(type1) + ConnectWith(type3)},
       ""},
      {"no logon can start and no Basic offered: the reason",
       {{Reply407("Proxy-Authenticate: NTLM\r\n"), opened}},
       {"Negotiate", "NTLM"},
       "",
       {kConnect},
       "The proxy's NTLM logon failed: AcquireCredentialsHandle failed (0x8009030E)"},
      {"the first 407 closes: the handshake begins on a new connection",
       {{Reply407("Proxy-Authenticate: NTLM\r\n", "Connection: close\r\n")},
        {Reply407(challenge), opened}},
       {},
       "",
       {kConnect, ConnectWith(type1) + ConnectWith(type3)},
       ""},
      {"the challenge comes with Connection: close",
       {{Reply407("Proxy-Authenticate: NTLM\r\n"), Reply407(challenge, "Connection: close\r\n"),
         opened},
        {opened}},
       {},
       "",
       {kConnect + ConnectWith(type1)},
       kTextProxyHandshakeBroken},
      {"the logon fails on the challenge: no Basic after it",
       {{Reply407("Proxy-Authenticate: NTLM\r\nProxy-Authenticate: Basic realm=x\r\n"),
         Reply407(challenge + "Proxy-Authenticate: Basic realm=x\r\n"), opened}},
       {},
       wineRefusal,
       {kConnect + ConnectWith(type1)},
       "The proxy's NTLM logon failed: " + wineRefusal},
      {"the authenticate message refused",
       {{Reply407("Proxy-Authenticate: NTLM\r\n"), Reply407(challenge),
         Reply407("Proxy-Authenticate: NTLM\r\n"), opened}},
       {},
       "",
       {kConnect + ConnectWith(type1) + ConnectWith(type3)},
       "The proxy asks for credentials: HTTP/1.1 407 Proxy Authentication Required"},
      {"a challenge that is not base64",
       {{Reply407("Proxy-Authenticate: NTLM\r\n"), Reply407("Proxy-Authenticate: NTLM T!Q=\r\n"),
         opened}},
       {},
       "",
       {kConnect + ConnectWith(type1)},
       "The proxy asks for credentials: HTTP/1.1 407 Proxy Authentication Required"},
      {"a challenge longer than a reply head may be",
       {{Reply407("Proxy-Authenticate: NTLM\r\n"),
         Reply407("Proxy-Authenticate: NTLM " + std::string(16400, 'Q') + "\r\n"), opened}},
       {},
       "",
       {kConnect + ConnectWith(type1)},
       "The proxy's reply head is longer than 16384 bytes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (std::size_t slice : {std::size_t{1}, std::size_t{65536}}) {
      test::ScriptedLogon logon;
      logon.refused = c.refused;
      logon.failsOnChallenge = c.failsOnChallenge;
      const auto answer = MakeProxyAuthAnswer(kBasic, "proxy", logon.Start());
      ProxyConnections proxy;
      proxy.replies = c.replies;
      proxy.slice = slice;
      try {
        TNetConnectTunnel::Open(proxy.Connect(), Request(answer.get()));
        EXPECT_EQ(c.failure, "") << "opened";
      } catch (const ENetProxyError& e) {
        EXPECT_EQ(e.Message(), c.failure);
      }
      EXPECT_EQ(std::vector<std::string>(proxy.sent.begin(), proxy.sent.end()), c.sent);
    }
  }
}

TEST(ConnectTunnel, BytesAfterTheReplyComeFirstThenTheConnection) {
  ProxyConnections proxy;
  proxy.replies = {{"HTTP/1.1 200 OK\r\n\r\nearly", "later"}};
  auto tunnel = TNetConnectTunnel::Open(proxy.Connect(), Request());
  std::vector<std::uint8_t> block(64);
  int n = tunnel->Receive(block, 100);
  EXPECT_EQ(std::string(block.begin(), block.begin() + n), "early");
  const std::string hello = "hello";
  EXPECT_EQ(tunnel->Send({reinterpret_cast<const std::uint8_t*>(hello.data()), hello.size()}), 5);
  n = tunnel->Receive(block, 100);
  EXPECT_EQ(std::string(block.begin(), block.begin() + n), "later");
  EXPECT_EQ(proxy.sent[0], kConnect + "hello");
}

TEST(ConnectTunnel, AProxyThatNeverEndsItsReplyRunsIntoTheLimit) {
  const std::string partials[] = {"", "HTTP/1.1 200 OK\r\n", "HTTP/1.1 407 Proxy\r\nX: y\r\n"};
  for (const std::string& partial : partials) {
    SCOPED_TRACE(partial);
    ProxyConnections proxy;
    proxy.replies = {{partial}};
    TNetTunnelRequest request = Request();
    request.totalMs = 300;
    EXPECT_THROW(TNetConnectTunnel::Open(proxy.Connect(), request), ENetConnectTimeout);
  }
}

TEST(ConnectTunnel, AnIPv6ServerIsWrittenInBrackets) {
  ProxyConnections proxy;
  proxy.replies = {{"HTTP/1.1 200 OK\r\n\r\n"}};
  TNetTunnelRequest request = Request();
  request.host = "::1";
  request.port = 8443;
  TNetConnectTunnel::Open(proxy.Connect(), request);
  EXPECT_EQ(proxy.sent[0].substr(0, proxy.sent[0].find("\r\n")), "CONNECT [::1]:8443 HTTP/1.1");
}

}  // namespace
}  // namespace orvex
