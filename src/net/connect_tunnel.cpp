/*
 * Opens an HTTP CONNECT tunnel through a proxy, then passes bytes through it unchanged. Open sends
 * a CONNECT head over a connection from the caller's `connect` function. It reads the reply head
 * through ProxyReader, which enforces the per-wait and total limits, and parses it with
 * ParseReply. A 2xx returns the tunnel; a 407 asks the request's answer for a Proxy-Authorization
 * and sends again, on the same connection once the body is read off, or on a fresh one. Bytes read
 * past the reply head become early_, which Receive hands out before reading the connection.
 */
#include "net/connect_tunnel.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "core/clock.h"
#include "core/text.h"

namespace orvex {

namespace {

// Leading trim drops spaces and tabs; trailing trim also drops '\r'. For example, " keep-alive\r"
// gives "keep-alive", and all-blank text gives an empty string.
std::string Trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const std::size_t last = text.find_last_not_of(" \t\r");
  return std::string(text.substr(first, last - first + 1));
}

// The proxy's reply head, taken apart as far as the tunnel needs it.
struct ProxyReply {
  std::string statusLine;
  int status = 0;
  // The Proxy-Authenticate values as sent: tokens in them are case-sensitive.
  std::vector<std::string> offers;
  bool closes = false;
  bool chunked = false;
  std::int64_t contentLength = -1;
};

ProxyReply ParseReply(const std::string& head) {
  ProxyReply reply;
  std::size_t begin = 0;
  bool first = true;
  while (begin < head.size()) {
    std::size_t end = head.find('\n', begin);
    if (end == std::string::npos) end = head.size();
    std::string line = head.substr(begin, end - begin);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    begin = end + 1;
    if (first) {
      first = false;
      reply.statusLine = line;
      // "HTTP/1.1 407 Proxy Authentication Required" passes: "HTTP/" at 0, a space at 8, digits at
      // 9..11, so status is 407. A line like "HTTP/2 200" fails because index 8 is not a space.
      const bool http = line.size() >= 12 && line.compare(0, 5, "HTTP/") == 0 && line[8] == ' ' &&
                        std::all_of(line.begin() + 9, line.begin() + 12,
                                    [](unsigned char c) { return std::isdigit(c); });
      if (!http) throw ENetProxyError("The proxy's reply is not HTTP");
      reply.status = std::stoi(line.substr(9, 3));
      continue;
    }
    const std::size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    const std::string name = LowerCase(Trimmed(line.substr(0, colon)));
    const std::string raw = Trimmed(line.substr(colon + 1));
    const std::string value = LowerCase(raw);
    if (name == "proxy-authenticate") {
      reply.offers.push_back(raw);
    } else if (name == "connection" || name == "proxy-connection") {
      if (value.find("close") != std::string::npos) reply.closes = true;
    } else if (name == "transfer-encoding") {
      // Any Transfer-Encoding value counts as chunked, which later rules out keeping the
      // connection.
      reply.chunked = true;
    } else if (name == "content-length") {
      const bool digits =
          !value.empty() && value.size() <= 18 &&
          std::all_of(value.begin(), value.end(), [](unsigned char c) { return std::isdigit(c); });
      // -1 means no Content-Length, and -2 means a malformed one; both make Open reconnect instead
      // of reading a body. The 18-digit cap keeps stoll within int64.
      reply.contentLength = digits ? std::stoll(value) : -2;
    }
  }
  return reply;
}

// Waits for the proxy within the request's limits.
class ProxyReader {
 public:
  ProxyReader(const TNetTunnelRequest& request, std::int64_t started)
      : waitMs_(request.waitMs), deadline_(request.totalMs > 0 ? started + request.totalMs : -1) {}

  // One receive appended to `buffer`; raises when the limits run out or the proxy closes.
  void ReceiveInto(TNetTransport& transport, std::string& buffer) {
    int wait = waitMs_;
    if (deadline_ >= 0) {
      const std::int64_t left = deadline_ - NowMs();
      if (left <= 0) throw ENetConnectTimeout(kTextConnectTimeout);
      // A negative waitMs (such as -2, no limit) is replaced by the time left; otherwise the
      // shorter of the two wins. A deadline of -1 means no total limit.
      wait = wait < 0 ? static_cast<int>(left) : std::min<int>(wait, static_cast<int>(left));
    }
    std::uint8_t chunk[4096];
    const int n = transport.Receive(chunk, wait);
    // A negative result from Receive is taken as the wait running out.
    if (n < 0) throw ENetConnectTimeout(kTextConnectTimeout);
    if (n == 0) throw ENetProxyError("The proxy closed the connection before the tunnel opened");
    buffer.append(reinterpret_cast<const char*>(chunk), static_cast<std::size_t>(n));
  }

