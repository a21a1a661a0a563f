// A cut jar download goes on from the bytes it kept, against a scripted loopback server: only a
// whole file of the manifest's size and digest stays, the kept part belongs to the same manifest,
// URL and server file, and anything the server says against it starts the file over.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "http/header_list.h"
#include "http/net_http.h"
#include "log/launcher_log.h"
#include "support/scripted_server.h"
#include "support/temp_dir.h"
#include "support/update_scenario.h"
#include "updater/digest_stream.h"
#include "updater/jar_download.h"
#include "updater/partial_record.h"

namespace orvex {
namespace {

namespace fs = std::filesystem;
using test::ServerScript;
using test::ServerStep;

const std::string kJar =
    test::ZipArchive({{"a.txt", std::string(50000, 'a')}, {"b.txt", std::string(30000, 'b')}});
const std::int64_t kSize = static_cast<std::int64_t>(kJar.size());
const std::int64_t kHalf = kSize / 2;
const std::string kDigest = Sha256Hex(kJar.data(), kJar.size());
const std::string kTag = "\"5f-v1\"";

std::string Whole(const std::string& etag = kTag) {
  return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(kSize) +
         (etag.empty() ? "" : "\r\nETag: " + etag) + "\r\n\r\n" + kJar;
}

// The rest from `from` on, with the Content-Range a server would give it (`offset` may lie).
std::string Rest(std::int64_t from, const std::string& etag = kTag, std::int64_t offset = -1) {
  if (offset < 0) offset = from;
  return "HTTP/1.1 206 Partial Content\r\nContent-Length: " + std::to_string(kSize - from) +
         "\r\nContent-Range: bytes " + std::to_string(offset) + "-" +
         std::to_string(offset + kSize - from - 1) + "/" + std::to_string(kSize) +
         "\r\nETag: " + etag + "\r\n\r\n" + kJar.substr(static_cast<std::size_t>(from));
}

// A reply of the whole file cut after `bytes` of its body.
ServerScript CutAfter(std::int64_t bytes, const std::string& etag = kTag) {
  return {ServerStep::ReadBlankLine(),
          ServerStep::Send(Whole(etag).substr(
              0, Whole(etag).size() - kJar.size() + static_cast<std::size_t>(bytes))),
          ServerStep::Close()};
}

ServerScript Answer(const std::string& reply) {
  return {ServerStep::ReadBlankLine(), ServerStep::Send(reply), ServerStep::Close()};
}

struct Download {
  explicit Download(const test::ScriptedServer& server) {
    request.url = "http://127.0.0.1:" + std::to_string(server.Port()) + "/AppRunner.tmp";
    request.targetFile = dir.Dir() + "AppRunner.tmp";
    request.sizeLimit = 1 << 20;
    request.version = "2.0";
    request.expectedSize = kSize;
    request.expectedSha256 = kDigest;
  }

  std::string RecordFile() const { return PartialRecordFile(request.targetFile); }

  // A part kept by an earlier run, recorded for this request (or as `record` says).
  void Keep(const std::string& bytes, std::optional<PartialRecord> record = std::nullopt) {
    test::WriteFile(request.targetFile, bytes);
    if (!record) {
      record = PartialRecord{request.version, request.expectedSize, request.expectedSha256,
                             request.url, kTag};
    }
    SavePartialRecord(RecordFile(), *record);
  }

  JarDownloadResult Run() {
    TNetHTTP client;
    client.SetConnectTimeout(5000);
    client.SetReadTimeout(5000);
    TUpdateFetch fetch(client);
    return DownloadJar(fetch, request, [this](std::int64_t written, std::int64_t total) {
      progress.push_back({written, total});
    });
  }

