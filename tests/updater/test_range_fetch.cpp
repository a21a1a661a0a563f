// Ranges of the published jar against loopback servers: what comes back must be exactly what was
// asked, from the file the first reply described, or the differential download stops.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "http/net_http.h"
#include "stream/stream.h"
#include "support/range_server.h"
#include "support/scripted_server.h"
#include "support/zip_writer.h"
#include "updater/range_fetch.h"
#include "updater/update_fetch.h"

namespace orvex {
namespace {

using test::RangeServerOptions;
using test::ServerStep;

std::string Text(std::size_t size, char seed) {
  std::string text;
  for (std::size_t i = 0; i < size; ++i) text += static_cast<char>(seed + (i * 7 + i / 13) % 23);
  return text;
}

// A jar of a few hundred KiB whose directory is longer than a small tail.
std::string Jar() {
  std::vector<test::ZipItem> items;
  for (int i = 0; i < 40; ++i) {
    items.push_back(test::Item("com/example/Class" + std::to_string(i) + ".class",
                               Text(5000 + 100 * static_cast<std::size_t>(i), 'a')));
  }
  return test::MakeZip(items);
}

const std::vector<ByteRange> kAsked = {{100, 50}, {4000, 1}, {9000, 3000}, {30000, 20}};

struct Client {
  Client() {
    http.SetConnectTimeout(5000);
    http.SetReadTimeout(5000);
  }
  TNetHTTP http;
  TUpdateFetch fetch{http};
};

// Fetches the end, then kAsked in order; returns the bytes of each range.
std::vector<std::string> FetchAll(TRangeFetch& ranges, RemoteZipEnd* end = nullptr) {
  RemoteZipEnd fetched = ranges.FetchEnd();
  if (end) *end = fetched;
  ranges.Expect(kAsked);
  std::vector<std::string> parts;
  for (const ByteRange& range : kAsked) {
    TMemoryStream out;
    ranges.Fetch(range, out);
    parts.push_back(out.Text());
  }
  return parts;
}

TEST(RangeFetchTest, TakesTheAskedRangesWhicheverWayTheServerSendsThem) {
  struct Case {
    const char* what;
    RangeServerOptions::Ranges ranges;
    std::int64_t tailSize;
    int requests;
  };
  const std::string jar = Jar();
  const auto size = static_cast<std::int64_t>(jar.size());
  const Case cases[] = {
      // The end, then every range in one reply.
      {"multipart", RangeServerOptions::Ranges::kMultipart, kZipTailSize, 2},
      // The end, then the first range of the batch, then the others one by one.
      {"one range per reply", RangeServerOptions::Ranges::kFirstOnly, kZipTailSize, 5},
      // The tail misses the start of the directory: it is asked for next.
      {"a directory longer than the tail", RangeServerOptions::Ranges::kMultipart, 200, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RangeServerOptions options;
    options.ranges = c.ranges;
    test::RangeServer server(jar, options);
    Client client;
    RangeFetchLimits limits;
    limits.tailSize = c.tailSize;
    TRangeFetch ranges(client.fetch, server.Url(), size, limits);
    RemoteZipEnd end;
    const std::vector<std::string> parts = FetchAll(ranges, &end);
    for (std::size_t i = 0; i < kAsked.size(); ++i) {
      EXPECT_EQ(parts[i], jar.substr(static_cast<std::size_t>(kAsked[i].offset),
                                     static_cast<std::size_t>(kAsked[i].length)));
    }
    EXPECT_EQ(std::string(end.bytes.begin(), end.bytes.end()),
              jar.substr(static_cast<std::size_t>(end.offset)));
    EXPECT_LE(end.offset, size - std::min(size, c.tailSize));
    EXPECT_EQ(ranges.Requests(), c.requests);
    EXPECT_EQ(server.Connections(), 1);
    std::int64_t asked = size - end.offset;
    for (const ByteRange& range : kAsked) asked += range.length;
    EXPECT_EQ(ranges.Fetched(), asked);
    // The first request asks for the end; every later one names the file it belongs to.
    const std::vector<std::string> requests = server.Requests();
    ASSERT_EQ(static_cast<int>(requests.size()), c.requests);
    EXPECT_NE(requests[0].find("Range: bytes=-" + std::to_string(std::min(size, c.tailSize))),
              std::string::npos);
    EXPECT_EQ(requests[0].find("If-Range"), std::string::npos);
    for (std::size_t i = 1; i < requests.size(); ++i) {
      EXPECT_NE(requests[i].find("If-Range: \"v1\""), std::string::npos) << requests[i];
    }
  }
}

TEST(RangeFetchTest, StopsOnAnyReplyThatIsNotWhatWasAsked) {
  struct Case {
    const char* what;
    RangeServerOptions options;
    std::int64_t sizeOffBy;
    bool endFails;
    int maxRequests = RangeFetchLimits().maxRequests;
  };
  const std::string jar = Jar();
  const auto size = static_cast<std::int64_t>(jar.size());
  RangeServerOptions ignored;
  ignored.ranges = RangeServerOptions::Ranges::kIgnored;
  RangeServerOptions replaced;
  replaced.replacedAt = 2;
  replaced.replacement = jar;
  replaced.replacement[5000] ^= 1;
  RangeServerOptions shifted;
  shifted.partShift = 1;
  RangeServerOptions oneByOne;
  oneByOne.ranges = RangeServerOptions::Ranges::kFirstOnly;
  RangeServerOptions padded;
  padded.preamble = 8000;  // in lines the reader would take: only the cap refuses it
  const Case cases[] = {
      {"200 to a range", ignored, 0, true},
      {"a file of another size than the manifest's", {}, 1, true},
      {"the file replaced after its end was read", replaced, 0, false},
      {"a part outside what was asked", shifted, 0, false},
      {"a multipart reply far longer than its parts", padded, 0, false},
      // The end, the batch answered with its first range, one more range: the fourth is refused.
      {"more requests than allowed", oneByOne, 0, false, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::RangeServer server(jar, c.options);
    Client client;
    RangeFetchLimits limits;
    limits.maxRequests = c.maxRequests;
    TRangeFetch ranges(client.fetch, server.Url(), size + c.sizeOffBy, limits);
    if (c.endFails) {
      EXPECT_THROW(ranges.FetchEnd(), ERangeFetchError);
      continue;
    }
    ranges.FetchEnd();
    ranges.Expect(kAsked);
    // Only whole ranges as asked reach the jar: the refused reply's bytes never do.
    TMemoryStream out;
    std::string whole;  // the ranges fetched before the failure, as they should read
    EXPECT_THROW(
        {
          for (const ByteRange& range : kAsked) {
            ranges.Fetch(range, out);
            whole += jar.substr(static_cast<std::size_t>(range.offset),
                                static_cast<std::size_t>(range.length));
          }
        },
        Exception);
    EXPECT_TRUE(out.Text() == whole);
    EXPECT_LE(ranges.Requests(), c.maxRequests);
  }
}

TEST(RangeFetchTest, RefusesARangeThatEndsEarly) {
  const std::string jar = Jar();
  const auto size = static_cast<std::int64_t>(jar.size());
  const std::string tail = jar.substr(jar.size() - static_cast<std::size_t>(kZipTailSize));
  const ByteRange range{100, 50};
  test::ScriptedServer server(test::ServerScript{
      ServerStep::ReadBlankLine(),
      ServerStep::Send("HTTP/1.1 206 Partial Content\r\nETag: \"a\"\r\nContent-Range: bytes " +
                       std::to_string(size - kZipTailSize) + "-" + std::to_string(size - 1) + "/" +
                       std::to_string(size) + "\r\nContent-Length: " + std::to_string(tail.size()) +
                       "\r\n\r\n" + tail),
      ServerStep::ReadBlankLine(),
      // Without a length, the close ends the body: 20 bytes of the 50 asked.
      ServerStep::Send("HTTP/1.1 206 Partial Content\r\nETag: \"a\"\r\nConnection: close\r\n"
                       "Content-Range: bytes 100-149/" +
                       std::to_string(size) + "\r\n\r\n" + jar.substr(100, 20)),
      ServerStep::Close()});
  Client client;
  TRangeFetch ranges(client.fetch,
                     "http://127.0.0.1:" + std::to_string(server.Port()) + "/AppRunner.tmp", size);
  ranges.FetchEnd();
  TMemoryStream out;
  EXPECT_THROW(ranges.Fetch(range, out), ERangeFetchError);
  EXPECT_NE(server.Received().find("If-Range: \"a\""), std::string::npos);
}

}  // namespace
}  // namespace orvex
