// The jar's download against a scripted loopback server: only a whole archive of the named size
// and digest stays on the disk.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "http/net_http.h"
#include "support/scripted_server.h"
#include "support/temp_dir.h"
#include "support/update_scenario.h"
#include "updater/digest_stream.h"
#include "updater/jar_download.h"

namespace orvex {
namespace {

namespace fs = std::filesystem;
using test::ServerStep;

const std::string kJar = test::ZipArchive({{"a.txt", std::string(50000, 'a')}});

std::string WithLength(const std::string& body) {
  return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

TEST(DownloadJarTest, KeepsOnlyAWholeCheckedArchive) {
  struct Case {
    const char* what;
    std::string response;
    ServerStep end;
    std::int64_t limit;
    std::int64_t expectedSize;
    std::string expectedSha256;
    bool kept;
  };
  const std::string digest = Sha256Hex(kJar.data(), kJar.size());
  const std::string half = kJar.substr(0, kJar.size() / 2);
  const std::int64_t size = static_cast<std::int64_t>(kJar.size());
  const Case cases[] = {
      {"a whole archive", WithLength(kJar), ServerStep::Close(), 1 << 20, -1, "", true},
      {"of the named size and digest", WithLength(kJar), ServerStep::Close(), size, size, digest,
       true},
      {"announced over the limit", WithLength(kJar), ServerStep::Close(), size - 1, -1, "", false},
      {"growing over the limit without a length",
       "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + kJar, ServerStep::Close(), size - 1, -1, "",
       false},
      {"a digest that does not match", WithLength(kJar), ServerStep::Close(), size, size,
       std::string(64, '0'), false},
      {"a size that does not match", WithLength(kJar), ServerStep::Close(), size + 1, size + 1, "",
       false},
      {"a body cut short",
       "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(size) + "\r\n\r\n" + half,
       ServerStep::Close(), 1 << 20, -1, "", false},
      // HTTP takes a close for the end here: only the archive tells that it is cut.
      {"a cut body without framing", "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + half,
       ServerStep::Close(), 1 << 20, -1, "", false},
      {"not found", WithLength("no such jar"), ServerStep::Close(), 1 << 20, -1, "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string response = c.response;
    if (std::string(c.what) == "not found") response.replace(9, 6, "404 Not Found");
    test::ScriptedServer server(
        test::ServerScript{ServerStep::ReadBlankLine(), ServerStep::Send(response), c.end});
    test::TempDir dir("orvex-download");
    TNetHTTP client;
    client.SetConnectTimeout(5000);
    client.SetReadTimeout(5000);
    TUpdateFetch fetch(client);
    JarDownloadRequest request;
    request.url = "http://127.0.0.1:" + std::to_string(server.Port()) + "/AppRunner.tmp";
    request.targetFile = dir.Dir() + "AppRunner.tmp";
    request.sizeLimit = c.limit;
    request.expectedSize = c.expectedSize;
    request.expectedSha256 = c.expectedSha256;
    test::WriteFile(request.targetFile, "left by a cut run");
    std::vector<std::int64_t> written;

    const JarDownloadResult result = DownloadJar(
        fetch, request, [&written](std::int64_t bytes, std::int64_t) { written.push_back(bytes); });
    EXPECT_EQ(result.failure == nullptr, c.kept);
    EXPECT_EQ(fs::exists(request.targetFile), c.kept) << "a failure leaves no file";
    if (c.kept) {
      EXPECT_EQ(test::ReadFile(request.targetFile), kJar);
      EXPECT_EQ(result.bytes, size);
      EXPECT_EQ(result.status, "200");
      ASSERT_FALSE(written.empty());
      EXPECT_EQ(written.back(), size);
    }
  }
}

}  // namespace
}  // namespace orvex
