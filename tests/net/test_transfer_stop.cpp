// An exchange stopped from another thread (the launcher closing or the session ending while the
// jar is on its way) ends within a second, whatever the peer does.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>

#include "net/transfer_bounds.h"
#include "net_fixture.h"
#include "support/expect_failure.h"

namespace orvex {
namespace {

using namespace std::chrono_literals;
using test::ConnectedClient;
using test::Reaper;
using test::ScriptedServer;
using test::ServerStep;

// The flag bounds every wait, with or without the other bounds, and only while it is given.
TEST(TransferStopTest, TheFlagBoundsEveryWait) {
  struct Case {
    const char* name;
    std::int64_t totalMs, minBytes, windowMs;
    std::int64_t allowance;  // at the start, with the flag given
  } cases[] = {
      {"no other bound", 0, 0, 0, TNetTransferBounds::kStopCheckMs},
      {"a longer total limit", 60000, 0, 0, TNetTransferBounds::kStopCheckMs},
      {"a shorter total limit", 100, 0, 0, 100},
      {"a rate", 0, 1024, 60000, TNetTransferBounds::kStopCheckMs},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::atomic<bool> stop{false};
    TNetTransferBounds bounds;
    bounds.Start(0, c.totalMs, c.minBytes, c.windowMs, &stop);
    EXPECT_TRUE(bounds.Active());
    EXPECT_EQ(bounds.WaitAllowance(0), c.allowance);
    EXPECT_FALSE(bounds.StopRequested());
    stop = true;
    EXPECT_TRUE(bounds.StopRequested());
    // A stop is not a broken bound: the peer did nothing wrong.
    EXPECT_EQ(bounds.Broken(0), "");
    bounds.Stop();
    EXPECT_FALSE(bounds.StopRequested());
    EXPECT_FALSE(bounds.Active());
  }
}

// A peer that stalls for 20 s after a line: the flag set from another thread ends the wait for
// the next bytes with its own failure, well before the peer would have spoken again; a flag set
// before the read ends it at once.
TEST(TransferStopTest, AStopEndsAWaitForAStalledPeer) {
  for (bool setBefore : {false, true}) {
    SCOPED_TRACE(setBefore ? "set before the read" : "set during the wait");
    Reaper reaper;
    ScriptedServer server({ServerStep::Send("line\nmore\n"), ServerStep::Pause(20000)}, 30s);
    auto client = ConnectedClient(server.Port());
    client->SetReadTimeout(30000);
    std::atomic<bool> stop{false};
    client->TransferBounds().Start(0, 0, 0, 0, &stop);
    EXPECT_EQ(client->IOHandler()->ReadLn(), "line");
    EXPECT_EQ(client->IOHandler()->ReadLn(), "more");
    if (setBefore) stop = true;
    std::thread stopper([&stop] {
      std::this_thread::sleep_for(300ms);
      stop = true;
    });
    const auto started = std::chrono::steady_clock::now();
    EXPECT_TRUE(test::FailsWith<ENetTransferStopped>([&] { client->IOHandler()->ReadLn(); },
                                                     "The transfer was stopped"));
    stopper.join();
    // A generous bound, far below the stall.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
    client->TransferBounds().Stop();
    server.Stop();
  }
}

}  // namespace
}  // namespace orvex
