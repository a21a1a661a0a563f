// The version check is one minute in all: the signature gets only what version.txt left of it.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "http/net_http.h"
#include "net/exceptions.h"
#include "stream/stream.h"
#include "support/expect_failure.h"
#include "support/manual_clock.h"
#include "support/reaper.h"
#include "support/scripted_server.h"
#include "updater/update_fetch.h"

namespace orvex {
namespace {

using test::ServerStep;

std::string Reply(const std::string& body) {
  return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

TEST(CheckDeadline, TheSignatureGetsWhatIsLeftOfTheChecksMinute) {
  test::Reaper reaper;
  test::ManualClock clock;
  // version.txt at once; the signature only after a while, on the same connection.
  test::ScriptedServer server(test::ServerScript{
      ServerStep::ReadBlankLine(), ServerStep::Send(Reply("7\n")), ServerStep::ReadBlankLine(),
      ServerStep::Pause(5000), ServerStep::Send(Reply("sig")), ServerStep::ReadBlankLine()});
  const std::string base = "http://127.0.0.1:" + std::to_string(server.Port()) + "/";
  TNetHTTP client;
  client.SetConnectTimeout(5000);
  // Short real waits: the bounds are judged on the launcher's clock between them.
  client.SetReadTimeout(100);
  TUpdateFetch fetch(client);
  TMemoryStream text;
  ASSERT_EQ(fetch.VersionText(base + "version.txt", text).failure, nullptr);
  clock.Advance(45000);  // version.txt took 45 s of the minute

  // Once the signature is asked for, 16 s pass in one step: past what was left of the minute.
  // (In smaller steps the per-read limit, on the same clock, would run out first.)
  std::atomic<bool> done{false};
  std::thread ticker([&] {
    while (!done && server.Received(0).find("version.txt.sig") == std::string::npos) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    clock.Advance(16000);
  });
  TMemoryStream signature;
  EXPECT_TRUE(test::FailsWith<ENetTransferLimitExceeded>(
      [&] { fetch.Signature(base + "version.txt.sig", signature); },
      "The transfer took longer than its limit of 15000 ms"));
  done = true;
  ticker.join();
  server.Stop();
}

}  // namespace
}  // namespace orvex
