// Redirects followed by the client: where each hop goes, what it carries, where it stops.
#include <gtest/gtest.h>

#include <string>

#include "http_fixture.h"
#include "support/expect_failure.h"

namespace orvex::test {
namespace {

// A client as the updater sets it up: redirects followed, credentials answered in process.
std::unique_ptr<TNetHTTP> RedirectingClient(MemoryConnections& connections) {
  auto client = MemoryClient(connections);
  client->HTTPOptions = hoInProcessAuth | hoForceEncodeParams;
  client->HandleRedirects = true;
  client->RedirectMaximum = 5;
  return client;
}

bool Has(const std::string& sent, const std::string& text) {
  return sent.find(text) != std::string::npos;
}

TEST(Redirects, SameOriginKeepsCredentialsAndCookiesAnotherOriginGetsNeither) {
  MemoryConnections connections;
  connections.replies = {
      // The first host: a 401 answered with the URL's credentials, a cookie, a hop on the same
      // host, then a hop to another port (another origin).
      {Reply("401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"r\"", "who"),
       Reply("301 Moved\r\nSet-Cookie: sid=abc\r\nLocation: /moved/version.txt", "moved"),
       Reply("302 Found\r\nLocation: http://h:8080/cdn/version.txt", "found")},
      // The other origin asks for credentials too: it gets none, and the request fails.
      {Reply("401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"r\"", "who")}};
  auto client = RedirectingClient(connections);
  TMemoryStream stream;
  EXPECT_TRUE(test::FailsWith<ENetHTTPProtocolException>(
      [&] { client->Get("http://ana:secret@h/app/version.txt", stream); },
      "HTTP/1.1 401 Unauthorized"));
  ASSERT_EQ(connections.sent.size(), 2u);
  const std::string& first = connections.sent[0];
  EXPECT_TRUE(Has(first, "GET /moved/version.txt HTTP/1.1\r\nHost: h\r\n"));
  // The hop on the same origin still answers with the credentials and sends the cookie.
  const std::string moved = first.substr(first.find("GET /moved/"));
  EXPECT_TRUE(Has(moved, "Authorization: Basic YW5hOnNlY3JldA==\r\n"));
  EXPECT_TRUE(Has(moved, "Cookie: sid=abc\r\n"));
  const std::string& second = connections.sent[1];
  EXPECT_TRUE(Has(second, "GET /cdn/version.txt HTTP/1.1\r\nHost: h:8080\r\n"));
  EXPECT_FALSE(Has(second, "Authorization"));
  EXPECT_FALSE(Has(second, "Cookie"));
  EXPECT_FALSE(Has(second, "ana"));
  EXPECT_EQ(stream.Size(), 0);
  EXPECT_EQ(client->RedirectCount(), 2);
}

TEST(Redirects, OnlyTheLastBodyReachesTheStream) {
  MemoryConnections connections;
  connections.replies = {{Reply("307 Temporary\r\nLocation: b", "first"),
                          Reply("308 Permanent\r\nLocation: /c/d", "second"),
                          Reply("200 OK", "the jar")}};
  auto client = RedirectingClient(connections);
  TMemoryStream stream;
  stream.Write("pre", 3);
  client->Get("http://h/a/x.tmp", stream);
  EXPECT_EQ(stream.Text(), "prethe jar");
  EXPECT_EQ(client->CurrentUrl(), "http://h/c/d");
  // Every hop went out on the one kept connection.
  ASSERT_EQ(connections.sent.size(), 1u);
  EXPECT_TRUE(Has(connections.sent[0], "GET /a/b HTTP/1.1\r\n"));
}

TEST(Redirects, FiveHopsAreFollowedASixthFails) {
  for (int hops : {5, 6}) {
    SCOPED_TRACE(hops);
    MemoryConnections connections;
    connections.replies.emplace_back();
    for (int i = 0; i < hops; ++i) {
      connections.replies[0].push_back(
          Reply("302 Found\r\nLocation: /hop" + std::to_string(i + 1), "."));
    }
    connections.replies[0].push_back(Reply("200 OK", "end"));
    auto client = RedirectingClient(connections);
    TMemoryStream stream;
    if (hops == 5) {
      client->Get("http://h/start", stream);
      EXPECT_EQ(stream.Text(), "end");
    } else {
      EXPECT_TRUE(test::FailsWith<ENetHTTPRedirectRefused>(
          [&] { client->Get("http://h/start", stream); }, "More than 5 redirects"));
      EXPECT_EQ(stream.Size(), 0);
    }
  }
}

TEST(Redirects, ALoopEndsAtTheLimit) {
  MemoryConnections connections;
  connections.replies.emplace_back(10, Reply("301 Moved\r\nLocation: /loop", "."));
  auto client = RedirectingClient(connections);
  TMemoryStream stream;
  try {
    client->Get("http://h/loop", stream);
    ADD_FAILURE() << "a loop succeeded";
  } catch (const ENetHTTPRedirectRefused& refused) {
    EXPECT_EQ(refused.ErrorCode(), 301);
  }
  EXPECT_EQ(client->RedirectCount(), 6);
}

TEST(Redirects, RefusedHopsFailWithTheirStatusAndSendNothingMore) {
  struct Case {
    const char* name;
    std::string reply;
    int code;
    std::string message;
  } cases[] = {
      {"another scheme", Reply("301 Moved\r\nLocation: ftp://h/x", "."), 301,
       "Redirect to a location that is not an http or https URL"},
      {"empty location", Reply("302 Found\r\nLocation: ", "."), 302, "Redirect without a location"},
      {"300 is an error status", Reply("300 Multiple Choices\r\nLocation: /x", "."), 300,
       "HTTP/1.1 300 Multiple Choices"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryConnections connections;
    connections.replies = {{c.reply, Reply("200 OK", "never")}};
    auto client = RedirectingClient(connections);
    TMemoryStream stream;
    try {
      client->Get("http://h/a", stream);
      ADD_FAILURE() << "succeeded";
    } catch (const ENetHTTPProtocolException& e) {
      EXPECT_EQ(e.ErrorCode(), c.code);
      EXPECT_EQ(e.Message(), c.message);
    }
    ASSERT_EQ(connections.sent.size(), 1u);
    EXPECT_EQ(connections.sent[0].find("GET", 1), std::string::npos);
  }
}

TEST(Redirects, TheHandlerSeesEachHopAndMayDeclineIt) {
  MemoryConnections connections;
  connections.replies = {{Reply("301 Moved\r\nLocation: /b", "."),
                          Reply("302 Found\r\nLocation: http://other/c", "."),
                          Reply("200 OK", "never")}};
  auto client = RedirectingClient(connections);
  std::vector<std::string> seen;
  client->OnRedirect = [&seen](TNetHTTP& sender, std::string& to, int hop, bool& handled,
                               std::string&) {
    seen.push_back(std::to_string(hop) + " " + sender.CurrentUrl() + " -> " + to);
    handled = hop < 2;
  };
  TMemoryStream stream;
  EXPECT_THROW(client->Get("http://h/a", stream), ENetHTTPProtocolException);
  EXPECT_EQ(seen, (std::vector<std::string>{"1 http://h/a -> http://h/b",
                                            "2 http://h/b -> http://other/c"}));
}

}  // namespace
}  // namespace orvex::test