  test::TempDir dir{"orvex-resume"};
  JarDownloadRequest request;
  std::vector<std::pair<std::int64_t, std::int64_t>> progress;
};

std::string Header(const std::string& received, const std::string& name) {
  const std::size_t at = received.find("\r\n" + name + ": ");
  if (at == std::string::npos) return "";
  const std::size_t start = at + name.size() + 4;
  return received.substr(start, received.find("\r\n", start) - start);
}

TEST(JarResumeTest, GoesOnFromTheKeptPartOrStartsOver) {
  const std::string half = kJar.substr(0, static_cast<std::size_t>(kHalf));
  std::string corruptedWhole = kJar;
  corruptedWhole[100] ^= 0x20;
  struct Case {
    const char* what;
    std::string kept;  // empty: nothing kept from before
    std::vector<ServerScript> scripts;
    // Each request's Range and If-Range, in order.
    std::vector<std::pair<std::string, std::string>> asked;
    std::int64_t resumedFrom;
  };
  const std::string range = "bytes=" + std::to_string(kHalf) + "-";
  const Case cases[] = {
      {"a reply cut mid-body goes on in the same run",
       "",
       {CutAfter(kHalf), Answer(Rest(kHalf))},
       {{"", ""}, {range, kTag}},
       kHalf},
      {"a part kept by an earlier run", half, {Answer(Rest(kHalf))}, {{range, kTag}}, kHalf},
      {"a 200 to the range starts over on the same reply",
       half,
       {Answer(Whole())},
       {{range, kTag}},
       0},
      {"a 206 of a changed file starts over with a plain request",
       half,
       {Answer(Rest(kHalf, "\"5f-v2\"")), Answer(Whole("\"5f-v2\""))},
       {{range, kTag}, {"", ""}},
       0},
      {"a 206 at another offset starts over with a plain request",
       half,
       {Answer(Rest(kHalf, kTag, kHalf - 10)), Answer(Whole())},
       {{range, kTag}, {"", ""}},
       0},
      {"a 416 starts over with a plain request",
       half,
       {Answer("HTTP/1.1 416 Range Not Satisfiable\r\nContent-Range: bytes */" +
               std::to_string(kSize) + "\r\nContent-Length: 0\r\n\r\n"),
        Answer(Whole())},
       {{range, kTag}, {"", ""}},
       0},
      {"a 200 to the range cut short goes on from what it brought",
       half,
       {CutAfter(kSize / 4), Answer(Rest(kSize / 4))},
       {{range, kTag}, {"bytes=" + std::to_string(kSize / 4) + "-", kTag}},
       kSize / 4},
      {"a kept part longer than the manifest's size", kJar + "x", {Answer(Whole())}, {{"", ""}}, 0},
      // Stopped after the last byte, before the checks: nothing left to ask for.
      {"a whole kept file", kJar, {Answer(Whole())}, {}, kSize},
      {"a whole kept file that fails the digest starts over",
       corruptedWhole,
       {Answer(Whole())},
       {{"", ""}},
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::ScriptedServer server(c.scripts);
    Download download(server);
    if (!c.kept.empty()) download.Keep(c.kept);

    const JarDownloadResult result = download.Run();
    ASSERT_EQ(result.failure, nullptr) << ExceptionText(result.failure);
    EXPECT_EQ(test::ReadFile(download.request.targetFile), kJar);
    EXPECT_FALSE(fs::exists(download.RecordFile())) << "a whole file needs no record";
    EXPECT_EQ(result.resumedFrom, c.resumedFrom);
    ASSERT_EQ(server.Accepted(), static_cast<int>(c.asked.size()));
    for (std::size_t i = 0; i < c.asked.size(); ++i) {
      const std::string received = server.Received(static_cast<int>(i));
      EXPECT_EQ(Header(received, "Range"), c.asked[i].first) << "request " << i;
      EXPECT_EQ(Header(received, "If-Range"), c.asked[i].second) << "request " << i;
    }
    if (!c.asked.empty()) {
      ASSERT_FALSE(download.progress.empty());
      EXPECT_EQ(download.progress.back(), std::make_pair(kSize, kSize)) << "the whole file's bar";
    }
  }
}

TEST(JarResumeTest, KeepsACutPartOnlyForTheSameFileAndRemovesItOnAnyOtherFailure) {
  const std::string half = kJar.substr(0, static_cast<std::size_t>(kHalf));
  std::string corrupted = half;
  corrupted[100] ^= 0x20;
  PartialRecord otherManifest{"1.9", kSize, std::string(64, 'e'), "", kTag};
  PartialRecord otherUrl{"2.0", kSize, kDigest, "http://127.0.0.1:1/AppRunner.tmp", kTag};
  struct Case {
    const char* what;
    std::string kept;
    std::optional<PartialRecord> record;  // with the test's URL filled in when it is empty
    std::vector<ServerScript> scripts;
    bool ok;
    std::string range;  // the first request's Range
    // What stays on the disk afterwards: the bytes of the target (absent when empty), a record.
    std::string left;
    bool recordLeft;
  };
  const std::string range = "bytes=" + std::to_string(kHalf) + "-";
  const Case cases[] = {
      {"a kept part with a corrupted byte fails the whole digest",
       corrupted,
       std::nullopt,
       {Answer(Rest(kHalf))},
       false,
       range,
       "",
       false},
      {"a record of another manifest is removed with its part",
       half,
       otherManifest,
       {Answer(Whole())},
       true,
       "",
       kJar,
       false},
      {"a record of another URL is removed with its part",
       half,
       otherUrl,
       {Answer(Whole())},
       true,
       "",
       kJar,
       false},
      {"a reply without a validator cannot be resumed",
       "",
       std::nullopt,
       {CutAfter(kHalf, "")},
       false,
       "",
       "",
       false},
      {"a weak ETag is no validator",
       "",
       std::nullopt,
       {CutAfter(kHalf, "W/\"5f\"")},
       false,
       "",
       "",
       false},
      {"a refused reply removes the kept part",
       half,
       std::nullopt,
       {Answer("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n")},
       false,
       range,
       "",
       false},
      {"a body whose framing breaks says nothing good of its bytes",
       "",
       std::nullopt,
       {Answer("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nETag: " + kTag + "\r\n\r\n10\r\n" +
               kJar.substr(0, 16) + "\r\nzz\r\n")},
       false,
       "",
       "",
       false},
      {"cut twice: the part is kept for the next run",
       "",
       std::nullopt,
       {CutAfter(kSize / 4), CutAfter(kHalf)},
       false,
       "",
       half,
       true},
      {"a server that is gone keeps the part",
       half,
       std::nullopt,
       {{ServerStep::ReadBlankLine(), ServerStep::Close()}},
       false,
       range,
       half,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::ScriptedServer server(c.scripts);
    Download download(server);
    if (!c.kept.empty()) {
      std::optional<PartialRecord> record = c.record;
      if (record && record->url.empty()) record->url = download.request.url;
      download.Keep(c.kept, record);
    }

    const JarDownloadResult result = download.Run();
    EXPECT_EQ(result.failure == nullptr, c.ok) << ExceptionText(result.failure);
    EXPECT_EQ(Header(server.Received(0), "Range"), c.range);
    if (c.left.empty()) {
      EXPECT_FALSE(fs::exists(download.request.targetFile));
    } else {
      EXPECT_EQ(test::ReadFile(download.request.targetFile), c.left);
    }
    EXPECT_EQ(fs::exists(download.RecordFile()), c.recordLeft);
    if (c.recordLeft) {
      const std::optional<PartialRecord> record = LoadPartialRecord(download.RecordFile());
      ASSERT_TRUE(record.has_value());
      EXPECT_TRUE(
          record->SameDownload(PartialRecord{"2.0", kSize, kDigest, download.request.url, ""}));
      EXPECT_EQ(record->validator, kTag);
    }
  }
}

TEST(JarResumeTest, NothingIsKeptWhenNoWholeFileCouldCome) {
  // Without size and digest nothing could prove a joined file; a jar over the limit fails
  // whatever arrives. Either way the kept part and its record go, and so does the cut one.
  struct Case {
    const char* what;
    bool digest;
    std::int64_t limit;
  };
  const Case cases[] = {
      {"no digest named", false, 1 << 20},
      {"the manifest's size over the limit", true, kSize - 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::ScriptedServer server(CutAfter(kHalf));
    Download download(server);
    download.Keep(kJar.substr(0, static_cast<std::size_t>(kHalf)));
    if (!c.digest) download.request.expectedSha256.clear();
    download.request.sizeLimit = c.limit;

    const JarDownloadResult result = download.Run();
    EXPECT_NE(result.failure, nullptr);
    EXPECT_EQ(Header(server.Received(0), "Range"), "");
    EXPECT_FALSE(fs::exists(download.request.targetFile));
    EXPECT_FALSE(fs::exists(download.RecordFile()));
  }
}

TEST(JarResumeTest, TheRecordIsWrittenBeforeTheBodyArrives) {
  // A launcher killed outright mid-body resumes too: the record is on the disk while the server
  // still holds the body back.
  test::ScriptedServer server(
      ServerScript{ServerStep::ReadBlankLine(),
                   ServerStep::Send(Whole().substr(0, Whole().size() - kJar.size() + 10)),
                   ServerStep::Pause(1500), ServerStep::Close()});
  Download download(server);
  std::optional<PartialRecord> seen;
  download.request.sizeLimit = kSize;
  TNetHTTP client;
  client.SetReadTimeout(5000);
  TUpdateFetch fetch(client);
  const std::string recordFile = download.RecordFile();
  DownloadJar(fetch, download.request, [&seen, &recordFile](std::int64_t, std::int64_t) {
    if (!seen) seen = LoadPartialRecord(recordFile);
  });
  ASSERT_TRUE(seen.has_value()) << "no record when the first bytes arrived";
  EXPECT_EQ(seen->validator, kTag);
  EXPECT_EQ(seen->size, kSize);
  EXPECT_EQ(seen->sha256, kDigest);
  EXPECT_EQ(seen->version, "2.0");
}

TEST(JarResumeTest, NoLaterRequestInheritsTheRange) {
  test::ScriptedServer server(std::vector<ServerScript>{
      Answer(Rest(kHalf)), Answer("HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\ntext")});
  Download download(server);
  download.Keep(kJar.substr(0, static_cast<std::size_t>(kHalf)));
  TNetHTTP client;
  client.SetReadTimeout(5000);
  TUpdateFetch fetch(client);
  ASSERT_EQ(DownloadJar(fetch, download.request, nullptr).failure, nullptr);
  TMemoryStream text;
  fetch.VersionText("http://127.0.0.1:" + std::to_string(server.Port()) + "/version.txt", text);
  EXPECT_EQ(Header(server.Received(1), "Range"), "");
  EXPECT_EQ(Header(server.Received(1), "If-Range"), "");
}

TEST(PartialRecordTest, ReadsOnlyAWholeWellFormedRecord) {
  test::TempDir dir("orvex-record");
  const std::string file = dir.Dir() + "AppRunner.tmp.resume";
  const PartialRecord record{"2.0", 1234, std::string(64, 'a'), "http://ana:***@host/AppRunner.tmp",
                             "\"abc\""};
  SavePartialRecord(file, record);
  const std::optional<PartialRecord> read = LoadPartialRecord(file);
  ASSERT_TRUE(read.has_value());
  EXPECT_TRUE(read->SameDownload(record));
  EXPECT_EQ(read->validator, record.validator);
  EXPECT_FALSE(fs::exists(file + ".new"));

  const std::string whole = test::ReadFile(file);
  struct Case {
    const char* what;
    std::string text;
  };
  const Case broken[] = {
      {"cut short", whole.substr(0, whole.size() - 3)},
      {"a field missing", whole.substr(whole.find('\n') + 1)},
      {"a field twice", whole + "size=1234\n"},
      {"an unknown field", whole + "owner=x\n"},
      {"a size that is no number", "size=12x\n" + whole.substr(whole.find('\n') + 1)},
      {"a negative size", "version=2.0\nsize=-1\n" + whole.substr(whole.find("sha256"))},
      {"over the cap", whole + std::string(5000, '#')},
      {"empty", ""},
  };
  for (const Case& c : broken) {
    SCOPED_TRACE(c.what);
    test::WriteFile(file, c.text);
    EXPECT_FALSE(LoadPartialRecord(file).has_value());
  }
  EXPECT_FALSE(LoadPartialRecord(dir.Dir() + "missing").has_value());
}

TEST(PartialRecordTest, TakesAStrongETagElseLastModified) {
  struct Case {
    const char* what;
    std::vector<std::string> lines;
    std::string validator;
  };
  const std::string date = "Sun, 13 Dec 2026 10:00:00 GMT";
  const Case cases[] = {
      {"a strong ETag", {"ETag: \"5f-1\"", "Last-Modified: " + date}, "\"5f-1\""},
      {"a weak ETag gives way to the date", {"ETag: W/\"5f-1\"", "Last-Modified: " + date}, date},
      {"an unquoted ETag is no ETag", {"ETag: 5f-1", "Last-Modified: " + date}, date},
      {"only the date", {"Last-Modified: " + date}, date},
      {"neither", {"Content-Length: 5"}, ""},
      {"an ETag too long to send back", {"ETag: \"" + std::string(300, 'x') + "\""}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TNetHeaderList headers;
    for (const std::string& line : c.lines) headers.Add(line);
    EXPECT_EQ(ReplyValidator(headers), c.validator);
  }
}

}  // namespace
}  // namespace orvex
