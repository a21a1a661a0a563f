#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "net/ip_version.h"
#include "net/proxy_answer.h"

namespace orvex {

// DER certificates trusted for TLS connections; empty means the system's trust store.
using TNetTrustAnchors = std::vector<std::vector<std::uint8_t>>;

// How a client connects: kept once, by the client, and read by its I/O handler when it opens
// the connection and waits for bytes.
struct TNetConnectionSettings {
  std::string Host;
  int Port = 0;
  // 0: connect on the caller's thread; -1: on a thread without limit; > 0: with this limit (ms).
  int ConnectTimeout = 0;
  // Limit (ms) of a wait for incoming bytes; -1 and 0 mean without limit.
  int ReadTimeout = -1;
  TNetIPVersion IPVersion = Net_IPv4;
  std::string BoundIP;
  int BoundPort = 0;
  int BoundPortMin = 0;
  int BoundPortMax = 0;
  // TLS over the connection once TCP is connected: Host is the name sent and checked. The
  // handshake's waits follow ReadTimeout and it ends within ConnectTimeout (when set).
  bool UseTls = false;
  TNetTrustAnchors TrustAnchors;
  // An HTTP proxy in between (ProxyHost empty: none): the socket connects to it instead, and
  // with UseTls a CONNECT tunnel to Host:Port lies under TLS. The tunnel's replies come within
  // ConnectTimeout. ProxyAnswers makes what answers the proxy's 407 replies (none: they fail).
  std::string ProxyHost;
  int ProxyPort = 0;
  TNetProxyAnswers ProxyAnswers;
};

}  // namespace orvex
