// The platform's logon answer to a proxy: on Windows the first round of NTLM is an NTLM
// negotiate message made from the logged-on user, asked of nobody; elsewhere nothing is offered.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/pem.h"
#include "http_fixture.h"
#include "net/connect_tunnel.h"
#include "platform/logon_auth.h"
#include "scripted_logon.h"

namespace orvex::test {
namespace {

TEST(ProxyLogon, FirstRoundIsANegotiateMessageWhereOffered) {
  std::string error;
  auto handshake = platform::StartLogonHandshake("NTLM", "127.0.0.1", error);
  if (!platform::LogonAuthOffered()) {
    EXPECT_EQ(handshake, nullptr);
    EXPECT_FALSE(error.empty());
    return;
  }
  ASSERT_NE(handshake, nullptr) << error;
  const std::vector<std::uint8_t> token = handshake->Step({}, error);
  ASSERT_GE(token.size(), 12u) << error;
  EXPECT_EQ(std::string(token.begin(), token.begin() + 8), std::string("NTLMSSP\0", 8));
  EXPECT_EQ(token[8], 1);  // negotiate
  // A second round without the proxy's challenge cannot go on, and says so.
  EXPECT_TRUE(handshake->Step({}, error).empty());
  EXPECT_FALSE(error.empty());
}

}  // namespace
}  // namespace orvex::test

