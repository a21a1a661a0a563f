// https through proxies that misbehave, scripted on loopback: each ends the request with a
// failure within the limits, never a hang, and no credentials go where they were not asked for.
#include <gtest/gtest.h>

#include <string>

#include "http_fixture.h"
#include "net/connect_tunnel.h"

namespace orvex::test {
namespace {

std::unique_ptr<TNetHTTP> ClientThrough(const ScriptedServer& proxy,
                                        const std::string& credentials = "") {
  auto client = MakeClient();
  client->HTTPOptions = hoInProcessAuth | hoForceEncodeParams;
  client->SetConnectTimeout(1500);
  client->SetReadTimeout(1500);
  client->ProxySetting = "http://" + credentials + "127.0.0.1:" + std::to_string(proxy.Port());
  return client;
}

int Count(const std::string& text, const std::string& what) {
  int count = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
    ++count;
  }
  return count;
}

const char kUrl[] = "https://updates.example:8443/app/version.txt";

TEST(HostileProxy, ADrippingConnectReplyEndsWithinTheConnectLimit) {
  ServerScript drip{ServerStep::ReadBlankLine()};
  for (int i = 0; i < 100; ++i) {
    drip.push_back(ServerStep::Send(i == 0 ? "HTTP/1.1 200 OK\r\n" : "X"));
    drip.push_back(ServerStep::Pause(50));
  }
  ServerScript script = drip;
  ScriptedServer proxy(script);
  auto client = ClientThrough(proxy);
  TMemoryStream stream;
  EXPECT_THROW(client->Get(kUrl, stream), ENetConnectTimeout);
  EXPECT_EQ(stream.Size(), 0);
  proxy.Stop();
}

TEST(HostileProxy, EndlessRefusalsAreAnsweredOnceThenFail) {
  const std::string refusal =
      "HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic realm=\"x\"\r\n"
      "Content-Length: 0\r\n\r\n";
  ServerScript script;
  for (int i = 0; i < 10; ++i) {
    script.push_back(ServerStep::ReadBlankLine());
    script.push_back(ServerStep::Send(refusal));
  }
  ScriptedServer proxy(script);
  auto client = ClientThrough(proxy, "ana:secret@");
  TMemoryStream stream;
  EXPECT_THROW(client->Get(kUrl, stream), ENetProxyError);
  proxy.Stop();
  const std::string received = proxy.Received(0);
  EXPECT_EQ(Count(received, "CONNECT updates.example:8443 HTTP/1.1\r\n"), 2) << received;
  EXPECT_EQ(Count(received, "Proxy-Authorization: Basic YW5hOnNlY3JldA==\r\n"), 1) << received;
}

TEST(HostileProxy, AnNtlmOnlyProxyNeverSeesThePassword) {
  ScriptedServer proxy(ServerScript{
      ServerStep::ReadBlankLine(),
      ServerStep::Send("HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: NTLM\r\n"
                       "Content-Length: 0\r\n\r\n"),
      ServerStep::ReadBlankLine()});
  auto client = ClientThrough(proxy, "ana:secret@");
  client->Logon = {};  // no logon to answer with, as on Linux: nothing at all is sent
  TMemoryStream stream;
  EXPECT_THROW(client->Get(kUrl, stream), ENetProxyError);
  proxy.Stop();
  EXPECT_EQ(proxy.Received(0).find("Proxy-Authorization"), std::string::npos);
}

TEST(HostileProxy, GarbageOrACloseInsideTheTunnelFailsTheTls) {
  const ServerScript scripts[] = {
      {ServerStep::ReadBlankLine(),
       ServerStep::Send("HTTP/1.1 200 Connection established\r\n\r\nthis is no TLS at all\r\n"),
       ServerStep::Silent()},
      {ServerStep::ReadBlankLine(), ServerStep::Send("HTTP/1.1 200 Connection established\r\n\r\n"),
       ServerStep::Pause(100), ServerStep::Close()},
  };
  for (const ServerScript& script : scripts) {
    ScriptedServer proxy(script);
    auto client = ClientThrough(proxy);
    TMemoryStream stream;
    EXPECT_THROW(client->Get(kUrl, stream), ENetException);
    EXPECT_EQ(stream.Size(), 0);
    proxy.Stop();
  }
}

TEST(HostileProxy, ARefusedTunnelSaysWhatTheProxyAnswered) {
  ScriptedServer proxy(
      ServerScript{ServerStep::ReadBlankLine(),
                   ServerStep::Send("HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n"),
                   ServerStep::Close()});
  auto client = ClientThrough(proxy);
  TMemoryStream stream;
  try {
    client->Get(kUrl, stream);
    ADD_FAILURE() << "succeeded";
  } catch (const ENetProxyError& e) {
    EXPECT_EQ(e.Message(), "The proxy refused the tunnel: HTTP/1.1 403 Forbidden");
  }
}

}  // namespace
}  // namespace orvex::test
