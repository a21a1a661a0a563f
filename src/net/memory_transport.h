#pragma once

#include <cstddef>
#include <string>

#include "net/transport.h"

namespace orvex {

// A connection in memory, for tests: the peer's bytes are scripted and handed out in slices of
// a fixed size, and what is sent is recorded. After the last slice the peer ends the stream, or,
// with `staysOpen`, every wait runs out as with a silent peer.
class TNetMemoryTransport : public TNetTransport {
 public:
  // `sent` collects the bytes sent; it belongs to the caller and outlives the transport.
  TNetMemoryTransport(std::string input, std::string& sent, std::size_t sliceSize = 65536,
                      bool staysOpen = false);

  int Send(std::span<const std::uint8_t> bytes) override;
  int Receive(std::span<std::uint8_t> into, int timeoutMs) override;
  bool Open() const override { return open_; }
  void Close() override { open_ = false; }

  // Bytes not yet received.
  std::size_t Pending() const { return input_.size() - next_; }

 private:
  std::string input_;
  std::string& sent_;
  std::size_t sliceSize_;
  bool staysOpen_;
  std::size_t next_ = 0;
  bool open_ = true;
};

}  // namespace orvex