namespace orvex::test {
namespace {

// A challenge message as a proxy sends it: no target name or info, NTLM with Unicode.
std::vector<std::uint8_t> Challenge() {
  std::vector<std::uint8_t> message(48, 0);
  const char magic[] = "NTLMSSP";
  std::copy(magic, magic + 8, message.begin());
  message[8] = 2;
  message[16] = 48;  // empty target name at the end
  const std::uint32_t flags = 0x00000001 | 0x00000200 | 0x00008000 | 0x00080000;
  for (int i = 0; i < 4; ++i) message[20 + i] = static_cast<std::uint8_t>(flags >> (8 * i));
  for (int i = 0; i < 8; ++i) message[24 + i] = static_cast<std::uint8_t>(0x11 * (i + 1));
  message[44] = 48;
  return message;
}

// The proxy's challenge gets an authenticate message when the user has a logon to answer with;
// without one (a machine that never logged on to a domain) the round fails with the platform's
// code, and nobody is asked for a password either way.
TEST(ProxyLogon, ChallengeGetsAnAuthenticateMessageOrAPlatformRefusal) {
  if (!platform::LogonAuthOffered()) GTEST_SKIP() << "no logon offered here";
  std::string error;
  auto handshake = platform::StartLogonHandshake("NTLM", "127.0.0.1", error);
  ASSERT_NE(handshake, nullptr) << error;
  ASSERT_FALSE(handshake->Step({}, error).empty()) << error;
  const std::vector<std::uint8_t> token = handshake->Step(Challenge(), error);
  if (token.empty()) {
    EXPECT_EQ(error.rfind("InitializeSecurityContext failed (0x", 0), 0u) << error;
    return;
  }
  ASSERT_GE(token.size(), 12u);
  EXPECT_EQ(std::string(token.begin(), token.begin() + 8), std::string("NTLMSSP\0", 8));
  EXPECT_EQ(token[8], 3);
}

std::string Proxy407(const std::string& offer) {
  return "HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: " + offer +
         "\r\nContent-Length: 0\r\n\r\n";
}

// A proxy on loopback that asks for NTLM: a bare offer, then `challenge`, then it lets the
// request through (plain http: the answer; https: the tunnel, then it closes).
ServerScript NtlmProxy(const std::string& challenge, bool tunnel) {
  return {ServerStep::ReadBlankLine(),
          ServerStep::Send(Proxy407("NTLM")),
          ServerStep::ReadBlankLine(),
          ServerStep::Send(Proxy407("NTLM " + challenge)),
          ServerStep::ReadBlankLine(),
          ServerStep::Send(tunnel ? "HTTP/1.1 200 Connection established\r\n\r\n"
                                  : "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n2\n"),
          tunnel ? ServerStep::Close() : ServerStep::ReadBlankLine()};
}

// The value of each Proxy-Authorization the proxy received, in order.
std::vector<std::string> ProxyAuthorizations(const std::string& received) {
  std::vector<std::string> values;
  const std::string field = "Proxy-Authorization: ";
  for (std::size_t at = received.find(field); at != std::string::npos;
       at = received.find(field, at + 1)) {
    values.push_back(
        received.substr(at + field.size(), received.find("\r\n", at) - at - field.size()));
  }
  return values;
}

std::unique_ptr<TNetHTTP> ClientThrough(const ScriptedServer& proxy) {
  auto client = MakeClient();
  client->HTTPOptions = hoInProcessAuth | hoForceEncodeParams;
  client->SetConnectTimeout(2000);
  client->SetReadTimeout(2000);
  client->ProxySetting = "http://ana:secret@127.0.0.1:" + std::to_string(proxy.Port());
  return client;
}

// The whole flow with a scripted logon on a real connection: negotiate, the proxy's challenge,
// authenticate, each a request on the one connection; then the GET is answered or the CONNECT
// opens (and TLS fails on the proxy's close, not the proxy's refusal).
TEST(ProxyLogon, AScriptedHandshakeGoesThroughOnOneConnection) {
  for (const bool tunnel : {false, true}) {
    SCOPED_TRACE(tunnel ? "https" : "http");
    ScriptedServer proxy(NtlmProxy(NtlmBase64(2), tunnel));
    ScriptedLogon logon;
    auto client = ClientThrough(proxy);
    client->Logon = logon.Start();
    TMemoryStream stream;
    const std::string url = tunnel ? "https://updates.example:8443/version.txt"
                                   : "http://updates.example:8080/version.txt";
    if (tunnel) {
      try {
        client->Get(url, stream);
        ADD_FAILURE() << "succeeded";
      } catch (const ENetProxyError& e) {
        ADD_FAILURE() << e.Message();
      } catch (const ENetException&) {
        // TLS with nobody behind the tunnel.
      }
    } else {
      client->Get(url, stream);
      EXPECT_EQ(stream.Text(), "2\n");
    }
    proxy.Stop();
    EXPECT_EQ(proxy.Accepted(), 1);
    EXPECT_EQ(logon.started, std::vector<std::string>{"NTLM"});
    EXPECT_EQ(ProxyAuthorizations(proxy.Received(0)),
              (std::vector<std::string>{"NTLM " + NtlmBase64(1), "NTLM " + NtlmBase64(3)}));
  }
}

// The platform's own logon against the same proxy. Windows sends a negotiate message made from
// the logged-on user; with a logon the proxy's challenge gets an authenticate message, without
// one (Wine: no domain) the request ends at once with the platform's code. Linux sends nothing.
// A password goes to this proxy in no case: it never offered Basic.
TEST(ProxyLogon, ThePlatformsLogonAnswersOrEndsTheRequestCleanly) {
  std::vector<std::uint8_t> challenge = Challenge();
  const std::string challenge64 = EncodeBase64(
      std::string_view(reinterpret_cast<const char*>(challenge.data()), challenge.size()));
  for (const bool tunnel : {false, true}) {
    SCOPED_TRACE(tunnel ? "https" : "http");
    ScriptedServer proxy(NtlmProxy(challenge64, tunnel));
    auto client = ClientThrough(proxy);
    TMemoryStream stream;
    std::string failure;
    try {
      client->Get(tunnel ? "https://updates.example:8443/version.txt"
                         : "http://updates.example:8080/version.txt",
                  stream);
    } catch (const ENetHTTPProtocolException& e) {
      failure = std::to_string(e.ErrorCode());
    } catch (const ENetProxyError& e) {
      failure = e.Message();
    } catch (const ENetException& e) {
      failure = "other: " + e.Message();
    }
    proxy.Stop();
    const std::vector<std::string> sent = ProxyAuthorizations(proxy.Received(0));
    EXPECT_EQ(proxy.Received(0).find("Basic"), std::string::npos);
    if (!platform::LogonAuthOffered()) {
      EXPECT_TRUE(sent.empty());
      EXPECT_EQ(failure, tunnel ? "The proxy asks for credentials: HTTP/1.1 407 Proxy "
                                  "Authentication Required"
                                : "407");
      continue;
    }
    ASSERT_FALSE(sent.empty()) << failure;
    EXPECT_EQ(sent[0].rfind("NTLM TlRMTVNTUAAB", 0), 0u) << sent[0];  // "NTLMSSP\0" 1
    if (sent.size() == 1) {
      EXPECT_EQ(
          failure.rfind("The proxy's NTLM logon failed: InitializeSecurityContext failed (0x", 0),
          0u)
          << failure;
    } else {
      ASSERT_EQ(sent.size(), 2u);
      EXPECT_EQ(sent[1].rfind("NTLM TlRMTVNTUAAD", 0), 0u) << sent[1];  // "NTLMSSP\0" 3
    }
  }
}

}  // namespace
}  // namespace orvex::test
