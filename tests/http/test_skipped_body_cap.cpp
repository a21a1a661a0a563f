// The body of an error reply or a redirect is read only up to a few KiB: past that the request
// ends (with the error, or on to the redirect's target) and the connection is dropped, however
// long the body says it is or however slowly it comes.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "http_fixture.h"
#include "support/expect_failure.h"
#include "support/reaper.h"

namespace orvex::test {
namespace {

constexpr std::size_t kCap = 4096;

std::string Chunked(const std::string& statusAndHeaders, const std::string& body,
                    std::size_t chunk) {
  std::string reply = "HTTP/1.1 " + statusAndHeaders + "\r\nTransfer-Encoding: chunked\r\n\r\n";
  for (std::size_t at = 0; at < body.size(); at += chunk) {
    const std::string piece = body.substr(at, chunk);
    char size[20];
    std::snprintf(size, sizeof size, "%zx\r\n", piece.size());
    reply += size + piece + "\r\n";
  }
  return reply;
}

// A body longer than the cap that then stops coming, the connection left open: read to its end,
// it would hold the request until the read limit (a minute here) ran out.
TEST(SkippedBodyCap, AnErrorFailsAtTheCapWithoutWaitingForTheRestOfItsBody) {
  Reaper reaper;
  const std::string page = std::string(kCap, 'p') + std::string(6000, 'q');
  struct Case {
    const char* name;
    std::string head;  // the reply up to where the server stops sending
    std::string errorMessage;
  } cases[] = {
      {"a length far beyond what comes",
       "HTTP/1.1 404 Not Found\r\nContent-Length: 1000000\r\n\r\n" + page, std::string(kCap, 'p')},
      {"a chunked body that stops", Chunked("404 Not Found", page, 1000), std::string(kCap, 'p')},
      {"a chunked server error in small chunks", Chunked("500 Oops", page, 7),
       std::string(kCap, 'p')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedServer server(
        ServerScript{ServerStep::ReadBlankLine(), ServerStep::Send(c.head), ServerStep::Silent()});
    auto client = MakeClient();
    client->SetReadTimeout(60000);
    TMemoryStream stream;
    const auto failure = FailureOf<ENetHTTPProtocolException>(
        [&] { client->Get(UrlOf(server, "/version.txt"), stream); });
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->ErrorCode(), c.head.substr(9, 3) == "404" ? 404 : 500);
    EXPECT_EQ(failure->ErrorMessage(), c.errorMessage);
    EXPECT_EQ(stream.Size(), 0);
    // The rest of the body is still on its way: the connection cannot be used again.
    EXPECT_FALSE(client->Connected());
    server.Stop();
  }
}

TEST(SkippedBodyCap, AShortErrorBodyIsReadWholeAndTheConnectionKept) {
  Reaper reaper;
  const std::string page(kCap, 'p');  // exactly the cap
  ScriptedServer server(Serve({Reply("404 Not Found", page), Reply("200 OK", "7\n")}));
  auto client = MakeClient();
  TMemoryStream stream;
  const auto failure = FailureOf<ENetHTTPProtocolException>(
      [&] { client->Get(UrlOf(server, "/version.txt"), stream); });
  ASSERT_TRUE(failure.has_value());
  EXPECT_EQ(failure->ErrorMessage(), page);
  client->Get(UrlOf(server, "/version.txt"), stream);
  EXPECT_EQ(stream.Text(), "7\n");
  EXPECT_EQ(server.Accepted(), 1);
  server.Stop();
}

// A redirect whose body goes on past the cap is followed at once, on a new connection: the old
// one still carries the rest of the body.
TEST(SkippedBodyCap, ARedirectWithAnEndlessBodyIsFollowedOnANewConnection) {
  Reaper reaper;
  const std::string moved = "HTTP/1.1 302 Found\r\nLocation: /elsewhere/version.txt\r\n";
  const std::string bodies[] = {
      moved + "Content-Length: 1000000\r\n\r\n" + std::string(3 * kCap, 'm'),
      Chunked("302 Found\r\nLocation: /elsewhere/version.txt", std::string(3 * kCap, 'm'), 512),
  };
  for (const std::string& redirect : bodies) {
    ScriptedServer server(std::vector<ServerScript>{
        {ServerStep::ReadBlankLine(), ServerStep::Send(redirect), ServerStep::Silent()},
        Serve({Reply("200 OK", "7\n")})});
    auto client = MakeClient();
    client->HandleRedirects = true;
    client->SetReadTimeout(60000);
    TMemoryStream stream;
    client->Get(UrlOf(server, "/version.txt"), stream);
    EXPECT_EQ(stream.Text(), "7\n");
    EXPECT_EQ(server.Accepted(), 2);
    EXPECT_NE(server.Received(1).find("GET /elsewhere/version.txt "), std::string::npos);
    server.Stop();
  }
}

// A 404 whose chunked body drips a byte at a time never gets to the cap: the request's own time
// limit ends it (the updater's check has one minute in all).
TEST(SkippedBodyCap, ADrippingErrorBodyEndsWithinTheRequestsTotalLimit) {
  Reaper reaper;
  ServerScript script{
      ServerStep::ReadBlankLine(),
      ServerStep::Send("HTTP/1.1 404 Not Found\r\nTransfer-Encoding: chunked\r\n\r\n")};
  for (int i = 0; i < 200; ++i) {
    script.push_back(ServerStep::Pause(50));
    script.push_back(ServerStep::Send("1\r\nx\r\n"));
  }
  script.push_back(ServerStep::Silent());
  ScriptedServer server(script);
  auto client = MakeClient();
  TNetHTTPRequestOptions options;
  options.TotalTimeout = 400;
  TMemoryStream stream;
  EXPECT_TRUE(FailsWith<ENetTransferLimitExceeded>(
      [&] { client->Get(UrlOf(server, "/version.txt"), stream, options); },
      "The transfer took longer than its limit of 400 ms"));
  EXPECT_FALSE(client->Connected());
  server.Stop();
}

}  // namespace
}  // namespace orvex::test
