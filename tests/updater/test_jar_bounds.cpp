// The bounds of the jar's download: the size it may take, the disk it must fit on, and the least
// rate it must keep, each against a scripted loopback server.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "core/exception.h"
#include "http/net_http.h"
#include "net/io_handler.h"
#include "support/manual_clock.h"
#include "support/reaper.h"
#include "support/scripted_server.h"
#include "support/temp_dir.h"
#include "support/update_scenario.h"
#include "updater/jar_download.h"

namespace orvex {
namespace {

namespace fs = std::filesystem;
using test::ServerStep;

// The manifest's size only ever narrows maxSize: an unsigned manifest must not raise it.
TEST(JarBounds, TheLimitIsTheSmallerOfTheManifestsSizeAndMaxSize) {
  constexpr std::int64_t MiB = 1024 * 1024;
  struct Case {
    std::int64_t manifestSize;
    std::int32_t maxSizeMiB;
    std::int64_t limit;
  } cases[] = {
      {-1, 8, 8 * MiB},           // no size named: maxSize
      {1000, 8, 1000},            // a smaller size narrows it
      {8 * MiB, 8, 8 * MiB},      // equal
      {8 * MiB + 1, 8, 8 * MiB},  // a larger size does not raise it
      {1 << 30, 1, MiB},          // nor a far larger one
      {0, 8, 0},                  // an empty jar named is held to 0 bytes
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.manifestSize);
    EXPECT_EQ(DownloadLimit(c.manifestSize, c.maxSizeMiB), c.limit);
  }
}

std::string Chunked(const std::string& body, std::size_t chunk) {
  std::string reply = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
  for (std::size_t at = 0; at < body.size(); at += chunk) {
    const std::string piece = body.substr(at, chunk);
    char size[20];
    std::snprintf(size, sizeof size, "%zx\r\n", piece.size());
    reply += size + piece + "\r\n";
  }
  return reply + "0\r\n\r\n";
}

struct Download {
  JarDownloadResult result;
  bool fileLeft = false;
};

// Downloads `response` as the jar; `onProgress` sees the bytes written so far.
Download RunDownload(const std::string& response, std::int64_t freeSpace,
                     const std::function<void(std::int64_t)>& onProgress = {},
                     int receiveBlock = TNetIOHandlerStack::kDefaultBufferSize) {
  test::ScriptedServer server(test::ServerScript{ServerStep::ReadBlankLine(),
                                                 ServerStep::Send(response), ServerStep::Close()});
  test::TempDir dir("orvex-jar-bounds");
  TNetHTTP client;
  auto handler = std::make_unique<TNetIOHandlerStack>();
  handler->RecvBufferSize = receiveBlock;
  client.SetIOHandler(std::move(handler));
  client.SetConnectTimeout(5000);
  client.SetReadTimeout(5000);
  TUpdateFetch fetch(client);
  JarDownloadRequest request;
  request.url = "http://127.0.0.1:" + std::to_string(server.Port()) + "/AppRunner.tmp";
  request.targetFile = dir.Dir() + "AppRunner.tmp";
  request.sizeLimit = 1 << 30;
  request.freeSpace = freeSpace;
  Download download;
  download.result = DownloadJar(fetch, request, [&](std::int64_t written, std::int64_t) {
    if (onProgress) onProgress(written);
  });
  download.fileLeft = fs::exists(request.targetFile);
  server.Stop();
  return download;
}

std::string FailureText(const JarDownloadResult& result) {
  if (!result.failure) return {};
  try {
    std::rethrow_exception(result.failure);
  } catch (const Exception& failure) {
    return failure.Message();
  } catch (const std::exception& failure) {
    return failure.what();
  }
}

// A body without a length is held to the free space as it arrives, not only when announced.
TEST(JarBounds, ABodyWithoutALengthFailsOnceItOutgrowsTheFreeSpace) {
  test::Reaper reaper;
  const std::string jar = test::JarBytes(3);
  const std::int64_t size = static_cast<std::int64_t>(jar.size());
  struct Case {
    const char* name;
    std::string response;
    std::int64_t freeSpace;
    const char* failure;  // null: kept
  } cases[] = {
      {"chunked, larger than the free space", Chunked(jar, 8192), size - 1,
       "The update does not fit on the disk"},
      {"until the close, larger than the free space",
       "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + jar, 10000,
       "The update does not fit on the disk"},
      {"chunked, exactly the free space", Chunked(jar, 8192), size, nullptr},
      {"chunked, free space unknown", Chunked(jar, 8192), -1, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::int64_t mostWritten = 0;
    const Download download =
        RunDownload(c.response, c.freeSpace, [&](std::int64_t written) { mostWritten = written; });
    if (c.failure) {
      EXPECT_EQ(FailureText(download.result),
                std::string(c.failure) + " (" + std::to_string(c.freeSpace) + " bytes free)");
      EXPECT_LE(mostWritten, c.freeSpace);
      EXPECT_FALSE(download.fileLeft);
    } else {
      EXPECT_EQ(FailureText(download.result), "");
      EXPECT_TRUE(download.fileLeft);
      EXPECT_EQ(mostWritten, size);
    }
  }
}

// The jar must move at 1 KiB/s over any minute. The body comes at once, but each block that is
// written moves the launcher's clock on as a link of the given rate would; small receive blocks
// make the link steady, so a slow one is never empty for a whole minute.
TEST(JarBounds, TheJarMovesAtLeastOneKiBPerSecondOverAnyMinute) {
  test::Reaper reaper;
  const std::string jar = test::JarBytes(3);  // about 300 KiB: several minutes at the slow rates
  struct Case {
    std::int64_t bytesPerSecond;
    bool finishes;
  } cases[] = {
      {4096, true}, {1200, true}, {900, false},
      {512, false}, {100, false},  // far above the old bound of 1 KiB per minute, still far too
                                   // slow
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytesPerSecond);
    test::ManualClock clock;
    std::int64_t last = 0;
    const Download download = RunDownload(
        "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(jar.size()) + "\r\n\r\n" + jar, -1,
        [&](std::int64_t written) {
          clock.Advance((written - last) * 1000 / c.bytesPerSecond);
          last = written;
        },
        1024);
    if (c.finishes) {
      EXPECT_EQ(FailureText(download.result), "");
    } else {
      EXPECT_EQ(FailureText(download.result),
                "The transfer was slower than 61440 bytes in 60000 ms");
      EXPECT_FALSE(download.fileLeft);
    }
  }
}

}  // namespace
}  // namespace orvex
