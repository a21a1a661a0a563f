#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "net/exceptions.h"
#include "net/memory_transport.h"
#include "net/tls_transport.h"
#include "net_fixture.h"
#include "support/expect_failure.h"
#include "support/manual_clock.h"

namespace orvex {
namespace {

using test::ConnectedClient;
using test::Reaper;
using test::ScriptedServer;
using test::ServerStep;

std::span<const std::uint8_t> Bytes(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Receives until the transport gives no more: the text, and the last result (0 or -1).
std::pair<std::string, int> ReceiveAll(TNetTransport& transport) {
  std::string text;
  std::vector<std::uint8_t> block(16);
  for (;;) {
    const int n = transport.Receive(block, 0);
    if (n <= 0) return {text, n};
    text.append(reinterpret_cast<const char*>(block.data()), static_cast<std::size_t>(n));
  }
}

TEST(MemoryTransport, RepliesComeOnePerRequestAndWhatIsSentIsRecorded) {
  for (bool staysOpen : {false, true}) {
    SCOPED_TRACE(staysOpen);
    std::string sent;
    TNetMemoryTransport transport({"first", "second"}, sent, 3, staysOpen);
    const int end = staysOpen ? -1 : 0;
    EXPECT_EQ(ReceiveAll(transport), std::make_pair(std::string("first"), end));
    // The second reply answers the next request, not the first.
    EXPECT_EQ(transport.Send(Bytes("GET /b\r\n\r\n")), 10);
    EXPECT_EQ(ReceiveAll(transport), std::make_pair(std::string("second"), end));
    EXPECT_EQ(sent, "GET /b\r\n\r\n");
    EXPECT_TRUE(transport.Open());
    transport.Close();
    EXPECT_FALSE(transport.Open());
    EXPECT_THROW(transport.Send(Bytes("x")), ENetClosedSocket);
  }
}

// TLS is a filter: its handshake goes out through the layer beneath and learns the peer's end
// from it, whatever that layer is.
TEST(TlsTransport, TheHandshakeGoesThroughTheLayerBeneath) {
  std::string sent;
  TNetTlsTransport tls(std::make_unique<TNetMemoryTransport>(std::vector<std::string>{}, sent),
                       "update.example", {});
  EXPECT_TRUE(test::FailsWith<ENetTlsError>(
      [&] { tls.Handshake(1000, 0); },
      "TLS handshake with update.example failed: the server closed the connection"));
  // A TLS handshake record came first.
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(static_cast<unsigned char>(sent[0]), 0x16);
  EXPECT_TRUE(tls.Open());
  tls.Close();
  EXPECT_FALSE(tls.Open());
}

// The exchange's bounds are judged on the launcher's clock: moved past a bound, the next wait
// for bytes on the socket fails at once.
TEST(SocketTransport, ABrokenBoundEndsTheWaitOnTheLaunchersClock) {
  struct Case {
    const char* name;
    std::int64_t totalMs, minBytes, windowMs;
    const char* failure;
  } cases[] = {
      {"total", 1000, 0, 0, "The transfer took longer than its limit of 1000 ms"},
      {"rate", 0, 100, 1000, "The transfer was slower than 100 bytes in 1000 ms"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Reaper reaper;
    test::ManualClock clock;
    ScriptedServer server({ServerStep::Send("line\n"), ServerStep::Pause(5000)});
    auto client = ConnectedClient(server.Port());
    client->TransferBounds().Start(clock.Now(), c.totalMs, c.minBytes, c.windowMs);
    EXPECT_EQ(client->IOHandler()->ReadLn(), "line");
    clock.Advance(1000);
    EXPECT_TRUE(test::FailsWith<ENetTransferLimitExceeded>([&] { client->IOHandler()->ReadLn(); },
                                                           c.failure));
    client->TransferBounds().Stop();
    server.Stop();
  }
}

}  // namespace
}  // namespace orvex
