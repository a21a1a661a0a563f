#pragma once

#include <cstdint>
#include <memory>
#include <span>

namespace orvex {

// One layer of a connection's byte path. The connected socket is the bottom of the chain; a
// filter (TLS, and later a proxy tunnel) sends and receives through the layer beneath it and is
// put on top when the connection opens. The I/O handler and HTTP only talk to the top layer, so
// they never ask what lies beneath.
class TNetTransport {
 public:
  virtual ~TNetTransport() = default;

  // Sends from the start of `bytes`: the count taken (> 0), or 0 when the peer has closed.
  // A broken connection raises.
  virtual int Send(std::span<const std::uint8_t> bytes) = 0;
  // One receive that waits at most timeoutMs for bytes (-2: without limit, 0: takes only what is
  // there): the count written into `into` (> 0), 0 once the peer ended the stream in order, -1
  // when the wait ran out. A broken connection or a broken transfer bound raises.
  virtual int Receive(std::span<std::uint8_t> into, int timeoutMs) = 0;
  // Whether the connection is still open on this side.
  virtual bool Open() const = 0;
  // Closes the connection; never raises.
  virtual void Close() = 0;
};

// A layer over the next one: by default it passes the connection's state through.
class TNetFilterTransport : public TNetTransport {
 public:
  explicit TNetFilterTransport(std::unique_ptr<TNetTransport> next) : next_(std::move(next)) {}

  bool Open() const override { return next_->Open(); }
  void Close() override { next_->Close(); }

 protected:
  TNetTransport& Next() { return *next_; }
  // Sends every byte through the next layer; raises ENetConnClosedGracefully when it takes none.
  void SendAll(std::span<const std::uint8_t> bytes);

 private:
  std::unique_ptr<TNetTransport> next_;
};

}  // namespace orvex
