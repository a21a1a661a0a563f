#pragma once

#include "net/transport.h"

namespace orvex {

class TNetSocketHandle;
class TNetTransferBounds;

// The bottom of a connection's chain: the connected TCP socket. Every byte on the wire passes
// here, so this is where the exchange's total time and least rate are counted and where a wait
// for bytes is cut short when one of them is broken.
class TNetSocketTransport : public TNetTransport {
 public:
  // `bounds` (may be null) belongs to the client and outlives the connection.
  TNetSocketTransport(TNetSocketHandle& socket, TNetTransferBounds* bounds);

  int Send(std::span<const std::uint8_t> bytes) override;
  int Receive(std::span<std::uint8_t> into, int timeoutMs) override;
  bool Open() const override;
  void Close() override;

 private:
  // Readable, with a wait cut into pieces so the exchange's bounds are checked in between;
  // raises ENetTransferLimitExceeded once a bound is broken.
  bool ReadableWithinBounds(int timeout);

  TNetSocketHandle& socket_;
  TNetTransferBounds* bounds_;
};

}  // namespace orvex