 private:
  int waitMs_;
  std::int64_t deadline_;
};

// Reads up to the end of the reply head: the head, and the bytes after it left in `pending`.
std::string ReadHead(TNetTransport& transport, ProxyReader& reader, std::string& pending) {
  for (;;) {
    std::size_t end = pending.find("\r\n\r\n");
    std::size_t skip = 4;
    // If no "\r\n\r\n" is found, end is npos, so any bare "\n\n" is taken. Otherwise the earlier
    // of the two terminators wins.
    if (const std::size_t bare = pending.find("\n\n"); bare < end) end = bare, skip = 2;
    if (end != std::string::npos) {
      // The terminator was found, but the head before it is over the limit.
      if (end > TNetConnectTunnel::kMaxHeadBytes) break;
      std::string head = pending.substr(0, end);
      pending.erase(0, end + skip);
      return head;
    }
    if (pending.size() > TNetConnectTunnel::kMaxHeadBytes) break;
    reader.ReceiveInto(transport, pending);
  }
  throw ENetProxyError("The proxy's reply head is longer than " +
                       std::to_string(TNetConnectTunnel::kMaxHeadBytes) + " bytes");
}

std::string Authority(const std::string& host, int port) {
  // Any colon is taken as an IPv6 literal, which needs brackets: host "::1" with port 443 gives
  // "[::1]:443".
  const bool v6 = host.find(':') != std::string::npos;
  return (v6 ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

void SendText(TNetTransport& transport, const std::string& text) {
  std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(text.data()),
                                      text.size());
  while (!bytes.empty()) {
    const int sent = transport.Send(bytes);
    // A send of zero or fewer bytes ends the handshake; partial sends loop on the rest.
    if (sent <= 0) throw ENetProxyError("The proxy closed the connection before the tunnel opened");
    bytes = bytes.subspan(static_cast<std::size_t>(sent));
  }
}

}  // namespace

TNetConnectTunnel::TNetConnectTunnel(std::unique_ptr<TNetTransport> next, std::string early)
    : TNetFilterTransport(std::move(next)), early_(std::move(early)) {}

std::unique_ptr<TNetConnectTunnel> TNetConnectTunnel::Open(
    const std::function<std::unique_ptr<TNetTransport>()>& connect,
    const TNetTunnelRequest& request) {
  ProxyReader reader(request, NowMs());
  const std::string authority = Authority(request.host, request.port);
  std::unique_ptr<TNetTransport> transport = connect();
  std::string authorization;
  // round counts 407 replies. With kMaxAuthRounds at 3, Next is asked on rounds 1 and 2, and a
  // third 407 leaves authorization empty and fails.
  for (int round = 1;; ++round) {
    std::string head = "CONNECT " + authority + " HTTP/1.1\r\nHost: " + authority + "\r\n";
    if (!authorization.empty()) head += "Proxy-Authorization: " + authorization + "\r\n";
    head += "Proxy-Connection: keep-alive\r\n\r\n";
    SendText(*transport, head);
    // A fresh pending per round drops the 407 body that the previous round read off.
    std::string pending;
    const ProxyReply reply = ParseReply(ReadHead(*transport, reader, pending));
    if (reply.status / 100 == 2) {
      return std::unique_ptr<TNetConnectTunnel>(
          new TNetConnectTunnel(std::move(transport), std::move(pending)));
    }
    if (reply.status != 407) {
      throw ENetProxyError("The proxy refused the tunnel: " + reply.statusLine);
    }
    // The answer decides what a 407 gets (and never a password in clear to a proxy that asked
    // for another scheme); the tunnel bounds the rounds whatever it says.
    authorization = request.answer && round < kMaxAuthRounds ? request.answer->Next(reply.offers)
                                                             : std::string();
    if (authorization.empty()) {
      const std::string why = request.answer ? request.answer->Failure() : std::string();
      throw ENetProxyError(why.empty() ? "The proxy asks for credentials: " + reply.statusLine
                                       : why);
    }
    // The connection is reused only when the body length is known and at most kMaxBodyBytes.
    // Otherwise the body's end cannot be found without more parsing.
    const bool keep = !reply.closes && !reply.chunked && reply.contentLength >= 0 &&
                      reply.contentLength <= kMaxBodyBytes;
    if (keep) {
      while (static_cast<std::int64_t>(pending.size()) < reply.contentLength) {
        reader.ReceiveInto(*transport, pending);
      }
      // Bytes beyond the declared body would be misread as the start of the next reply.
      if (static_cast<std::int64_t>(pending.size()) > reply.contentLength) {
        throw ENetProxyError("The proxy sent more than its reply");
      }
    } else {
      // answer is non-null here, because a non-empty authorization needs it.
      if (request.answer->NeedsSameConnection()) throw ENetProxyError(kTextProxyHandshakeBroken);
      transport->Close();
      transport = connect();
    }
  }
}

int TNetConnectTunnel::Send(std::span<const std::uint8_t> bytes) {
  return Next().Send(bytes);
}

int TNetConnectTunnel::Receive(std::span<std::uint8_t> into, int timeoutMs) {
  if (early_.empty()) return Next().Receive(into, timeoutMs);
  // While early bytes remain, they are returned alone, at most into.size() at a time, and
  // timeoutMs is not used.
  const std::size_t count = std::min(into.size(), early_.size());
  std::copy_n(early_.begin(), count, into.begin());
  early_.erase(0, count);
  return static_cast<int>(count);
}

}  // namespace orvex
