#include "net/io_handler.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdint>

#include "core/clock.h"
#include "net/connect_thread.h"
#include "net/connect_tunnel.h"
#include "net/exceptions.h"
#include "net/socket_transport.h"
#include "net/tls_transport.h"

namespace orvex {

namespace {

bool SameHostName(const std::string& host, std::string_view name) {
  return host.size() == name.size() &&
         std::equal(host.begin(), host.end(), name.begin(), [](char a, char b) {
           return std::tolower(static_cast<unsigned char>(a)) == b;
         });
}

const TNetConnectionSettings kDefaultSettings;

}  // namespace

std::uint32_t TickDiff(std::uint32_t oldTicks, std::uint32_t newTicks) {
  return newTicks >= oldTicks ? newTicks - oldTicks : 0xFFFFFFFFu - oldTicks + newTicks;
}

TNetIOHandlerStack::TNetIOHandlerStack() : settings_(&kDefaultSettings) {
  // An input buffer exists from the start so that reads on a handler that never opened end in
  // "Connection Closed Gracefully." instead of waiting for bytes that cannot come.
  input_buffer_ = std::make_unique<TNetBuffer>();
}

TNetIOHandlerStack::~TNetIOHandlerStack() {
  Close();
}

void TNetIOHandlerStack::UseSettings(const TNetConnectionSettings* settings) {
  settings_ = settings ? settings : &kDefaultSettings;
}

void TNetIOHandlerStack::Open() {
  opened_ = false;
  closed_gracefully_ = false;
  // Unread bytes of a previous connection are dropped here and only here.
  input_buffer_ = std::make_unique<TNetBuffer>();
  input_buffer_->SetOnBytesRemoved([this](TNetBuffer&, int count) { DoWork(wmRead, count); });
  opened_ = true;
  if (binding_) {
    binding_->CloseSocket();  // never forget a live socket without closing it
    binding_->Reset();
  } else {
    binding_ = std::make_unique<TNetSocketHandle>();
  }
  const TNetConnectionSettings& settings = *settings_;
  binding_->SetClientPortMin(settings.BoundPortMin);
  binding_->SetClientPortMax(settings.BoundPortMax);
  transport_.reset();
  if (!settings.Host.empty() && settings.Port > 0) {
    bool first = true;
    transport_ = AddFilters([this, &first]() -> std::unique_ptr<TNetTransport> {
      if (OpenBottom) return OpenBottom();
      if (!first) {
        binding_->CloseSocket();
        binding_->Reset();
      }
      first = false;
      ConnectSocket();
      return std::make_unique<TNetSocketTransport>(*binding_, Bounds);
    });
  }
}

std::unique_ptr<TNetTransport> TNetIOHandlerStack::AddFilters(
    const std::function<std::unique_ptr<TNetTransport>()>& openBottom) {
  const TNetConnectionSettings& settings = *settings_;
  // Plain http through a proxy needs no filter: the request itself names the server.
  if (!settings.UseTls) return openBottom();
  std::unique_ptr<TNetTransport> bottom;
  if (settings.ProxyHost.empty()) {
    bottom = openBottom();
  } else {
    // A fresh answer for each tunnel: a handshake belongs to one connection.
    std::unique_ptr<TNetProxyAnswer> answer =
        settings.ProxyAnswers ? settings.ProxyAnswers() : nullptr;
    TNetTunnelRequest request;
    request.host = settings.Host;
    request.port = settings.Port;
    request.answer = answer.get();
    request.waitMs = EffectiveTimeout(-1);
    request.totalMs = ConnectLimit();
    bottom = TNetConnectTunnel::Open(openBottom, request);
  }
  // TLS inside the tunnel speaks to the server: its name, its chain.
  auto tls =
      std::make_unique<TNetTlsTransport>(std::move(bottom), settings.Host, settings.TrustAnchors);
  tls->Handshake(EffectiveTimeout(-1), settings.ConnectTimeout);
  return tls;
}

void TNetIOHandlerStack::ConnectSocket() {
  const TNetConnectionSettings& settings = *settings_;
  if (OnBeforeBind) OnBeforeBind(this);
  binding_->SetIPVersion(settings.IPVersion);
  binding_->AllocateSocket();
  if (!settings.BoundIP.empty()) binding_->SetIP(settings.BoundIP);
  binding_->SetPort(settings.BoundPort);
  binding_->SetClientPortMin(settings.BoundPortMin);
  binding_->SetClientPortMax(settings.BoundPortMax);
  binding_->Bind();
  GStack->SetNoDelay(binding_->Handle(), !UseNagle);
  if (OnAfterBind) OnAfterBind(this);

  // The name lookup counts against the connect limit: a resolver that hangs ends like a peer
  // that never answers.
  const std::int64_t started = NowMs();
  int limit = ConnectLimit();
  // Through a proxy, the socket goes to the proxy; the server is named in the requests.
  const bool proxied = !settings.ProxyHost.empty();
  std::string address = LookUp(proxied ? settings.ProxyHost : settings.Host, limit, started);
  binding_->SetPeer(address, proxied ? settings.ProxyPort : settings.Port, settings.IPVersion);
  DoStatus(hsConnecting, address);
  if (limit == 0)
    binding_->Connect();
  else
    ConnectWithTimeout(limit);
}

int TNetIOHandlerStack::ConnectLimit() const {
  const int connectTimeout = settings_->ConnectTimeout;
  std::int64_t left = Bounds ? Bounds->TimeLeft(NowMs()) : -1;
  if (left < 0) return connectTimeout;
  left = std::max<std::int64_t>(1, left);
  if (connectTimeout <= 0) return static_cast<int>(std::min<std::int64_t>(left, INT32_MAX));
  return static_cast<int>(std::min<std::int64_t>(connectTimeout, left));
}

void TNetIOHandlerStack::RaiseConnectTimeout() {
  Close();
  if (Bounds) {
    std::string broken = Bounds->Broken(NowMs());
    if (!broken.empty()) throw ENetTransferLimitExceeded(broken);
  }
  throw ENetConnectTimeout(kTextConnectTimeout);
}

std::string TNetIOHandlerStack::LookUp(const std::string& Host, int& limit, std::int64_t started) {
  const TNetIPVersion IPVersion = settings_->IPVersion;
  const bool v4 = IPVersion == Net_IPv4;
  if (v4 && TNetStack::IsIPv4Literal(Host)) return Host;
  if (!v4 && !TNetStack::CanonicalIPv6(Host).empty()) return Host;
  DoStatus(hsResolving, Host);
  if (v4 && SameHostName(Host, "localhost")) return "127.0.0.1";
  const auto family = v4 ? platform::AddressFamily::IPv4 : platform::AddressFamily::IPv6;
  platform::SocketAddress found;
  int code;
  if (limit == 0) {
    code = LookupHost(Host, family, found);
  } else {
    TNetLookupThread lookup(Host, family, LookupHost);
    if (!WaitUnlessStopped([&lookup](int ms) { return lookup.WaitFor(ms); }, limit)) {
      RaiseConnectTimeout();
    }
    code = lookup.Code();
    found = lookup.Address();
    if (limit > 0) {
      // The connect gets what the lookup left of the limit.
      std::int64_t left = limit - (NowMs() - started);
      if (left <= 0) RaiseConnectTimeout();
      limit = static_cast<int>(left);
    }
  }
  if (code != 0) TNetStack::RaiseSocketError(code);
  return TNetStack::AddressToText(std::span<const std::uint8_t>(found.bytes, v4 ? 4 : 16),
                                  IPVersion);
}

bool TNetIOHandlerStack::WaitUnlessStopped(const std::function<bool(int)>& waitFor, int timeoutMs) {
  if (Bounds == nullptr || !Bounds->CanBeStopped()) return waitFor(timeoutMs);
  // With a stop flag the wait goes in slices, so a launcher that is closed or whose session ends
  // is not held for the connect limit by a silent server or a slow name lookup.
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
  for (;;) {
    if (Bounds->StopRequested()) {
      Close();
      throw ENetTransferStopped(kTextTransferStopped);
    }
    int slice = static_cast<int>(TNetTransferBounds::kStopCheckMs);
    if (timeoutMs >= 0) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                            deadline - std::chrono::steady_clock::now())
                            .count();
      if (left <= 0) return waitFor(0);
      slice = static_cast<int>(std::min<std::int64_t>(left, slice));
    }
    if (waitFor(slice)) return true;
  }
}

