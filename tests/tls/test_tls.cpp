// https:// through the HTTP client: nginx with certificates made for the run, and scripted
// servers that break the handshake. The same cases run on Linux (OpenSSL) and under Wine
// (Schannel).
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "http/net_http.h"
#include "net/exceptions.h"
#include "stream/stream.h"
#include "support/scripted_server.h"
#include "support/temp_dir.h"
#include "support/tls_server.h"
#include "support/update_scenario.h"

namespace orvex::test {
namespace {

using namespace std::chrono_literals;

std::string TestName() {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = std::string("tls_") + info->test_suite_name() + "_" + info->name();
  for (char& c : name) {
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  }
  return name;
}

std::unique_ptr<TNetHTTP> TrustingClient(TNetTrustAnchors anchors = TestCaAnchors()) {
  auto client = std::make_unique<TNetHTTP>();
  client->SetConnectTimeout(10000);
  client->SetReadTimeout(10000);
  client->SetTrustAnchors(std::move(anchors));
  return client;
}

// What a request raised: its class and its text.
struct Outcome {
  std::string kind;
  std::string text;
};

Outcome GetOutcome(TNetHTTP& client, const std::string& url, TStream& stream) {
  try {
    client.Get(url, stream);
    return {"success", {}};
  } catch (const ENetCertificateError& e) {
    return {"certificate", e.Message()};
  } catch (const ENetTlsError& e) {
    return {"tls", e.Message()};
  } catch (const ENetReadTimeout& e) {
    return {"timeout", e.Message()};
  } catch (const ENetException& e) {
    return {"other network failure", e.Message()};
  }
}

TEST(TlsTest, TheConfiguredCaIsTrustedAndTheBodyArrivesWhole) {
  PublishedDir server(TestName());
  // Large enough for many records and several receive blocks.
  const std::string jar = JarBytes(4);
  server.Put("big.bin", jar);
  server.Put("small.txt", "7\n");
  auto client = TrustingClient();
  TMemoryStream first, second;
  client->Get(HttpsUrl(server) + "big.bin", first);
  // The next request goes out on the kept connection, encrypted as well.
  client->Get(HttpsUrl(server) + "small.txt", second);
  EXPECT_EQ(first.Text(), jar);
  EXPECT_EQ(second.Text(), "7\n");
  EXPECT_EQ(client->ResponseCode(), 200);
}

TEST(TlsTest, PlainHttpIsUnchangedBesideTrustAnchors) {
  PublishedDir server(TestName());
  server.Put("version.txt", "3\n");
  auto client = TrustingClient();
  TMemoryStream tls, plain;
  client->Get(HttpsUrl(server) + "version.txt", tls);
  // The same client then talks plain HTTP: a new connection without TLS.
  client->Get(server.Url() + "version.txt", plain);
  EXPECT_EQ(tls.Text(), "3\n");
  EXPECT_EQ(plain.Text(), "3\n");
}

struct Refusal {
  const char* name;
  const char* certificate;  // the nginx port serving it
  bool trustTestCa;         // false: the system's trust store
  const char* says;
};

void PrintTo(const Refusal& refusal, std::ostream* out) {
  *out << refusal.name;
}

class CertificateRefusalTest : public ::testing::TestWithParam<Refusal> {};

TEST_P(CertificateRefusalTest, FailsSayingWhyAndWritesNothing) {
  const Refusal& refusal = GetParam();
  PublishedDir server(TestName());
  server.Put("version.txt", "9\n");
  auto client = refusal.trustTestCa ? TrustingClient() : TrustingClient({});
  TMemoryStream stream;
  Outcome outcome =
      GetOutcome(*client, HttpsUrl(server, refusal.certificate) + "version.txt", stream);
  EXPECT_EQ(outcome.kind, "certificate") << outcome.text;
  EXPECT_NE(outcome.text.find(refusal.says), std::string::npos) << outcome.text;
  EXPECT_NE(outcome.text.find("localhost"), std::string::npos) << outcome.text;
  EXPECT_EQ(stream.Size(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Certificates, CertificateRefusalTest,
    ::testing::Values(Refusal{"unknown_ca", "unknown", true, "untrusted issuer"},
                      Refusal{"wrong_host_name", "wrongname", true, "name mismatch"},
                      Refusal{"expired", "expired", true, "expired"},
                      // Without configured anchors the system's store decides: the test CA
                      // is in none.
                      Refusal{"test_ca_without_anchors", "good", false, "untrusted issuer"}),
    [](const ::testing::TestParamInfo<Refusal>& info) { return info.param.name; });

// Servers that break the handshake right after the client's hello (found by its SNI).
struct BrokenHandshake {
  const char* name;
  ServerScript script;
};

void PrintTo(const BrokenHandshake& broken, std::ostream* out) {
  *out << broken.name;
}

class BrokenHandshakeTest : public ::testing::TestWithParam<BrokenHandshake> {};

TEST_P(BrokenHandshakeTest, IsATlsFailure) {
  ScriptedServer server(GetParam().script);
  auto client = TrustingClient();
  TMemoryStream stream;
  Outcome outcome = GetOutcome(
      *client, "https://localhost:" + std::to_string(server.Port()) + "/version.txt", stream);
  EXPECT_EQ(outcome.kind, "tls") << outcome.text;
  EXPECT_NE(outcome.text.find("TLS handshake with localhost failed"), std::string::npos)
      << outcome.text;
  EXPECT_EQ(stream.Size(), 0);
}

const std::string kHello = "localhost";  // the server name in the client's hello

INSTANTIATE_TEST_SUITE_P(
    Servers, BrokenHandshakeTest,
    ::testing::Values(
        BrokenHandshake{"plain_http_on_the_tls_port",
                        {ServerStep::ReadUntil(kHello),
                         ServerStep::Send("HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\n"
                                          "Connection: close\r\n\r\n"),
                         ServerStep::Close()}},
        // A handshake record announced at 122 bytes of which two arrive.
        BrokenHandshake{"cut_inside_the_server_hello",
                        {ServerStep::ReadUntil(kHello),
                         ServerStep::Send(std::string("\x16\x03\x03\x00\x7a\x02\x00", 7)),
                         ServerStep::Close()}},
        BrokenHandshake{"closed_without_an_answer",
                        {ServerStep::ReadUntil(kHello), ServerStep::Close()}},
        BrokenHandshake{
            "garbage",
            {ServerStep::ReadUntil(kHello),
             ServerStep::Send(std::string(300, '\x5a') + "\x01\x02\x03"), ServerStep::Close()}}),
    [](const ::testing::TestParamInfo<BrokenHandshake>& info) { return info.param.name; });

TEST(TlsTest, ASilentServerEndsTheHandshakeWithinTheReadLimit) {
  ScriptedServer server(ServerScript{ServerStep::ReadUntil(kHello), ServerStep::Silent()}, 30s);
  auto client = TrustingClient();
  client->SetReadTimeout(300);
  TMemoryStream stream;
  const auto start = std::chrono::steady_clock::now();
  Outcome outcome = GetOutcome(
      *client, "https://localhost:" + std::to_string(server.Port()) + "/version.txt", stream);
  EXPECT_EQ(outcome.kind, "timeout") << outcome.text;
  EXPECT_LT(std::chrono::steady_clock::now() - start, 20s);
}

// Configured trust that cannot be loaded fails every request before any connection is made;
// the system's store never stands in for it.
TEST(TlsTest, TrustAnchorsThatCannotBeLoadedFailEveryRequest) {
  TempDir dir("orvex-tls");
  WriteFile(dir.Path() / "key-only.pem",
            "-----BEGIN PRIVATE KEY-----\nAAAA\n-----END PRIVATE KEY-----\n");
  ScriptedServer server(ServerScript{ServerStep::ReadBlankLine()});
  for (const std::string file : {"missing.pem", "key-only.pem"}) {
    SCOPED_TRACE(file);
    auto client = TrustingClient({});
    client->LoadTrustAnchors((dir.Path() / file).string());
    EXPECT_FALSE(client->TrustAnchorsError().empty());
    TMemoryStream stream;
    for (const std::string scheme : {"https", "http"}) {
      Outcome outcome = GetOutcome(
          *client, scheme + "://localhost:" + std::to_string(server.Port()) + "/v", stream);
      EXPECT_EQ(outcome.kind, "certificate") << outcome.text;
      EXPECT_EQ(outcome.text, client->TrustAnchorsError());
    }
  }
  EXPECT_EQ(server.Accepted(), 0);
}

TEST(TlsTest, TrustAnchorsLoadFromPemText) {
  auto client = TrustingClient({});
  client->LoadTrustAnchors((TestCertificates() / "ca.pem").string());
  EXPECT_EQ(client->TrustAnchorsError(), "");
  EXPECT_EQ(client->TrustAnchors(), TestCaAnchors());
  ASSERT_EQ(client->TrustAnchors().size(), 1u);
}

}  // namespace
}  // namespace orvex::test
