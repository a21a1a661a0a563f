#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include "net/exceptions.h"
#include "net/proxy_answer.h"
#include "net/transport.h"

namespace orvex {

// An HTTP proxy refused the request or broke its protocol; the text says what it answered.
ORVEX_EXCEPTION_CLASS(ENetProxyError, ENetException);

// What a tunnel through an HTTP proxy asks for.
struct TNetTunnelRequest {
  // The server at the far end: "CONNECT host:port".
  std::string host;
  int port = 0;
  // Asked for the Proxy-Authorization of each 407 (null: a 407 fails the tunnel); it goes only
  // to the proxy. Not owned.
  TNetProxyAnswer* answer = nullptr;
  // Each wait for the proxy at most waitMs (-2: no limit), the whole opening (connects, 407
  // rounds and replies) at most totalMs (<= 0: no limit of its own).
  int waitMs = -2;
  int totalMs = 0;
};

// A CONNECT tunnel as a filter over the connection to the proxy: once the proxy said 2xx, bytes
// pass through unchanged both ways (TLS to the server goes on top).
class TNetConnectTunnel : public TNetFilterTransport {
 public:
  // A reply head longer than this, or more header lines, fails the tunnel.
  static constexpr std::size_t kMaxHeadBytes = 16384;
  // A 407's body is read off up to this much to keep the connection; a longer one closes it.
  static constexpr std::int64_t kMaxBodyBytes = 65536;
  // 407 replies taken before the tunnel fails.
  static constexpr int kMaxAuthRounds = 3;

  // Opens a tunnel: `connect` gives a fresh connection to the proxy, called first and again when
  // the proxy closes the connection after a 407 (a proxy that closes in the middle of a
  // handshake bound to its connection fails the tunnel instead). Raises ENetProxyError when the
  // proxy refuses, ENetConnectTimeout when its replies do not come within the limits.
  static std::unique_ptr<TNetConnectTunnel> Open(
      const std::function<std::unique_ptr<TNetTransport>()>& connect,
      const TNetTunnelRequest& request);

  int Send(std::span<const std::uint8_t> bytes) override;
  // Bytes that came with the proxy's reply head are handed out first.
  int Receive(std::span<std::uint8_t> into, int timeoutMs) override;

 private:
  TNetConnectTunnel(std::unique_ptr<TNetTransport> next, std::string early);
  std::string early_;
};

}  // namespace orvex
