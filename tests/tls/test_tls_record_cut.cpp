// A close that cuts a TLS record is an error, also where a close would otherwise end the data in
// order: a relay between the client and nginx passes the server's records on and, past a given
// count of bytes, only the first half of the next record, then closes. The same case runs on
// Linux (OpenSSL) and under Wine (Schannel).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>

#include "net/exceptions.h"
#include "net/stack.h"
#include "net/tcp_client.h"
#include "platform/sockets.h"
#include "stream/stream.h"
#include "support/expect_failure.h"
#include "support/tls_server.h"
#include "support/update_scenario.h"

namespace orvex::test {
namespace {

using namespace std::chrono_literals;

platform::SocketAddress Loopback(int port) {
  platform::SocketAddress address;
  address.bytes[0] = 127;
  address.bytes[3] = 1;
  address.port = static_cast<std::uint16_t>(port);
  return address;
}

bool SendAll(platform::SocketHandle s, const std::string& bytes) {
  for (std::size_t sent = 0; sent < bytes.size();) {
    const auto n = platform::SendSome(s, bytes.data() + sent, bytes.size() - sent);
    if (n <= 0) return false;
    sent += static_cast<std::size_t>(n);
  }
  return true;
}

// One connection relayed to `upstreamPort`. The server's bytes go on record by record; once
// `cutAfter` bytes went on, the next record goes only half and both sides are closed.
class CuttingRelay {
 public:
  CuttingRelay(int upstreamPort, std::size_t cutAfter)
      : upstream_port_(upstreamPort), cut_after_(cutAfter) {
    TNetStack::AcquireStack();
    listener_ = platform::OpenStreamSocket(platform::AddressFamily::IPv4);
    platform::SocketAddress address = Loopback(0);
    if (listener_ == platform::kInvalidSocket || platform::BindSocket(listener_, address) != 0 ||
        platform::ListenSocket(listener_, 1) != 0 ||
        platform::LocalAddress(listener_, address) != 0) {
      ADD_FAILURE() << "the relay cannot listen";
    }
    port_ = address.port;
    thread_ = std::thread([this] { Run(); });
  }
  ~CuttingRelay() {
    thread_.join();
    platform::CloseSocket(listener_);
    TNetStack::ReleaseStack();
  }
  CuttingRelay(const CuttingRelay&) = delete;
  CuttingRelay& operator=(const CuttingRelay&) = delete;

  int Port() const { return port_; }

 private:
  void Run() {
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (platform::WaitReadable(listener_, 20) != 1) {
      if (std::chrono::steady_clock::now() >= deadline) return;
    }
    platform::SocketHandle client = platform::AcceptSocket(listener_);
    platform::SocketHandle server = platform::OpenStreamSocket(platform::AddressFamily::IPv4);
    if (platform::ConnectSocket(server, Loopback(upstream_port_)) == 0) {
      Relay(client, server, deadline);
    }
    platform::ShutdownSocket(client, 1);
    std::this_thread::sleep_for(200ms);  // the client takes in what was sent before the close
    platform::CloseSocket(client);
    platform::CloseSocket(server);
  }

  void Relay(platform::SocketHandle client, platform::SocketHandle server,
             std::chrono::steady_clock::time_point deadline) {
    char block[16384];
    std::string records;  // the server's bytes not yet passed on
    std::size_t passed = 0;
    while (std::chrono::steady_clock::now() < deadline) {
      if (platform::WaitReadable(client, 5) == 1) {
        const auto n = platform::ReceiveSome(client, block, sizeof block);
        if (n <= 0 || !SendAll(server, std::string(block, static_cast<std::size_t>(n)))) return;
      }
      if (platform::WaitReadable(server, 5) == 1) {
        const auto n = platform::ReceiveSome(server, block, sizeof block);
        if (n <= 0) return;
        records.append(block, static_cast<std::size_t>(n));
      }
      // Whole records only: header (type, version, two bytes of length) and body.
      while (records.size() >= 5) {
        const std::size_t length = static_cast<std::size_t>(
            static_cast<unsigned char>(records[3]) << 8 | static_cast<unsigned char>(records[4]));
        if (records.size() < 5 + length) break;
        if (passed >= cut_after_) {
          SendAll(client, records.substr(0, 5 + length / 2));
          return;
        }
        if (!SendAll(client, records.substr(0, 5 + length))) return;
        passed += 5 + length;
        records.erase(0, 5 + length);
      }
    }
  }

  int upstream_port_;
  std::size_t cut_after_;
  platform::SocketHandle listener_ = platform::kInvalidSocket;
  int port_ = 0;
  std::thread thread_;
};

int PortOf(const std::string& origin) {
  return std::stoi(origin.substr(origin.rfind(':') + 1));
}

// Reads a close-delimited HTTP/1.0 reply for `path` over TLS through the relay.
std::string ReadUntilClosed(int relayPort, const std::string& path) {
  TNetTCPClient client;
  client.SetHost("localhost");
  client.SetPort(relayPort);
  client.SetConnectTimeout(10000);
  client.SetReadTimeout(10000);
  client.SetUseTls(true);
  client.SetTrustAnchors(TestCaAnchors());
  client.Connect();
  client.IOHandler()->Write("GET " + path + " HTTP/1.0\r\nHost: localhost\r\n\r\n");
  TMemoryStream reply;
  client.IOHandler()->ReadStream(reply, -1, true);
  return reply.Text();
}

TEST(TlsRecordCut, ACloseInsideARecordFailsWhileACloseBetweenRecordsEndsTheReply) {
  PublishedDir published("tls_record_cut");
  // Many records: the cut lands well past the handshake, inside the reply's data.
  const std::string jar = JarBytes(5);
  published.Put("big.bin", jar);
  const std::string url = HttpsUrl(published) + "big.bin";
  const std::string path = url.substr(url.find('/', std::string("https://").size()));
  const int nginx = PortOf(NginxTlsOrigin("good"));

  {
    SCOPED_TRACE("every record whole");
    CuttingRelay relay(nginx, SIZE_MAX);
    const std::string reply = ReadUntilClosed(relay.Port(), path);
    ASSERT_GE(reply.size(), jar.size());
    EXPECT_EQ(reply.substr(reply.size() - jar.size()), jar);
  }
  {
    SCOPED_TRACE("cut inside a record");
    CuttingRelay relay(nginx, 40000);
    EXPECT_TRUE(FailsWith<ENetTlsError>(
        [&] { ReadUntilClosed(relay.Port(), path); },
        "TLS record from localhost is not valid: the connection ended inside a record"));
  }
}

}  // namespace
}  // namespace orvex::test