void TNetIOHandlerStack::ConnectWithTimeout(int timeout) {
  TNetConnectThread thread(*binding_);
  bool done = false;
  try {
    done = WaitUnlessStopped([&thread](int ms) { return thread.WaitFor(ms); },
                             timeout < 0 ? -1 : timeout);
  } catch (...) {
    Close();
    thread.Join();
    throw;
  }
  if (!done) {
    // Closing the socket makes the pending connect fail; the thread is joined before raising.
    Close();
    thread.Join();
    RaiseConnectTimeout();
  }
  thread.Join();
  if (thread.Failed()) {
    if (thread.HasCode()) throw ENetSocketError(thread.Code(), thread.Message());
    throw ENetConnectException(thread.Message());
  }
}

void TNetIOHandlerStack::Close() {
  if (transport_) transport_->Close();
  transport_.reset();
  // A connect still in progress has no chain yet: closing its socket ends the wait.
  if (binding_) binding_->CloseSocket();
  opened_ = false;
}

bool TNetIOHandlerStack::Connected() {
  FillInputBuffer(false, 0, false);
  CheckClosed(false, false);
  return (Live() && opened_ && !closed_gracefully_) || input_buffer_->Size() > 0;
}

void TNetIOHandlerStack::CheckClosed(bool raiseIfClosed, bool ignoreBuffer) {
  const bool live = Live();
  bool closed;
  if (closed_gracefully_) {
    if (live) {
      Close();
      DoStatus(hsDisconnected);
    }
    closed = true;
  } else {
    closed = !live;
  }
  if (closed && (input_buffer_->Size() == 0 || ignoreBuffer) && raiseIfClosed)
    throw ENetConnClosedGracefully(kTextConnClosedGracefully);
}

