#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "core/exception.h"
#include "http_fixture.h"

namespace orvex::test {
namespace {

const std::string kBody = "0123456789";

TEST(RequestOptions, TheBodyCapFailsOnTheFirstByteOverIt) {
  struct Case {
    std::int64_t cap;
    bool fits;
  } cases[] = {{-1, true}, {10, true}, {9, false}, {0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cap);
    MemoryConnections connections;
    connections.replies = {{Reply("200 OK", kBody)}};
    auto client = MemoryClient(connections);
    TNetHTTPRequestOptions options;
    options.MaxBodySize = c.cap;
    TMemoryStream stream;
    if (c.fits) {
      client->Get("http://H/app.jar", stream, options);
      EXPECT_EQ(stream.Text(), kBody);
    } else {
      EXPECT_THROW(client->Get("http://H/app.jar", stream, options), Exception);
      EXPECT_LE(stream.Size(), c.cap);
      // The rest of the body is still on the connection: it cannot serve another request.
      EXPECT_FALSE(client->Connected());
    }
  }
}

TEST(RequestOptions, ProgressFollowsTheBodyAsItArrives) {
  for (std::size_t slice : kSlices) {
    SCOPED_TRACE(slice);
    MemoryConnections connections;
    connections.replies = {{Reply("200 OK", kBody)}};
    connections.sliceSize = slice;
    auto client = MemoryClient(connections);
    std::vector<std::int64_t> reports;
    TNetHTTPRequestOptions options;
    options.OnProgress = [&](std::int64_t written) { reports.push_back(written); };
    TMemoryStream stream;
    stream.Write("head", 4);  // the body is counted from where it begins
    client->Get("http://H/app.jar", stream, options);
    ASSERT_FALSE(reports.empty());
    EXPECT_TRUE(std::is_sorted(reports.begin(), reports.end()));
    EXPECT_EQ(reports.back(), static_cast<std::int64_t>(kBody.size()));
  }
}

TEST(RequestOptions, TheAnnouncedLengthIsCheckedBeforeASuccessBody) {
  struct Case {
    const char* name;
    std::string reply;
    std::int64_t announced;  // -2: the check is not asked
  } cases[] = {
      {"counted", Reply("200 OK", kBody), 10},
      {"chunked", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n1\r\nx\r\n0\r\n\r\n", -1},
      {"longer than 64 bits", "HTTP/1.1 200 OK\r\nContent-Length: 123456789012345678901234\r\n\r\n",
       INT64_MAX},
      {"an error status", Reply("404 Not Found", kBody), -2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryConnections connections;
    connections.replies = {{c.reply}};
    auto client = MemoryClient(connections);
    std::int64_t seen = -2;
    TNetHTTPRequestOptions options;
    options.CheckAnnouncedLength = [&](std::int64_t length) {
      seen = length;
      throw Exception("refused");
    };
    TMemoryStream stream;
    EXPECT_THROW(client->Get("http://H/app.jar", stream, options), Exception);
    EXPECT_EQ(seen, c.announced);
    EXPECT_EQ(stream.Size(), 0);
    // A refused body stays on the connection, which is dropped; an error body is read off.
    EXPECT_EQ(client->Connected(), c.announced == -2);
  }
}

TEST(RequestOptions, AGetWithoutOptionsIsHeldToTheDefaults) {
  MemoryConnections connections;
  connections.replies = {{Reply("200 OK", kBody)}};
  auto client = MemoryClient(connections);
  client->DefaultOptions.MaxBodySize = 5;
  TMemoryStream stream;
  EXPECT_THROW(client->Get("http://H/app.jar", stream), Exception);
}

}  // namespace
}  // namespace orvex::test
