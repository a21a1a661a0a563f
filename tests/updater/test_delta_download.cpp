// The differential download on real files: a new jar assembled from an installed one and the
// ranges a loopback server sends must be the published jar byte for byte, and whatever goes wrong
// on that way ends in the whole download, once.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "http/net_http.h"
#include "log/launcher_log.h"
#include "support/range_server.h"
#include "support/temp_dir.h"
#include "support/zip_writer.h"
#include "updater/delta_download.h"
#include "updater/digest_stream.h"
#include "updater/partial_record.h"

namespace orvex {
namespace {

using test::RangeServerOptions;

// Deterministic filler: each byte is seed plus (i*7 + i/13) mod 23, so seed 'a' gives letters 'a'
// to 'w'; for example i=1 gives 'h' and i=13 gives (91+1) mod 23 = 0, back to 'a'.
std::string Text(std::size_t size, char seed) {
  std::string text;
  for (std::size_t i = 0; i < size; ++i) text += static_cast<char>(seed + (i * 7 + i / 13) % 23);
  return text;
}

// A jar of some thirty classes; version 2 changes two of them and adds one.
std::string Jar(int version) {
  std::vector<test::ZipItem> items;
  items.push_back(test::Item("META-INF/MANIFEST.MF", "Manifest-Version: 1.0\r\n\r\n"));
  // Class Ci holds 2000 + 700*i bytes, so C0 has 2000 and C29 has 22300; C7 (6900) and C21 (16700)
  // change in version 2.
  for (int i = 0; i < 30; ++i) {
    // A changed class keeps its size and only its seed moves from 'a' to 'A', so the entry's
    // layout matches and its bytes do not.
    const bool changed = version == 2 && (i == 7 || i == 21);
    test::ZipItem item =
        test::Item("com/example/C" + std::to_string(i) + ".class",
                   Text(2000 + 700 * static_cast<std::size_t>(i), changed ? 'A' : 'a'));
    // Every third class (i = 0, 3, ...) is stored and the rest are deflated, and every fifth one
    // (i = 0, 5, ...) uses a data descriptor, so both layouts are met in one jar.
    item.deflate = i % 3 != 0;
    item.descriptor = i % 5 == 0;
    items.push_back(item);
  }
  // Only version 2 appends the new class, which has no counterpart in the installed jar and must
  // be fetched.
  if (version == 2) items.push_back(test::Item("com/example/New.class", Text(4000, 'n')));
  return test::MakeZip(items);
}

// Both jars are built once, when the file's statics are initialised, and are shared by every test.
const std::string kV1 = Jar(1);
const std::string kV2 = Jar(2);

// One download's result, the target file's final bytes, and whether any request carried a Range
// header.
struct Outcome {
  DeltaDownloadResult result;
  std::string target;
  bool askedRanges = false;
};

// Installs `installed` (none when empty), serves kV2 as `options` say and downloads it.
// `kept` > 0: a cut download of this very manifest left that many bytes, with its record.
Outcome Download(const std::string& installed, const RangeServerOptions& options,
                 bool withDigest = true, std::size_t kept = 0) {
  test::TempDir dir("orvex-delta");
  test::RangeServer server(kV2, options);
  TNetHTTP client;
  client.SetConnectTimeout(5000);
  client.SetReadTimeout(5000);
  TUpdateFetch fetch(client);
  JarDownloadRequest request;
  request.url = server.Url();
  request.targetFile = dir.Dir() + "AppRunner.tmp";
  // A 1 MiB cap on the download.
  request.sizeLimit = 1 << 20;
  request.expectedSize = static_cast<std::int64_t>(kV2.size());
  // Without a digest, expectedSha256 keeps its default value, and the case "a manifest without a
  // digest" expects no range request at all.
  if (withDigest) request.expectedSha256 = Sha256Hex(kV2.data(), kV2.size());
  const std::string installedJar = dir.Dir() + "AppRunner.jar";
  if (!installed.empty()) test::WriteFile(installedJar, installed);
  // The kept prefix is recorded with the same size, digest, URL and ETag the server uses, so it
  // counts as a resumable part of this very download.
  if (kept > 0) {
    test::WriteFile(request.targetFile, kV2.substr(0, kept));
    PartialRecord record;
    record.size = request.expectedSize;
    record.sha256 = request.expectedSha256;
    record.url = request.url;
    record.validator = options.etag;
    SavePartialRecord(PartialRecordFile(request.targetFile), record);
  } else {
    // Left by a cut run: never reused, never written through.
    test::WriteFile(request.targetFile, "left by a cut run");
  }
  Outcome run;
  run.result = DownloadJarDelta(fetch, request, installedJar, nullptr);
  run.target = test::ReadFile(request.targetFile);
  // Matching "\r\nRange:" finds the header only at the start of a header line, so text elsewhere
  // in the head cannot set the flag.
  for (const std::string& head : server.Requests()) {
    if (head.find("\r\nRange:") != std::string::npos) run.askedRanges = true;
  }
  return run;
}

TEST(DeltaDownloadTest, AssemblesThePublishedJarFromTheInstalledOne) {
  for (const auto ranges :
       {RangeServerOptions::Ranges::kMultipart, RangeServerOptions::Ranges::kFirstOnly}) {
    SCOPED_TRACE(ranges == RangeServerOptions::Ranges::kMultipart ? "multipart" : "first only");
    RangeServerOptions options;
    options.ranges = ranges;
    const Outcome run = Download(kV1, options);
    ASSERT_FALSE(run.result.failure) << ExceptionText(run.result.failure);
    EXPECT_EQ(run.result.way, "delta") << run.result.deltaError;
    EXPECT_TRUE(run.target == kV2);
    // Only the two changed classes and the new one need fetching, so at least half of the jar must
    // come from the installed copy.
    EXPECT_GT(run.result.reused, static_cast<std::int64_t>(kV2.size()) / 2);
    EXPECT_LT(run.result.fetched, static_cast<std::int64_t>(kV2.size()) / 2);
    EXPECT_GT(run.result.fetched, 0);
    EXPECT_EQ(run.result.bytes, static_cast<std::int64_t>(kV2.size()));
  }
}

TEST(DeltaDownloadTest, FallsBackToTheWholeJarOnce) {
  struct Case {
    const char* what;
    std::string installed;
    RangeServerOptions options;
    const char* reason;  // in the differential's failure
  };
  // This server answers range requests with 200, which the differential download reports as
  // "answered 200".
  RangeServerOptions ignored;
  ignored.ranges = RangeServerOptions::Ranges::kIgnored;
  // A byte of a class the new jar reuses, changed on the disk: only the digest can tell.
  std::string corrupted = kV1;
  // find returns the entry name's first occurrence, and flipping bit 0x20 forty bytes further on
  // keeps every size the same, so only the digest check catches it; C12 is stored, since 12 mod 3
  // is 0.
  corrupted[corrupted.find("com/example/C12.class") + 40] ^= 0x20;
  RangeServerOptions replaced;
  replaced.replacedAt = 2;
  replaced.replacement = kV2;
  const Case cases[] = {
      {"a server that ignores ranges", kV1, ignored, "answered 200"},
      {"a corrupted installed jar", corrupted, {}, "Digest mismatch"},
      {"an installed jar that is no zip", std::string(5000, 'x'), {}, "does not parse"},
      {"an installed jar that shares no entry",
       test::MakeZip({test::Item("other/Thing.class", Text(9000, 'q'))}),
       {},
       "no entry"},
      {"a jar replaced on the server after its end was read", kV1, replaced, "answered 200"},
  };
  // Each case must still end with the published jar fetched whole: fetched equals its full size,
  // nothing counts as reused, and the reason survives in deltaError.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Outcome run = Download(c.installed, c.options);
    ASSERT_FALSE(run.result.failure) << ExceptionText(run.result.failure);
    EXPECT_EQ(run.result.way, "whole");
    EXPECT_NE(run.result.deltaError.find(c.reason), std::string::npos) << run.result.deltaError;
    EXPECT_TRUE(run.target == kV2);
    EXPECT_EQ(run.result.fetched, static_cast<std::int64_t>(kV2.size()));
    EXPECT_EQ(run.result.reused, 0);
  }
}

TEST(DeltaDownloadTest, TakesTheWholeJarWithoutTryingWhenNothingCanBeReused) {
  struct Case {
    const char* what;
    std::string installed;
    bool withDigest;
  };
  const Case cases[] = {
      {"no installed jar", "", true},
      {"a manifest without a digest", kV1, false},
  };
  // Here the delta path is not tried at all, so deltaError stays empty and no Range header is
  // sent.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Outcome run = Download(c.installed, {}, c.withDigest);
    ASSERT_FALSE(run.result.failure) << ExceptionText(run.result.failure);
    EXPECT_EQ(run.result.way, "whole");
    EXPECT_EQ(run.result.deltaError, "");
    EXPECT_FALSE(run.askedRanges);
    EXPECT_TRUE(run.target == kV2);
  }
}

TEST(DeltaDownloadTest, APartKeptFromACutDownloadIsFinishedInsteadOfReplaced) {
  // Resuming from half of the jar fetches only the rest: for a 100000-byte jar, 50000 bytes are
  // kept and 50000 fetched, and the way stays "whole".
  const std::size_t kept = kV2.size() / 2;
  const Outcome run = Download(kV1, {}, true, kept);
  ASSERT_FALSE(run.result.failure) << ExceptionText(run.result.failure);
  EXPECT_EQ(run.result.way, "whole");
  EXPECT_EQ(run.result.deltaError, "");
  EXPECT_EQ(run.result.resumedFrom, static_cast<std::int64_t>(kept));
  EXPECT_EQ(run.result.fetched, static_cast<std::int64_t>(kV2.size() - kept));
  EXPECT_TRUE(run.target == kV2);
}

}  // namespace
}  // namespace orvex
