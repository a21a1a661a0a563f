// The jar's transfer on a thread of its own: the loop's thread sleeps until the worker wakes it,
// and a stop ends the transfer keeping the part that came.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "http/net_http.h"
#include "net/transfer_bounds.h"
#include "platform/events.h"
#include "support/scripted_server.h"
#include "support/temp_dir.h"
#include "support/update_scenario.h"
#include "updater/digest_stream.h"
#include "updater/download_worker.h"
#include "updater/jar_download.h"
#include "updater/partial_record.h"
#include "updater/staged_update.h"

namespace orvex {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using test::ServerStep;

// The worker's end reaches a loop asleep in WaitForEvent (posted from the worker's thread), and
// its progress is there to read; a worker still running when it goes is stopped and joined.
TEST(DownloadWorkerTest, TheEndWakesTheLoopAndAStopEndsTheJob) {
  platform::InitializeEvents();
  {
    TDownloadWorker worker([](const std::atomic<bool>&, const TDownloadWorker::Report& report) {
      std::this_thread::sleep_for(200ms);
      report(5, 10);
    });
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (!worker.Done() && std::chrono::steady_clock::now() < deadline) {
      while (platform::DispatchNextEvent() != platform::EventOutcome::Nothing) {
      }
      if (!worker.Done()) platform::WaitForEvent();
    }
    EXPECT_TRUE(worker.Done());
    EXPECT_EQ(worker.Written(), 5);
    EXPECT_EQ(worker.Total(), 10);
  }
  std::atomic<bool> sawStop{false};
  {
    TDownloadWorker worker(
        [&sawStop](const std::atomic<bool>& stop, const TDownloadWorker::Report&) {
          const auto deadline = std::chrono::steady_clock::now() + 20s;
          while (!stop && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(10ms);
          sawStop = stop.load();
        });
  }
  EXPECT_TRUE(sawStop);
  // What the workers posted is taken before the next test.
  while (platform::DispatchNextEvent() != platform::EventOutcome::Nothing) {
  }
}

// A server that stalls for 20 s in the middle of the jar: the stop flag handed to the fetcher
// ends the transfer as a stopped one (not as a cut or a bad digest), and the bytes that came
// stay in the target file.
TEST(DownloadStopTest, AStoppedDownloadKeepsWhatCame) {
  const std::string jar = test::JarBytes(2);
  const std::string head =
      "HTTP/1.1 200 OK\r\nETag: \"v2\"\r\nContent-Length: " + std::to_string(jar.size()) +
      "\r\n\r\n";
  const std::size_t half = jar.size() / 2;
  test::ScriptedServer server(
      test::ServerScript{ServerStep::ReadBlankLine(), ServerStep::Send(head + jar.substr(0, half)),
                         ServerStep::Pause(20000), ServerStep::Send(jar.substr(half))},
      30s);
  test::TempDir dir("orvex-download-stop");
  TNetHTTP client;
  client.SetConnectTimeout(5000);
  client.SetReadTimeout(30000);
  std::atomic<bool> stop{false};
  TUpdateFetch fetch(client, &stop);
  JarDownloadRequest request;
  request.url = "http://127.0.0.1:" + std::to_string(server.Port()) + "/AppRunner.tmp";
  request.targetFile = dir.Dir() + "AppRunner.tmp";
  request.sizeLimit = 1 << 24;
  request.expectedSize = static_cast<std::int64_t>(jar.size());
  // Named with its digest and served with an ETag: a part of it can be continued.
  request.expectedSha256 = Sha256Hex(jar.data(), jar.size());
  std::atomic<std::int64_t> written{0};
  std::thread stopper([&] {
    // Once the first half is in, inside the stall.
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (written < static_cast<std::int64_t>(half) && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(10ms);
    std::this_thread::sleep_for(200ms);
    stop = true;
  });
  const auto started = std::chrono::steady_clock::now();
  const JarDownloadResult result = DownloadJar(
      fetch, request, [&written](std::int64_t position, std::int64_t) { written = position; });
  stopper.join();
  EXPECT_LT(std::chrono::steady_clock::now() - started, 15s);  // far below the stall's end
  ASSERT_TRUE(result.failure);
  try {
    std::rethrow_exception(result.failure);
  } catch (const ENetTransferStopped& stopped) {
    EXPECT_EQ(stopped.Message(), "The transfer was stopped");
  } catch (...) {
    ADD_FAILURE() << "not a stopped transfer";
  }
  ASSERT_TRUE(fs::exists(request.targetFile));
  const std::string kept = test::ReadFile(request.targetFile);
  EXPECT_EQ(kept, jar.substr(0, half));
  EXPECT_TRUE(fs::exists(PartialRecordFile(request.targetFile)));
  server.Stop();
}

// A staged jar goes in only while its record names it, its version is still wanted and the file
// is the one that was checked.
TEST(StagedUpdateTest, OnlyTheCheckedFileOfAWantedVersionGoesIn) {
  const StagedUpdate record{3, 100, "ab"};
  const StagedUpdate same{3, 100, "ab"};
  const StagedUpdate longer{3, 101, "ab"};
  const StagedUpdate other{3, 100, "cd"};
  const struct {
    const char* what;
    StagedUpdate record;
    bool wanted;
    const StagedUpdate* found;
    bool install;
    const char* dropped;
  } cases[] = {
      {"nothing staged", StagedUpdate{}, false, nullptr, false, ""},
      {"a file without a record", StagedUpdate{}, false, &same, false, "no record"},
      {"the checked file", record, true, &same, true, ""},
      {"a version no longer wanted", record, false, &same, false, "not newer"},
      {"the file gone", record, true, nullptr, false, "missing"},
      {"a file grown since", record, true, &longer, false, "changed"},
      {"other bytes of the same size", record, true, &other, false, "changed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const StagedDecision decision = DecideStaged(c.record, c.wanted, c.found);
    EXPECT_EQ(decision.install, c.install);
    EXPECT_EQ(decision.dropped, c.dropped);
  }
}

// Staging moves the download aside under its own name and records what it holds; the file's
// fingerprint is its size and digest.
TEST(StagedUpdateTest, StagingMovesTheDownloadAsideAndRecordsIt) {
  test::TempDir dir("orvex-staged");
  const UpdatePaths paths = UpdatePathsFor(dir.Dir(), "AppRunner");
  const TUpdateStateStore store(dir.Dir() + "setup.properties");
  const std::string jar = test::JarBytes(2);
  test::WriteFile(paths.tmpFile, jar);
  test::WriteFile(StagedJarFile(paths), "an older staged jar");
  const StagedUpdate staged = StageDownload(paths, 2, store);
  EXPECT_EQ(staged, (StagedUpdate{2, static_cast<std::int64_t>(jar.size()),
                                  Sha256Hex(jar.data(), jar.size())}));
  EXPECT_EQ(store.LoadStaged(), staged);
  EXPECT_FALSE(fs::exists(paths.tmpFile));
  EXPECT_TRUE(test::ReadFile(StagedJarFile(paths)) == jar);
  EXPECT_EQ(FingerprintFile(StagedJarFile(paths), 2), staged);
}

}  // namespace
}  // namespace orvex
