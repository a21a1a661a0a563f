#include <gtest/gtest.h>

#include "http/authentication.h"
#include "http_fixture.h"
#include "support/expect_failure.h"

namespace orvex::test {
namespace {

const std::string kBasicChallenge =
    "401 Unauthorized\r\nWWW-Authenticate: Digest realm=\"d\", nonce=\"n\"\r\n"
    "WWW-Authenticate: Basic realm=\"files\"";

std::string AuthorizationOf(const std::string& received, int request) {
  std::size_t at = 0;
  for (int i = 0; i <= request; ++i) {
    at = received.find("GET ", i == 0 ? 0 : at + 1);
    if (at == std::string::npos) return "(no request)";
  }
  std::size_t end = received.find("\r\n\r\n", at);
  std::string head = received.substr(at, end - at);
  auto line = head.find("Authorization: ");
  if (line == std::string::npos) return "";
  return head.substr(line + 15, head.find("\r\n", line) - line - 15);
}

TEST(Authentication, Base64) {
  EXPECT_EQ(EncodeBase64(""), "");
  EXPECT_EQ(EncodeBase64(":"), "Og==");
  EXPECT_EQ(EncodeBase64("ab"), "YWI=");
  EXPECT_EQ(EncodeBase64("abc"), "YWJj");
  EXPECT_EQ(EncodeBase64("user:pass word"), "dXNlcjpwYXNzIHdvcmQ=");
  EXPECT_EQ(EncodeBase64("\xff\xfe"), "//4=");
}

TEST(Authentication, Registry) {
  EXPECT_TRUE(FindAuthScheme("Basic"));
  EXPECT_TRUE(FindAuthScheme("bAsIc"));
  EXPECT_FALSE(FindAuthScheme("Digest"));
  EXPECT_TRUE(test::FailsWith<ENetAlreadyRegisteredAuthenticationMethod>(
      [&] {
        RegisterAuthScheme("BASIC", AuthenticationClassOf<TNetBasicAuthentication>("TOther"));
      },
      "This authentication method is already registered with class name "
      "TNetBasicAuthentication."));
}

TEST(Authentication, BasicSchemeReadsItsChallenge) {
  TNetBasicAuthentication basic;
  basic.AuthParams().Add("Basic realm=\"files\", charset=\"UTF-8\"");
  basic.SetUsername("u");
  EXPECT_EQ(basic.Next(), TNetAuthWhatsNext::authSend);
  EXPECT_EQ(basic.Realm(), "files");
  basic.SetUsername("");
  EXPECT_EQ(basic.Next(), TNetAuthWhatsNext::authAsk);
  EXPECT_EQ(basic.Authenticate(), "Basic Og==");
}

TEST(Authentication, NoCredentialsFailsAndLaterRequestsCarryEmptyBasic) {
  ScriptedServer server(Serve({Reply(kBasicChallenge, "denied"), Reply("200 OK", "ok")}));
  auto client = MakeClient();
  TMemoryStream stream;
  const auto failure = test::FailureOf<ENetHTTPProtocolException>(
      [&] { client->Get(UrlOf(server, "/v.txt"), stream); });
  ASSERT_TRUE(failure.has_value());
  EXPECT_EQ(failure->ErrorCode(), 401);
  EXPECT_EQ(failure->ErrorMessage(), "denied");
  // Basic was chosen over the Digest line before it and stays attached.
  ASSERT_NE(client->Request().Authentication(), nullptr);
  EXPECT_STREQ(client->Request().Authentication()->ClassName(), "TNetBasicAuthentication");
  client->Get(UrlOf(server, "/app.jar.tmp"), stream);
  EXPECT_EQ(AuthorizationOf(server.Received(0), 0), "");
  EXPECT_EQ(AuthorizationOf(server.Received(0), 1), "Basic Og==");
}

TEST(Authentication, OnlyUnknownSchemesFail) {
  ScriptedServer server(Serve({Reply("401 Unauthorized\r\nWWW-Authenticate: Digest x=1", "no")}));
  auto client = MakeClient();
  TMemoryStream stream;
  EXPECT_THROW(client->Get("http://u:p@127.0.0.1:" + std::to_string(server.Port()) + "/v", stream),
               ENetHTTPProtocolException);
  EXPECT_EQ(client->Request().Authentication(), nullptr);
}

TEST(Authentication, CredentialsInTheUrlWithoutInProcessRetryStillFail) {
  // A 401 is never a success, even when the scheme could answer it.
  ScriptedServer server(Serve({Reply(kBasicChallenge, "denied"), Reply("200 OK", "ok")}));
  auto client = MakeClient();
  TMemoryStream stream;
  std::string url = "http://user:pass@127.0.0.1:" + std::to_string(server.Port()) + "/v.txt";
  const auto failure =
      test::FailureOf<ENetHTTPProtocolException>([&] { client->Get(url, stream); });
  ASSERT_TRUE(failure.has_value()) << "a 401 passed as a success";
  EXPECT_EQ(failure->ErrorCode(), 401);
  EXPECT_EQ(stream.Size(), 0);
  ASSERT_NE(client->Request().Authentication(), nullptr);
  client->Get(url, stream);
  EXPECT_EQ(AuthorizationOf(server.Received(0), 1), "Basic dXNlcjpwYXNz");
  EXPECT_EQ(stream.Text(), "ok");
}

TEST(Authentication, InProcessRetryOnceWithCredentials) {
  ScriptedServer server(Serve({Reply(kBasicChallenge, "denied"), Reply("200 OK", "secret")}));
  auto client = MakeClient();
  client->HTTPOptions |= hoInProcessAuth;
  TMemoryStream stream;
  client->Get("http://user:pass@127.0.0.1:" + std::to_string(server.Port()) + "/v.txt", stream);
  EXPECT_EQ(stream.Text(), "secret");
  EXPECT_EQ(AuthorizationOf(server.Received(0), 0), "");
  EXPECT_EQ(AuthorizationOf(server.Received(0), 1), "Basic dXNlcjpwYXNz");
  EXPECT_EQ(server.Accepted(), 1);
}

TEST(Authentication, SecondChallengeFails) {
  for (int maxRetries : {1, 3}) {
    SCOPED_TRACE(maxRetries);
    ScriptedServer server(Serve({Reply(kBasicChallenge, "first"), Reply(kBasicChallenge, "again"),
                                 Reply("200 OK", "never")}));
    auto client = MakeClient();
    client->MaxAuthRetries = maxRetries;
    client->HTTPOptions |= hoInProcessAuth;
    TMemoryStream stream;
    const auto failure = test::FailureOf<ENetHTTPProtocolException>([&] {
      client->Get("http://user:pass@127.0.0.1:" + std::to_string(server.Port()) + "/v", stream);
    });
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->ErrorCode(), 401);
    EXPECT_EQ(failure->ErrorMessage(), "again");
    EXPECT_EQ(stream.Size(), 0);
  }
}

TEST(Authentication, InProcessRetryNeedsAPassword) {
  ScriptedServer server(Serve({Reply(kBasicChallenge, "denied")}));
  auto client = MakeClient();
  client->HTTPOptions |= hoInProcessAuth;
  TMemoryStream stream;
  EXPECT_THROW(client->Get("http://user@127.0.0.1:" + std::to_string(server.Port()) + "/v", stream),
               ENetHTTPProtocolException);
  EXPECT_EQ(server.Received(0).find("GET ", 1), std::string::npos);
}

}  // namespace
}  // namespace orvex::test