int TNetIOHandlerStack::EffectiveTimeout(int timeout) const {
  if (timeout != -1) return timeout;
  const int readTimeout = settings_->ReadTimeout;
  return readTimeout <= 0 ? -2 : readTimeout;
}

int TNetIOHandlerStack::FillInputBuffer(bool raiseIfClosed, int timeout, bool raiseOnTimeout) {
  timeout = EffectiveTimeout(timeout);
  CheckClosed(raiseIfClosed, false);
  if (!Live()) {
    if (raiseIfClosed) throw ENetException(kTextNotConnected);
    return 0;
  }
  // A fresh block per receive: a non-empty input buffer copies it, an empty one adopts it.
  std::vector<std::uint8_t> block(static_cast<std::size_t>(std::max(1, RecvBufferSize)));
  const int n = transport_->Receive(block, timeout);
  if (n < 0) {
    if (raiseOnTimeout) throw ENetReadTimeout(kTextReadTimeout);
    return -1;
  }
  if (n > 0) {
    block.resize(static_cast<std::size_t>(n));
    input_buffer_->Append(std::move(block));
  }
  closed_gracefully_ = n == 0;
  CheckClosed(raiseIfClosed, false);
  return n;
}

int TNetIOHandlerStack::Fill() {
  // A closed connection gives 0 instead of raising: the reader knows whether it needed more.
  return std::max(0, FillInputBuffer(false, -1, true));
}

}  // namespace orvex
