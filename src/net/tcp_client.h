#pragma once

#include <memory>
#include <string>

#include "net/component.h"
#include "net/connection_settings.h"
#include "net/io_handler.h"
#include "net/ip_version.h"

namespace orvex {

// A TCP client connection; the HTTP component derives from it. Connect makes the client's own
// I/O handler (a TNetIOHandlerStack) when none is set.
class TNetTCPClient : public TNetComponent {
 public:
  TNetTCPClient();
  ~TNetTCPClient() override;

  // The connection's settings, read by the handler when it connects and waits.
  const TNetConnectionSettings& Settings() const { return settings_; }
  const std::string& Host() const { return settings_.Host; }
  void SetHost(const std::string& host) { settings_.Host = host; }
  int Port() const { return settings_.Port; }
  void SetPort(int port) { settings_.Port = port; }
  TNetIPVersion IPVersion() const { return settings_.IPVersion; }
  void SetIPVersion(TNetIPVersion version) { settings_.IPVersion = version; }
  int ConnectTimeout() const { return settings_.ConnectTimeout; }
  void SetConnectTimeout(int timeout) { settings_.ConnectTimeout = timeout; }
  int ReadTimeout() const { return settings_.ReadTimeout; }
  void SetReadTimeout(int timeout) { settings_.ReadTimeout = timeout; }
  const std::string& BoundIP() const { return settings_.BoundIP; }
  void SetBoundIP(const std::string& ip) { settings_.BoundIP = ip; }
  int BoundPort() const { return settings_.BoundPort; }
  void SetBoundPort(int port) { settings_.BoundPort = port; }
  void SetBoundPortRange(int min, int max);
  // TLS on the next connection: Host() is the name sent (SNI) and checked on the certificate.
  bool UseTls() const { return settings_.UseTls; }
  void SetUseTls(bool on) { settings_.UseTls = on; }
  // The HTTP proxy the next connection goes through (an empty host: none), and what answers its
  // 407 replies (each opening of a tunnel gets a fresh answer).
  const std::string& ProxyHost() const { return settings_.ProxyHost; }
  int ProxyPort() const { return settings_.ProxyPort; }
  void SetProxy(const std::string& host, int port, TNetProxyAnswers answers) {
    settings_.ProxyHost = host;
    settings_.ProxyPort = port;
    settings_.ProxyAnswers = std::move(answers);
  }
  // DER certificates that are the only ones trusted for TLS; empty: the system's trust store.
  const TNetTrustAnchors& TrustAnchors() const { return settings_.TrustAnchors; }
  void SetTrustAnchors(TNetTrustAnchors anchors) { settings_.TrustAnchors = std::move(anchors); }

  // The total and rate bounds of the exchange in progress, shared with the handler.
  TNetTransferBounds& TransferBounds() { return bounds_; }

  TNetIOHandlerStack* IOHandler() const { return io_handler_.get(); }
  // Replaces the handler (the previous one is destroyed); the client owns it.
  void SetIOHandler(std::unique_ptr<TNetIOHandlerStack> handler);
  bool ManagedIOHandler() const { return managed_io_handler_; }
  TNetIOHandlerStack* Socket() const { return io_handler_.get(); }

  TNetNotifyEvent OnConnected;
  TNetNotifyEvent OnDisconnected;
  TNetNotifyEvent OnBeforeBind;
  TNetNotifyEvent OnAfterBind;

  void Connect();
  void Disconnect();
  bool Connected();
  void CheckClosed(bool raiseIfClosed);

 protected:
  // The disconnection notification step; the HTTP component adds its own work.
  virtual void DoOnDisconnected();

 private:
  TNetConnectionSettings settings_;
  TNetTransferBounds bounds_;
  std::unique_ptr<TNetIOHandlerStack> io_handler_;
  bool managed_io_handler_ = false;
};

}  // namespace orvex
